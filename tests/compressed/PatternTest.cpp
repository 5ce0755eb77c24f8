// File names from the pattern, and the formats' names and settings as stored.

#include <QSet>
#include <gtest/gtest.h>

#include "compressed/Compressor.h"
#include "run/CopyRun.h"

using namespace compressed;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString Default = u"{albumartist}/{album}/{track:02} {title}"_s;

TTags Tags(const QString& albumArtist, const QString& album, int track, const QString& title) {
    TTags tags;
    tags.AlbumArtist = albumArtist;
    tags.Album = album;
    tags.Track = track;
    tags.Title = title;
    return tags;
}

struct PatternCase {
    QString Pattern;
    TTags Tags;
    QString Expected; // below "/out"
    bool Windows = false;
};

TEST(PatternTest, FieldsSafeNamesAndWhatIsNotKnown) {
    TTags live = Tags(u"Sigur Rós"_s, u"Ágætis byrjun"_s, 3, u"Svefn-g-englar"_s);
    live.Artist = u"Sigur Rós"_s;
    live.Date = u"1999-06-12"_s;
    live.TrackTotal = 10;
    TTags noArtist = live;
    noArtist.Artist.clear();
    TTags noYear = live;
    noYear.Date.clear();
    TTags disc2 = live;
    disc2.Disc = 2;
    const PatternCase cases[] = {
        // Everything known, and nothing but the title and number (before the names come).
        {Default, live, u"Sigur Rós/Ágætis byrjun/03 Svefn-g-englar"_s},
        {Default, Tags({}, {}, 3, u"Svefn-g-englar"_s), u"03 Svefn-g-englar"_s},
        {Default, Tags(u"  "_s, u"Album"_s, 0, u"Title"_s), u"Album/Title"_s},
        // A field's separator and brackets go with it; the pattern's own words stay.
        {u"{artist} - {album} ({year})/{track}. {title}"_s, live,
         u"Sigur Rós - Ágætis byrjun (1999)/3. Svefn-g-englar"_s},
        {u"{artist} - {album} ({year})/{track}. {title}"_s, noYear,
         u"Sigur Rós - Ágætis byrjun/3. Svefn-g-englar"_s},
        {u"{artist} - {album} ({year})/{track}. {title}"_s, noArtist,
         u"Ágætis byrjun (1999)/3. Svefn-g-englar"_s},
        {u"{artist} - {album} [{year}]/{title}"_s, Tags({}, {}, 1, u"T"_s), u"T"_s},
        {u"{track:02}. {artist} - {title}"_s, noArtist, u"03. Svefn-g-englar"_s},
        {u"{track:03} of {tracktotal:02} {title}"_s, live, u"003 of 10 Svefn-g-englar"_s},
        {u"Disc {disc}/{title}"_s, live, u"Svefn-g-englar"_s},
        {u"Disc {disc}/{title}"_s, disc2, u"Disc 2/Svefn-g-englar"_s},
        {u"Music/{album}/{title}"_s, Tags({}, {}, 1, u"T"_s), u"Music/T"_s},
        {u"{foo} {title:x}"_s, live, u"{foo} {title:x}"_s},
        // The file always has a name.
        {Default, Tags(u"A"_s, u"B"_s, 4, {}), u"A/B/04"_s},
        {u"{title}"_s, Tags(u"A"_s, u"B"_s, 4, {}), u"Track 4"_s},
        // Values never make folders or name one; Windows names lose what Windows refuses.
        {Default, Tags(u"AC/DC"_s, u"."_s, 1, u"Back/Front"_s), u"AC-DC/_./01 Back-Front"_s},
        {Default, Tags({}, u".."_s, 1, u"a\\b: c?"_s), u"_../01 a\\b: c?"_s},
        {Default, Tags({}, u".."_s, 1, u"a\\b: \"c?\" <d>|*"_s), u"_/01 a-b- -c-- -d---"_s, true},
        // By Windows' rules a folder loses its trailing dot, and a device name is a file.
        {Default, Tags(u"What? Yes: No*"_s, u"Vol. 2. "_s, 1, u"Intro"_s),
         u"What- Yes- No-/Vol. 2/01 Intro"_s, true},
        {u"{albumartist}/{title}"_s, Tags(u"con"_s, {}, 1, u"Nul"_s), u"con_/Nul_"_s, true},
        {u"{albumartist}/{title}"_s, Tags(u"con"_s, {}, 1, u"Nul"_s), u"con/Nul"_s},
    };
    int n = 0;
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(PathFromPattern(c.Pattern, c.Tags, u"/out"_s, c.Windows),
                  u"/out/"_s + c.Expected);
    }
    EXPECT_EQ(PathFromPattern(Default, live, u"/out/"_s),
              u"/out/Sigur Rós/Ágætis byrjun/03 Svefn-g-englar"_s);
}

