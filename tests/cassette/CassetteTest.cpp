#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTest>

#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "platform/VirtualDrive.h"
#include "run/Engine.h"
#include "wave/dmWave.h"
#include "widgets/GrabBar.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

namespace {

constexpr qint64 SectorsPerSecond = 75;
const QString SideOne =
    QStringLiteral("Please start recording on     \nside one of your cassette     "
                   "\nthen click OK.");
const QString SideTwo =
    QStringLiteral("Please start recording on     \nside two of your cassette     "
                   "\nthen click OK to restart     \nCorvelle.");
const QString StopTape = QStringLiteral(
    "Please stop your cassette     \nthen click OK to encode     \nthe remaining tracks.     ");
const QString StopLast = QStringLiteral("Please stop your cassette     \nthen click OK.");

// The program with a disc in the virtual drive and the planner shown.
class CassetteTest : public ProgramTest {
protected:
    static std::unique_ptr<platform::DiscImage> MakeDisc(const std::vector<qint64>& seconds) {
        std::vector<qint64> sectors;
        qint64 total = 0;
        for (qint64 s : seconds) {
            sectors.push_back(s * SectorsPerSecond);
            total += s * SectorsPerSecond;
        }
        std::vector<char> samples(static_cast<size_t>(total * platform::DiscImage::SectorBytes), 1);
        return platform::CreateMemoryImage(sectors, samples, QStringLiteral("disc"));
    }
    void Start(const std::vector<qint64>& seconds) {
        Sim().Drive().Load(MakeDisc(seconds));
        ShowPlanner();
    }
    // A disc whose tracks are these many sectors long; only their lengths are there to read.
    void StartWithSectors(const std::vector<qint64>& sectors) {
        Sim().Drive().Load(platform::CreateMemoryImage(sectors, {}, QStringLiteral("disc")));
        ShowPlanner();
    }
    void ShowPlanner() {
        StartProgram();
        frmCass->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    // The side length typed at the special label's prompt.
    void TypeLength(const QString& answer, bool ok = true) {
        Sim().SimDialog().Script.push_back({ok, answer});
        Click(frmCass->lblSpecial);
    }
    static std::vector<int> Tracks(const QListWidget* list) {
        std::vector<int> out;
        for (int i = 0; i < list->count(); ++i)
            out.push_back(list->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    static QStringList Texts(const QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    // A drop of the source list's selected item at p of the target list, as a drag ends.
    static void Drop(TCassList* source, TCassList* target, QPoint p) {
        QMimeData data;
        data.setData(TCassList::MimeType, QByteArray::number(source->Index()));
        QDragEnterEvent enter(p, Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target->viewport(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(p), Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target->viewport(), &drop);
    }
    static QPoint ItemCentre(QListWidget* list, int row) {
        return list->visualItemRect(list->item(row)).center();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 600) {
        return RunClockUntil(done, seconds);
    }
};

TEST_F(CassetteTest, AnUnnamedDiscIsPlannedWholeAndNamesFollowOnActivation) {
    Start({20 * 60, 20 * 60, 6 * 60, 3 * 60});
    EXPECT_EQ(Texts(frmCass->listSide1),
              (QStringList{QStringLiteral("Track 1"), QStringLiteral("Track 2")}));
    EXPECT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{3, 4}));
    EXPECT_EQ(frmCass->listSide1->toolTip(), QStringLiteral("Side 1\n40:00"));
    EXPECT_EQ(frmCass->listSide2->toolTip(), QStringLiteral("Side 2\n9:00"));
    EXPECT_EQ(frmCass->listSide3->toolTip(), QStringLiteral("Unplaced\n0:00"));
    EXPECT_EQ(frmCass->lbl90->TextStyle(), widgets::tsRecessed);
    EXPECT_EQ(frmCass->lbl60->TextStyle(), widgets::tsRaised);

    frmCD->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCD));
    frmCD->gridCD->SetCells(2, 2, QStringLiteral("Second"));
    frmCD->gridCD->SetCells(2, 4, QStringLiteral(" Fourth "));
    frmCD->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->isActiveWindow(); }, 5000));
    frmCass->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCass->isActiveWindow(); }, 5000));
    EXPECT_EQ(Texts(frmCass->listSide1), QStringList{QStringLiteral("Second")});
    EXPECT_EQ(Texts(frmCass->listSide2), QStringList{QStringLiteral("Fourth")});
    EXPECT_EQ(frmCass->listSide3->count(), 0);

    // A track named meanwhile waits at the end of the unplaced list; reordering side 1 does
    // not distribute, so it stays there although it would fit.
    frmCD->gridCD->SetCells(2, 3, QStringLiteral("Third"));
    frmCD->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->isActiveWindow(); }, 5000));
    frmCass->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCass->isActiveWindow(); }, 5000));
    EXPECT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{3}));
    TypeLength(QStringLiteral("120")); // C120: side 1 takes 2 and 4
    ASSERT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{2, 4, 3}));
    frmCD->gridCD->SetCells(2, 1, QStringLiteral("First"));
    frmCass->Synchronise();
    ASSERT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{1}));
    frmCass->listSide1->setCurrentRow(0);
    Drop(frmCass->listSide1, frmCass->listSide1, ItemCentre(frmCass->listSide1, 2));
    EXPECT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{4, 3, 2}));
    EXPECT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{1}));
}

