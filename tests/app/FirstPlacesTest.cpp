#include <QGuiApplication>
#include <QScreen>

#include "app/Frame.h"
#include "app/Settings.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"

// Run on a screen of today's desktops (1920 x 1080, desktop-screen.json), where the windows
// have room around the control panel.
namespace {

class FirstPlacesTest : public ProgramTest {
protected:
    static std::vector<TProgramForm*> ToolWindows() {
        return {frmCD, frmWave, frmRA, frmCass, frmCompress, frmJCard, frmFiles};
    }
};

// A first start puts the control panel in the middle of the screen and every other window
// beside it, tiled as the snapping tiles them: none covers another, and the snapping leaves
// each where it is.
TEST_F(FirstPlacesTest, AFirstStartTilesTheWindowsAroundTheControlPanel) {
    StartProgram();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(screen.size(), QSize(1920, 1080));
    EXPECT_EQ(frmMain->pos(),
              QPoint((1920 - frmMain->width()) / 2, (1080 - frmMain->height()) / 2));
    // The disc player, made first, goes right of the panel, tops level.
    EXPECT_EQ(frmCD->pos(), QPoint(frmMain->x() + frmMain->width(), frmMain->y()));

    std::vector<QRect> placed{frmMain->geometry()};
    for (TProgramForm* w : ToolWindows()) {
        SCOPED_TRACE(w->objectName().toStdString());
        const QRect r = w->geometry();
        EXPECT_TRUE(screen.contains(r));
        for (const QRect& other : placed)
            EXPECT_FALSE(r.intersects(other));
        EXPECT_EQ(SnapPosition(r, placed), r.topLeft());
        placed.push_back(r);
    }

    // Shown, they stay there.
    std::vector<QPoint> places;
    for (TProgramForm* w : ToolWindows())
        places.push_back(w->pos());
    for (TProgramForm* w : ToolWindows())
        if (w == frmJCard)
            frmJCard->ShowCard();
        else
            frmMain->ToggleToolWindow(w);
    QCoreApplication::processEvents();
    for (size_t i = 0; i < places.size(); ++i) {
        EXPECT_TRUE(ToolWindows()[i]->isVisible());
        EXPECT_EQ(ToolWindows()[i]->pos(), places[i])
            << ToolWindows()[i]->objectName().toStdString();
    }
}

// A stored place is used as it is; the windows without one go beside the panel around it.
TEST_F(FirstPlacesTest, StoredPlacesAreKept) {
    {
        TSettingsGroup store;
        // Where the disc player's first place would be.
        WriteText(SettingsSection, QStringLiteral("Wave Form"), QStringLiteral("1145042603600231"));
    }
    StartProgram();
    EXPECT_EQ(frmWave->pos(), QPoint(1145, 426));
    EXPECT_FALSE(frmCD->geometry().intersects(frmWave->geometry()));
    EXPECT_FALSE(frmCD->geometry().intersects(frmMain->geometry()));
}

} // namespace
