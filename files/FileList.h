#pragma once

// The audio files source without its window: the rows of the list (a file, its name, its
// length or why it cannot be read), the folder's files it takes, the playlist it is kept in,
// and the disc the program makes of it to play.

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "platform/DiscImage.h"

namespace files {

struct FileRow {
    QString Path;      // absolute
    QString Name;      // the row's name: from the tags or the file name, or as the user typed it
    qint64 Frames = 0; // at 44100 Hz
    QString Problem;   // why it cannot be read; empty when it can

    bool Readable() const { return Problem.isEmpty(); }
    // CD sectors it fills as a track: whole sectors, the last one filled up with silence.
    qint64 Sectors() const { return (Frames + 587) / 588; }
    // Its length as the CD device gives a track's: (sectors x 1000) div 75.
    qint64 Ms() const { return Sectors() * 1000 / 75; }
};

// A file measured and named; `name` (when not empty) is kept in place of its tags' name.
FileRow ProbeFile(const QString& path, const QString& name = {});

// The file names (lower case, no dot) taken as audio when a folder is added.
bool IsAudioFileName(const QString& fileName);

// The audio files of a folder, in name order (digits compared as numbers, letter case
// ignored), without its subfolders.
QStringList AudioFilesOf(const QString& folder);

// The paths a drop from the file manager brings: files as they are, folders by their audio
// files; local files only.
QStringList DroppedPaths(const QStringList& localFiles);

// One entry of a playlist: a path (absolute, or as the list gives it when it names no local
// file), the name of its #EXTINF line (empty when it has none), its seconds (-1 unknown).
struct PlaylistEntry {
    QString Path;
    QString Name;
    qint64 Seconds = -1;
    bool operator==(const PlaylistEntry&) const = default;
};

// An M3U8 playlist: "#EXTM3U", then per file an "#EXTINF:seconds,name" line and its path,
// UTF-8 with line feeds.
QByteArray WritePlaylist(const std::vector<PlaylistEntry>& entries);
// Reads one (UTF-8, any line ends, a byte order mark allowed); relative paths and file: URLs
// are taken from `folder`, the playlist's own. Other comment lines are passed over.
std::vector<PlaylistEntry> ReadPlaylist(const QByteArray& bytes, const QString& folder);

// Where the list is kept between starts: "Corvelle.m3u8" in the user's data folder.
QString PlaylistFileName();

// The disc of the readable rows: each a track, one after another from sector 0, decoded as
// it plays. Names are the rows' paths, for messages.
std::unique_ptr<platform::DiscImage> MakeFilesImage(const std::vector<FileRow>& rows);

} // namespace files