TEST_F(CassetteTest, DropsBetweenListsDistributeAgain) {
    Start({36, 36, 12});
    TypeLength(QStringLiteral("2")); // one minute a side
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special C2"));
    ASSERT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{1}));
    ASSERT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2, 3}));

    // The last track of side 2, dropped on the empty unplaced list, comes straight back.
    frmCass->listSide2->setCurrentRow(1);
    Drop(frmCass->listSide2, frmCass->listSide3, QPoint(5, 5));
    EXPECT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2, 3}));
    EXPECT_EQ(frmCass->listSide3->count(), 0);

    // Track 3 onto track 1: it opens side 1, and track 1 still fits behind it.
    frmCass->listSide2->setCurrentRow(1);
    Drop(frmCass->listSide2, frmCass->listSide1, ItemCentre(frmCass->listSide1, 0));
    EXPECT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{3, 1}));
    EXPECT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2}));
    EXPECT_EQ(frmCass->listSide1->toolTip(), QStringLiteral("Side 1\n0:48"));

    // No selected item in the source list: nothing happens.
    frmCass->listSide2->clearSelection();
    Drop(frmCass->listSide2, frmCass->listSide1, QPoint(5, 200));
    EXPECT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{3, 1}));
    EXPECT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2}));
}

TEST_F(CassetteTest, LengthLabelsAndThePrompt) {
    Start({10, 10});
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("special"));
    TypeLength(QStringLiteral("90")); // C90 is chosen already: nothing changes
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("special"));
    EXPECT_EQ(frmCass->SideLength(), 45);
    Click(frmCass->lbl60);
    EXPECT_EQ(frmCass->SideLength(), 30);
    EXPECT_EQ(frmCass->lbl60->TextStyle(), widgets::tsRecessed);
    EXPECT_EQ(frmCass->lbl90->TextStyle(), widgets::tsRaised);
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special"));

    TypeLength(QStringLiteral("150"));
    EXPECT_EQ(frmCass->SideLength(), 75);
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special C150"));
    EXPECT_EQ(frmCass->lblSpecial->TextStyle(), widgets::tsRecessed);
    const auto& input = Sim().SimDialog().Log.back();
    EXPECT_EQ(input.Kind, QStringLiteral("input"));
    EXPECT_TRUE(input.Text.contains(QStringLiteral("Cassette Length")));
    EXPECT_TRUE(input.Text.contains(QStringLiteral("Enter the total length of your cassette")));

    TypeLength(QStringLiteral("95"));
    EXPECT_EQ(frmCass->SideLength(), 47);
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special C94"));

    for (const char* ignored : {"0", "-4", "ninety", "1", "1300"}) {
        TypeLength(QString::fromUtf8(ignored));
        EXPECT_EQ(frmCass->SideLength(), 47) << ignored;
        EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special C94")) << ignored;
    }
    TypeLength(QStringLiteral("60"), false);
    EXPECT_EQ(frmCass->SideLength(), 47);

    TypeLength(QStringLiteral("90"));
    EXPECT_EQ(frmCass->SideLength(), 45);
    EXPECT_EQ(frmCass->lbl90->TextStyle(), widgets::tsRecessed);
    EXPECT_EQ(frmCass->lblSpecial->TextStyle(), widgets::tsRaised);
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special"));

    // The side length and the bars are kept; a stored side out of range gives 45.
    TypeLength(QStringLiteral("100"));
    frmCass->GrabBar1->SetPosition(frmCass->GrabBar1->Position() + 30);
    frmCass->GrabBar1->OnMoved();
    const int height1 = frmCass->pnlSide1->height();
    Restart();
    EXPECT_EQ(frmCass->SideLength(), 50);
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    EXPECT_EQ(frmCass->lblSpecial->Caption(), QStringLiteral("Special C100"));
    EXPECT_EQ(frmCass->pnlSide1->height(), height1);
    EndProgram();
    {
        TSettingsGroup store;
        WriteNumber(SettingsSection, QStringLiteral("Cassette Side"), 35792);
    }
    StartProgram();
    EXPECT_EQ(frmCass->SideLength(), 45);
}

