#pragma once

// The audio files source without its window: the rows of the list (a file, its name, its
// length or why it cannot be read), the folder's files it takes, the playlist it is kept in,
// and the disc the program makes of it to play.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "files/Playlist.h"
#include "platform/DiscImage.h"

namespace files {

struct FileRow {
    QString Path;      // absolute; or a stream's URL, which is never played
    QString Name;      // the row's name: from the tags or the file name, or as the user typed it
    qint64 Frames = 0; // at 44100 Hz
    QString Problem;   // why it cannot be read; empty when it can
    // The file as it was measured: its size (-1 when it was not there) and when it was last
    // changed, so that a second look tells whether it needs measuring again.
    qint64 Bytes = -1;
    QDateTime Modified;

    bool Readable() const { return Problem.isEmpty(); }
    // CD sectors it fills as a track: whole sectors, the last one filled up with silence.
    qint64 Sectors() const { return (Frames + 587) / 588; }
    // Its length as the CD device gives a track's: (sectors x 1000) div 75.
    qint64 Ms() const { return Sectors() * 1000 / 75; }
};

// A file measured and named; `name` (when not empty) is kept in place of its tags' name.
FileRow ProbeFile(const QString& path, const QString& name = {});
// Whether the file of a probed row is still as it was measured (or still not there).
bool Unchanged(const FileRow& row);
// The name a file's row has before its tags are read: its file name without extension.
QString FileName(const QString& path);

// The file names (lower case, no dot) taken as audio when a folder is added.
bool IsAudioFileName(const QString& fileName);
// The names of playlists (.m3u, .m3u8, .pls), whose entries are added in their place.
bool IsPlaylistFileName(const QString& fileName);

// A playlist this large is no list of a tape's songs, nor of a library's (a million entries).
constexpr qint64 MaxPlaylistBytes = 64 << 20;
// The entries of the playlist file `path`, its Windows paths found beside it as a CUE
// sheet's are; nothing, with `why` set, when it cannot be read or is too large.
std::vector<PlaylistEntry> ReadPlaylistFile(const QString& path, QString* why);

// The audio files of a folder, in name order (digits compared as numbers, letter case
// ignored), without its subfolders.
QStringList AudioFilesOf(const QString& folder);

// The paths a drop from the file manager brings: files as they are, folders by their audio
// files; local files only.
QStringList DroppedPaths(const QStringList& localFiles);

// Where the list is kept between starts: "Corvelle.m3u8" in the user's data folder.
QString PlaylistFileName();

// The disc of the readable rows: each a track, one after another from sector 0, decoded as
// it plays. Names are the rows' paths, for messages.
std::unique_ptr<platform::DiscImage> MakeFilesImage(const std::vector<FileRow>& rows);

} // namespace files
