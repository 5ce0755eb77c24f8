#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QStyleHints>
#include <QTest>

#include "app/Settings.h"
#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"
#include "widgets/MarsCaption.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

namespace {

class ControlPanelTest : public ProgramTest {
protected:
    static void Click(QWidget* control) {
        QTest::mouseClick(control, Qt::LeftButton, {},
                          QPoint(control->width() / 2, control->height() / 2));
    }
    // Start is enabled exactly as the panel's rule says, on the button and the menu.
    static void ExpectStart(bool enabled) {
        EXPECT_EQ(frmMain->btnStart->Enabled(), enabled);
        EXPECT_EQ(frmMain->mmExecuteStart->isEnabled(), enabled);
    }
};

TEST_F(ControlPanelTest, StartNeedsTheSourceAndAnOutput) {
    StartProgram();
    EXPECT_TRUE(frmMain->cbSrcCD->isChecked());
    ExpectStart(false);
    EXPECT_FALSE(frmMain->btnAbort->Enabled());
    EXPECT_TRUE(frmMain->btnExit->Enabled());
    EXPECT_TRUE(frmMain->mmExecuteExit->isEnabled());
    EXPECT_FALSE(frmMain->mmExecuteAbort->isEnabled());
    for (QCheckBox* output :
         {frmMain->cbDestWave, frmMain->cbDestRA, frmMain->cbDestCass, frmMain->cbDestCompressed}) {
        Click(output);
        ExpectStart(true);
        Click(frmMain->cbSrcCD);
        ExpectStart(false);
        Click(frmMain->cbSrcCD);
        ExpectStart(true);
        Click(output);
        ExpectStart(false);
    }
}

TEST_F(ControlPanelTest, WindowButtonsAndViewItemsFollowTheToolWindows) {
    StartProgram();
    struct Case {
        TTransButton* button;
        QAction* item;
        TProgramForm* window;
    };
    const Case cases[] = {
        {frmMain->btnSrcCD, frmMain->mmViewDiscPlayer, frmCD},
        {frmMain->btnDestWave, frmMain->mmViewWave, frmWave},
        {frmMain->btnDestRA, frmMain->mmViewRA, frmRA},
        {frmMain->btnDestCass, frmMain->mmViewCass, frmCass},
        {frmMain->btnDestCompressed, frmMain->mmViewCompressed, frmCompress},
    };
    for (const Case& c : cases) {
        const std::string name = c.window->objectName().toStdString();
        Click(c.button);
        EXPECT_TRUE(c.window->isVisible()) << name;
        EXPECT_TRUE(c.button->Down()) << name;
        EXPECT_TRUE(c.item->isChecked()) << name;
        // The close box hides the window and the panel follows.
        c.window->close();
        EXPECT_FALSE(c.window->isVisible()) << name;
        EXPECT_FALSE(c.button->Down()) << name;
        EXPECT_FALSE(c.item->isChecked()) << name;
        c.item->trigger();
        EXPECT_TRUE(c.window->isVisible()) << name;
        EXPECT_TRUE(c.button->Down()) << name;
        // The hide button hides it too.
        auto* toolWindow = static_cast<TToolForm*>(c.window);
        Click(toolWindow->HideButton());
        EXPECT_FALSE(c.window->isVisible()) << name;
        EXPECT_FALSE(c.item->isChecked()) << name;
        Click(c.button);
        Click(c.button);
        EXPECT_FALSE(c.window->isVisible()) << name;
        EXPECT_FALSE(c.button->Down()) << name;
    }
}

TEST_F(ControlPanelTest, StayOnTopTogglesTheZOrderAndTheCheck) {
    StartProgram();
    auto& topmost = Sim().SimTopmostWindows();
    const QPoint place = frmMain->pos();
    frmMain->mmOptionsStayOnTop->trigger();
    EXPECT_TRUE(frmMain->StayOnTop());
    EXPECT_TRUE(topmost.IsTopmost(frmMain));
    EXPECT_TRUE(frmMain->mmOptionsStayOnTop->isChecked());
    frmMain->mmOptionsStayOnTop->trigger();
    EXPECT_FALSE(topmost.IsTopmost(frmMain));
    EXPECT_FALSE(frmMain->mmOptionsStayOnTop->isChecked());
    EXPECT_EQ(frmMain->pos(), place);
    // The style itself changes only with the next start.
    EXPECT_EQ(frmMain->FormStyle(), widgets::fsNormal);
}

TEST_F(ControlPanelTest, HelpOpensTheWindowsTopics) {
    StartProgram();
    frmMain->mmHelpContent->trigger();
    QTest::keyClick(frmMain, Qt::Key_F1);
    Click(frmMain->btnSrcCD);
    QTest::keyClick(frmCD, Qt::Key_F1);
    EXPECT_EQ(Sim().SimHelp().Contexts, (std::vector<int>{0, 200, 300}));
}

TEST_F(ControlPanelTest, EverythingIsRememberedAcrossStarts) {
    StartProgram();
    Click(frmMain->cbDestRA);
    Click(frmMain->btnDestCass);
    Click(frmMain->btnSrcCD);
    frmCD->setGeometry(30, 40, 500, 400);
    frmMain->mmOptionsTile->trigger();
    frmMain->mmOptionsScreenSaver->trigger();
    frmMain->mmOptionsStayOnTop->trigger();
    frmMain->move(120, 130);
    frmCD->close(); // closed with its close box: not reopened
    Click(frmMain->btnExit);

    Restart();
    EXPECT_FALSE(frmMain->cbDestWave->isChecked());
    EXPECT_TRUE(frmMain->cbDestRA->isChecked());
    ExpectStart(true);
    EXPECT_TRUE(frmCass->isVisible());
    EXPECT_TRUE(frmMain->btnDestCass->Down());
    EXPECT_FALSE(frmCD->isVisible());
    EXPECT_EQ(frmCD->geometry(), QRect(30, 40, 500, 400));
    EXPECT_FALSE(frmMain->AutoTile());
    EXPECT_FALSE(frmMain->mmOptionsTile->isChecked());
    EXPECT_FALSE(dmData->DisableScreenSaver());
    EXPECT_FALSE(frmMain->mmOptionsScreenSaver->isChecked());
    EXPECT_TRUE(frmMain->StayOnTop());
    EXPECT_EQ(frmMain->FormStyle(), widgets::fsStayOnTop);
    EXPECT_TRUE(Sim().SimTopmostWindows().IsTopmost(frmMain));
    EXPECT_EQ(frmMain->pos(), QPoint(120, 130));
    EXPECT_EQ(frmMain->size(), QSize(370, 228));
}

TEST_F(ControlPanelTest, AStoredPlaceMovesThePanelButNeverResizesIt) {
    {
        TSettingsGroup store;
        WriteText(SettingsSection, QStringLiteral("Main Form"), QStringLiteral("0100010005000500"));
    }
    StartProgram();
    EXPECT_EQ(frmMain->geometry(), QRect(100, 100, 370, 228));
}

// Places stored beyond the screen come back on it, each window at the size it has.
TEST_F(ControlPanelTest, WindowsStoredOutOfReachOpenOnTheScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const char* place : {"9999999903000300", "-999-99903000300"}) {
        SCOPED_TRACE(place);
        {
            TSettingsGroup store;
            for (const char* name : {"Main Form", "CD Form", "Wave Form", "RA Form",
                                     "Cassette Form", "Compressed Form"})
                WriteText(SettingsSection, QLatin1String(name), QLatin1String(place));
            for (const char* name :
                 {"Show CD", "Show Wave", "Show RealAudio", "Show Cassette", "Show Compressed"})
                WriteFlag(SettingsSection, QLatin1String(name), true);
        }
        StartProgram();
        for (const QWidget* w : std::initializer_list<const QWidget*>{
                 frmMain, frmCD, frmWave, frmRA, frmCass, frmCompress}) {
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
            EXPECT_TRUE(area.contains(w->geometry())) << w->objectName().toStdString();
            if (place[0] == '-') {
                EXPECT_EQ(w->pos(), area.topLeft()) << w->objectName().toStdString();
            }
        }
        EndProgram();
    }
}