// The bars' places are stored only from a planner that was laid out on the screen, and a
// stored side too low for a few rows is taken as absent: that side gets a third of the area.
TEST_F(CassetteTest, TheBarsKeepOnlyPlacesFromAPlannerThatWasShown) {
    Sim().Drive().Load(MakeDisc({10, 10, 10}));
    const auto stored = [] {
        TSettingsGroup store;
        return (ReadText(SettingsSection, QStringLiteral("Cassette 1"), QStringLiteral("none")) +
                u' ' +
                ReadText(SettingsSection, QStringLiteral("Cassette 2"), QStringLiteral("none")))
            .toStdString();
    };
    const auto store = [](int one, int two) {
        TSettingsGroup group;
        WriteNumber(SettingsSection, QStringLiteral("Cassette 1"), one);
        WriteNumber(SettingsSection, QStringLiteral("Cassette 2"), two);
    };
    // Started and closed without opening the planner: nothing is stored, and what was
    // stored before stays.
    StartProgram();
    EndProgram();
    EXPECT_EQ(stored(), "none none");
    store(120, 90);
    StartProgram();
    EndProgram();
    EXPECT_EQ(stored(), "120 90");

    struct Case {
        int One, Two;
        bool KeepOne, KeepTwo;
    };
    const Case cases[] = {
        {30, 30, false, false}, {0, 0, false, false}, {30, 120, false, true},
        {120, 47, true, false}, {48, 48, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 and %2").arg(c.One).arg(c.Two).toStdString());
        store(c.One, c.Two);
        StartProgram();
        frmCass->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
        const int third =
            (frmCass->pnlLists->ClientHeight() - 2 * widgets::TGrabBar::Thickness) / 3;
        const int one = c.KeepOne ? c.One : third, two = c.KeepTwo ? c.Two : third;
        EXPECT_EQ(frmCass->pnlSide1->height(), one);
        EXPECT_EQ(frmCass->pnlSide2->height(), two);
        for (const QListWidget* list : {frmCass->listSide1, frmCass->listSide2, frmCass->listSide3})
            EXPECT_GE(list->height(), 3 * 16) << list->objectName().toStdString();
        EndProgram();
        EXPECT_EQ(stored(), std::to_string(one) + ' ' + std::to_string(two));
    }
}

TEST_F(CassetteTest, ACassetteOnlyRunRecordsNothingAndPromptsAroundTheSides) {
    Start({36, 36, 36});
    TypeLength(QStringLiteral("2"));
    const QString out = Folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    ASSERT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{3}));
    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<int> playedAtPrompt;
    bool lowered = true, locked = true;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown& shown) {
        if (shown.Kind != QStringLiteral("prompt")) return;
        playedAtPrompt.push_back(dmData->CD->Status() == csPlaying ? 1 : 0);
        lowered = lowered && Sim().SimTopmostWindows().Normalized > 0;
        locked = locked && !frmCass->listSide1->isEnabled() && !frmCass->lbl90->isEnabled();
    };
    const size_t before = Sim().SimDialog().Log.size();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    QStringList shown;
    for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
        shown << Sim().SimDialog().Log[i].Text;
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopLast}));
    EXPECT_EQ(playedAtPrompt, (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(lowered);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(frmCass->listSide1->isEnabled());
    EXPECT_EQ(dmData->Engine->Order(), (std::vector<int>{1, -1, 2, -2}));
    EXPECT_TRUE(dmData->Engine->FilesMade().empty());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
}

// While a prompt is up the control panel shows the run: abort enabled, start and exit not.
// Each prompt's Abort aborts the run there: nothing more plays, nothing more is recorded,
// and an abort at the first prompt starts nothing at all.
TEST_F(CassetteTest, EveryPromptShowsTheRunAndCanAbortIt) {
    Start({36, 36, 36});
    TypeLength(QStringLiteral("2"));
    const QString out = Folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<std::vector<bool>> states;
    QStringList shown;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown& prompt) {
        if (prompt.Kind != QStringLiteral("prompt")) return;
        shown << prompt.Text;
        states.push_back({frmMain->btnStart->Enabled(), frmMain->btnAbort->Enabled(),
                          frmMain->btnExit->Enabled(), frmMain->mmExecuteStart->isEnabled(),
                          frmMain->mmExecuteAbort->isEnabled(), frmMain->cbDestWave->isEnabled(),
                          frmMain->pnlProgress->isVisible()});
    };
    const std::vector<bool> running = {false, true, false, false, true, false, true};
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopLast}));
    EXPECT_EQ(states, std::vector<std::vector<bool>>(3, running));

    // Abort at the side two prompt: track 2 never plays.
    shown.clear();
    Sim().SimDialog().Script = {{true, QStringLiteral("OK")}, {true, QStringLiteral("Abort")}};
    std::vector<int> played;
    bool playing = false;
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([&] {
        if (Sim().Drive().Playing() != playing) {
            playing = !playing;
            if (playing) played.push_back(dmData->Engine->Order()[size_t(dmData->Engine->Index())]);
        }
        return !dmData->Running();
    }));
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo}));
    EXPECT_EQ(played, std::vector<int>{1});
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_TRUE(frmMain->btnStart->Enabled());
    RunUntil([] { return false; }, 60.0);
    EXPECT_FALSE(Sim().Drive().Playing());

    // With wave files too, abort at the first prompt: no track plays, no file is made.
    Click(frmMain->cbDestWave);
    shown.clear();
    Sim().SimDialog().Script = {{true, QStringLiteral("Abort")}};
    Click(frmMain->btnStart);
    EXPECT_EQ(shown, QStringList{SideOne});
    EXPECT_FALSE(dmData->Running());
    RunUntil([this] { return Sim().Drive().Playing(); }, 60.0);
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(dmData->Engine->FilesMade().empty());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(frmMain->btnStart->Enabled());
    EXPECT_FALSE(frmMain->btnAbort->Enabled());
}

