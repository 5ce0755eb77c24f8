#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>

#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "platform/VirtualDrive.h"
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
        return Sim().Clock().AdvanceUntil(
            [&] {
                QCoreApplication::processEvents();
                return done();
            },
            static_cast<qint64>(seconds * 44100));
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
        if (shown.Kind != QStringLiteral("message")) return;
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
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo}));
    EXPECT_EQ(playedAtPrompt, (std::vector<int>{0, 0}));
    EXPECT_TRUE(lowered);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(frmCass->listSide1->isEnabled());
    EXPECT_EQ(dmData->TrackList, (std::vector<int>{1, -1, 2, -2}));
    EXPECT_TRUE(dmData->FilesMade.empty());
    EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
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
        filesAtPrompt.push_back(dmData->FilesMade.size());
    };
    const size_t before = Sim().SimDialog().Log.size();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    QStringList shown;
    for (size_t i = before; i < Sim().SimDialog().Log.size(); ++i)
        shown << Sim().SimDialog().Log[i].Text;
    EXPECT_EQ(shown, (QStringList{SideOne, SideTwo, StopTape}));
    EXPECT_EQ(filesAtPrompt, (std::vector<size_t>{0, 1, 2}));
    ASSERT_EQ(dmData->FilesMade.size(), 3u);
    EXPECT_EQ(dmData->FilesMade[2].first, 3);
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

// An empty side two asks for no recording on it; the stop prompt still comes when files of
// the unplaced tracks follow.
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
        EXPECT_EQ(shown, files ? (QStringList{SideOne, StopTape}) : QStringList{SideOne});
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

// Fast copy is on, but a tape records in real time: the run plays the disc at its pace, on
// the clock, and its wave files are made at that pace too.
TEST_F(CassetteTest, ARunWithACassetteIsPlayedInRealTimeThoughFastCopyIsOn) {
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
    EXPECT_FALSE(dmData->FastRun());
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
    EXPECT_EQ(dmData->FilesMade.size(), 3u);
    EXPECT_EQ(dmData->FramesLost, 0);
}
