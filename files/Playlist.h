#pragma once

// The playlist the audio files list is kept in, readable by other players: M3U8. Lists of
// other players are read too: M3U in any encoding, and PLS.

#include <QByteArray>
#include <QString>
#include <functional>
#include <vector>

namespace files {

// One entry of a playlist: a path (absolute, or as the list gives it when it names no local
// file: a stream's URL), the name of its #EXTINF line or its PLS title (empty when it has
// none), its seconds (-1 unknown). Blank: the user cleared the name, so the file is to be
// left out of a run; kept in a comment line of our own ("#CORVELLE-BLANK"), which other
// players pass over.
struct PlaylistEntry {
    QString Path;
    QString Name;
    qint64 Seconds = -1;
    bool Blank = false;
    bool operator==(const PlaylistEntry&) const = default;
};

// The file that a list made on another machine names by a path of its own ("D:\Music\01.flac",
// "Album\01.flac"), looked for from the list's `folder`; empty when it is not found.
using PlaylistFinder = std::function<QString(const QString& folder, const QString& listed)>;

// An M3U8 playlist: "#EXTM3U", then per file an "#EXTINF:seconds,name" line and its path,
// UTF-8 with line feeds.
QByteArray WritePlaylist(const std::vector<PlaylistEntry>& entries);
// Reads one: M3U (any line ends, a byte order mark allowed) or PLS ("[playlist]", then
// File<n>=, Title<n>=, Length<n>= in the order of n). Text that is not UTF-8 is Windows-1252
// (Latin-1 with the letters Windows adds), as such lists are by common use. Relative paths
// and file: URLs are taken from `folder`, the playlist's own; a path of a Windows machine is
// given to `find`, and when that finds nothing (or there is no `find`), it is the file of its
// base name beside the list. Streams (http:// and the like) are kept as they stand. Other
// comment lines are passed over.
std::vector<PlaylistEntry> ReadPlaylist(const QByteArray& bytes, const QString& folder,
                                        const PlaylistFinder& find = {});

// Whether a playlist's path is a stream's URL rather than a file.
bool IsStreamPath(const QString& path);

} // namespace files
