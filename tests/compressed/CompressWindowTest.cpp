#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Frame.h"
#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "common/QtPrint.h"
#include "compressed/CompressJobs.h"
#include "compressed/dmCompress.h"
#include "discinfo/AlbumData.h"
#include "platform/VirtualDrive.h"
#include "wave/dmWave.h"
#include "widgets/Panel.h"
#include "widgets/SortGrid.h"

using compressed::TFormat;
using namespace Qt::Literals::StringLiterals;

namespace {

class CompressWindowTest : public ProgramTest {
protected:
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    }
    void LoadNamedDisc() {
        platform::CDText text;
        text.Title = u"Café Hits"_s;
        text.Performer = u"Various"_s;
        text.Date = u"1998"_s;
        text.Tracks = {{u"One"_s, u"Various"_s, {}}, {u"Two: Reprise"_s, u"Guest"_s, {}}};
        std::vector<char> samples(size_t(2 * 10 * platform::DiscImage::SectorBytes), 0);
        Sim().Drive().Load(platform::CreateMemoryImage({10, 10}, samples, u"disc"_s, text));
    }
    static QStringList QualityTexts() {
        QStringList texts;
        for (int i = 0; i < frmCompress->cbQuality->count(); ++i)
            texts << frmCompress->cbQuality->itemText(i);
        return texts;
    }
    // Types a track's name into the disc player's grid, over what it holds.
    static void TypeName(int row, const QString& name) {
        widgets::TSortGrid* grid = frmCD->gridCD;
        grid->SetRow(row);
        ASSERT_TRUE(grid->Editor());
        grid->Editor()->selectAll();
        QTest::keyClick(grid->Editor(), Qt::Key_Backspace);
        QTest::keyClicks(grid->Editor(), name);
        QTest::keyClick(grid->Editor(), Qt::Key_Return);
    }
    static void Choose(QComboBox* combo, int index) {
        combo->setCurrentIndex(index);
        ASSERT_EQ(combo->currentIndex(), index);
    }
};

} // namespace

TEST_F(CompressWindowTest, AFirstStartOffersFlacAtLevelFiveWithReplayGainAndTheDefaultPattern) {
    StartProgram();
    EXPECT_EQ(frmCompress->Format(), TFormat::Flac);
    EXPECT_EQ(frmCompress->Quality(), 5);
    EXPECT_EQ(frmCompress->cbQuality->currentText(), u"level 5 (default)"_s);
    EXPECT_TRUE(frmCompress->chkReplayGain->isChecked());
    EXPECT_EQ(frmCompress->Pattern(), u"{albumartist}/{album}/{track:02} {title}"_s);
    EXPECT_EQ(frmCompress->OutputFolder(), DefaultOutputFolder());
    EXPECT_TRUE(frmCompress->Usable());
    EXPECT_FALSE(frmCompress->isVisible());
    EXPECT_EQ(frmCompress->minimumSize(), frmCompress->maximumSize());
    EXPECT_EQ(frmCompress->HelpContext(), 700);
}

// Each format offers its own qualities, with its default chosen; a quality chosen for a
// format comes back when the user returns to it.
TEST_F(CompressWindowTest, TheQualityListFollowsTheFormat) {
    StartProgram();
    struct Case {
        TFormat Format;
        int Default;
        const char* DefaultText;
        int Items;
    };
    const Case cases[] = {
        {TFormat::Opus, 160, "160 kb/s (default)", 8},
        {TFormat::Vorbis, 6, "quality 6 (default)", 11},
        {TFormat::Mp3, 2, "VBR V2 (default)", 18},
        {TFormat::Flac, 5, "level 5 (default)", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(compressed::FormatName(c.Format).toStdString());
        Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(c.Format)));
        EXPECT_EQ(frmCompress->Format(), c.Format);
        EXPECT_EQ(frmCompress->Quality(), c.Default);
        EXPECT_EQ(frmCompress->cbQuality->currentText(), QString::fromUtf8(c.DefaultText));
        EXPECT_EQ(frmCompress->cbQuality->count(), c.Items);
        for (int i = 0; i < frmCompress->cbQuality->count(); ++i)
            EXPECT_TRUE(
                compressed::ValidQuality(c.Format, frmCompress->cbQuality->itemData(i).toInt()))
                << frmCompress->cbQuality->itemText(i).toStdString();
    }
    EXPECT_TRUE(QualityTexts().contains(u"level 8 (smallest)"_s));
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Mp3)));
    Choose(frmCompress->cbQuality, frmCompress->cbQuality->findText(u"CBR 320 kb/s"_s));
    EXPECT_EQ(frmCompress->Quality(), 320);
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Opus)));
    EXPECT_EQ(frmCompress->Quality(), 160);
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Mp3)));
    EXPECT_EQ(frmCompress->Quality(), 320);
    EXPECT_EQ(frmCompress->cbQuality->currentText(), u"CBR 320 kb/s"_s);
}

