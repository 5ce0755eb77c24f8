// Disc names in the catalogue: the key and the item's text, and through the whole program a
// disc seen before coming up named.

#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "discinfo/AlbumData.h"
#include "platform/DiscImage.h"
#include "platform/VirtualDrive.h"
#include "wave/dmWave.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

namespace {

TEST(DiscKey, OneLastDigitPerTrackABlankAndTheTotal) {
    const struct {
        std::vector<qint64> ms;
        const char* key;
    } cases[] = {
        {{}, ""},
        {{4000}, "0 4000"},
        {{1000, 2000, 3000, 4000}, "0000 10000"},
        {{100003, 200000, 3007}, "307 303010"},
    };
    for (const auto& c : cases) {
        std::vector<TTrackLength> lengths;
        for (qint64 ms : c.ms)
            lengths.push_back({QString(), ms});
        EXPECT_EQ(DiscKeyOf(lengths), QString::fromLatin1(c.key));
    }
}

TEST(NamesItem, LinesWithTheirBreaksAndTheCodePage) {
    EXPECT_EQ(NamesItem({QStringLiteral("Intro"), QString(), QStringLiteral("Outro")}),
              QByteArray("Intro\r\n\r\nOutro\r\n"));
    EXPECT_EQ(SplitNames("Intro\r\n\r\nOutro\r\n"),
              (QStringList{QStringLiteral("Intro"), QString(), QStringLiteral("Outro")}));
    EXPECT_EQ(SplitNames("a\rb\nc\r\nd"), (QStringList{QStringLiteral("a"), QStringLiteral("b"),
                                                       QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(SplitNames("  \r\n"), QStringList{QStringLiteral("  ")});
    // Windows-1252 when every character fits, UTF-8 otherwise; both read back
    const QString cafe = QStringLiteral("Caf\u00e9 \u20ac");
    EXPECT_EQ(EncodeAnsi(cafe), QByteArray("Caf\xe9 \x80"));
    EXPECT_EQ(DecodeAnsi(EncodeAnsi(cafe)), cafe);
    const QString greek = QStringLiteral("\u03b1\u03b2 \u00e9");
    EXPECT_EQ(EncodeAnsi(greek), greek.toUtf8());
    EXPECT_EQ(DecodeAnsi(EncodeAnsi(greek)), greek);
}

// Text whose Windows-1252 bytes happen to be valid UTF-8 would come back as other text
// ("CAF\xC9\xA0!" is "CAF\u0260!"): it is stored in UTF-8. Bytes as older versions stored
// them read as they always did.
TEST(NamesItem, CodePageBytesThatReadAsUtf8AreStoredInUtf8) {
    const struct {
        QString text;
        QByteArray stored;
    } cases[] = {
        {QStringLiteral("CAF\u00c9\u00a0!"), "CAF\xc3\x89\xc2\xa0!"},
        {QStringLiteral("\u00c4\u2019s"), "\xc3\x84\xe2\x80\x99s"},
        {QStringLiteral("\u00c3\u00a9t\u00e9"), "\xc3\xa9t\xe9"}, // E9 starts no sequence here
        {QStringLiteral("Plain"), "Plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(EncodeAnsi(c.text), c.stored);
        EXPECT_EQ(DecodeAnsi(EncodeAnsi(c.text)), c.text);
    }
    EXPECT_EQ(DecodeAnsi("Caf\xe9 \x80"), QStringLiteral("Caf\u00e9 \u20ac"));
    EXPECT_EQ(DecodeAnsi("CAF\xc9\xa0!"), QStringLiteral("CAF\u0260!"));
}

constexpr qint64 SectorsPerSecond = 75;

// A disc of silent tracks; track n lasts base + n seconds, so discs of different bases differ.
std::unique_ptr<platform::DiscImage> Disc(int tracks, qint64 base = 4) {
    std::vector<qint64> sectors;
    qint64 all = 0;
    for (int n = 1; n <= tracks; ++n) {
        sectors.push_back((base + n) * SectorsPerSecond + n);
        all += sectors.back();
    }
    std::vector<char> silence(size_t(all * platform::DiscImage::SectorBytes));
    return platform::CreateMemoryImage(sectors, std::move(silence), QStringLiteral("disc"));
}

class DiscNamesTest : public ProgramTest {
protected:
    void StartWithDisc(int tracks = 12) {
        Sim().Drive().Load(Disc(tracks));
        StartProgram();
        QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {},
                          frmMain->btnSrcCD->rect().center());
        ASSERT_TRUE(frmCD->isVisible());
    }
    static void ClickLabel(widgets::TRotateLabel* label) {
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
    }
    // Types the names into rows 1, 2, ... through the grid's editor.
    static void Type(const QStringList& names) {
        widgets::TSortGrid* grid = frmCD->gridCD;
        grid->SetRow(1);
        for (const QString& name : names) {
            ASSERT_TRUE(grid->Editor());
            for (QChar c : name) {
                // keys beyond ASCII go as key events carrying their text
                if (c.unicode() < 0x80)
                    QTest::keyClick(grid->Editor(), c.toLatin1());
                else
                    QTest::sendKeyEvent(QTest::Click, grid->Editor(), Qt::Key_unknown, QString(c),
                                        {});
            }
            QTest::keyClick(grid->Editor(), Qt::Key_Return);
        }
    }
    static QStringList Names() {
        QStringList names;
        for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
            names << frmCD->TrackName(row);
        return names;
    }
    QString Catalogue() { return Sim().Root() + QStringLiteral("/program/Corvelle.cds"); }
    QByteArray CatalogueBytes() {
        QFile f(Catalogue());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Opens the door through the player, puts Disc back and closes the door.
    void Reinsert(std::unique_ptr<platform::DiscImage> disc) {
        ClickLabel(frmCD->lblOpen);
        ASSERT_TRUE(Sim().Drive().TrayOpen());
        ASSERT_TRUE(Sim().Drive().TakeDisc());
        ASSERT_TRUE(Sim().Drive().PutDisc(std::move(disc)));
        ClickLabel(frmCD->lblClose);
        ASSERT_TRUE(QTest::qWaitFor([] { return dmData->CD->Status() == csReady; }, 5000));
    }
    static QStringList Padded(QStringList names, int count) {
        while (names.size() < count)
            names << QString();
        return names;
    }
};

TEST_F(DiscNamesTest, ANamedDiscComesBackNamedAndSurvivesTheProgram) {
    StartWithDisc(12);
    EXPECT_EQ(dmData->QDB->FileName(), Catalogue());
    EXPECT_EQ(CatalogueBytes().size(), 21); // a fresh catalogue
    ASSERT_EQ(frmCD->gridCD->RowCount(), 13);
    EXPECT_EQ(Names(), QStringList(12, QString()));
    const QStringList names = {QStringLiteral("Intro"), QStringLiteral("Theme"), QString(),
                               QStringLiteral("Caf\u00e9")};
    Type(names);
    Reinsert(Disc(3, 40)); // another disc: not named
    EXPECT_EQ(Names(), QStringList(3, QString()));
    // stored at the open command and written through
    EXPECT_TRUE(CatalogueBytes().contains("Intro\r\nTheme\r\n\r\nCaf\xe9\r\n"));
    Reinsert(Disc(12));
    EXPECT_EQ(Names(), Padded(names, 12));
    EXPECT_EQ(frmCD->gridCD->Cells(0, 4), QStringLiteral("4 "));
    EXPECT_EQ(frmCD->gridCD->Cells(1, 1), dmData->CD->TrackLengths()[0].Text + QLatin1Char(' '));

    Restart();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    EXPECT_EQ(Names(), Padded(names, 12));
    EXPECT_TRUE(Sim().SimDialog().Log.empty());
}

// Names whose code-page bytes would read as UTF-8 come back as typed after the program
// ends, as do names beside them that keep the item in the code page; items that an older
// version stored read as they did.
TEST_F(DiscNamesTest, NamesComeBackAsTypedThroughTheCatalogue) {
    const QStringList utf8 = {QStringLiteral("CAF\u00c9\u00a0!"), QStringLiteral("\u00c4\u2019s")};
    const QStringList ansi = {QStringLiteral("CAF\u00c9\u00a0!"), QStringLiteral("Caf\u00e9")};
    StartWithDisc(2);
    Type(utf8);
    Reinsert(Disc(2, 40));
    Type(ansi);
    Reinsert(Disc(3, 40));
    EXPECT_TRUE(CatalogueBytes().contains("CAF\xc3\x89\xc2\xa0!\r\n\xc3\x84\xe2\x80\x99s\r\n"));
    EXPECT_TRUE(CatalogueBytes().contains("CAF\xc9\xa0!\r\nCaf\xe9\r\n"));
    Type({QStringLiteral("stays")});

    Restart();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    const QString third = dmData->DiscKey();
    Reinsert(Disc(2));
    EXPECT_EQ(Names(), utf8);
    Reinsert(Disc(2, 40));
    EXPECT_EQ(Names(), ansi);
    EndProgram();

    // The third disc's names as an older version wrote them, in Windows-1252.
    {
        cd::TQDB db;
        db.SetTempFolder(Sim().SimSystem().TempFolder());
        db.SetFileName(Catalogue());
        QByteArray item("Caf\xe9 \x80\r\nCAF\xc9\xa0!\r\n\r\n");
        QBuffer b(&item);
        b.open(QIODevice::ReadOnly);
        ASSERT_TRUE(db.Find(third.toLatin1()));
        db.ChangeItem(b);
    }
    Sim().Drive().Load(Disc(3, 40));
    StartProgram();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    ASSERT_EQ(dmData->DiscKey(), third);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Caf\u00e9 \u20ac"),
                                    QStringLiteral("CAF\u00c9\u00a0!"), QString()}));
    EXPECT_TRUE(Sim().SimDialog().Log.empty());
}

TEST_F(DiscNamesTest, ClearBringsBackStoredNamesAndBlanksAreKept) {
    StartWithDisc(5);
    Type({QStringLiteral("One"), QStringLiteral("   ")});
    frmCD->close(); // the close box is a save point
    EXPECT_TRUE(CatalogueBytes().contains("One\r\n   \r\n\r\n\r\n\r\n"));
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    Type({QStringLiteral("Changed")});
    ClickLabel(frmCD->lblClear);
    EXPECT_EQ(Names(), Padded({QStringLiteral("One"), QStringLiteral("   ")}, 5));
}

TEST_F(DiscNamesTest, TheStartOfARunAndTheExitStoreTheNames) {
    StartWithDisc(4);
    const QString out = Sim().Root() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    auto click = [](QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); };
    if (!frmMain->cbDestWave->isChecked()) click(frmMain->cbDestWave);
    frmCD->gridCD->SetCells(2, 2, QStringLiteral("Run"));
    click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_TRUE(CatalogueBytes().contains("\r\nRun\r\n\r\n\r\n"));
    click(frmMain->btnAbort);
    ASSERT_TRUE(QTest::qWaitFor([] { return !dmData->Running(); }, 5000));
    frmCD->gridCD->SetCells(2, 4, QStringLiteral("Exit"));
    Restart();
    EXPECT_EQ(Names(),
              (QStringList{QString(), QStringLiteral("Run"), QString(), QStringLiteral("Exit")}));
}

TEST_F(DiscNamesTest, NamesTypedBeforeAnEjectByHandComeBack) {
    StartWithDisc(6);
    Type({QStringLiteral("Hand")});
    Sim().Drive().PressEject();
    ASSERT_TRUE(QTest::qWaitFor([] { return dmData->CD->Status() == csDoorOpen; }, 5000));
    EXPECT_TRUE(dmData->DiscKey().isEmpty());
    std::unique_ptr<platform::DiscImage> disc = Sim().Drive().TakeDisc();
    ASSERT_TRUE(disc);
    ASSERT_TRUE(Sim().Drive().PutDisc(std::move(disc)));
    Sim().Drive().CloseTrayByHand();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return frmCD->gridCD->RowCount() == 7 && dmData->CD->Status() == csReady; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->TrackName(1) == QStringLiteral("Hand"); }, 5000))
        << frmCD->TrackName(1).toStdString();
}

