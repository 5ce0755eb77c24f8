#pragma once

// The text of a CUE sheet: which files hold the audio, and where each track starts in them.
// Only bytes in, values out; DiscImage.cpp finds the files and lays them out. Needs nothing
// but Qt Core, so the fuzz build links it alone.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace platform {

// Sectors of 1/75 second, the "ff" of mm:ss:ff.
constexpr int CueSectorsPerSecond = 75;

enum class CueFileType { Binary, Wave };

struct CueFile {
    QString Name; // as the sheet gives it, quotes removed
    CueFileType Type = CueFileType::Binary;
    int Line = 0;
    bool operator==(const CueFile&) const = default;
};

// A place in one of the sheet's files.
struct CueIndex {
    int File = -1;     // position in CueSheet::Files; -1: the sheet has no such index
    qint64 Sector = 0; // from the start of that file
    int Line = 0;
    bool Present() const { return File >= 0; }
    bool operator==(const CueIndex&) const = default;
};

struct CueTrack {
    int Number = 0;
    int Line = 0;
    // INDEX 00 may stand under the file before INDEX 01's (a gap appended to the previous
    // file), so each index names its own file.
    CueIndex Index00;
    CueIndex Index01;
    qint64 Pregap = 0;  // PREGAP: sectors of silence before the track, in no file
    qint64 Postgap = 0; // POSTGAP: sectors of silence after it, in no file
    bool operator==(const CueTrack&) const = default;
};

struct CueSheet {
    std::vector<CueFile> Files;
    std::vector<CueTrack> Tracks; // numbered 1, 2, 3 ... in order; each has an INDEX 01
    bool operator==(const CueSheet&) const = default;
};

// Nothing, with `error` set to "line N: what is wrong", when the sheet cannot be a disc of
// audio tracks. Lines the disc does not need (REM, TITLE, PERFORMER, CATALOG, FLAGS, any
// unknown keyword) are skipped. Text that is valid UTF-8 is read as UTF-8, anything else as
// Windows-1252; a UTF-16 sheet with its byte order mark is read too.
std::optional<CueSheet> ParseCue(const QByteArray& bytes, QString* error);

// "mm:ss:ff" of a sector count.
QString FormatCueTime(qint64 sectors);

} // namespace platform
