// What `corvelle info` and `corvelle tape` know of a disc, without a process: the names taken
// in the windows' order, the catalogue read without a byte written, and the facts gathered
// from a disc in the simulated drive.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "cli/DiscFacts.h"
#include "common/SimFixture.h"
#include "platform/DiscImage.h"

using namespace Qt::Literals::StringLiterals;

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
using cli::TCatalogueFacts;
using cli::TNamesSource;
using discinfo::AlbumData;
using discinfo::DiscInfo;

namespace {

// Builds by hand the facts that a catalogue read would give, so ChooseNames can be tested with no
// file behind it. The defaults leave the names empty and the album unset, which is how a case says
// the catalogue held neither.
TCatalogueFacts Catalogue(TCatalogueFacts::TState state, QStringList names = {},
                          std::optional<AlbumData> album = {}) {
    TCatalogueFacts c;
    c.State = state;
    c.Names = std::move(names);
    c.Album = std::move(album);
    return c;
}

TEST(DiscFacts, NamesComeInTheWindowsOrder) {
    using State = TCatalogueFacts::TState;
    // Every source spells its names differently, so the title and album that come out show which
    // source they were taken from.
    const AlbumData stored{u"Stored Artist"_s, u"Stored Album"_s, 2001};
    const DiscInfo text{{u"Text One"_s, u"Text Two"_s, u"Text Three"_s},
                        {u"Text Artist"_s, u"Text Album"_s, 0}};
    const DiscInfo textAlbumOnly{{}, {u"Text Artist"_s, u"Text Album"_s, 0}};
    // Four titles for a disc tested as three tracks: the fourth must be cut. The album carries two
    // track artists, the first blank, for the one-track check at the end.
    const DiscInfo release{{u"MB One"_s, u"MB Two"_s, u"MB Three"_s, u"MB Four"_s},
                           {u"MB Artist"_s, u"MB Album"_s, 1999, {u""_s, u"Guest"_s}}};
    struct Case {
        const char* what;
        TCatalogueFacts catalogue;
        std::optional<DiscInfo> text, release;
        QStringList titles;
        QString albumTitle;
        TNamesSource source;
    };
    // Three null strings. QString compares null and empty as equal, so this list also matches
    // titles given as u""_s.
    const QStringList none(3, QString());
    // Titles and album are chosen separately: the album falls from the stored one to the disc's
    // text to the release, and Source follows the titles alone. So the disc's album with
    // MusicBrainz's titles counts as MusicBrainz. A catalogue item of four names for three tracks
    // blocks other titles, leaving them blank with source Nothing, yet the album still comes from
    // the disc's text.
    const Case cases[] = {
        {"the catalogue wins",
         Catalogue(State::Names, {u"Mine"_s, u""_s}, stored),
         text,
         release,
         {u"Mine"_s, u""_s, u""_s},
         u"Stored Album"_s,
         TNamesSource::Catalogue},
        {"the catalogue's names with the disc's album",
         Catalogue(State::Names, {u"Mine"_s}),
         text,
         release,
         {u"Mine"_s, u""_s, u""_s},
         u"Text Album"_s,
         TNamesSource::Catalogue},
        {"blank names in the catalogue name nothing", Catalogue(State::Names, none), text, release,
         text.Titles, u"Text Album"_s, TNamesSource::DiscText},
        {"an item that does not fit is the user's",
         Catalogue(State::Unfit, {u"a"_s, u"b"_s, u"c"_s, u"d"_s}), text, release, none,
         u"Text Album"_s, TNamesSource::Nothing},
        {"MusicBrainz names a disc nothing named",
         Catalogue(State::NotKnown),
         {},
         release,
         {u"MB One"_s, u"MB Two"_s, u"MB Three"_s},
         u"MB Album"_s,
         TNamesSource::MusicBrainz},
        {"the disc's album, MusicBrainz's titles",
         Catalogue(State::NoCatalogue),
         textAlbumOnly,
         release,
         {u"MB One"_s, u"MB Two"_s, u"MB Three"_s},
         u"Text Album"_s,
         TNamesSource::MusicBrainz},
        {"the stored album, MusicBrainz's titles",
         Catalogue(State::NotKnown, {}, stored),
         {},
         release,
         {u"MB One"_s, u"MB Two"_s, u"MB Three"_s},
         u"Stored Album"_s,
         TNamesSource::MusicBrainz},
        {"nothing at all",
         Catalogue(State::Unreadable),
         {},
         {},
         none,
         QString(),
         TNamesSource::Nothing},
    };
    for (const Case& c : cases) {
        // The 3 is the disc's track count, and the titles must come out at that length: the single
        // stored name "Mine" is padded with two blanks.
        const cli::TNames names = cli::ChooseNames(3, c.catalogue, c.text, c.release);
        EXPECT_EQ(names.Titles, c.titles) << c.what;
        EXPECT_EQ(names.Album.Title, c.albumTitle) << c.what;
        EXPECT_EQ(names.Source, c.source) << c.what;
    }
    // A release's track artists beyond the disc's tracks are dropped with its album.
    const cli::TNames named = cli::ChooseNames(1, Catalogue(State::NotKnown), {}, release);
    // With one track, the release's artists {"", "Guest"} shrink to the first, which is blank.
    EXPECT_EQ(named.Album.TrackArtists, QStringList{QString()});
}

// Keeps a catalogue file under the simulated root. It does not exist until Store is first called,
// and the tests rely on that to see the NoCatalogue state.
class CatalogueTest : public SimTest {
protected:
    QString Path() { return Sim().Root() + u"/program/Corvelle.cds"_s; }
    // Writes an item through the real database class, so the reader is tested against a genuine
    // file. The item is taken by value because QBuffer needs a QByteArray it may modify.
    void Store(const QString& key, QByteArray item) {
        cd::TQDB db;
        db.SetTempFolder(Sim().SimSystem().TempFolder());
        db.SetFileName(Path());
        QBuffer b(&item);
        b.open(QIODevice::ReadOnly);
        db.AddItem(b, EncodeAnsi(key));
    }
    // A file that cannot be opened gives an empty array, the same as an empty file.
    QByteArray Bytes() {
        QFile f(Path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(CatalogueTest, IsReadWithoutAByteWritten) {
    const QString key = u"55 30000"_s;
    // This must run before the first Store, which creates the file. The last argument is the
    // disc's track count.
    TCatalogueFacts none = cli::ReadCatalogue(Path(), key, 2);
    EXPECT_EQ(none.State, TCatalogueFacts::TState::NoCatalogue);
    EXPECT_FALSE(QFileInfo::exists(Path())) << "reading made no catalogue";

    Store(key, NamesItem({u"Caf\u00e9"_s, u"Outro"_s}));
    // The album is an item of its own, under a key derived from the disc's, and one read by the
    // disc's key must return both.
    Store(AlbumKeyOf(key), discinfo::AlbumItem({u"Night Ferry"_s, u"Harbour Lights"_s, 1998}));
    // Three names under a key that is later read as a two-track disc, to give Unfit.
    Store(u"5 5000"_s, NamesItem({u"a"_s, u"b"_s, u"c"_s}));
    // Content and time are taken after the last Store and before the reads, so a difference can
    // come only from reading.
    const QByteArray before = Bytes();
    const QDateTime modified = QFileInfo(Path()).lastModified();

    const TCatalogueFacts known = cli::ReadCatalogue(Path(), key, 2);
    EXPECT_EQ(known.State, TCatalogueFacts::TState::Names);
    EXPECT_EQ(known.Names, (QStringList{u"Caf\u00e9"_s, u"Outro"_s}));
    ASSERT_TRUE(known.Album);
    EXPECT_EQ(known.Album->Title, u"Harbour Lights"_s);
    EXPECT_EQ(known.Album->Year, 1998);
    EXPECT_EQ(cli::ReadCatalogue(Path(), u"1 1"_s, 2).State, TCatalogueFacts::TState::NotKnown);
    EXPECT_EQ(cli::ReadCatalogue(Path(), u"5 5000"_s, 2).State, TCatalogueFacts::TState::Unfit);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(QFileInfo(Path()).lastModified(), modified);
    // Store works in this same temporary folder, so its leftovers would show here too.
    EXPECT_TRUE(QDir(Sim().SimSystem().TempFolder()).entryList(QDir::Files).isEmpty())
        << "no working file is left";

    // Opening with WriteOnly truncates the catalogue, so this step comes last. It must be closed
    // before the read, or the text could still sit in the buffer.
    QFile garbage(Path());
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a catalogue");
    garbage.close();
    const TCatalogueFacts broken = cli::ReadCatalogue(Path(), key, 2);
    EXPECT_EQ(broken.State, TCatalogueFacts::TState::Unreadable);
    EXPECT_EQ(broken.Problem, u"The file %1 is not a valid QDB file"_s.arg(Path()));
}

// The disc in the drive: its table, its IDs, its sheet's text, and the catalogue's names over
// them; MusicBrainz is not asked.
TEST_F(CatalogueTest, FactsOfTheDiscInTheDrive) {
    platform::CDText text;
    text.Performer = u"Night Ferry"_s;
    text.Title = u"Harbour Lights"_s;
    // The second field of a track comes back below as its track artist; the first track leaves it
    // blank.
    text.Tracks = {{u"Sheet One"_s, {}, {}}, {u"Sheet Two"_s, u"Guest"_s, {}}};
    // Track lengths in sectors, 75 to the second; their sum, 3250, sizes the silent image below.
    const std::vector<qint64> sectors = {1000, 2250};
    Sim().Drive().Load(platform::CreateMemoryImage(
        sectors, std::vector<char>(3250 * platform::DiscImage::SectorBytes), u"disc"_s, text));

    cli::TFactsRequest request;
    request.Lookup = false;
    QString error;
    std::optional<cli::TDiscFacts> facts = cli::GatherDiscFacts(request, &error);
    ASSERT_TRUE(facts) << error.toStdString();
    // First track, last track, lead-out, then the starts, each 150 sectors up: 0 and 1000 become
    // 150 and 1150, and the end at 3250 becomes 3400.
    EXPECT_EQ(cli::TocText(facts->Toc), u"1 2 3400 150 1150"_s);
    // The second number is the sum of the two lengths, 43333.
    EXPECT_EQ(facts->Key, u"30 43333"_s); // 13333 and 30000 ms
    ASSERT_TRUE(facts->Ids);
    ASSERT_TRUE(facts->ArIds);
    EXPECT_EQ(facts->ArIds->Tracks, 2);
    EXPECT_FALSE(facts->LookupAsked);
    EXPECT_EQ(facts->Names.Source, TNamesSource::DiscText);
    EXPECT_EQ(facts->Names.Titles, (QStringList{u"Sheet One"_s, u"Sheet Two"_s}));
    EXPECT_EQ(facts->Names.Album.TrackArtists, (QStringList{QString(), u"Guest"_s}));
    EXPECT_EQ(facts->Catalogue.State, TCatalogueFacts::TState::NoCatalogue);

    // Stored under the key just gathered, with the second name blank. The blank must stay: the
    // catalogue's titles are taken as a whole, and "Sheet Two" does not fill the gap.
    Store(facts->Key, NamesItem({u"Typed"_s, QString()}));
    facts = cli::GatherDiscFacts(request, &error);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->Names.Source, TNamesSource::Catalogue);
    EXPECT_EQ(facts->Names.Titles, (QStringList{u"Typed"_s, QString()}));
    // No album item was stored, so the album still comes from the disc's text.
    EXPECT_EQ(facts->Names.Album.Title, u"Harbour Lights"_s);

    // No disc: said so, nothing gathered. (The tray is pulled in first, as the windows do.)
    Sim().Drive().PressEject();
    // The disc can be taken only if the eject worked, so a failure here stops the test before the
    // empty drive is asked.
    ASSERT_TRUE(Sim().Drive().TakeDisc());
    EXPECT_FALSE(cli::GatherDiscFacts(request, &error));
    EXPECT_EQ(error, u"There is no disc in the drive."_s);
}

} // namespace
