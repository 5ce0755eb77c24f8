/*
 * Checks how ChooseCDAudio picks the CD source from the environment: a named image, one that
 * cannot be read, or the demo disc. Each test sets the variables through ScopedEnv before the
 * call, then looks at the drive, the reported problems and, for a good image, the clock. The line
 * is declared before the choice, so it outlives the CD made with it.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/CDSelect.h"
#include "platform/VirtualDrive.h"

namespace {

using platform::ChooseCDAudio;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // A null value unsets the variable; an empty but non-null one sets it to nothing. The
    // initializers save the old state before the body changes it. Only the pointer to the name is
    // kept, so the name must outlive the object.
    ScopedEnv(const char* name, const QByteArray& value)
        : FName(name), FHad(qEnvironmentVariableIsSet(name)), FOld(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // FHad tells a variable that was unset from one that was empty. A failed ASSERT returns from
    // the test, so this runs then too.
    ~ScopedEnv() {
        if (FHad)
            qputenv(FName, FOld);
        else
            qunsetenv(FName);
    }

private:
    const char* FName;
    bool FHad;
    QByteArray FOld;
};

TEST(ChooseCDAudio, TheNamedImageGoesIntoTheVirtualDrive) {
    ScopedEnv disc("CORVELLE_DISC", CORVELLE_DEMO_CUE);
    platform::CDLine line;
    platform::CDChoice choice = ChooseCDAudio(line, 10.0);
    ASSERT_TRUE(choice.CD);
    EXPECT_FALSE(choice.Real);
    EXPECT_TRUE(choice.PlaysIntoLine);
    EXPECT_TRUE(choice.Problems.isEmpty()) << choice.Problems.join(u'\n').toStdString();
    ASSERT_TRUE(choice.Clock);
    EXPECT_EQ(choice.Clock->GetMode(), platform::SimClock::Mode::Paced);
    EXPECT_TRUE(choice.CD->IsCDDrive(platform::VirtualDrive::Letter));
    EXPECT_TRUE(choice.CD->MediumPresent(platform::VirtualDrive::Letter));
    // An idle program is not woken: the paced clock ticks only while the disc plays.
    EXPECT_FALSE(choice.Clock->Ticking());
    int error = -1;
    std::unique_ptr<platform::CDAudioDevice> device = choice.CD->Open(false, error);
    ASSERT_TRUE(device);
    ASSERT_EQ(device->Play(2000, 3000, false), platform::cdeNone);
    EXPECT_TRUE(choice.Clock->Ticking());
    ASSERT_EQ(device->Stop(), platform::cdeNone);
    EXPECT_FALSE(choice.Clock->Ticking());
    // The device goes before the CD that opened it.
    device.reset();
    choice.CD.reset();
}

TEST(ChooseCDAudio, AnImageThatCannotBeReadLeavesTheDriveEmptyAndSaysWhy) {
    QTemporaryDir dir;
    const QString cue = dir.filePath(QStringLiteral("broken.cue"));
    QFile file(cue);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The sheet names a data file that is never created in the folder, so the problem has to name
    // that file.
    file.write("FILE \"missing.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    file.close();
    ScopedEnv disc("CORVELLE_DISC", cue.toLocal8Bit());
    platform::CDLine line;
    platform::CDChoice choice = ChooseCDAudio(line, 1.0);
    ASSERT_TRUE(choice.CD);
    ASSERT_EQ(choice.Problems.size(), 1);
    EXPECT_TRUE(choice.Problems[0].contains(QStringLiteral("missing.bin")))
        << choice.Problems[0].toStdString();
    EXPECT_TRUE(choice.CD->IsCDDrive(platform::VirtualDrive::Letter));
    EXPECT_FALSE(choice.CD->MediumPresent(platform::VirtualDrive::Letter));
    choice.CD.reset();
}

TEST(ChooseCDAudio, WithoutAnImageOrADriveTheDemoDiscIsInTheDrive) {
    // The null value keeps a disc named in the caller's environment out of this test.
    ScopedEnv disc("CORVELLE_DISC", QByteArray());
    ScopedEnv demo("CORVELLE_DEMO_DISC", CORVELLE_DEMO_CUE);
    platform::CDLine line;
    platform::CDChoice choice = ChooseCDAudio(line, 1.0);
    ASSERT_TRUE(choice.CD);
    if (choice.Real) GTEST_SKIP() << "this machine has a CD drive";
    EXPECT_TRUE(choice.CD->MediumPresent(platform::VirtualDrive::Letter));
    choice.CD.reset();
}

} // namespace
