#include "discinfo/AlbumData.h"

#include <QRegularExpression>
#include <algorithm>

#include "cd/DiscNames.h"
#include "run/CopyRun.h"

namespace discinfo {

namespace {

const QString ArtistField = QStringLiteral("Artist");
const QString TitleField = QStringLiteral("Title");
const QString YearField = QStringLiteral("Year");
const QString DiscField = QStringLiteral("Disc");
const QString DiscsField = QStringLiteral("Discs");
constexpr int MaxTrack = 99;

// A value stays on its line.
QString OneLine(const QString& value) {
    QString line = value;
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

// The track of an "Artist <n>" field name, 0 when it is none.
int TrackOfField(const QString& name) {
    if (!name.startsWith(ArtistField + QLatin1Char(' '), Qt::CaseInsensitive)) return 0;
    bool ok = false;
    const int track = name.mid(ArtistField.size() + 1).toInt(&ok);
    return ok && track >= 1 && track <= MaxTrack ? track : 0;
}

// A field's number, into `number` when it is one above 0.
bool PositiveNumber(const QString& value, int& number) {
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n <= 0) return false;
    number = n;
    return true;
}

} // namespace

bool AlbumData::Empty() const {
    return Artist.isEmpty() && Title.isEmpty() && Year == 0 && Disc == 0 && Discs == 0 &&
           std::all_of(TrackArtists.begin(), TrackArtists.end(),
                       [](const QString& a) { return a.isEmpty(); }) &&
           OtherLines.isEmpty();
}

QString AlbumData::TrackArtist(int track) const {
    const QString own = track >= 1 ? TrackArtists.value(track - 1) : QString();
    return own.isEmpty() ? Artist : own;
}

QString AlbumData::ArtistFileName(int track, bool forWindows) const {
    return SafeFileName(TrackArtist(track), forWindows);
}

QString AlbumData::TitleFileName(bool forWindows) const {
    return SafeFileName(Title, forWindows);
}

QByteArray AlbumItem(const AlbumData& album) {
    QStringList lines;
    if (!album.Artist.isEmpty()) lines << ArtistField + QLatin1Char('=') + OneLine(album.Artist);
    if (!album.Title.isEmpty()) lines << TitleField + QLatin1Char('=') + OneLine(album.Title);
    if (album.Year > 0) lines << YearField + QLatin1Char('=') + QString::number(album.Year);
    if (album.Disc > 0) lines << DiscField + QLatin1Char('=') + QString::number(album.Disc);
    if (album.Discs > 0) lines << DiscsField + QLatin1Char('=') + QString::number(album.Discs);
    for (int i = 0; i < std::min<int>(album.TrackArtists.size(), MaxTrack); ++i)
        if (!album.TrackArtists[i].isEmpty())
            lines << ArtistField + QLatin1Char(' ') + QString::number(i + 1) + QLatin1Char('=') +
                         OneLine(album.TrackArtists[i]);
    for (const QString& other : album.OtherLines)
        lines << OneLine(other);
    return NamesItem(lines);
}

AlbumData ParseAlbumItem(const QByteArray& item) {
    AlbumData album;
    for (const QString& line : SplitNames(item)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? QString() : line.left(equals).trimmed();
        const QString value = line.mid(equals + 1);
        bool known = true;
        if (name.compare(ArtistField, Qt::CaseInsensitive) == 0) {
            album.Artist = value;
        } else if (name.compare(TitleField, Qt::CaseInsensitive) == 0) {
            album.Title = value;
        } else if (name.compare(YearField, Qt::CaseInsensitive) == 0) {
            bool ok = false;
            const int year = value.trimmed().toInt(&ok);
            known = ok && year > 0 && year <= 9999;
            if (known) album.Year = year;
        } else if (name.compare(DiscField, Qt::CaseInsensitive) == 0) {
            known = PositiveNumber(value, album.Disc);
        } else if (name.compare(DiscsField, Qt::CaseInsensitive) == 0) {
            known = PositiveNumber(value, album.Discs);
        } else if (const int track = TrackOfField(name)) {
            while (album.TrackArtists.size() < track)
                album.TrackArtists << QString();
            album.TrackArtists[track - 1] = value;
        } else {
            known = false;
        }
        if (!known && !line.isEmpty()) album.OtherLines << line;
    }
    return album;
}

QString CleanName(const QString& text) {
    QString name = text;
    for (QChar& c : name)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    return name.trimmed();
}

int YearOf(const QString& date) {
    static const QRegularExpression year(QStringLiteral("(?<![0-9])[0-9]{4}(?![0-9])"));
    const QRegularExpressionMatch match = year.match(date);
    const int value = match.hasMatch() ? match.captured().toInt() : 0;
    return value >= 1000 ? value : 0;
}

DiscInfo FromCDText(const platform::CDText& text, int tracks) {
    DiscInfo info;
    info.Album.Artist = CleanName(text.Performer);
    info.Album.Title = CleanName(text.Title);
    info.Album.Year = YearOf(text.Date);
    for (int i = 0; i < tracks; ++i) {
        const platform::CDTextTrack track =
            size_t(i) < text.Tracks.size() ? text.Tracks[size_t(i)] : platform::CDTextTrack();
        info.Titles << CleanName(track.Title);
        const QString artist = CleanName(track.Performer);
        info.Album.TrackArtists << (artist == info.Album.Artist ? QString() : artist);
    }
    while (!info.Album.TrackArtists.isEmpty() && info.Album.TrackArtists.back().isEmpty())
        info.Album.TrackArtists.removeLast();
    return info;
}

} // namespace discinfo
