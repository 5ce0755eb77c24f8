/*
 * Drives the program's CD player window against a simulated disc drive and clock, and checks grid,
 * labels, gauge and drive state after each user action. A test usually starts with StartWithDisc,
 * which loads a silent disc made in memory, starts the program and opens the player with a click
 * on the main window. Input then goes in as real mouse and key events, while results are read from
 * the global forms, from CD() and from the drive behind Sim(). Simulated time moves by Advance;
 * what the program notices later, through its event loop, is awaited with qWaitFor. The disc must
 * be loaded before the program starts if the test is about what the player shows at startup.
 */
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>

#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/CompactDisc.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "platform/DiscImage.h"
#include "platform/VirtualDrive.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

using widgets::SysColor;
using widgets::SystemColor;
using widgets::TRotateLabel;

namespace {

// Audio CDs hold 75 sectors a second, so a 5-second track is 375 sectors. The last field of a cue
// sheet time counts the same unit.
constexpr qint64 SectorsPerSecond = 75;

// A disc of silent tracks, all of the same length.
std::unique_ptr<platform::DiscImage> Disc(int tracks, qint64 seconds) {
    // One buffer holds the whole disc and the list of lengths divides it into tracks. Twelve
    // tracks of 5 seconds give twelve entries of 375 over 4500 sectors of zero bytes.
    const qint64 sectors = seconds * SectorsPerSecond;
    std::vector<char> silence(size_t(tracks * sectors * platform::DiscImage::SectorBytes));
    return platform::CreateMemoryImage(std::vector<qint64>(size_t(tracks), sectors),
                                       std::move(silence), QStringLiteral("disc"));
}

// Converts the grab to opaque 32-bit pixels, so that pixel() can be compared directly with
// QColor::rgb(), whose alpha is full as well.
QImage Render(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class DiscPlayerTest : public ProgramTest {
protected:
    // The program with a disc of `tracks` tracks of 5 seconds, the player shown.
    void StartWithDisc(int tracks = 12) {
        // The disc goes in before the program starts, so the player finds it at startup. With 0
        // tracks nothing is loaded, which is how the test without a disc begins.
        if (tracks > 0) Sim().Drive().Load(Disc(tracks, 5));
        StartProgram();
        QTest::mouseClick(frmMain->btnSrcCD, Qt::LeftButton, {},
                          frmMain->btnSrcCD->rect().center());
        ASSERT_TRUE(frmCD->isVisible());
    }

    // A press and a release on the label, as the user clicks it.
    static void Press(TRotateLabel* label) {
        // Press and release are separate so that a test can look at the label between them;
        // playing starts on the release.
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
    }
    static void Release(TRotateLabel* label) {
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
    }
    static void ClickLabel(TRotateLabel* label) {
        Press(label);
        Release(label);
    }

    static TCompactDisc& CD() { return *dmData->CD; }

    void Advance(qint64 ms) {
        // Moves the simulated clock, then handles the events pending at that moment. Effects that
        // come later still need a qWaitFor after this call.
        Sim().Clock().AdvanceMs(ms);
        QCoreApplication::processEvents();
    }

    enum Look { Raised, Disabled, Highlighted };
    // Style, enabled state and font colour must all agree before a label counts as highlighted or
    // raised. Whatever is left has to match the disabled look in full, so a label with a mixed
    // state fails here under its own name, even where Disabled was expected. The checks are
    // EXPECTs because an ASSERT cannot be used in a function that returns a value.
    static Look LookOf(const TRotateLabel* label) {
        if (label->TextStyle() == widgets::tsRecessed && label->isEnabled() &&
            label->FontColor() == SystemColor(SysColor::ActiveCaption))
            return Highlighted;
        if (label->TextStyle() == widgets::tsRaised && label->isEnabled() &&
            label->FontColor() == SystemColor(SysColor::BtnFace))
            return Raised;
        EXPECT_FALSE(label->isEnabled()) << label->objectName().toStdString();
        EXPECT_EQ(label->TextStyle(), widgets::tsNone) << label->objectName().toStdString();
        EXPECT_EQ(label->FontColor(), SystemColor(SysColor::BtnShadow))
            << label->objectName().toStdString();
        return Disabled;
    }
    // The looks of close, clear, play, next, stop and open in that order.
    static void ExpectLooks(const std::vector<Look>& looks) {
        const TRotateLabel* labels[] = {frmCD->lblClose, frmCD->lblClear, frmCD->lblPlay,
                                        frmCD->lblNext,  frmCD->lblStop,  frmCD->lblOpen};
        // The list of looks sets the number of labels checked, so it may hold at most six entries;
        // a shorter one checks just the first labels.
        for (size_t i = 0; i < looks.size(); ++i)
            EXPECT_EQ(LookOf(labels[i]), looks[i]) << labels[i]->objectName().toStdString();
    }
};

TEST_F(DiscPlayerTest, ADiscOfTwelveTracksFillsThirteenRows) {
    StartWithDisc(12);
    widgets::TSortGrid* grid = frmCD->gridCD;
    ASSERT_EQ(grid->RowCount(), 13);
    EXPECT_EQ(grid->Cells(0, 0), QStringLiteral("NO"));
    EXPECT_EQ(grid->Cells(1, 0), QStringLiteral("DUR"));
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("NAME"));
    for (int n = 1; n <= 12; ++n) {
        // Numbers and lengths end in a space that is part of the cell text, so track 3 reads "3 "
        // and 5 seconds read "0:05 ".
        EXPECT_EQ(grid->Cells(0, n), QString::number(n) + QLatin1Char(' '));
        EXPECT_EQ(grid->Cells(1, n), QStringLiteral("0:05 "));
        EXPECT_EQ(frmCD->TrackName(n), QString());
    }
    // Ready: stop stands for the state, close has no open door to close.
    ExpectLooks({Disabled, Raised, Raised, Disabled, Highlighted, Raised});
    EXPECT_FALSE(frmCD->pnlGauge->isVisible());
    EXPECT_TRUE(grid->Enabled());

    const QImage shot = Render(frmCD);
    // The picture goes to the test's folder. When CORVELLE_SHOTS names a folder, a second copy is
    // put there, and whether that copy succeeds does not affect the test.
    const QString file = QDir(Folder()).filePath(QStringLiteral("DiscPlayer.png"));
    EXPECT_TRUE(shot.save(file));
    if (const QByteArray keep = qgetenv("CORVELLE_SHOTS"); !keep.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(keep)).filePath(QStringLiteral("DiscPlayer.png")));
}

