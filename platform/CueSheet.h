#pragma once

// The text of a CUE sheet: which files hold the audio, and where each track starts in them.
// Only bytes in, values out; DiscImage.cpp finds the files and lays them out. Needs nothing
// but Qt Core, the C library's iconv and the code page detector, so the fuzz build links it
// alone.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace platform {

// Sectors of 1/75 second, the "ff" of mm:ss:ff.
constexpr int CueSectorsPerSecond = 75;
// Bytes of an audio sector, and of a data sector in MODE1/2352 and the like.
constexpr int CueRawSectorBytes = 2352;

// BINARY: raw CD sectors. MOTOROLA: the same with each sample's bytes the other way round
// (big-endian). WAVE: a wave file, read raw when it holds CD audio in the plain header.
// Decoded: any other file of audio (AIFF, MP3, FLAC, Ogg ...). The word is the sheet's; the
// file's content has the last word (a BINARY file that turns out to be a wave or an MP3 file
// is decoded).
enum class CueFileType { Binary, Wave, Decoded, Motorola };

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
    int Number = 0; // as the sheet numbers it
    int Line = 0;
    // 0 for an audio track; for a data track (MODE1/2048, MODE2/2352 ...) the bytes of one
    // of its sectors in its file. A data track may have an INDEX 00 and no INDEX 01.
    int DataSectorBytes = 0;
    // INDEX 00 may stand under the file before INDEX 01's (a gap appended to the previous
    // file), so each index names its own file. Higher indexes mark places inside the track
    // that play nothing differently, and are not kept.
    CueIndex Index00;
    CueIndex Index01;
    qint64 Pregap = 0;  // PREGAP: sectors of silence before the track, in no file
    qint64 Postgap = 0; // POSTGAP: sectors of silence after it, in no file
    QString Title;
    QString Performer;
    QString Songwriter;
    bool Data() const { return DataSectorBytes > 0; }
    bool operator==(const CueTrack&) const = default;
};

struct CueSheet {
    std::vector<CueFile> Files;
    // In the order the sheet gives them, each with an INDEX 01 (a data track perhaps only with
    // an INDEX 00); numbered as the sheet numbers them, upwards within each file: perhaps a
    // data track (a mixed-mode disc's), audio tracks, then perhaps data tracks (the data
    // session of a CD-Extra disc).
    std::vector<CueTrack> Tracks;
    QString Title;
    QString Performer;
    QString Songwriter;
    // REM DATE, as the sheet gives it ("1998", "1998-03-02").
    QString Date;
    // CDTEXTFILE: a file of the disc's CD-Text packs, named as the sheet names it.
    QString CdTextFile;
    // REM DATATRACKLENGTH: the sectors of the disc's data track, for a sheet whose data file
    // is not there (a rip of the audio); -1 when the sheet does not say.
    qint64 DataTrackLength = -1;
    // How the text was read: "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE", or a
    // code page's iconv name
    // ("WINDOWS-1252", "WINDOWS-1251" ...).
    QString Encoding;
    bool operator==(const CueSheet&) const = default;
};

// Whether a file the sheet names is there, asked while deciding how to read the sheet.
using CueFileCheck = std::function<bool(const QString& name)>;

// Nothing, with `error` set to "line N: what is wrong", when the sheet cannot be a disc of
// audio tracks. TITLE, PERFORMER and SONGWRITER before the first TRACK are the disc's, after
// it the track's; REM DATE, REM DATATRACKLENGTH and CDTEXTFILE are the disc's. Other lines the disc
// does not need (other REM lines, CATALOG, FLAGS, any unknown keyword) are skipped. A UTF-16 or
// UTF-32 sheet with its byte order mark is read as such (one without is refused, saying so); valid
// UTF-8 as UTF-8; other text in the Windows code page of what the detector names (WindowsCodePage),
// else Windows-1252. With `exists`, the reading whose FILE names are found wins over the likelier
// one (every code page of Windows is tried then), since a sheet's names must match the files it
// travelled with; titles are read the same way as the names.
std::optional<CueSheet> ParseCue(const QByteArray& bytes, QString* error,
                                 const CueFileCheck& exists = {});

// "mm:ss:ff" of a sector count.
QString FormatCueTime(qint64 sectors);

} // namespace platform
