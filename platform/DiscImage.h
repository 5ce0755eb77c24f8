#pragma once

// A disc image: the track table of an audio CD and its sectors, read a range at a time.
// Sector numbers are logical (LSN): 0 is the first sector of track 1's INDEX 01 on a disc
// whose first track starts at 00:00:00; the two-second lead-in is not part of the image.

#include <QDir>
#include <QString>
#include <memory>
#include <vector>

#include "platform/CDContents.h"

namespace platform {

struct ImageTrack {
    int Number = 0;     // 1, 2, 3 ... whatever numbers the sheet gave
    qint64 Start = 0;   // LSN of its INDEX 01
    qint64 Sectors = 0; // up to the next track's INDEX 01 (a pregap belongs to the track before)
    // Sectors of its pregap in front of Start: from its INDEX 00 (or its PREGAP's silence) on;
    // for track 1 of an audio disc everything before it.
    qint64 Pregap = 0;
};

class DiscImage {
public:
    static constexpr int SectorBytes = 2352; // 588 stereo frames of 16-bit little-endian PCM

    virtual ~DiscImage() = default;
    virtual const std::vector<ImageTrack>& Tracks() const = 0;
    // LSN of the lead-out: the number of sectors on the disc.
    virtual qint64 LeadOut() const = 0;
    // Reads `count` sectors from `lsn` into `buffer` (count x SectorBytes bytes). False, with
    // `error` set, when the range is outside the disc or the file cannot be read.
    virtual bool Read(qint64 lsn, qint64 count, char* buffer, QString* error) = 0;
    // The file the image was opened from, for messages.
    virtual QString Name() const = 0;
    // A CD-Extra disc's data track, which follows the audio and is no track of the player:
    // the LSN of its INDEX 01 as the image lays it out, past the lead-out; -1 when the disc
    // has none.
    virtual qint64 DataStart() const { return -1; }
    // Where that data track ends, the lead-out of the whole disc: its sectors run to the end
    // of its file. -1 when the disc has no data track or its file is not there.
    virtual qint64 DiscEnd() const { return -1; }
    // A mixed-mode disc's data track, its first track, which comes before the audio and is no
    // track of the player either: the LSN of its INDEX 01; -1 when the disc has none.
    virtual qint64 LeadingDataStart() const { return -1; }
    // The number the disc gives the image's first track (the tracks of Tracks() count from 1).
    virtual int FirstTrackNumber() const { return 1; }
    // The disc's CD-Text, where the image carries some.
    virtual CDText Text() const { return {}; }
};

// Opens a CUE sheet with its files: BINARY sectors, wave files, or any file of audio that
// libsndfile reads (decoded on the fly, a file at another rate converted); the audio tracks are the
// disc's, numbered from 1. A data track in front of them (a mixed-mode disc) or after them (a
// CD-Extra disc) is passed over, its sectors counted where the disc has them. Nothing on failure,
// with `error` naming the file and what is wrong. The sheet's TITLE, PERFORMER, SONGWRITER and REM
// DATE are the disc's text; where a field is not given there, the CDTEXTFILE beside the sheet
// supplies it (a file that is missing or holds no text leaves the disc without).
std::unique_ptr<DiscImage> OpenCueImage(const QString& cuePath, QString* error);

// The file a sheet (or a playlist) names: beside it in `folder` unless the name is absolute.
// Sheets made on Windows may spell a name in another case or with backslashes, so when the
// exact name is missing, the one entry of its folder matching without regard to case is
// taken; and a folder of the machine that made the sheet ("D:\Rips\01.wav") is gone
// here, where the files travel beside the sheet. Empty, with `why` saying what is missing,
// when there is no such file.
QString FindSheetFile(const QDir& folder, const QString& name, QString* why);

// An image held in memory, for tests: tracks of the given sector counts one after another
// from sector 0, with the samples given (SectorBytes per sector). Sectors beyond the end of
// the samples fail to read, as a damaged disc would.
std::unique_ptr<DiscImage> CreateMemoryImage(const std::vector<qint64>& trackSectors,
                                             std::vector<char> samples, const QString& name,
                                             const CDText& text = {});

} // namespace platform