TEST_F(DiscPlayerTest, TheCellsHaveTheirFormats) {
    StartWithDisc(12);
    widgets::TSortGrid* grid = frmCD->gridCD;
    // Makes row 3 current, so its name cell must show the window colour while the other name cells
    // keep the info colour.
    grid->SetRow(3);
    const QImage img = Render(grid->viewport());
    const QRgb face = SystemColor(SysColor::BtnFace).rgb();
    const QRgb info = SystemColor(SysColor::InfoBk).rgb();
    const QRgb window = SystemColor(SysColor::Window).rgb();
    // A corner pixel inside each cell, clear of text and lines.
    auto at = [&](int col, int row) {
        const QRect r = grid->visualRect(grid->model()->index(grid->LineOfRow(row) - 1, col));
        return img.pixel(r.left() + 2, r.top() + 2);
    };
    EXPECT_EQ(at(0, 1), face);
    EXPECT_EQ(at(1, 5), face);
    EXPECT_EQ(at(2, 1), info);
    EXPECT_EQ(at(2, 3), window); // the current row's name, under its editor
    EXPECT_EQ(at(2, 9), info);

    const QImage head = Render(grid->horizontalHeader());
    auto headAt = [&](int col) {
        // Sections are found by their position in the header's viewport; 3 pixels in from the left
        // and top keeps the sample off the edge.
        return head.pixel(grid->horizontalHeader()->sectionViewportPosition(col) + 3, 3);
    };
    EXPECT_EQ(headAt(0), face);
    EXPECT_EQ(headAt(1), face);
    EXPECT_EQ(headAt(2), info);
    EXPECT_EQ(grid->RowHeights(0), 18);
    EXPECT_EQ(grid->RowHeights(1), 20);
    EXPECT_EQ(grid->ColWidths(0), 40);

    // The numbers stand at the right of their cells, in dark ink.
    const QRect no = grid->visualRect(grid->model()->index(0, 0));
    // Finds the leftmost and rightmost dark pixels of the first number cell, leaving out its
    // border where grid lines may run. Both start at the opposite extreme, so if no pixel is
    // darker than grey 80, right stays -1 and the assertion below stops the test before left is
    // trusted.
    int right = -1, left = no.right();
    for (int y = no.top() + 1; y < no.bottom() - 1; ++y)
        for (int x = no.left() + 1; x < no.right() - 1; ++x)
            if (qGray(img.pixel(x, y)) < 80) {
                right = std::max(right, x);
                left = std::min(left, x);
            }
    ASSERT_GE(right, 0);
    EXPECT_GT(left, no.center().x()) << "a single digit sits right of the middle";
    // The header's format is asked for with the gdFixed state, the name cell's with no state at
    // all; they differ in font size, 8 against 10.
    const widgets::TCellFormat head0 = grid->CellFormat(0, 0, widgets::gdFixed);
    EXPECT_EQ(head0.Alignment, Qt::AlignHCenter);
    EXPECT_EQ(head0.FontSize, 8);
    EXPECT_EQ(grid->CellFormat(2, 4, {}).FontSize, 10);
}

