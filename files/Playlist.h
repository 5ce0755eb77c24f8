#pragma once

// The playlist the audio files list is kept in, readable by other players: M3U8.

#include <QByteArray>
#include <QString>
#include <vector>

namespace files {

// One entry of a playlist: a path (absolute, or as the list gives it when it names no local
// file), the name of its #EXTINF line (empty when it has none), its seconds (-1 unknown).
// Blank: the user cleared the name, so the file is to be left out of a run; kept in a comment
// line of our own ("#CORVELLE-BLANK"), which other players pass over.
struct PlaylistEntry {
    QString Path;
    QString Name;
    qint64 Seconds = -1;
    bool Blank = false;
    bool operator==(const PlaylistEntry&) const = default;
};

// An M3U8 playlist: "#EXTM3U", then per file an "#EXTINF:seconds,name" line and its path,
// UTF-8 with line feeds.
QByteArray WritePlaylist(const std::vector<PlaylistEntry>& entries);
// Reads one (UTF-8, any line ends, a byte order mark allowed); relative paths and file: URLs
// are taken from `folder`, the playlist's own. Other comment lines are passed over.
std::vector<PlaylistEntry> ReadPlaylist(const QByteArray& bytes, const QString& folder);

} // namespace files