// A name longer than a file system takes is cut between characters, leaving room for the
// run's " (2)", the extension and the partial file's name.
TEST(PatternTest, LongNamesAreCutBetweenCharacters) {
    const QString title = QString(99, QChar(u'é')) + u"🎵"_s + QString(100, QChar(u'x'));
    const QString path = PathFromPattern(u"{title}"_s, Tags({}, {}, 1, title), u"/out"_s);
    const QString name = path.mid(5);
    EXPECT_LE(name.toUtf8().size(), 200);
    EXPECT_EQ(name, QString(99, QChar(u'é')));
    EXPECT_TRUE(title.startsWith(name));
    EXPECT_FALSE(name.back().isHighSurrogate());
}

// The default pattern names a disc of a set of more than one by its number, so that the
// set's discs share the album's folder; a pattern typed, and a disc alone, keep theirs.
TEST(PatternTest, TheDefaultOneNamesTheDiscsOfASet) {
    EXPECT_EQ(DefaultPattern(), Default);
    const auto disc = [](int n, int of) {
        TTags tags = Tags(u"A"_s, u"Set"_s, 1, u"Intro"_s);
        tags.Disc = n;
        tags.DiscTotal = of;
        return tags;
    };
    const PatternCase cases[] = {
        {Default, disc(2, 2), u"A/Set/2-01 Intro"_s},
        {Default, disc(1, 3), u"A/Set/1-01 Intro"_s},
        {Default, disc(1, 1), u"A/Set/01 Intro"_s},
        {Default, disc(0, 0), u"A/Set/01 Intro"_s},
        {Default, disc(0, 2), u"A/Set/01 Intro"_s},
        {u"{album}/{track:02} {title}"_s, disc(2, 2), u"Set/01 Intro"_s},
        {Default + u' ', disc(2, 2), u"A/Set/01 Intro"_s},
    };
    int n = 0;
    for (const PatternCase& c : cases) {
        SCOPED_TRACE(n++);
        EXPECT_EQ(PathFromPattern(PatternFor(c.Pattern, c.Tags), c.Tags, u"/out"_s),
                  u"/out/"_s + c.Expected);
    }
}

// Two tracks of one name stay two files: the run's rule for waves takes the whole path with
// its extension, folders and all, and numbers the file, never a folder.
TEST(PatternTest, DuplicatesStayTwoFiles) {
    QSet<QString> used;
    const TTags tags = Tags(u"A. B."_s, u"Vol. 2"_s, 1, u"Intro"_s);
    const QString first =
        UnusedFileName(PathFromPattern(Default, tags, u"/out"_s) + u".flac"_s, used);
    const QString second =
        UnusedFileName(PathFromPattern(Default, tags, u"/out"_s) + u".flac"_s, used);
    EXPECT_EQ(first, u"/out/A. B./Vol. 2/01 Intro.flac"_s);
    EXPECT_EQ(second, u"/out/A. B./Vol. 2/01 Intro (2).flac"_s);
}

TEST(FormatTest, NamesExtensionsAndQualities) {
    const struct {
        TFormat Format;
        const char16_t* Name;
        const char16_t* Extension;
        int Default;
        std::vector<int> Valid, Invalid;
    } cases[] = {
        {TFormat::Flac, u"flac", u".flac", 5, {0, 8}, {-1, 9}},
        {TFormat::Opus, u"opus", u".opus", 160, {6, 256}, {5, 257}},
        {TFormat::Vorbis, u"vorbis", u".ogg", 6, {0, 10}, {-1, 11}},
        {TFormat::Mp3, u"mp3", u".mp3", 2, {0, 9, 32, 128, 320}, {-1, 10, 31, 321}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        EXPECT_EQ(FormatName(c.Format), QString::fromUtf16(c.Name));
        EXPECT_EQ(Extension(c.Format), QString::fromUtf16(c.Extension));
        EXPECT_EQ(DefaultQuality(c.Format), c.Default);
        EXPECT_TRUE(ValidQuality(c.Format, c.Default));
        for (int q : c.Valid)
            EXPECT_TRUE(ValidQuality(c.Format, q)) << q;
        for (int q : c.Invalid)
            EXPECT_FALSE(ValidQuality(c.Format, q)) << q;
        TFormat read = c.Format == TFormat::Flac ? TFormat::Mp3 : TFormat::Flac;
        EXPECT_TRUE(FormatFromName(QString::fromUtf16(c.Name).toUpper(), read));
        EXPECT_EQ(read, c.Format);
    }
    TFormat untouched = TFormat::Opus;
    EXPECT_FALSE(FormatFromName(u"wav"_s, untouched));
    EXPECT_FALSE(FormatFromName(QString(), untouched));
    EXPECT_EQ(untouched, TFormat::Opus);
}

} // namespace