TEST_F(DiscPlayerTest, NoDiscGivesTwoRowsAndNothingToPlay) {
    StartWithDisc(0);
    widgets::TSortGrid* grid = frmCD->gridCD;
    // Without a disc the grid still keeps one blank row under the header, so the count is 2 and
    // not 1.
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->Cells(2, 0), QStringLiteral("NAME"));
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(grid->Cells(col, 1), QString());
    EXPECT_FALSE(frmCD->lblPlay->isEnabled());
    EXPECT_FALSE(frmCD->lblNext->isEnabled());
    EXPECT_FALSE(frmCD->lblStop->isEnabled());
    // A click on the greyed label must not reach the drive.
    ClickLabel(frmCD->lblPlay);
    EXPECT_FALSE(Sim().Drive().Playing());
}

TEST_F(DiscPlayerTest, ClearRereadsTheDiscAndDropsTypedNames) {
    StartWithDisc(12);
    widgets::TSortGrid* grid = frmCD->gridCD;
    // The first track is current from the start with its editor open, so keys can be typed without
    // clicking a cell first.
    ASSERT_EQ(grid->Row(), 1);
    ASSERT_TRUE(grid->Editor());
    QTest::keyClicks(grid->Editor(), QStringLiteral("Intro"));
    // The name can be read while it is still being typed, before Return ends the entry.
    EXPECT_EQ(frmCD->TrackName(1), QStringLiteral("Intro"));
    // Return moves the editor on to the next row, which is why the next word becomes the name of
    // track 2. The editor is asked for again each time instead of being kept in a variable.
    QTest::keyClick(grid->Editor(), Qt::Key_Return);
    QTest::keyClicks(grid->Editor(), QStringLiteral("Theme"));
    EXPECT_EQ(frmCD->TrackName(2), QStringLiteral("Theme"));

    ClickLabel(frmCD->lblClear);
    EXPECT_EQ(grid->RowCount(), 13);
    EXPECT_EQ(frmCD->TrackName(1), QString());
    EXPECT_EQ(frmCD->TrackName(2), QString());
    // The open editor must be emptied too; otherwise the old text would still stand in the current
    // row.
    EXPECT_EQ(grid->Editor()->text(), QString());
    EXPECT_EQ(grid->Cells(1, 12), QStringLiteral("0:05 "));
}

