#pragma once

// The CUE sheet of a rip: the disc's table of contents, its gaps and its own data (ISRC,
// catalogue number, flags) with the names of the album, written beside the files the run
// made so that the disc can be burnt again and its layout proven. Opened as a disc image it
// gives back the disc: the same MusicBrainz, freedb and AccurateRip IDs.
//
// Two layouts: one FILE per track, each track's pregap at the end of the file before (the
// layout most rippers make by default), and an image copy, one file of the whole disc. A data
// track (an enhanced CD's after the audio, a mixed-mode disc's before it) is listed with its
// place and length, in a FILE that the rip does not make.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "platform/CDContents.h"

namespace cuesheet {

struct SheetTrack {
    // The file made of the track, as it lies beside the sheet ("01 Intro.wav"); unused in an
    // image copy.
    QString File;
    QString Title;
    QString Performer;
    QString Songwriter;
    // The disc's own ISRC (its sub-channel, or the image's sheet), never a lookup's.
    QString Isrc;
    bool PreEmphasis = false;
    bool CopyPermitted = false; // DCP
};

struct SheetDisc {
    platform::DiscToc Toc;
    // Each player track's pregap in sectors, as CDAudioDevice::Pregaps tells them; a gap that
    // is not known (-1, or missing) is taken as none.
    std::vector<qint64> Pregaps;
    // Tracks[0] is the player's track 1.
    std::vector<SheetTrack> Tracks;
    QString Title;
    QString Performer;
    QString Songwriter;
    // The disc's own catalogue number (MCN), never a lookup's.
    QString Catalog;
    QString Date;
    QString Genre;
    QString Comment;
    // The file the hidden track before track 1 became ("00 Hidden track.wav"): it holds the
    // disc from its first sector to track 1's INDEX 01. Empty when none was made.
    QString HiddenFile;
};

// The sheet of one file per track, UTF-8 text. Nothing, with `error` saying why, when the
// disc has no track, a track has no file, or a file's name cannot stand in a sheet (it holds
// a double quote or a line break).
std::optional<QByteArray> TrackFilesSheet(const SheetDisc& disc, QString* error = nullptr);

// The sectors an image copy holds: from its first sector to the audio's end. An audio disc's
// image starts at the disc's first sector (track 1's pregap, silent or a hidden track, is in
// it); a mixed-mode disc's at the first audio track's INDEX 01.
struct ImageRange {
    qint64 First = 0;
    qint64 Sectors = 0;
};
ImageRange ImageRangeOf(const platform::DiscToc& toc);

// Where each audio track's indexes lie in an image copy, in sectors from its first sector:
// the track as the disc numbers it, its INDEX 00 (-1 without a pregap in the file) and its
// INDEX 01.
struct ImageIndexes {
    int Number = 0;
    qint64 Index00 = -1;
    qint64 Index01 = 0;
};
std::vector<ImageIndexes> ImageIndexesOf(const SheetDisc& disc);

// The sheet of an image copy in `imageFile` (beside the sheet, or for a FLAC file's embedded
// sheet the file itself). Nothing, with `error` set, as for TrackFilesSheet.
std::optional<QByteArray> ImageSheet(const SheetDisc& disc, const QString& imageFile,
                                     QString* error = nullptr);

// "<album>.cue" for an album title already made a file name (AlbumData::TitleFileName), else
// "Corvelle 2026-12-25 22-05-31.cue", as the copy log is named.
QString SheetFileName(const QString& albumFileName, const QDateTime& when);

// The name of the data track's file that a rip lists and does not make.
QString DataTrackFileName();

} // namespace cuesheet