TEST_F(CassetteTest, WithWaveOutputTheUnplacedTracksAreRecordedAfterTheStopPrompt) {
    Start({36, 36, 36});
    TypeLength(QStringLiteral("2"));
    const QString out = Folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<size_t> filesAtPrompt;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown&) {
        filesAtPrompt.push_back(dmData->Engine->FilesMade().size());
    };
    const size_t before = Sim().SimDialog().Log.size();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    QStringList shown;
    for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
        shown << Sim().SimDialog().Log[i].Text;
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopTape}));
    EXPECT_EQ(filesAtPrompt, (std::vector<size_t>{0, 1, 2}));
    ASSERT_EQ(dmData->Engine->FilesMade().size(), 3u);
    EXPECT_EQ(dmData->Engine->FilesMade()[2].first, 3);
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/Track 3.wav")));
}

// The look of the planner: information-coloured lists, the chosen label in the active
// caption colour, the labels 8 pixels apart, the hand over a label.
TEST_F(CassetteTest, ThePlannerShowsItsChoice) {
    Start({10, 10});
    const QImage list = frmCass->listSide2->grab().toImage();
    EXPECT_EQ(list.pixelColor(list.width() / 2, list.height() - 3),
              widgets::SystemColor(widgets::SysColor::InfoBk));
    auto holds = [](QWidget* w, const QColor& c) {
        const QImage image = w->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == c) return true;
        return false;
    };
    const QColor active = widgets::SystemColor(widgets::SysColor::ActiveCaption);
    EXPECT_TRUE(holds(frmCass->lbl90, active));
    EXPECT_FALSE(holds(frmCass->lbl60, active));
    Click(frmCass->lbl60);
    EXPECT_TRUE(holds(frmCass->lbl60, active));
    EXPECT_FALSE(holds(frmCass->lbl90, active));

    EXPECT_EQ(frmCass->lbl90->x(), frmCass->lbl60->x() + frmCass->lbl60->width() + 8);
    EXPECT_EQ(frmCass->lblSpecial->x(), frmCass->lbl120->x() + frmCass->lbl120->width() + 8);
    EXPECT_EQ(frmCass->btnHide->x(), frmCass->pnlBottom->width() - frmCass->btnHide->width() - 8);
    EXPECT_EQ(frmCass->GrabBar1->height(), widgets::TGrabBar::Thickness);
    EXPECT_EQ(frmCass->pnlSide2->width(), frmCass->pnlLists->ClientWidth());

    QTest::mouseMove(frmCass->lbl120, QPoint(3, 3));
    EXPECT_EQ(frmCass->lbl120->cursor().shape(), widgets::CustomCursor(1).shape());
    QTest::mouseMove(frmCass->pnlBottom, QPoint(frmCass->pnlBottom->width() / 2, 2));
    EXPECT_EQ(frmCass->pnlBottom->cursor().shape(), Qt::ArrowCursor);
}

// An empty side two asks for no recording on it; the tape is stopped after side one, before
// the files of the unplaced tracks when they follow.
TEST_F(CassetteTest, AnEmptySideTwoGetsNoPrompt) {
    Start({70, 36});
    TypeLength(QStringLiteral("2")); // the first track is longer than a side
    ASSERT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{1, 2}));
    frmCass->listSide3->setCurrentRow(1);
    Drop(frmCass->listSide3, frmCass->listSide1, QPoint(5, 5)); // 2, 1: side 1, unplaced
    ASSERT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{2}));
    ASSERT_EQ(frmCass->listSide2->count(), 0);
    ASSERT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{1}));
    const QString out = Folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    Click(frmMain->cbDestCass);
    for (bool files : {false, true}) {
        SCOPED_TRACE(files ? "with wave files" : "cassette only");
        if (frmMain->cbDestWave->isChecked() != files) Click(frmMain->cbDestWave);
        const size_t before = Sim().SimDialog().Log.size();
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
        QStringList shown;
        for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
            shown << Sim().SimDialog().Log[i].Text;
        EXPECT_EQ(shown,
                  files ? (QStringList{SideOne, StopTape}) : (QStringList{SideOne, StopLast}));
    }
}

