#include <QCoreApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>

#include "platform/DiscDrive.h"

using namespace platform;

namespace {

// A disc of three short tracks, every byte different, in a drive that plays in real time to
// a clock output; the test hears the CD line and the notices.
class ImageDriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSamples.resize(size_t(3 * Sectors * DiscImage::SectorBytes));
        quint32 x = 3;
        for (char& b : FSamples) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 23);
        }
        FDrive = CreateImageDrive(FLine, [] { return CreateClockOutput(); });
        FListener = FLine.AddListener([this](const qint16* frames, qsizetype count) {
            std::lock_guard lock(FMutex);
            FHeard.append(reinterpret_cast<const char*>(frames), count * 4);
        });
    }
    void TearDown() override {
        FDevice.reset();
        FDrive.reset();
        FLine.RemoveListener(FListener);
    }
    void Open() {
        int error = cdeNone;
        FDevice = FDrive->Open(false, error);
        ASSERT_TRUE(FDevice);
        QObject::connect(FDevice.get(), &CDAudioDevice::Notify,
                         [this](CDNotify n) { FNotices.push_back(n); });
    }
    QByteArray Track(int n) const {
        return QByteArray(FSamples.data() + (n - 1) * Sectors * DiscImage::SectorBytes,
                          Sectors * DiscImage::SectorBytes);
    }
    QByteArray Heard() {
        std::lock_guard lock(FMutex);
        return FHeard;
    }

    static constexpr qint64 Sectors = 6; // 80 ms a track
    std::vector<char> FSamples;
    CDLine FLine;
    std::unique_ptr<DiscDrive> FDrive;
    std::unique_ptr<CDAudioDevice> FDevice;
    std::vector<CDNotify> FNotices;
    int FListener = 0;
    std::mutex FMutex;
    QByteArray FHeard;
};

TEST_F(ImageDriveTest, PlaysATrackIntoTheLineAndSaysWhenItIsDone) {
    Open();
    int tracks = 0;
    EXPECT_EQ(FDevice->NumberOfTracks(tracks), cdeNotReady); // no disc yet
    FDrive->Load(CreateMemoryImage({Sectors, Sectors, Sectors}, FSamples, QStringLiteral("d")));
    ASSERT_EQ(FDevice->NumberOfTracks(tracks), cdeNone);
    EXPECT_EQ(tracks, 3);
    qint64 start = 0, length = 0;
    ASSERT_EQ(FDevice->TrackStart(2, start), cdeNone);
    ASSERT_EQ(FDevice->TrackLength(2, length), cdeNone);
    EXPECT_EQ(start, (Sectors + 150) * 1000 / 75);
    EXPECT_EQ(FDevice->TrackStart(4, start), cdeBadTrack);
    ASSERT_EQ(FDevice->Play(start, start + length, true), cdeNone);
    CDMode mode = CDMode::NotReady;
    ASSERT_EQ(FDevice->Mode(mode), cdeNone);
    EXPECT_EQ(mode, CDMode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FNotices.empty(); }, 10000));
    EXPECT_EQ(FNotices, (std::vector<CDNotify>{CDNotify::Successful}));
    EXPECT_TRUE(Heard() == Track(2));
    ASSERT_EQ(FDevice->Mode(mode), cdeNone);
    EXPECT_EQ(mode, CDMode::Stopped);
    EXPECT_EQ(FDevice->Position(start), cdeNone);
    EXPECT_EQ(start, (2 * Sectors + 150) * 1000 / 75); // where the track ended
}

TEST_F(ImageDriveTest, StopAndANewDiscEndThePlayAsAborted) {
    Open();
    FDrive->Load(CreateMemoryImage({Sectors * 200},
                                   std::vector<char>(size_t(Sectors * 200 * 2352), 1),
                                   QStringLiteral("long")));
    qint64 length = 0;
    ASSERT_EQ(FDevice->TrackLength(1, length), cdeNone);
    ASSERT_EQ(FDevice->Play(2000, 2000 + length, true), cdeNone);
    ASSERT_EQ(FDevice->Stop(), cdeNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FNotices.empty(); }, 10000));
    EXPECT_EQ(FNotices, (std::vector<CDNotify>{CDNotify::Aborted}));
    ASSERT_EQ(FDevice->Play(2000, 2000 + length, true), cdeNone);
    FDrive->Load(CreateMemoryImage({Sectors}, FSamples, QStringLiteral("short")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FNotices.size() == 2; }, 10000));
    EXPECT_EQ(FNotices.back(), CDNotify::Aborted);
    int tracks = 0;
    ASSERT_EQ(FDevice->NumberOfTracks(tracks), cdeNone);
    EXPECT_EQ(tracks, 1);
    // One handle that plays at a time, as a drive has.
    int error = cdeNone;
    EXPECT_FALSE(FDrive->Open(false, error));
    EXPECT_EQ(error, cdeDeviceInUse);
    EXPECT_TRUE(FDrive->Open(true, error));
}

} // namespace
