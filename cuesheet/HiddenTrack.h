#pragma once

// The hidden track before track 1: audio that a disc holds between its first sector and
// track 1's INDEX 01 (past the lead-in's standard two seconds), which a player starting at
// track 1 never plays. It is a track of its own to the user when it is not digital silence.

#include <QString>
#include <QtGlobal>

#include "platform/CDAudio.h"
#include "platform/CDContents.h"

namespace cuesheet {

// The sectors before track 1 that may hold a hidden track: none where track 1 starts at the
// disc's first sector, nor on a mixed-mode disc, whose data is there.
qint64 HiddenTrackSectors(const platform::DiscToc& toc);

// Whether `bytes` of 16-bit samples hold anything but digital silence.
bool Audible(const char* samples, qint64 bytes);

// Reads the sectors before track 1 from the device, a few seconds at a time, up to the first
// sample that is not silence. The sectors of the hidden track (all before track 1) when the
// disc has one; 0 when they are silent or there are none; -1, with `why` set, when the
// device could not read them.
qint64 FindHiddenTrack(platform::CDAudioDevice& device, const platform::DiscToc& toc,
                       QString* why = nullptr);

// The hidden track's title: the one MusicBrainz gives the medium's pregap track, else
// "Hidden track". Its file is named "00 " and the title, so that it comes first.
QString HiddenTrackTitle(const QString& pregapTitle = {});
QString HiddenTrackFileBase(const QString& title);

} // namespace cuesheet