TEST_F(DiscNamesTest, AStoredItemThatFailsToLoadIsNotOverwrittenWithEmptyNames) {
    StartWithDisc(2);
    const QString key = dmData->DiscKey();
    ASSERT_FALSE(key.isEmpty());
    EndProgram();
    {
        cd::TQDB db;
        db.SetTempFolder(Sim().SimSystem().TempFolder());
        db.SetFileName(Catalogue());
        QByteArray item("a\r\nb\r\nc\r\n"); // three lines for a disc of two tracks
        QBuffer b(&item);
        b.open(QIODevice::ReadOnly);
        // the program's exit stored the empty names: they are replaced
        ASSERT_TRUE(db.Find(key.toLatin1()));
        db.ChangeItem(b);
    }
    const QByteArray before = CatalogueBytes();
    StartProgram();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    EXPECT_EQ(Names(), QStringList(2, QString()));
    EXPECT_EQ(frmCD->gridCD->Cells(0, 2), QStringLiteral("2 ")); // the default rows
    ClickLabel(frmCD->lblOpen);
    EndProgram();
    EXPECT_TRUE(CatalogueBytes().contains("a\r\nb\r\nc\r\n"));
    EXPECT_EQ(CatalogueBytes(), before);
}

TEST_F(DiscNamesTest, AnInvalidCatalogueIsReportedOnceAndLeftInactive) {
    {
        QFile f(Catalogue());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a catalogue at all");
    }
    StartWithDisc(3);
    const QStringList errors = Sim().SimDialog().Texts(QStringLiteral("error"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("The file %1 is not a valid QDB file").arg(Catalogue()));
    EXPECT_TRUE(dmData->QDB->FileName().isEmpty());
    Type({QStringLiteral("x")});
    ClickLabel(frmCD->lblOpen);
    EndProgram();
    EXPECT_EQ(CatalogueBytes(), QByteArray("not a catalogue at all"));
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("error")).size(), 1);
}