// The disc taken out empties the lengths: a new side length keeps the plan until a disc is
// back, and the disc that arrives is planned anew.
TEST_F(CassetteTest, ThePlanWaitsForLengthsAndFollowsANewDisc) {
    Start({10, 10, 10});
    ASSERT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{1, 2, 3}));
    Sim().Drive().PressEject();
    ASSERT_TRUE(Sim().Drive().TakeDisc());
    ASSERT_TRUE(QTest::qWaitFor([] { return dmData->CD->TrackLengths().empty(); }, 5000));
    Click(frmCass->lbl60);
    EXPECT_EQ(frmCass->SideLength(), 30);
    EXPECT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(Sim().Drive().PutDisc(MakeDisc({10, 10})));
    Sim().Drive().CloseTrayByHand();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCass->listSide1->count() == 2; }, 5000));
    EXPECT_EQ(Texts(frmCass->listSide1),
              (QStringList{QStringLiteral("Track 1"), QStringLiteral("Track 2")}));
    EXPECT_EQ(frmCass->listSide1->toolTip(), QStringLiteral("Side 1\n0:20"));
}

} // namespace

namespace {

// Gap and leader as stored before the program starts.
void StoreSpacing(int gap, int leader) {
    TSettingsGroup store;
    WriteNumber(SettingsSection, QStringLiteral("Cassette Gap"), gap);
    WriteNumber(SettingsSection, QStringLiteral("Cassette Leader"), leader);
}

qint64 Placed(const QListWidget* list, const std::vector<qint64>& seconds) {
    qint64 total = 0;
    for (int i = 0; i < list->count(); ++i)
        total += seconds[size_t(list->item(i)->data(Qt::UserRole).toInt() - 1)];
    return total;
}

} // namespace

// The planner counts the leader and a gap between tracks in each side, and the run waits
// them out on the clock: the leader after each side's prompt, the gap between two plays.
TEST_F(CassetteTest, GapAndLeaderAreCountedInTheSidesAndWaitedByTheRun) {
    StoreSpacing(3, 7);
    Start({20, 20, 20});
    TypeLength(QStringLiteral("2")); // a minute a side: 7 + 20 + 3 + 20 fit, one more not
    ASSERT_EQ(Tracks(frmCass->listSide1), (std::vector<int>{1, 2}));
    ASSERT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{3}));
    EXPECT_EQ(frmCass->lblFree->Caption(), QStringLiteral("free: side 1 0:10, side 2 0:33"));
    EXPECT_EQ(frmCass->lblGap->Caption(), QStringLiteral("gap 3 s"));
    EXPECT_EQ(frmCass->lblLeader->Caption(), QStringLiteral("leader 7 s"));

    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<qint64> prompts, starts, ends;
    Sim().SimDialog().OnShow = [&](const platform::SimDialogs::Shown& shown) {
        if (shown.Kind == QStringLiteral("prompt")) prompts.push_back(Sim().Clock().Frames());
    };
    bool playing = false;
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([&] {
        if (Sim().Drive().Playing() != playing) {
            playing = !playing;
            (playing ? starts : ends).push_back(Sim().Clock().Frames());
        }
        return !dmData->Running();
    }));
    ASSERT_EQ(prompts.size(), 3u);
    ASSERT_EQ(starts.size(), 3u);
    ASSERT_EQ(ends.size(), 3u);
    // Within a few steps of the clock (10 ms each).
    const auto seconds = [](qint64 frames) { return double(frames) / 44100; };
    EXPECT_NEAR(seconds(starts[0] - prompts[0]), 7, 0.05);
    EXPECT_NEAR(seconds(starts[1] - ends[0]), 3, 0.05);
    EXPECT_NEAR(seconds(starts[2] - prompts[1]), 7, 0.05);
    EXPECT_NEAR(seconds(ends[0] - starts[0]), 20, 0.05);
}