TEST_F(CompressWindowTest, ItsSettingsComeBackAtTheNextStart) {
    const QString out = Folder() + u"/music"_s;
    ASSERT_TRUE(QDir().mkpath(out));
    StartProgram();
    Click(frmMain->btnDestCompressed);
    ASSERT_TRUE(frmCompress->isVisible());
    Click(frmMain->cbDestCompressed);
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Vorbis)));
    Choose(frmCompress->cbQuality, frmCompress->cbQuality->findData(9));
    frmCompress->edOutput->setText(out);
    frmCompress->edPattern->setText(u"{artist} - {title}"_s);
    Click(frmCompress->chkReplayGain);
    // An image copy is made in FLAC only: the choice is kept, and counts with FLAC.
    EXPECT_LT(frmCompress->chkReplayGain->geometry().right(),
              frmCompress->chkImageCopy->geometry().left());
    EXPECT_LE(frmCompress->chkImageCopy->geometry().right(),
              frmCompress->cbQuality->geometry().right());
    EXPECT_FALSE(frmCompress->chkImageCopy->isEnabled());
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Flac)));
    ASSERT_TRUE(frmCompress->chkImageCopy->isEnabled());
    Click(frmCompress->chkImageCopy);
    EXPECT_TRUE(frmCompress->ImageCopy());
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Vorbis)));
    Choose(frmCompress->cbQuality, frmCompress->cbQuality->findData(9));
    EXPECT_FALSE(frmCompress->ImageCopy());
    frmCompress->move(150, 160);
    Click(frmMain->btnExit);
    {
        TSettingsGroup store;
        const std::pair<const char*, QString> stored[] = {
            {"To Compressed", u"1"_s},
            {"Show Compressed", u"1"_s},
            {"Compressed Format", u"vorbis"_s},
            {"Compressed Quality", u"9"_s},
            {"Compressed Output", out},
            {"Compressed Pattern", u"{artist} - {title}"_s},
            {"ReplayGain", u"0"_s},
            {"Compressed Image Copy", u"1"_s},
        };
        for (const auto& [name, value] : stored)
            EXPECT_EQ(ReadText(SettingsSection, QLatin1String(name), u"?"_s), value) << name;
        EXPECT_TRUE(ReadText(SettingsSection, u"Compressed Form"_s, {}).startsWith(u"01500160"_s));
    }

    Restart();
    EXPECT_TRUE(frmMain->cbDestCompressed->isChecked());
    EXPECT_TRUE(frmCompress->isVisible());
    EXPECT_TRUE(frmMain->btnDestCompressed->Down());
    EXPECT_TRUE(frmMain->mmViewCompressed->isChecked());
    EXPECT_EQ(frmCompress->pos(), QPoint(150, 160));
    EXPECT_EQ(frmCompress->Format(), TFormat::Vorbis);
    EXPECT_EQ(frmCompress->Quality(), 9);
    EXPECT_EQ(frmCompress->cbQuality->currentText(), u"quality 9"_s);
    EXPECT_EQ(frmCompress->OutputFolder(), out);
    EXPECT_EQ(frmCompress->Pattern(), u"{artist} - {title}"_s);
    EXPECT_FALSE(frmCompress->ReplayGain());
    EXPECT_TRUE(frmCompress->chkImageCopy->isChecked());
    EXPECT_FALSE(frmCompress->ImageCopy());
}

// Stored values this version cannot use are shown as nothing chosen, refused by a run, and
// written back as they were, so that a newer version's settings survive.
TEST_F(CompressWindowTest, AStoredFormatOrQualityItCannotUseIsKeptButNotUsable) {
    struct Case {
        const char* Format;
        const char* Quality;
        bool FormatShown;
    };
    const Case cases[] = {{"aac", "5", false}, {"opus", "999", true}, {"mp3", "10", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Format);
        {
            TSettingsGroup store;
            WriteText(SettingsSection, u"Compressed Format"_s, QLatin1String(c.Format));
            WriteText(SettingsSection, u"Compressed Quality"_s, QLatin1String(c.Quality));
        }
        StartProgram();
        EXPECT_FALSE(frmCompress->Usable());
        EXPECT_EQ(frmCompress->cbFormat->currentIndex() >= 0, c.FormatShown);
        EXPECT_EQ(frmCompress->cbQuality->currentIndex(), -1);
        EndProgram();
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, u"Compressed Format"_s, {}), QLatin1String(c.Format));
        EXPECT_EQ(ReadText(SettingsSection, u"Compressed Quality"_s, {}), QLatin1String(c.Quality));
    }
    // A valid rate that the list does not offer is shown as it is.
    {
        TSettingsGroup store;
        WriteText(SettingsSection, u"Compressed Format"_s, u"opus"_s);
        WriteText(SettingsSection, u"Compressed Quality"_s, u"100"_s);
    }
    StartProgram();
    EXPECT_TRUE(frmCompress->Usable());
    EXPECT_EQ(frmCompress->cbQuality->currentText(), u"100 kb/s"_s);
}