// An installed program keeps its catalogue in the user's data folder even for a user who
// could write beside it (these tests run as root); a portable copy keeps it beside itself.
// Folders that this user cannot write to are tested as another user in PlacesTest.
TEST_F(DiscNamesTest, AnInstalledProgramRemembersNamesInTheUsersDataFolder) {
    const QString data = Sim().Root() + QStringLiteral("/data");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    ASSERT_TRUE(QDir().mkpath(Sim().Root() + QStringLiteral("/usr/bin")));
    ASSERT_TRUE(QDir().mkpath(Sim().Root() + QStringLiteral("/usr/share/corvelle")));
    Sim().SimSystem().Program = Sim().Root() + QStringLiteral("/usr/bin/Corvelle");
    const QString stored = data + QStringLiteral("/Velmora/Corvelle.cds");
    EXPECT_EQ(TdmData::CatalogueFileName(), stored);

    StartWithDisc(3);
    EXPECT_EQ(dmData->QDB->FileName(), stored);
    Type({QStringLiteral("Intro"), QStringLiteral("Outro")});
    frmCD->close(); // a save point
    Restart();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("Intro"), QStringLiteral("Outro"), QString()}));
    EndProgram();
    EXPECT_EQ(QDir(Sim().Root() + QStringLiteral("/usr/bin")).entryList(QDir::Files),
              QStringList());
    EXPECT_TRUE(Sim().SimDialog().Texts(QStringLiteral("error")).isEmpty());
    qunsetenv("XDG_DATA_HOME");

    Sim().SimSystem().Program = Sim().Root() + QStringLiteral("/program/Corvelle");
    EXPECT_EQ(TdmData::CatalogueFileName(), Catalogue());
}

