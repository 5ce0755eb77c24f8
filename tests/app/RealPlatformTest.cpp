#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "app/Application.h"
#include "app/DiscLookup.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/CompactDisc.h"
#include "platform/Platform.h"

namespace {

// The program on the real platform, as main() starts it, with the demo disc in the virtual
// drive and its settings in a temporary folder: every service is wired. Its lookup of the
// disc goes to a port of this machine where nothing listens.
TEST(RealPlatform, TheProgramStartsAndEndsOnTheLinuxPlatform) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("CORVELLE_DISC", CORVELLE_DEMO_CUE);
    qputenv("CORVELLE_TIME_SCALE", "1000");
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        const QByteArray closed =
            QByteArray("http://127.0.0.1:") + QByteArray::number(gone.serverPort());
        qputenv("CORVELLE_MUSICBRAINZ_URL", closed);
        qputenv("CORVELLE_ACCURATERIP_URL", closed);
    }
    platform::Platform::Install(platform::CreateLinuxPlatform());
    {
        TApplication program;
        ASSERT_TRUE(program.Start());
        EXPECT_TRUE(dmData->CD->HasDisc());
        EXPECT_EQ(dmData->CD->TotalTracks(), 5);
        EXPECT_TRUE(QTest::qWaitFor([] { return !dmData->Lookup->Busy(); }, 10000));
        EXPECT_EQ(dmData->Lookup->Note(), QStringLiteral("MusicBrainz: no network"));
        frmMain->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return program.Terminated(); }, 5000));
        program.Finish();
    }
    platform::Platform::Uninstall();
    qunsetenv("CORVELLE_DISC");
    qunsetenv("CORVELLE_TIME_SCALE");
    qunsetenv("CORVELLE_MUSICBRAINZ_URL");
    qunsetenv("CORVELLE_ACCURATERIP_URL");
}

} // namespace
