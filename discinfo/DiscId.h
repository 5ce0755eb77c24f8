#pragma once

// The identities of a disc that the web services know it by, computed from its table of
// contents with libdiscid: the MusicBrainz disc ID and the freedb ID.

#include <QString>
#include <optional>
#include <vector>

#include "platform/CDContents.h"

namespace discinfo {

// Sectors of the lead-in before the first track, which the IDs count in every offset.
constexpr int LeadInSectors = 150;
// On a CD-Extra disc the audio session ends this far before the data track starts (the
// lead-out and lead-in between the two sessions).
constexpr int SessionGapSectors = 11400;

struct DiscIds {
    QString MusicBrainz; // 28 characters of A-Z a-z 0-9 . _ -
    QString Freedb;      // 8 lower-case hexadecimal digits
    // The tracks the IDs count: a mixed-mode disc's data track in front of the audio too.
    int FirstTrack = 0;
    int LastTrack = 0; // the last audio track
    // Tracks of the IDs in front of the player's track 1 (a mixed-mode disc's data track).
    int DataTracks = 0;
    int TrackCount() const { return LastTrack - FirstTrack + 1; }
};

// A table of contents in logical sectors (sector 0 is where the program area starts, the
// first track's INDEX 01 on an ordinary disc): the number of the first audio track, the
// start of each audio track in order, and the lead-out (the disc's end). For a CD-Extra disc,
// `dataStart` is where its data track starts, and the audio ends 11 400 sectors before it;
// -1 for a disc of audio only. Nothing, with `error` said in a few words, when the table
// cannot be a disc's (no track, more than 99, starts out of order, a lead-out before the
// last start).
std::optional<DiscIds> ComputeDiscIds(int firstTrack, const std::vector<int>& starts, int leadOut,
                                      int dataStart = -1, QString* error = nullptr);

// The IDs of the disc whose table of contents the CD device gives. They describe the audio
// session, which ends at the table's lead-out: a drive ends a CD-Extra disc's audio 11 400
// sectors before the data track, and an image that puts its data track right after the audio
// holds no such gap. A mixed-mode disc's data track in front of the audio counts.
std::optional<DiscIds> DiscIdsOf(const platform::DiscToc& toc, QString* error = nullptr);

} // namespace discinfo