// Gap and leader are asked for in whole seconds within their ranges and stored; the special
// prompt names the other lengths tapes come in, and takes them as typed.
TEST_F(CassetteTest, GapLeaderAndSpecialLengthsAreTyped) {
    Start({10, 10});
    EXPECT_EQ(frmCass->Spacing().Gap, cassette::DefaultGap);
    EXPECT_EQ(frmCass->Spacing().Leader, cassette::DefaultLeader);
    struct Answer {
        widgets::TRotateLabel* label;
        const char* typed;
        int gap, leader;
    };
    const Answer answers[] = {
        {frmCass->lblGap, "7", 7, 5},      {frmCass->lblGap, "11", 7, 5},
        {frmCass->lblGap, "-1", 7, 5},     {frmCass->lblGap, "x", 7, 5},
        {frmCass->lblGap, "0", 0, 5},      {frmCass->lblLeader, "15", 0, 15},
        {frmCass->lblLeader, "16", 0, 15}, {frmCass->lblLeader, " 2 ", 0, 2},
    };
    for (const Answer& a : answers) {
        Sim().SimDialog().Script.push_back({true, QString::fromUtf8(a.typed)});
        Click(a.label);
        EXPECT_EQ(frmCass->Spacing().Gap, a.gap) << a.typed;
        EXPECT_EQ(frmCass->Spacing().Leader, a.leader) << a.typed;
    }
    EXPECT_EQ(frmCass->lblLeader->Caption(), QStringLiteral("leader 2 s"));

    struct Special {
        const char* typed;
        int side;
        const char* caption;
    };
    for (const Special& s :
         {Special{"46", 23, "Special C46"}, Special{"54", 27, "Special C54"},
          Special{"64", 32, "Special C64"}, Special{"74", 37, "Special C74"},
          Special{"100", 50, "Special C100"}, Special{"110", 55, "Special C110"}}) {
        TypeLength(QString::fromUtf8(s.typed));
        EXPECT_EQ(frmCass->SideLength(), s.side);
        EXPECT_EQ(frmCass->lblSpecial->Caption(), QString::fromUtf8(s.caption));
    }
    const QString prompt = Sim().SimDialog().Log.back().Text;
    for (const char* tape : {"C46", "C54", "C64", "C74", "C100", "C110"})
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(tape))) << tape;

    Restart();
    EXPECT_EQ(frmCass->Spacing().Gap, 0);
    EXPECT_EQ(frmCass->Spacing().Leader, 2);
    EndProgram();
    // Stored values out of range give the defaults.
    StoreSpacing(11, -1);
    StartProgram();
    EXPECT_EQ(frmCass->Spacing().Gap, cassette::DefaultGap);
    EXPECT_EQ(frmCass->Spacing().Leader, cassette::DefaultLeader);
}

// A generated disc of 18 tracks: best fit holds more than list order, the choice is kept,
// and a cassette run plays side 1 and side 2 as planned with the prompts between.
TEST_F(CassetteTest, ABestFitPlanOfAnEighteenTrackDiscIsRecordedWithItsPrompts) {
    const std::vector<qint64> seconds = {31, 12, 25, 40, 8,  17, 33, 22, 9,
                                         28, 15, 36, 11, 27, 19, 6,  24, 30};
    Start(seconds);
    TypeLength(QStringLiteral("4")); // two minutes a side
    EXPECT_EQ(frmCass->Fit(), cassette::TFit::Order);
    EXPECT_EQ(frmCass->lblOrder->TextStyle(), widgets::tsRecessed);
    const qint64 inOrder =
        Placed(frmCass->listSide1, seconds) + Placed(frmCass->listSide2, seconds);

    Click(frmCass->lblBest);
    EXPECT_EQ(frmCass->Fit(), cassette::TFit::Best);
    EXPECT_EQ(frmCass->lblBest->TextStyle(), widgets::tsRecessed);
    EXPECT_EQ(frmCass->lblOrder->TextStyle(), widgets::tsRaised);
    const std::vector<int> side1 = Tracks(frmCass->listSide1), side2 = Tracks(frmCass->listSide2);
    const qint64 best = Placed(frmCass->listSide1, seconds) + Placed(frmCass->listSide2, seconds);
    EXPECT_GT(best, inOrder);
    // Each side in disc order, as the lists were, and on the tape with its leader and gaps.
    for (const std::vector<int>& side : {side1, side2}) {
        EXPECT_TRUE(std::is_sorted(side.begin(), side.end()));
        qint64 tape = cassette::DefaultLeader + qint64(side.size() - 1) * cassette::DefaultGap;
        for (int n : side)
            tape += seconds[size_t(n - 1)];
        EXPECT_LT(tape, 120);
    }

    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    std::vector<int> played;
    bool playing = false;
    const size_t before = Sim().SimDialog().Log.size();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([&] {
        if (Sim().Drive().Playing() != playing) {
            playing = !playing;
            if (playing) played.push_back(dmData->Engine->Order()[size_t(dmData->Engine->Index())]);
        }
        return !dmData->Running();
    }));
    QStringList shown;
    for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
        shown << Sim().SimDialog().Log[i].Text;
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopLast}));
    std::vector<int> planned = side1;
    planned.insert(planned.end(), side2.begin(), side2.end());
    EXPECT_EQ(played, planned);

    // The choice is stored; a drag is the user's word, and the plan goes back to list order
    // from the lists as dragged.
    Restart();
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    EXPECT_EQ(frmCass->Fit(), cassette::TFit::Best);
    EXPECT_EQ(Tracks(frmCass->listSide1), side1);
    frmCass->listSide1->setCurrentRow(0);
    Drop(frmCass->listSide1, frmCass->listSide3, QPoint(5, 5));
    EXPECT_EQ(frmCass->Fit(), cassette::TFit::Order);
    EXPECT_EQ(frmCass->lblOrder->TextStyle(), widgets::tsRecessed);
    // What follows the dragged track on side 1 now opens it.
    EXPECT_EQ(Tracks(frmCass->listSide1).front(), side1[1]);
    Restart();
    EXPECT_EQ(frmCass->Fit(), cassette::TFit::Order);
}