TEST_F(DiscPlayerTest, PlayNextAndStopWithTheGauge) {
    StartWithDisc(12);
    widgets::TSortGrid* grid = frmCD->gridCD;

    // The header row, or no row at all, plays track 1.
    grid->SetRow(0);
    // The grid may answer with row 0 or with a negative row for none; either way play has to fall
    // back to track 1.
    EXPECT_LE(grid->Row(), 0);
    Press(frmCD->lblPlay);
    EXPECT_EQ(frmCD->lblPlay->TextStyle(), widgets::tsRecessed); // the pressed look
    EXPECT_FALSE(Sim().Drive().Playing());                       // not yet: on release
    Release(frmCD->lblPlay);
    EXPECT_EQ(CD().CurrentTrack(), 1);
    EXPECT_TRUE(Sim().Drive().Playing());
    EXPECT_TRUE(frmCD->pnlGauge->isVisible());
    ExpectLooks({Disabled, Disabled, Highlighted, Raised, Raised, Raised});

    // Progress from the device shows on the gauge and the track number.
    Advance(2000);
    // Two of the track's five seconds are 40 percent, the value waited for. The 5000 is a limit in
    // real milliseconds, and the wait ends as soon as the gauge gets there.
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->barGauge->value() >= 40; }, 5000))
        << frmCD->barGauge->value();
    EXPECT_EQ(frmCD->lblTrack->Caption(), QStringLiteral("1"));

    ClickLabel(frmCD->lblNext);
    EXPECT_EQ(CD().CurrentTrack(), 2);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return frmCD->lblTrack->Caption() == QStringLiteral("2"); }, 5000));

    // The highlighted play label plays the current row's track.
    grid->SetRow(12);
    ClickLabel(frmCD->lblPlay);
    EXPECT_EQ(CD().CurrentTrack(), 12);
    // Next after the last track starts again at the first.
    ClickLabel(frmCD->lblNext);
    EXPECT_EQ(CD().CurrentTrack(), 1);

    ClickLabel(frmCD->lblStop);
    // Track 0 stands for nothing playing; real tracks count from 1.
    EXPECT_EQ(CD().CurrentTrack(), 0);
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_FALSE(frmCD->pnlGauge->isVisible());
    ExpectLooks({Disabled, Raised, Raised, Disabled, Highlighted, Raised});
}

TEST_F(DiscPlayerTest, ATrackPlayedToItsEndHidesTheGauge) {
    StartWithDisc(3);
    // Starts the last of the three tracks, then moves the clock 100 ms past its 5-second end.
    frmCD->gridCD->SetRow(3);
    ClickLabel(frmCD->lblPlay);
    ASSERT_TRUE(frmCD->pnlGauge->isVisible());
    Advance(5100);
    ASSERT_TRUE(QTest::qWaitFor([] { return CD().CurrentTrack() == 0; }, 5000));
    // Called directly, so the check on the gauge does not depend on when the program next
    // refreshes its controls.
    frmCD->UpdateControls();
    EXPECT_FALSE(frmCD->pnlGauge->isVisible());
}

TEST_F(DiscPlayerTest, OpenAndCloseTheDoorThroughTheLabels) {
    StartWithDisc(12);
    ClickLabel(frmCD->lblOpen);
    EXPECT_TRUE(Sim().Drive().TrayOpen());
    EXPECT_EQ(CD().Status(), csDoorOpen);
    ExpectLooks({Raised, Disabled, Disabled, Disabled, Disabled, Highlighted});

    // Another disc goes in; closing shows its tracks.
    EXPECT_TRUE(Sim().Drive().TakeDisc());
    ASSERT_TRUE(Sim().Drive().PutDisc(Disc(3, 65)));
    ClickLabel(frmCD->lblClose);
    EXPECT_FALSE(Sim().Drive().TrayOpen());
    EXPECT_EQ(CD().Status(), csReady);
    EXPECT_EQ(frmCD->gridCD->RowCount(), 4);
    EXPECT_EQ(frmCD->gridCD->Cells(1, 3), QStringLiteral("1:05 "));
    ExpectLooks({Disabled, Raised, Raised, Disabled, Highlighted, Raised});
    // The whole exchange must pass without a message to the user.
    EXPECT_TRUE(Sim().SimDialog().Log.empty());
}

TEST_F(DiscPlayerTest, TheDrivesOwnEjectAndInsertRefillTheGrid) {
    StartWithDisc(12);
    Sim().Drive().PressEject();
    // Nothing in the window was clicked, so the program has to notice the open door by itself. The
    // test waits for that before swapping discs, and later for six rows: the header and five
    // tracks.
    ASSERT_TRUE(QTest::qWaitFor([] { return CD().Status() == csDoorOpen; }, 5000));
    EXPECT_TRUE(Sim().Drive().TakeDisc());
    ASSERT_TRUE(Sim().Drive().PutDisc(Disc(5, 10)));
    Sim().Drive().CloseTrayByHand();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->gridCD->RowCount() == 6; }, 5000));
    EXPECT_EQ(frmCD->gridCD->Cells(1, 5), QStringLiteral("0:10 "));
}