// The catalogue is the program's own whatever its file is called: started through the link
// "corvelle" or as a copy renamed, the names typed before are there.
TEST_F(DiscNamesTest, TheCatalogueKeepsItsNameWhateverTheProgramIsCalled) {
    StartWithDisc(2);
    Type({QStringLiteral("Intro"), QStringLiteral("Outro")});
    EndProgram();
    for (const QString& program :
         {QStringLiteral("corvelle"), QStringLiteral("Corvelle-2.91"), QStringLiteral("rip.exe")}) {
        Sim().SimSystem().Program = Sim().Root() + QStringLiteral("/program/") + program;
        EXPECT_EQ(TdmData::CatalogueFileName(), Catalogue()) << program.toStdString();
        StartProgram();
        QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {},
                          frmMain->btnSrcCD->rect().center());
        EXPECT_EQ(Names(), (QStringList{QStringLiteral("Intro"), QStringLiteral("Outro")}))
            << program.toStdString();
        EndProgram();
    }
    EXPECT_EQ(QDir(Sim().Root() + QStringLiteral("/program")).entryList({QStringLiteral("*.cds")}),
              QStringList{QStringLiteral("Corvelle.cds")});
}

namespace text {

using namespace Qt::Literals::StringLiterals;

// A disc image of three tracks (1, 2 and 3 seconds) in the test's folder, its sheet holding
// `lines` of text before its first track and `trackLines` after each TRACK line.
class DiscTextTest : public DiscNamesTest {
protected:
    void WriteImage(const QByteArray& lines, const std::vector<QByteArray>& trackLines = {}) {
        const QString bin = Folder() + u"/disc.bin"_s;
        QFile f(bin);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write(QByteArray(6 * 75 * platform::DiscImage::SectorBytes, '\0')) > 0);
        f.close();
        QByteArray cue = lines + "FILE \"disc.bin\" BINARY\n";
        const char* starts[] = {"00:00:00", "00:01:00", "00:03:00"};
        for (int n = 0; n < 3; ++n)
            cue += "TRACK 0" + QByteArray::number(n + 1) + " AUDIO\n" +
                   (size_t(n) < trackLines.size() ? trackLines[size_t(n)] : QByteArray()) +
                   "INDEX 01 " + starts[n] + "\n";
        QFile sheet(Folder() + u"/disc.cue"_s);
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(cue);
    }
    void LoadImage() {
        QString error;
        std::unique_ptr<platform::DiscImage> disc =
            platform::OpenCueImage(Folder() + u"/disc.cue"_s, &error);
        ASSERT_TRUE(disc) << error.toStdString();
        Sim().Drive().Load(std::move(disc));
    }
    // The catalogue's item under a key, as the engine reads it; nothing when there is none.
    std::optional<QByteArray> Item(const QString& key) {
        cd::TQDB db;
        db.SetTempFolder(Sim().SimSystem().TempFolder());
        db.SetFileName(Catalogue());
        if (db.ItemCount() == 0 || !db.Find(EncodeAnsi(key))) return std::nullopt;
        QByteArray item;
        QBuffer b(&item);
        b.open(QIODevice::ReadWrite);
        db.GetItem(b);
        return item;
    }
    void StoreItem(const QString& key, const QByteArray& bytes) {
        cd::TQDB db;
        db.SetTempFolder(Sim().SimSystem().TempFolder());
        db.SetFileName(Catalogue());
        QByteArray item = bytes;
        QBuffer b(&item);
        b.open(QIODevice::ReadOnly);
        if (db.ItemCount() > 0 && db.Find(EncodeAnsi(key)))
            db.ChangeItem(b);
        else
            db.AddItem(b, EncodeAnsi(key));
    }
    // The disc key of the image, from a start of the program without names to keep.
    QString KeyOfImage() {
        LoadImage();
        StartProgram();
        const QString key = dmData->DiscKey();
        EndProgram();
        QFile::remove(Catalogue());
        return key;
    }
};