// Twelve tracks of 4:55.73 fit a C60 six a side with the usual gap and leader (1799.4 s of
// 1800), as list order places them; best fit places them all as well, though each rounded up
// to 4:56 would not fit.
TEST_F(CassetteTest, BestFitHoldsAsMuchAsListOrderOfTracksThatFitToTheMillisecond) {
    StartWithSectors(std::vector<qint64>(12, 22180)); // 295 733 ms
    Click(frmCass->lbl60);
    ASSERT_EQ(frmCass->SideLength(), 30);
    ASSERT_EQ(frmCass->Spacing().Gap, 4);
    ASSERT_EQ(frmCass->Spacing().Leader, 5);
    const std::vector<int> side1 = {1, 2, 3, 4, 5, 6}, side2 = {7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Tracks(frmCass->listSide1), side1);
    EXPECT_EQ(Tracks(frmCass->listSide2), side2);
    Click(frmCass->lblBest);
    ASSERT_EQ(frmCass->Fit(), cassette::TFit::Best);
    EXPECT_EQ(Tracks(frmCass->listSide1), side1);
    EXPECT_EQ(Tracks(frmCass->listSide2), side2);
    EXPECT_EQ(frmCass->listSide3->count(), 0);
    EXPECT_EQ(frmCass->lblFree->Caption(), QStringLiteral("free: side 1 0:00, side 2 0:00"));
}

