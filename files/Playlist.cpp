#include "files/Playlist.h"

#include <QDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace files {

QByteArray WritePlaylist(const std::vector<PlaylistEntry>& entries) {
    QByteArray out = "#EXTM3U\n";
    for (const PlaylistEntry& entry : entries) {
        // A line break in a name would start a line of its own.
        QString name = entry.Name;
        name.replace(u'\r', u' ').replace(u'\n', u' ');
        if (entry.Blank) out += "#CORVELLE-BLANK\n";
        out += "#EXTINF:" + QByteArray::number(entry.Seconds) + ',' + name.toUtf8() + '\n';
        QString path = entry.Path;
        path.replace(u'\r', u' ').replace(u'\n', u' ');
        out += path.toUtf8() + '\n';
    }
    return out;
}

std::vector<PlaylistEntry> ReadPlaylist(const QByteArray& bytes, const QString& folder) {
    QByteArray text = bytes;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    std::vector<PlaylistEntry> entries;
    PlaylistEntry pending;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        // A path is taken as it stands: spaces around it may belong to a file's name.
        const QString raw = QString::fromUtf8(line);
        const QString value = raw.trimmed();
        if (value.isEmpty()) continue;
        if (value.startsWith(u'#')) {
            if (value == u"#CORVELLE-BLANK"_s) pending.Blank = true;
            if (value.startsWith(u"#EXTINF:"_s)) {
                const qsizetype comma = value.indexOf(u',');
                const QString seconds = value.mid(8, comma < 0 ? -1 : comma - 8).trimmed();
                bool ok = false;
                pending.Seconds = seconds.toLongLong(&ok);
                if (!ok) pending.Seconds = -1;
                pending.Name = comma < 0 ? QString() : value.mid(comma + 1).trimmed();
            }
            continue;
        }
        QString path = raw;
        if (value.startsWith(u"file:"_s, Qt::CaseInsensitive)) path = value;
        if (path.startsWith(u"file:"_s, Qt::CaseInsensitive)) path = QUrl(path).toLocalFile();
        if (!path.isEmpty()) {
            // Joined by hand: QDir takes a name beginning with ":" for one of the program's
            // own resources.
            if (!path.startsWith(u'/')) path = folder + u'/' + path;
            pending.Path = QDir::cleanPath(path);
            entries.push_back(pending);
        }
        pending = PlaylistEntry();
    }
    return entries;
}

} // namespace files