const QByteArray SheetText = "PERFORMER \"Various\"\nTITLE \"Caf\xC3\xA9 Hits\"\nREM DATE 1998\n";
const std::vector<QByteArray> TrackText = {"TITLE \"One\"\nPERFORMER \"Various\"\n",
                                           "TITLE \"Two\"\nPERFORMER \"Guest\"\n",
                                           "TITLE \"Three\"\n"};
const QStringList Titles = {u"One"_s, u"Two"_s, u"Three"_s};
const discinfo::AlbumData Album = {u"Various"_s, u"Café Hits"_s, 1998, {{}, u"Guest"_s}, {}};

// A new image whose sheet names it comes up named; at the exit its names and album data are
// stored like typed ones, so that after a restart it comes up named with the sheet's text
// gone. The names item is what typed names make of it, byte for byte.
TEST_F(DiscTextTest, ANewImageComesUpNamedAndStaysNamedWithoutItsText) {
    WriteImage(SheetText, TrackText);
    LoadImage();
    StartProgram();
    EXPECT_EQ(Names(), Titles);
    EXPECT_EQ(frmCD->Album(), Album);
    EXPECT_EQ(frmCD->gridCD->Cells(0, 3), u"3 "_s);
    const QString key = dmData->DiscKey();
    EndProgram();
    EXPECT_EQ(Item(key), QByteArray("One\r\nTwo\r\nThree\r\n"));
    EXPECT_EQ(
        Item(AlbumKeyOf(key)),
        QByteArray("Artist=Various\r\nTitle=Caf\xE9 Hits\r\nYear=1998\r\nArtist 2=Guest\r\n"));

    WriteImage({});
    LoadImage();
    StartProgram();
    QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {}, frmMain->btnSrcCD->rect().center());
    ASSERT_EQ(dmData->DiscKey(), key);
    EXPECT_EQ(Names(), Titles);
    EXPECT_EQ(frmCD->Album(), Album);
    EXPECT_TRUE(Sim().SimDialog().Log.empty());
}

