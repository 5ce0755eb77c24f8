// Album data: its catalogue item, what CD-Text gives of it, and its names as parts of file
// names.

#include <gtest/gtest.h>

#include "discinfo/AlbumData.h"

using namespace discinfo;
using namespace Qt::Literals::StringLiterals;

namespace discinfo {

void PrintTo(const AlbumData& album, std::ostream* out) {
    *out << "artist " << album.Artist.toStdString() << " title " << album.Title.toStdString()
         << " year " << album.Year << " tracks [" << album.TrackArtists.join(u'|').toStdString()
         << "] other [" << album.OtherLines.join(u'|').toStdString() << "] disc " << album.Disc
         << " of " << album.Discs;
}

} // namespace discinfo

namespace {

AlbumData Album(const QString& artist, const QString& title, int year,
                const QStringList& tracks = {}, const QStringList& other = {}, int disc = 0,
                int discs = 0) {
    return {artist, title, year, tracks, other, disc, discs};
}

TEST(AlbumItem, LinesAPersonCanReadInTheStoredCodePage) {
    const struct {
        const char* Name;
        AlbumData Album;
        QByteArray Item;
    } cases[] = {
        {"a compilation",
         Album(u"Various"_s, u"Café Hits"_s, 1998, {u"Édith"_s, {}, u"Someone = Else"_s}),
         "Artist=Various\r\nTitle=Caf\xE9 Hits\r\nYear=1998\r\nArtist 1=\xC9"
         "dith\r\nArtist 3=Someone = Else\r\n"},
        {"text beyond Windows-1252 is UTF-8", Album(u"Кино"_s, {}, 0),
         "Artist=\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE\r\n"},
        {"a line break in a value stays on its line", Album({}, u"One\r\nTwo"_s, 0),
         "Title=One  Two\r\n"},
        {"lines of a later version come back as they were",
         Album(u"A"_s, {}, 0, {}, {u"Label=Somewhere"_s, u"no field at all"_s}),
         "Artist=A\r\nLabel=Somewhere\r\nno field at all\r\n"},
        {"the second disc of two", Album(u"A"_s, u"Set"_s, 2005, {{}, u"B"_s}, {}, 2, 2),
         "Artist=A\r\nTitle=Set\r\nYear=2005\r\nDisc=2\r\nDiscs=2\r\nArtist 2=B\r\n"},
        {"a disc of one alone is known", Album({}, {}, 0, {}, {}, 1, 1), "Disc=1\r\nDiscs=1\r\n"},
        {"nothing", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(AlbumItem(c.Album), c.Item);
        AlbumData back = c.Album;
        back.Title.replace(u"\r\n"_s, u"  "_s);
        EXPECT_EQ(ParseAlbumItem(c.Item), back);
    }
}

TEST(AlbumItem, AReaderTakesWhatItKnowsAndKeepsTheRest) {
    const QByteArray item = "year= 2001 \nARTIST=Band\r\nartist 2=Guest\rYear=soon\r\n"
                            "Artist 100=Nobody\nTitle\n\nTitle=First=Last\r\n"
                            "DISC= 3\r\ndiscs=0\r\nDiscs=-2\r\nDisc 2=x\r\n";
    EXPECT_EQ(ParseAlbumItem(item), Album(u"Band"_s, u"First=Last"_s, 2001, {{}, u"Guest"_s},
                                          {u"Year=soon"_s, u"Artist 100=Nobody"_s, u"Title"_s,
                                           u"discs=0"_s, u"Discs=-2"_s, u"Disc 2=x"_s},
                                          3, 0));
}

TEST(FromCDText, TheDiscsPerformerIsTheAlbumArtistAndATracksWhereItDiffers) {
    platform::CDText text;
    text.Title = u"  Hits\t"_s;
    text.Performer = u"Various"_s;
    text.Date = u"1998-03-02"_s;
    text.Tracks = {{u"One"_s, u"Various"_s, {}},
                   {u"Two\nlines\u2028"_s, u"Guest"_s, {}},
                   {{}, {}, {}},
                   {u"Four"_s, u" Various "_s, {}}};
    const DiscInfo info = FromCDText(text, 5);
    EXPECT_EQ(info.Titles, (QStringList{u"One"_s, u"Two lines"_s, {}, u"Four"_s, {}}));
    EXPECT_EQ(info.Album, Album(u"Various"_s, u"Hits"_s, 1998, {{}, u"Guest"_s}));
    // More CD-Text tracks than the disc has are not the disc's.
    EXPECT_EQ(FromCDText(text, 1).Titles, QStringList{u"One"_s});
}

TEST(YearOf, TheFourDigitsOfTheYear) {
    const std::pair<const char*, int> cases[] = {
        {"1998", 1998}, {"1998-03-02", 1998}, {"02/03/1998", 1998}, {"\"2001\"", 2001},
        {"98", 0},      {"19980302", 0},      {"0999", 0},          {"", 0},
    };
    for (const auto& [date, year] : cases)
        EXPECT_EQ(YearOf(QString::fromLatin1(date)), year) << date;
}

// Artist and album go through the rule that keeps a track's file in its folder.
TEST(AlbumData, ArtistAndTitleAsPartsOfFileNames) {
    const AlbumData album = Album(u"AC/DC"_s, u"Who? Me: <Live>"_s, 0, {{}, u".."_s});
    EXPECT_EQ(album.ArtistFileName(1), u"AC-DC"_s);
    EXPECT_EQ(album.ArtistFileName(2), u"_.."_s);
    EXPECT_EQ(album.ArtistFileName(3), u"AC-DC"_s);
    EXPECT_EQ(album.TitleFileName(), u"Who? Me: <Live>"_s);
    EXPECT_EQ(album.TitleFileName(true), u"Who- Me- -Live-"_s);
    EXPECT_EQ(Album(u"a\\b"_s, {}, 0).ArtistFileName(1, true), u"a-b"_s);
    EXPECT_EQ(AlbumData().ArtistFileName(1), QString());
}

} // namespace