// The compressed files' output is a fourth row, spaced as the three above it, and the panel
// grows by that row: the button row and the marquee keep their place at its bottom.
TEST_F(ControlPanelTest, TheCompressedRowGrowsThePanelByOneRow) {
    StartProgram();
    const int pitch = frmMain->btnDestCass->y() - frmMain->btnDestRA->y();
    EXPECT_EQ(frmMain->btnDestRA->y() - frmMain->btnDestWave->y(), pitch);
    EXPECT_EQ(frmMain->btnDestCompressed->y() - frmMain->btnDestCass->y(), pitch);
    EXPECT_EQ(frmMain->btnDestCompressed->x(), frmMain->btnDestCass->x());
    EXPECT_EQ(frmMain->btnDestCompressed->size(), frmMain->btnDestCass->size());
    EXPECT_EQ(frmMain->cbDestCompressed->geometry(),
              frmMain->cbDestCass->geometry().translated(0, pitch));
    EXPECT_EQ(frmMain->size(), QSize(370, 200 + pitch));
    // Below the last row the same margin as below the cassette's in the three-row panel.
    EXPECT_EQ(frmMain->pnlDest->height() - frmMain->btnDestCompressed->geometry().bottom() - 1,
              112 - 89);
    EXPECT_EQ(frmMain->pnlSource->height(), frmMain->pnlDest->height());
    EXPECT_EQ(frmMain->pnlBottom->y(), frmMain->pnlDest->height());
    EXPECT_EQ(frmMain->pnlBottom->geometry().bottom() + 1, frmMain->ClientHeight());
    EXPECT_EQ(
        frmMain->Streamer->mapTo(frmMain->pnlBottom, QPoint(0, frmMain->Streamer->height())).y(),
        frmMain->pnlBottom->height());
    EXPECT_EQ(frmMain->btnStart->y() + frmMain->pnlBottom->y(), frmMain->pnlDest->height() + 1);
}