struct StoredCase {
    const char* Name;
    std::optional<QByteArray> Stored; // the names item before the program starts
    bool DiscText;
    QStringList Shown;
    QByteArray StoredAfter; // the names item after the program's exit
    bool AlbumAfter;        // an album item after it
};

// The catalogue is the user's word and wins; an item of blank names gives way to the disc's
// text. An old catalogue (no album item) names as before, and gains nothing of a disc
// without text.
TEST_F(DiscTextTest, TheCatalogueWinsUnlessItsNamesAreAllBlank) {
    const StoredCase cases[] = {
        {"typed names and the disc's text",
         "Mine\r\n\r\n\r\n",
         true,
         {u"Mine"_s, {}, {}},
         "Mine\r\n\r\n\r\n",
         true},
        {"blank names and the disc's text", "\r\n  \r\n\r\n", true, Titles,
         "One\r\nTwo\r\nThree\r\n", true},
        {"an old catalogue, a disc without text",
         "Old\r\nNames\r\n\r\n",
         false,
         {u"Old"_s, u"Names"_s, {}},
         "Old\r\nNames\r\n\r\n",
         false},
        {"nothing stored, a disc without text",
         std::nullopt,
         false,
         {{}, {}, {}},
         "\r\n\r\n\r\n",
         false},
        {"an item that does not fit the disc is left alone",
         "a\r\nb\r\nc\r\nd\r\n",
         true,
         {{}, {}, {}},
         "a\r\nb\r\nc\r\nd\r\n",
         true},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.DiscText)
            WriteImage(SheetText, TrackText);
        else
            WriteImage({});
        const QString key = KeyOfImage();
        if (c.Stored) StoreItem(key, *c.Stored);
        StartProgram();
        EXPECT_EQ(Names(), c.Shown);
        EndProgram();
        EXPECT_EQ(Item(key), c.StoredAfter);
        EXPECT_EQ(Item(AlbumKeyOf(key)).has_value(), c.AlbumAfter);
        QFile::remove(Catalogue());
    }
}

// The entry a lookup fills the grid through, with the rules of the disc's text.
TEST_F(DiscTextTest, ASourceNamesOnlyADiscThatNooneHasNamed) {
    StartWithDisc(3);
    const QString key = dmData->DiscKey();
    const discinfo::DiscInfo info{Titles, Album};
    const discinfo::DiscInfo other{{u"A"_s, u"B"_s, u"C"_s}, {u"Other"_s, {}, 0, {}, {}}};

    EXPECT_FALSE(frmCD->FillFromSource(key + u"0"_s, info, TNamesFrom::DiscText)); // another disc
    EXPECT_TRUE(frmCD->Album().Empty());
    EXPECT_TRUE(frmCD->FillFromSource(key, info, TNamesFrom::DiscText));
    EXPECT_EQ(Names(), Titles);
    EXPECT_FALSE(frmCD->FillFromSource(key, other, TNamesFrom::DiscText)); // named already
    EXPECT_EQ(Names(), Titles);
    EXPECT_EQ(frmCD->Album(), Album);
    EXPECT_TRUE(
        frmCD->FillFromSource(key, other, TNamesFrom::MusicBrainz, true)); // the user chose it
    EXPECT_EQ(Names(), other.Titles);
    EXPECT_EQ(frmCD->Album().Artist, u"Other"_s);

    // Cleared: the disc is unnamed again, until the user types.
    ClickLabel(frmCD->lblClear);
    ASSERT_EQ(Names(), QStringList(3, QString()));
    const quint64 edits = frmCD->NameEdits();
    Type({u"x"_s});
    EXPECT_GT(frmCD->NameEdits(), edits);
    frmCD->gridCD->SetCells(2, 1, QString()); // the program's own change is no edit
    const quint64 typed = frmCD->NameEdits();
    frmCD->gridCD->SetCells(2, 2, u"y"_s);
    EXPECT_EQ(frmCD->NameEdits(), typed);
    frmCD->gridCD->SetCells(2, 2, QString());
    EXPECT_FALSE(frmCD->FillFromSource(key, info, TNamesFrom::DiscText));
    EXPECT_EQ(Names(), QStringList(3, QString()));
}

} // namespace text

} // namespace