TEST_F(DiscPlayerTest, ADoorErrorReachesTheErrorBox) {
    StartWithDisc(12);
    Sim().Drive().RefuseOpens(platform::cdeNoPermission);
    ClickLabel(frmCD->lblOpen);
    const QStringList errors = Sim().SimDialog().Texts(QStringLiteral("error"));
    // The refused opening is reported exactly once, and the tray stays shut.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors[0], QStringLiteral("error"));
    EXPECT_FALSE(Sim().Drive().TrayOpen());
    Sim().Drive().RefuseOpens(platform::cdeNone);
}

TEST_F(DiscPlayerTest, TheHandIsShownOverRaisedLabelsOnly) {
    StartWithDisc(12);
    const QCursor hand = widgets::CustomCursor(1);
    ASSERT_EQ(hand.shape(), Qt::BitmapCursor);
    auto move = [](QWidget* w) { QTest::mouseMove(w, w->rect().center()); };
    // Tells the hand by its bitmap shape and hot spot; the picture itself is not compared.
    auto isHand = [&](const QWidget* w) {
        return w->cursor().shape() == Qt::BitmapCursor && w->cursor().hotSpot() == hand.hotSpot();
    };
    move(frmCD->lblPlay);
    EXPECT_TRUE(isHand(frmCD->lblPlay));
    move(frmCD->lblStop); // highlighted: recessed
    EXPECT_FALSE(isHand(frmCD->lblStop));
    move(frmCD->gridCD->viewport());
    EXPECT_EQ(frmCD->gridCD->viewport()->cursor().shape(), Qt::ArrowCursor);

    // Under the hourglass nothing changes.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The pointer has not been over this label before, so a hand found on it could not be left
    // from an earlier move. Once the hourglass is gone, a further move to another point brings the
    // hand.
    move(frmCD->lblOpen);
    QApplication::restoreOverrideCursor();
    EXPECT_FALSE(isHand(frmCD->lblOpen));
    QTest::mouseMove(frmCD->lblOpen, QPoint(2, 2));
    EXPECT_TRUE(isHand(frmCD->lblOpen));
}

TEST_F(DiscPlayerTest, ResizingKeepsTheNameColumnAndTheGaugeToTheEdges) {
    StartWithDisc(12);
    widgets::TSortGrid* grid = frmCD->gridCD;
    // Rows that fit and rows that do not: the scroll bar comes and goes with the height.
    for (const QSize size : {QSize(520, 400), QSize(430, 290), QSize(600, 500)}) {
        frmCD->resize(size);
        // The name column takes what the client width leaves after 76 pixels: a client width of
        // 400 gives 324.
        EXPECT_EQ(grid->ColWidths(2), grid->ClientWidth() - 76);
        // Qt lays the view out later; the width the window sized the column by is the one.
        ASSERT_TRUE(QTest::qWaitFor(
            [grid] { return grid->ClientWidth() == grid->viewport()->width(); }, 5000))
            << grid->ClientWidth() << " " << grid->viewport()->width();
    }
    EXPECT_EQ(frmCD->barGauge->x() + frmCD->barGauge->width(), frmCD->pnlGauge->width() - 8);
    EXPECT_EQ(frmCD->barGauge->x(), 46);
    EXPECT_EQ(frmCD->btnClose->x() + frmCD->btnClose->width(), frmCD->pnlBottom->width() - 8);
    // A size below the minimum is raised to the minimum, 400 by 285.
    frmCD->resize(100, 100);
    EXPECT_EQ(frmCD->size(), QSize(400, 285));
}