TEST_F(ControlPanelTest, ButtonRowSpansThePanel) {
    StartProgram();
    EXPECT_EQ(frmMain->pnlBottom->width(), 362);
    EXPECT_EQ(frmMain->btnStart->x(), 8);
    EXPECT_EQ(frmMain->btnAbort->width(), 116);
    EXPECT_EQ(frmMain->btnExit->x() + frmMain->btnExit->width(), 354);
}

class SnappingTest : public ControlPanelTest {};

TEST_F(SnappingTest, AToolWindowLandsOnTheCornerOfThePanel) {
    StartProgram();
    frmMain->move(200, 100); // bottom-left corner at (200, 328)
    Click(frmMain->btnSrcCD);
    frmCD->move(249, 377);
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->pos() == QPoint(200, 328); }, 5000))
        << frmCD->x() << "," << frmCD->y();
    frmCD->move(250, 450);
    QCoreApplication::processEvents();
    EXPECT_EQ(frmCD->pos(), QPoint(250, 450));
}

// A click on a caption bar brings its window to the front and leaves it where it is, also
// when the pointer wanders a little while the button is down.
TEST_F(SnappingTest, APressAndReleaseOnACaptionMovesNothing) {
    StartProgram();
    const int near = QGuiApplication::styleHints()->startDragDistance() - 1;
    for (TProgramForm* w : std::initializer_list<TProgramForm*>{frmCD, frmWave, frmRA, frmCass,
                                                                frmCompress, frmFiles, frmMain}) {
        SCOPED_TRACE(w->objectName().toStdString());
        if (w != frmMain) frmMain->ToggleToolWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        TProgramForm* other = w == frmMain ? static_cast<TProgramForm*>(frmCD) : frmMain;
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([other] { return other->isActiveWindow(); }));
        const QPoint place = w->pos();
        widgets::TMarsCaption* caption = w->CaptionBar();
        const QPoint grip(60, caption->height() / 2);
        QTest::mousePress(caption, Qt::LeftButton, {}, grip);
        QTest::mouseMove(caption, grip + QPoint(near, 0));
        QTest::mouseRelease(caption, Qt::LeftButton, {}, grip + QPoint(near, 0));
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->isActiveWindow(); }));
        QCoreApplication::processEvents();
        EXPECT_EQ(w->pos(), place);
    }
}

TEST_F(SnappingTest, NoSnapWithAutoTileOffOrOntoAZeroCoordinate) {
    StartProgram();
    frmMain->move(0, 100); // bottom-left corner at (0, 328)
    Click(frmMain->btnSrcCD);
    frmCD->move(10, 338);
    QCoreApplication::processEvents();
    EXPECT_EQ(frmCD->pos(), QPoint(10, 338));
    frmMain->move(200, 100);
    frmMain->mmOptionsTile->trigger();
    frmCD->move(210, 338);
    QCoreApplication::processEvents();
    EXPECT_EQ(frmCD->pos(), QPoint(210, 338));
}

} // namespace

namespace {

TEST_F(ControlPanelTest, TheCaptionCloseBoxHidesAToolWindowAndEndsTheProgramOnThePanel) {
    StartProgram();
    Click(frmMain->btnDestWave);
    ASSERT_TRUE(frmWave->isVisible());
    widgets::TMarsCaption* caption = frmWave->CaptionBar();
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseBoxRect().center());
    EXPECT_FALSE(frmWave->isVisible());
    EXPECT_FALSE(frmMain->btnDestWave->Down());
    EXPECT_FALSE(frmMain->mmViewWave->isChecked());
    EXPECT_FALSE(Program().Terminated());
    caption = frmMain->CaptionBar();
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseBoxRect().center());
    EXPECT_TRUE(Program().Terminated());
    TSettingsGroup store;
    EXPECT_FALSE(ReadFlag(SettingsSection, QStringLiteral("Show Wave"), true));
}

TEST_F(ControlPanelTest, TheProgressViewTakesThePlaceOfSourceAndOutputs) {
    StartProgram();
    frmMain->ProgressView();
    EXPECT_FALSE(frmMain->pnlSource->isVisible());
    EXPECT_FALSE(frmMain->pnlDest->isVisible());
    EXPECT_TRUE(frmMain->pnlProgress->isVisible());
    EXPECT_EQ(frmMain->pnlProgress->geometry(),
              QRect(0, 0, frmMain->ClientWidth(), frmMain->pnlBottom->y()));
    EXPECT_EQ(frmMain->lblProgress->x() + frmMain->lblProgress->width(),
              frmMain->pnlProgress->width() - 20);
    frmMain->SetupView();
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_TRUE(frmMain->pnlDest->isVisible());
    EXPECT_FALSE(frmMain->pnlProgress->isVisible());
    EXPECT_EQ(frmMain->pnlSource->width(),
              frmMain->btnSrcCD->x() + frmMain->btnSrcCD->width() + 16);
}

} // namespace
