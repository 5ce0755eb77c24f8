// The output folder a first start offers in the wave window: beside a program that may keep
// files there, the user's music folder for an installed one. The RealAudio window offers none
// until the user chooses one.

#include <QDir>
#include <QFile>

#include "common/ProgramFixture.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"

namespace {

class DefaultFoldersTest : public ProgramTest {};

TEST_F(DefaultFoldersTest, BesideAPortableCopyAndInTheMusicFolderForAnInstalledOne) {
    StartProgram();
    const QString beside = Sim().Root() + QStringLiteral("/program/");
    EXPECT_EQ(frmWave->OutputFolder(), beside);
    EXPECT_EQ(frmRA->OutputFolder(), QString());
    EndProgram();

    // the same first start from an install; HOME holds a Music folder and no xdg-user-dir
    // is on the PATH
    const QByteArray home = qgetenv("HOME"), path = qgetenv("PATH");
    const QString fakeHome = Sim().Root() + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(fakeHome + QStringLiteral("/Music")));
    ASSERT_TRUE(QDir().mkpath(Sim().Root() + QStringLiteral("/usr/bin")));
    ASSERT_TRUE(QDir().mkpath(Sim().Root() + QStringLiteral("/usr/share/corvelle")));
    qputenv("HOME", QFile::encodeName(fakeHome));
    qputenv("PATH", QFile::encodeName(Sim().Root() + QStringLiteral("/usr/bin")));
    QFile::remove(Sim().Root() + QStringLiteral("/Velmora/Corvelle.ini"));
    Sim().SimSystem().Program = Sim().Root() + QStringLiteral("/usr/bin/Corvelle");
    StartProgram();
    EXPECT_EQ(frmWave->OutputFolder(), fakeHome + QStringLiteral("/Music/"));
    EXPECT_EQ(frmRA->OutputFolder(), QString());
    EndProgram();
    qputenv("HOME", home);
    qputenv("PATH", path);
}

} // namespace
