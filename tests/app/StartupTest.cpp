#include <QGuiApplication>
#include <QScreen>

#include "about/dmSplash.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"
#include "widgets/Screen.h"

namespace {

class StartupTest : public ProgramTest {};

QStringList Steps(const TApplication& program) {
    QStringList steps;
    for (const auto& s : program.Trace)
        steps << s.What;
    return steps;
}

QStringList Names(std::initializer_list<const char*> names) {
    QStringList list;
    for (const char* n : names)
        list << QString::fromLatin1(n);
    return list;
}

qint64 At(const TApplication& program, const QString& what) {
    for (const auto& s : program.Trace)
        if (s.What == what) return s.AtMs;
    ADD_FAILURE() << "no step " << what.toStdString();
    return 0;
}

TEST_F(StartupTest, WindowsComeInOrderAfterTheSplashWaitAndGoAfterTheExitWait) {
    StartProgram();
    EXPECT_EQ(Steps(Program()),
              Names({"splash shown", "frmMain", "dmData", "frmCD", "frmWave", "frmRA", "frmCass",
                     "frmCompress", "frmJCard", "frmFiles", "frmMain shown"}));
    EXPECT_GE(At(Program(), QStringLiteral("frmMain")) -
                  At(Program(), QStringLiteral("splash shown")),
              2400);
    EXPECT_EQ(Program().Title(), QStringLiteral("Corvelle"));
    EXPECT_EQ(Program().HelpFile(), QStringLiteral("Corvelle.hlp"));
    // The control panel's show handler hid the splash; it lives on for the exit.
    ASSERT_NE(frmSplash, nullptr);
    EXPECT_FALSE(frmSplash->isVisible());
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_TRUE(widgets::HasCustomCursor(1));
    EXPECT_EQ(Sim().SimAutoStart().Calls, Names({"suppress"}));

    EndProgram();
    EXPECT_GE(At(Program(), QStringLiteral("exit splash closed")) -
                  At(Program(), QStringLiteral("exit splash shown")),
              1200);
    EXPECT_EQ(Steps(Program()).back(), QStringLiteral("ended"));
    EXPECT_EQ(frmSplash, nullptr);
    EXPECT_EQ(frmMain, nullptr);
    EXPECT_EQ(dmData, nullptr);
    EXPECT_EQ(frmCD, nullptr);
    EXPECT_EQ(frmCass, nullptr);
    EXPECT_EQ(frmCompress, nullptr);
    EXPECT_EQ(frmFiles, nullptr);
    EXPECT_EQ(Sim().SimAutoStart().Calls, Names({"suppress", "restore"}));
}

// On the offscreen screen of 800 x 800 the windows cannot all go beside the panel without
// covering one another (FirstPlacesTest tiles them on a desktop's screen); they still keep off
// the panel's caption bar and stay on the screen.
TEST_F(StartupTest, FirstStartCentresThePanelAndShowsNoToolWindow) {
    StartProgram();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(frmMain->pos(), QPoint((screen.width() - frmMain->width()) / 2,
                                     (screen.height() - frmMain->height()) / 2));
    const QRect grip = frmMain->CaptionRect().translated(frmMain->pos());
    for (widgets::TForm* w : std::initializer_list<widgets::TForm*>{
             frmCD, frmWave, frmRA, frmCass, frmCompress, frmJCard, frmFiles}) {
        EXPECT_TRUE(screen.contains(w->geometry())) << w->objectName().toStdString();
        EXPECT_FALSE(w->geometry().intersects(grip)) << w->objectName().toStdString();
    }
    EXPECT_EQ(frmMain->size(), QSize(370, 228));
    EXPECT_FALSE(frmCD->isVisible() || frmWave->isVisible() || frmRA->isVisible() ||
                 frmCass->isVisible() || frmCompress->isVisible() || frmFiles->isVisible());
    EXPECT_TRUE(frmMain->AutoTile());
    EXPECT_TRUE(dmData->DisableScreenSaver());
    EXPECT_FALSE(frmMain->StayOnTop());
}

TEST_F(StartupTest, WindowsCarryTheirCaptionsTagsAndSizeRules) {
    StartProgram();
    struct Case {
        widgets::TForm* window;
        const char* caption;
        int tag;
        int help;
    };
    const Case cases[] = {
        {frmMain, " Control Panel", -99, 200}, {frmCD, " Disc Player", 0, 300},
        {frmWave, " Wave files", -99, 400},    {frmRA, " RealAudio® files", -99, 500},
        {frmCass, " Cassette", 0, 600},        {frmFiles, " Audio files", 0, 800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.window->Caption(), QString::fromUtf8(c.caption));
        EXPECT_EQ(c.window->Tag(), c.tag);
        EXPECT_EQ(c.window->HelpContext(), c.help);
    }
    EXPECT_EQ(frmMain->minimumSize(), frmMain->maximumSize());
    EXPECT_EQ(frmWave->minimumSize(), frmWave->maximumSize());
    EXPECT_EQ(frmRA->minimumSize(), frmRA->maximumSize());
    EXPECT_EQ(frmCD->minimumSize(), QSize(400, 285));
    EXPECT_EQ(frmCass->minimumSize(), QSize(350, 350));
    EXPECT_EQ(frmFiles->minimumSize(), QSize(400, 200));
}

} // namespace
