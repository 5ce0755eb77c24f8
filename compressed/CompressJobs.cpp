/*
 * Builds the tags of a track and the path of its compressed file. TrackTags fills the tags from
 * the disc's names and album data, and FileTrackTags starts from those and may put a file's own
 * title and artist over them. The tags come first, as CompressedTarget fills the path pattern from
 * them.
 */
#include "compressed/CompressJobs.h"

#include <QDir>

#include "app/Frame.h"
#include "discinfo/AlbumData.h"
#include "files/AudioDecoder.h"
#include "run/CopyRun.h"

#ifndef CORVELLE_VERSION
#error "CORVELLE_VERSION names the program's version"
#endif

QString ProgramComment() {
    return QStringLiteral("Corvelle ") + QLatin1String(CORVELLE_VERSION);
}

compressed::TTags TrackTags(int track, const QString& name, const discinfo::AlbumData& album,
                            int totalTracks) {
    compressed::TTags tags;
    const QString title = name.trimmed();
    tags.Title = title.isEmpty() ? QStringLiteral("Track %1").arg(track) : title;
    tags.Artist = album.TrackArtist(track);
    tags.Album = album.Title;
    tags.AlbumArtist = album.Artist;
    tags.Date = album.Year > 0 ? QString::number(album.Year) : QString();
    tags.Track = track;
    tags.TrackTotal = totalTracks;
    tags.Disc = album.Disc;
    tags.DiscTotal = album.Discs;
    tags.Comment = ProgramComment();
    return tags;
}

compressed::TTags FileTrackTags(int number, int total, const QString& name, const QString& path) {
    compressed::TTags tags = TrackTags(number, name, discinfo::AlbumData(), total);
    const files::FileTags own = files::ReadFileTags(path);
    // A blank name is ruled out first: it would match an empty tag name, and the file's empty
    // title would then replace the "Track n" already set.
    if (!name.trimmed().isEmpty() && name.trimmed() == files::TagName(own)) {
        tags.Title = own.Title;
        tags.Artist = own.Artist;
    }
    return tags;
}

QString CompressedTarget(const QString& pattern, const compressed::TTags& tags,
                         compressed::TFormat format, const QString& folder, QSet<QString>& used) {
    const QString base = QDir::cleanPath(folder);
    QString relative = compressed::PathFromPattern(compressed::PatternFor(pattern, tags), tags,
                                                   base, WindowsNamesIn(base));
    // `used` holds paths relative to the folder, so the folder is cut off before names are
    // compared: "/m/Album/01 Song" below "/m" becomes "Album/01 Song".
    if (relative.startsWith(base)) relative = relative.mid(base.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    if (relative.isEmpty() || relative.endsWith(QLatin1Char('/')))
        relative += QStringLiteral("Track %1").arg(tags.Track);
    return JoinPath(base, UnusedFileName(relative + compressed::Extension(format), used));
}
