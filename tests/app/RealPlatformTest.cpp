#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/CompactDisc.h"
#include "platform/Platform.h"

namespace {

// The program on the real platform, as main() starts it, with the demo disc in the virtual
// drive and its settings in a temporary folder: every service is wired.
TEST(RealPlatform, TheProgramStartsAndEndsOnTheLinuxPlatform) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("CORVELLE_DISC", CORVELLE_DEMO_CUE);
    qputenv("CORVELLE_TIME_SCALE", "1000");
    platform::Platform::Install(platform::CreateLinuxPlatform());
    {
        TApplication program;
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(dmData->CD->HasDisc());
        EXPECT_EQ(dmData->CD->TotalTracks(), 5);
        frmMain->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Terminated(); }, 5000));
        program.Finish();
    }
    platform::Platform::Uninstall();
    qunsetenv("CORVELLE_DISC");
    qunsetenv("CORVELLE_TIME_SCALE");
}

} // namespace