// The example follows the pattern, the format, and the disc player's names as they are typed.
TEST_F(CompressWindowTest, TheExampleShowsTheFirstTracksPathLive) {
    LoadNamedDisc();
    StartProgram();
    const QString out = QDir::cleanPath(Folder());
    frmCompress->edOutput->setText(out);
    Click(frmMain->btnDestCompressed);
    EXPECT_EQ(frmCompress->ExamplePath(), out + u"/Various/Café Hits/01 One.flac"_s);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: Various/Café Hits/01 One.flac"_s);
    frmCompress->edPattern->setText(u"{year}/{artist} - {title}"_s);
    Choose(frmCompress->cbFormat, frmCompress->cbFormat->findData(int(TFormat::Vorbis)));
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 1998/Various - One.ogg"_s);
    // Naming only track 2 makes it the first track of a run; its own artist and its name's
    // slash, which must not make a folder, show at once.
    Click(frmMain->btnSrcCD);
    TypeName(1, QString());
    ASSERT_EQ(frmCD->TrackName(1), QString());
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 1998/Guest - Two: Reprise.ogg"_s);
    TypeName(2, u"Two/Three"_s);
    EXPECT_EQ(frmCompress->lblExample->text(), u"first track: 1998/Guest - Two-Three.ogg"_s);
}

TEST_F(CompressWindowTest, DuringARunItsControlsAreLocked) {
    LoadNamedDisc();
    StartProgram();
    frmWave->edOutput->setText(Folder());
    Click(frmMain->cbDestWave);
    Click(frmMain->btnDestCompressed);
    const QList<QWidget*> controls = {frmCompress->cbFormat,  frmCompress->cbQuality,
                                      frmCompress->edOutput,  frmCompress->btnOutput,
                                      frmCompress->edPattern, frmCompress->chkReplayGain};
    for (bool running : {true, false}) {
        Click(running ? frmMain->btnStart : frmMain->btnAbort);
        ASSERT_EQ(dmData->Running(), running);
        for (QWidget* w : controls)
            EXPECT_EQ(w->isEnabled(), !running) << w->objectName().toStdString();
    }
}

TEST_F(CompressWindowTest, TheFolderButtonUsesTheSharedDialogAndF1OpensItsPage) {
    StartProgram();
    Click(frmMain->btnDestCompressed);
    auto& dialogs = Sim().SimDialog();
    dialogs.Script.push_back({true, Folder()});
    Click(frmCompress->btnOutput);
    ASSERT_FALSE(dialogs.Log.empty());
    EXPECT_EQ(dialogs.Log.back().Kind, u"folder"_s);
    EXPECT_EQ(frmCompress->OutputFolder(), Folder());
    // The edit hugs the "..." button.
    EXPECT_EQ(frmCompress->edOutput->geometry().right() + 1, frmCompress->btnOutput->x());
    QTest::keyClick(frmCompress, Qt::Key_F1);
    EXPECT_EQ(Sim().SimHelp().Contexts, std::vector<int>{700});
}

TEST_F(CompressWindowTest, TheWindowIsAsWideAsItsBoxesNeed) {
    StartProgram();
    Click(frmMain->btnDestCompressed);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCompress));
    for (QWidget* w : std::initializer_list<QWidget*>{
             frmCompress->pnlOutputBox, frmCompress->cbQuality, frmCompress->edPattern}) {
        const int right = w->mapTo(frmCompress, QPoint(w->width(), 0)).x();
        EXPECT_EQ(frmCompress->width(), right + 16 + 4) << w->objectName().toStdString();
    }
    EXPECT_EQ(frmCompress->size(), frmCompress->maximumSize());
    // The hide button sits 8 pixels in from the right of the bottom panel.
    const QWidget* hide = frmCompress->btnHide;
    EXPECT_EQ(hide->x() + hide->width() + 8, frmCompress->pnlBottom->contentsRect().width());
}