TEST_F(DiscPlayerTest, TheLabelsSitInARow) {
    StartWithDisc(12);
    EXPECT_EQ(frmCD->lblClose->x(), 8);
    const TRotateLabel* labels[] = {frmCD->lblClose, frmCD->lblClear, frmCD->lblPlay,
                                    frmCD->lblNext,  frmCD->lblStop,  frmCD->lblOpen,
                                    frmCD->lblLookUp};
    for (int i = 1; i < 7; ++i) {
        // Each label starts 8 pixels after the one before it ends. If the first were 30 wide, the
        // second would start at 8 + 30 + 8 = 46.
        EXPECT_EQ(labels[i]->x(), labels[i - 1]->x() + labels[i - 1]->width() + 8);
        EXPECT_EQ(labels[i]->y(), labels[0]->y());
        EXPECT_EQ(labels[i]->font(), labels[0]->font());
    }
    // The first six tags follow the order in the row. The loop stops there because 7 belongs to
    // the hide button, and the look-up label has 8.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(labels[i]->Tag(), i + 1);
    EXPECT_EQ(frmCD->lblLookUp->Tag(), 8);
    EXPECT_EQ(frmCD->lblPlay->Caption(), QStringLiteral("&play"));
    EXPECT_EQ(frmCD->lblLookUp->Caption(), QStringLiteral("look &up"));
    // The row fits beside the hide button at the window's smallest width.
    frmCD->resize(400, 285);
    EXPECT_LE(frmCD->lblLookUp->x() + frmCD->lblLookUp->width() + 8, frmCD->btnClose->x());
    EXPECT_EQ(frmCD->pnlBottom->height(), frmCD->btnClose->height() + 11);
    EXPECT_EQ(frmCD->btnClose->Tag(), 7);
}

// A disc with audio before track 1 shows it as row 0, named "Hidden track" at first; a name
// typed there comes back with the disc, and a cleared one leaves the track out. A disc whose
// track 1 starts at its first sector has no row 0.
TEST_F(DiscPlayerTest, AHiddenTrackIsRowZeroThatCanBeNamedAndLeftOut) {
    StartWithDisc(3);
    EXPECT_FALSE(frmCD->pnlHidden->isVisible());
    EXPECT_EQ(frmCD->HiddenTrackSectors(), 0);
    // The first run was the plain case, with no hidden track. The program ends here so that it
    // meets the next disc at startup.
    EndProgram();

    QTemporaryDir dir;
    QFile bin(dir.filePath(QStringLiteral("disc.bin")));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    // 900 sectors are 12 seconds. With track 1 at 4 seconds and track 2 at 8, sectors 0 to 299 lie
    // before track 1 and each track gets 300, which leads to the 300, "0:04 " and three grid rows
    // expected below.
    bin.write(QByteArray(900 * platform::DiscImage::SectorBytes, '\x11'));
    bin.close();
    QFile cue(dir.filePath(QStringLiteral("disc.cue")));
    ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:04:00\n"
              "  TRACK 02 AUDIO\n    INDEX 01 00:08:00\n");
    cue.close();
    QString error;
    std::unique_ptr<platform::DiscImage> image = platform::OpenCueImage(cue.fileName(), &error);
    ASSERT_TRUE(image) << error.toStdString();
    Sim().Drive().Load(std::move(image));
    StartProgram();
    // The call toggles, so it would hide a player that is already showing.
    if (!frmCD->isVisible()) frmMain->ToggleToolWindow(frmCD);
    ASSERT_TRUE(frmCD->pnlHidden->isVisible());
    EXPECT_EQ(frmCD->HiddenTrackSectors(), 300);
    EXPECT_EQ(frmCD->lblHiddenNo->text(), QStringLiteral("0 "));
    EXPECT_EQ(frmCD->lblHiddenLength->text(), QStringLiteral("0:04 "));
    EXPECT_EQ(frmCD->HiddenTrackName(), QStringLiteral("Hidden track"));
    // Above the tracks, the grid's rows as they were.
    EXPECT_LE(frmCD->pnlHidden->geometry().bottom(), frmCD->gridCD->geometry().top());
    EXPECT_EQ(frmCD->gridCD->RowCount(), 3);

    // Selecting the text first makes the typing replace "Hidden track" instead of adding to it.
    frmCD->edHidden->selectAll();
    QTest::keyClicks(frmCD->edHidden, QStringLiteral("Intro"));
    Restart();
    // isHidden looks at the panel's own state, while isVisible would also need the window around
    // it to be showing after the restart.
    ASSERT_FALSE(frmCD->pnlHidden->isHidden());
    EXPECT_EQ(frmCD->HiddenTrackName(), QStringLiteral("Intro"));
    frmCD->edHidden->selectAll();
    QTest::keyClick(frmCD->edHidden, Qt::Key_Delete);
    Restart();
    // A cleared name stays empty over a restart; the default name must not come back.
    EXPECT_EQ(frmCD->HiddenTrackName(), QString());
}

} // namespace
