#include "files/Playlist.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <map>

#include "platform/Cp1252.h"

using namespace Qt::Literals::StringLiterals;

namespace files {

namespace {

bool IsAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// "D:\" or "D:/" at `at`: a Windows drive.
bool DriveAt(const QString& path, qsizetype at) {
    return path.size() > at + 2 && IsAsciiLetter(path[at]) && path[at + 1] == u':' &&
           (path[at + 2] == u'\\' || path[at + 2] == u'/');
}

// "D:\Music\01.flac", "D:/Music/01.flac", "Music\01.flac": a path as a Windows machine writes
// it. A name of this machine may hold a backslash only when the path is absolute here.
bool IsWindowsPath(const QString& path) {
    return !path.startsWith(u'/') && (path.contains(u'\\') || DriveAt(path, 0));
}

// A path of the list as a file's absolute path, or a stream's URL as it stands.
QString Resolve(const QString& raw, const QString& folder, const PlaylistFinder& find) {
    const QString value = raw.trimmed();
    if (IsStreamPath(value)) return value;
    // A path is taken as it stands: spaces around it may belong to a file's name.
    QString path = raw;
    if (value.startsWith(u"file:"_s, Qt::CaseInsensitive)) {
        path = QUrl(value).toLocalFile();
        // file:///C:/Music/01.flac, a URL of a Windows machine.
        if (path.startsWith(u'/') && DriveAt(path, 1)) path.remove(0, 1);
    }
    if (path.isEmpty()) return {};
    if (IsWindowsPath(path)) {
        if (find) {
            const QString found = find(folder, path);
            if (!found.isEmpty()) return found;
        }
        // That machine's folders are not here; the files travel beside the list.
        path = path.sliced(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
        if (path.isEmpty() || path == u"."_s || path == u".."_s) return {};
    }
    // Joined by hand: QDir takes a name beginning with ":" for one of the program's own
    // resources.
    if (!path.startsWith(u'/')) path = folder + u'/' + path;
    return QDir::cleanPath(path);
}

QString Text(const QByteArray& bytes) {
    QByteArrayView text = bytes;
    if (text.startsWith("\xEF\xBB\xBF")) text = text.sliced(3);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = utf8.decode(text);
    return utf8.hasError() ? platform::DecodeCp1252(text) : decoded;
}

std::vector<PlaylistEntry> ReadM3u(const QStringList& lines, const QString& folder,
                                   const PlaylistFinder& find) {
    std::vector<PlaylistEntry> entries;
    PlaylistEntry pending;
    for (const QString& raw : lines) {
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
        pending.Path = Resolve(raw, folder, find);
        if (!pending.Path.isEmpty()) entries.push_back(pending);
        pending = PlaylistEntry();
    }
    return entries;
}

std::vector<PlaylistEntry> ReadPls(const QStringList& lines, const QString& folder,
                                   const PlaylistFinder& find) {
    static const QRegularExpression key(u"^(File|Title|Length)(\\d{1,9})$"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    std::map<int, PlaylistEntry> numbered;
    for (const QString& line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        const QRegularExpressionMatch match = key.match(line.first(equals).trimmed());
        if (!match.hasMatch()) continue;
        PlaylistEntry& entry = numbered[match.captured(2).toInt()];
        const QString value = line.sliced(equals + 1);
        const QString kind = match.captured(1).toLower();
        if (kind == u"file"_s) {
            entry.Path = Resolve(value, folder, find);
        } else if (kind == u"title"_s) {
            entry.Name = value.trimmed();
        } else {
            bool ok = false;
            entry.Seconds = value.trimmed().toLongLong(&ok);
            if (!ok || entry.Seconds < 0) entry.Seconds = -1;
        }
    }
    std::vector<PlaylistEntry> entries;
    for (const auto& [number, entry] : numbered)
        if (!entry.Path.isEmpty()) entries.push_back(entry);
    return entries;
}

} // namespace

bool IsStreamPath(const QString& path) {
    // A scheme of two letters or more (one is a Windows drive), then "://".
    qsizetype i = 0;
    while (i < path.size() &&
           (IsAsciiLetter(path[i]) || (i > 0 && (path[i].isDigit() || path[i] == u'+' ||
                                                 path[i] == u'-' || path[i] == u'.'))))
        ++i;
    return i >= 2 && QStringView(path).sliced(i).startsWith(u"://") &&
           !path.startsWith(u"file:"_s, Qt::CaseInsensitive);
}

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

std::vector<PlaylistEntry> ReadPlaylist(const QByteArray& bytes, const QString& folder,
                                        const PlaylistFinder& find) {
    QStringList lines = Text(bytes).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r')) line.chop(1);
    for (const QString& line : lines) {
        const QString first = line.trimmed();
        if (first.isEmpty()) continue;
        if (first.compare(u"[playlist]"_s, Qt::CaseInsensitive) == 0)
            return ReadPls(lines, folder, find);
        break;
    }
    return ReadM3u(lines, folder, find);
}

} // namespace files
