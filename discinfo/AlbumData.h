#pragma once

// What the program knows of a disc beside its track names: the album's artist, title and
// year, the artist of each track where it is not the album's (a compilation), and which disc
// of a set it is. The
// catalogue keeps it per disc as an item of its own beside the names item; sources that know
// a disc (its CD-Text, a lookup) hand it over with the track names.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/CDContents.h"

namespace discinfo {

struct AlbumData {
    QString Artist;
    QString Title;
    int Year = 0; // 0: not known
    // TrackArtists[i] is track i + 1's; empty where it is the album's artist.
    QStringList TrackArtists;
    // Lines of a stored item that this version does not know, kept to be written back.
    QStringList OtherLines;
    // Disc `Disc` of the `Discs` discs of its release; 0: not known.
    int Disc = 0;
    int Discs = 0;

    bool Empty() const;
    // A track's own artist, else the album's.
    QString TrackArtist(int track) const;
    // The artist of a track and the album's title as parts of a file name: the same rule as
    // a track's name in a copy run (forWindows: for a Windows program through wine).
    QString ArtistFileName(int track, bool forWindows = false) const;
    QString TitleFileName(bool forWindows = false) const;
    bool operator==(const AlbumData&) const = default;
};

// The catalogue item, text a person can read: one line "Field=value" per known field, each
// ending in CR LF, in the catalogue's stored-text code page:
//   Artist=<album artist>
//   Title=<album title>
//   Year=<four digits>
//   Disc=<the disc's number in its release>
//   Discs=<the number of discs of the release>
//   Artist <n>=<artist of track n, where it is not the album's>
// Fields that are not known are left out. A reader takes the fields it knows (their names
// in any letter case) and keeps every other line as it is, so that later versions may add
// fields.
QByteArray AlbumItem(const AlbumData& album);
AlbumData ParseAlbumItem(const QByteArray& item);

// What a source knows of a disc: names for its tracks and its album data.
struct DiscInfo {
    // Titles[i] is track i + 1's name; empty where the source has none.
    QStringList Titles;
    AlbumData Album;
    // The name of the hidden track before track 1; empty where the source has none.
    QString HiddenTitle;
    bool operator==(const DiscInfo&) const = default;
};

// The names and album data of a disc of `tracks` tracks from its CD-Text: the disc's
// performer is the album artist, a track's performer its artist where it differs.
DiscInfo FromCDText(const platform::CDText& text, int tracks);

// Text from outside as a name: characters that would break the catalogue's lines or show as
// nothing become blanks, and the blanks around it go.
QString CleanName(const QString& text);

// The year a date gives ("1998", "1998-03-02", "02/03/1998"); 0 when it gives none.
int YearOf(const QString& date);

} // namespace discinfo