namespace {

QString PdfText(const QString& pdf) {
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// The planner's J-card command shows the card as a picture with the album or a typed title;
// from there it is saved as a PDF or printed, each through its dialog.
TEST_F(CassetteTest, TheJCardIsPreviewedSavedAndPrinted) {
    Start({200, 190, 240, 180});
    frmCD->gridCD->SetCells(2, 1, QStringLiteral("Harbour Lights"));
    frmCD->gridCD->SetCells(2, 2, QStringLiteral("Night Ferry"));
    frmCD->gridCD->SetCells(2, 3, QStringLiteral("Tidewater"));
    frmCass->Synchronise();
    TypeLength(QStringLiteral("10")); // five minutes a side
    ASSERT_EQ(Tracks(frmCass->listSide2), (std::vector<int>{2}));
    ASSERT_EQ(Tracks(frmCass->listSide3), (std::vector<int>{3}));

    Click(frmCass->lblJCard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmJCard));
    const QImage preview = frmJCard->Preview();
    EXPECT_EQ(preview.size(), QSize(qRound(cassette::JCardWidthPt * 90 / 72.0),
                                    qRound(cassette::JCardHeightPt * 90 / 72.0)));
    ASSERT_FALSE(frmJCard->imgCard->pixmap().isNull());
    EXPECT_EQ(frmJCard->imgCard->pixmap().size(), preview.size());

    frmJCard->edTitle->clear();
    QTest::keyClicks(frmJCard->edTitle, QStringLiteral("Mixtape for Ines"));
    EXPECT_EQ(frmJCard->Card().Title, QStringLiteral("Mixtape for Ines"));
    EXPECT_NE(frmJCard->Preview(), preview);
    // A typed title stays when the card is shown again.
    Click(frmCass->lblJCard);
    EXPECT_EQ(frmJCard->edTitle->text(), QStringLiteral("Mixtape for Ines"));

    const QString saved = Folder() + QStringLiteral("/card.pdf");
    Sim().SimDialog().Script.push_back({false, {}});
    Click(frmJCard->lblSave);
    EXPECT_FALSE(QFileInfo::exists(saved));
    Sim().SimDialog().Script.push_back({true, saved});
    Click(frmJCard->lblSave);
    EXPECT_EQ(Sim().SimDialog().Log.back().Kind, QStringLiteral("save"));
    const QString text = PdfText(saved);
    ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) did not read the card";
    for (const char* expected : {"Mixtape for Ines", "Harbour Lights", "Night Ferry", "C10", "3:20",
                                 "3:10", "Side A", "Side B"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected;
    // The unplaced track is not on the tape.
    EXPECT_FALSE(text.contains(QStringLiteral("Tidewater")));

    const QString printed = Folder() + QStringLiteral("/printed.pdf");
    Sim().SimDialog().Script.push_back({true, printed});
    Click(frmJCard->lblPrint);
    EXPECT_EQ(Sim().SimDialog().Log.back().Kind, QStringLiteral("print"));
    EXPECT_TRUE(PdfText(printed).contains(QStringLiteral("Night Ferry")));

    // A new plan shows on the card at once: on a C90 all three go on side A.
    const QImage before = frmJCard->Preview();
    Click(frmCass->lbl90);
    EXPECT_NE(frmJCard->Preview(), before);
    EXPECT_EQ(frmJCard->Card().Sides[0].size(), 3u);
    EXPECT_TRUE(frmJCard->Card().Sides[1].empty());

    // A tool window: its own help page, and its place kept.
    QTest::keyClick(frmJCard, Qt::Key_F1);
    EXPECT_EQ(Sim().SimHelp().Contexts.back(), 610);
    frmJCard->move(frmJCard->pos() + QPoint(40, 30));
    const QPoint place = frmJCard->pos();
    Restart();
    EXPECT_EQ(frmJCard->pos(), place);
}

// An abort while the tape runs on in a leader ends the run there: nothing plays after it.
TEST_F(CassetteTest, AnAbortInTheLeaderPlaysNothing) {
    StoreSpacing(4, 15);
    Start({20, 20});
    if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    Sim().Clock().AdvanceMs(5000);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Sim().Drive().Playing());
    Click(frmMain->btnAbort);
    EXPECT_FALSE(dmData->Running());
    bool played = false;
    RunUntil(
        [&] {
            played = played || Sim().Drive().Playing();
            return false;
        },
        30);
    EXPECT_FALSE(played);
}

// Fast copy is on, but a tape records in real time: the run plays the disc at its pace, on
// the clock, and its wave files are made at that pace too.
TEST_F(CassetteTest, ARunWithACassetteIsPlayedInRealTimeThoughFastCopyIsOn) {
    StoreSpacing(0, 0); // the first track plays at once after the prompt
    Start({36, 36, 36});
    TypeLength(QStringLiteral("2"));
    const QString out = Folder() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    frmWave->edOutput->setText(out);
    if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    Click(frmMain->cbDestCass);
    ASSERT_TRUE(dmData->FastCopy());
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_FALSE(dmData->Engine->FastRun());
    EXPECT_FALSE(frmMain->lblSpeed->isVisible());
    ASSERT_TRUE(Sim().Drive().Playing());
    // Without the clock nothing moves, however often the events are handled.
    const qint64 left = Sim().Drive().FramesLeft();
    for (int turn = 0; turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(Sim().Drive().FramesLeft(), left);
    // With it, the disc plays exactly as far as the clock has run.
    Sim().Clock().Advance(22050);
    EXPECT_EQ(Sim().Drive().FramesLeft(), left - 22050);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    EXPECT_EQ(dmData->Engine->FilesMade().size(), 3u);
    EXPECT_EQ(dmData->Engine->FramesLost(), 0);
}

// A disc that names itself (its CD-Text here) gives the J-card its album, "artist – title",
// on the spine and the front, and its track names in the side lists.
TEST_F(CassetteTest, TheJCardTakesTheAlbumOfTheDisc) {
    platform::CDText text;
    text.Title = QStringLiteral("Night Ferry");
    text.Performer = QStringLiteral("Mira Sandoval");
    text.Tracks = {{QStringLiteral("Harbour Lights"), {}, {}},
                   {QStringLiteral("Tidewater"), {}, {}}};
    std::vector<char> samples(size_t(2 * 100 * SectorsPerSecond * platform::DiscImage::SectorBytes),
                              1);
    Sim().Drive().Load(platform::CreateMemoryImage({100 * SectorsPerSecond, 100 * SectorsPerSecond},
                                                   samples, QStringLiteral("disc"), text));
    StartProgram();
    frmCass->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmCass));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return frmCD->TrackName(1) == QStringLiteral("Harbour Lights"); }, 5000));
    Click(frmCass->lblJCard);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmJCard));
    EXPECT_EQ(frmJCard->Card().Title, QStringLiteral("Mira Sandoval \u2013 Night Ferry"));
    EXPECT_EQ(frmJCard->edTitle->text(), frmJCard->Card().Title);
    QStringList names;
    for (const auto& side : frmJCard->Card().Sides)
        for (const cassette::TJCardTrack& track : side)
            names << track.Name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("Harbour Lights"), QStringLiteral("Tidewater")}));
}
