#include <QCoreApplication>
#include <QTest>
#include <QtEndian>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/PlayEngine.h"

using namespace platform;

namespace {

constexpr int Bytes = SectorSource::SectorBytes;
constexpr int Frames = SectorSource::SectorFrames;

// A disc in memory whose every byte differs from its neighbours. Like a drive, it says a read
// that runs past the end of the disc went well.
class FakeDisc : public SectorSource {
public:
    explicit FakeDisc(qint64 sectors) : FSectors(sectors), FBytes(std::size_t(sectors) * Bytes) {
        for (std::size_t i = 0; i < FBytes.size(); ++i)
            FBytes[i] = char((i * 7 + i / Bytes) & 0xff);
    }

    bool Read(qint64 lsn, int count, char* buffer) override {
        std::lock_guard lock(FMutex);
        ++FReads;
        FOpen = true;
        if (lsn < 0 || lsn + count > FSectors) {
            FPastEnd = true;
            return true;
        }
        if (FFailAt >= lsn && FFailAt < lsn + count) return false;
        std::memcpy(buffer, FBytes.data() + lsn * Bytes, std::size_t(count) * Bytes);
        return true;
    }
    void Close() override {
        std::lock_guard lock(FMutex);
        FOpen = false;
    }

    void FailAt(qint64 lsn) {
        std::lock_guard lock(FMutex);
        FFailAt = lsn;
    }
    bool PastEnd() {
        std::lock_guard lock(FMutex);
        return FPastEnd;
    }
    bool Open() {
        std::lock_guard lock(FMutex);
        return FOpen;
    }
    int Reads() {
        std::lock_guard lock(FMutex);
        return FReads;
    }

    // The samples of sectors [from, to), as the CD line should carry them.
    std::vector<qint16> Samples(qint64 from, qint64 to) const {
        std::vector<qint16> samples(std::size_t(to - from) * Frames * 2);
        qFromLittleEndian<qint16>(FBytes.data() + from * Bytes, qsizetype(samples.size()),
                                  samples.data());
        return samples;
    }

private:
    std::mutex FMutex;
    qint64 FSectors;
    std::vector<char> FBytes;
    qint64 FFailAt = -1;
    bool FPastEnd = false;
    bool FOpen = false;
    int FReads = 0;
};

// A sound card that takes a write only when the test lets it.
class GatedOutput : public SoundOutput {
public:
    void Begin() override {
        std::lock_guard lock(FMutex);
        FInterrupted = false;
    }
    bool Write(const qint16*, qsizetype count) override {
        std::unique_lock lock(FMutex);
        ++FWaiting;
        FChanged.wait(lock, [this] { return FInterrupted || FPermits > 0; });
        --FWaiting;
        if (FInterrupted) return false;
        --FPermits;
        FFrames += count;
        return true;
    }
    bool Finish(bool) override {
        std::lock_guard lock(FMutex);
        return !FInterrupted;
    }
    void Interrupt() override {
        std::lock_guard lock(FMutex);
        FInterrupted = true;
        FChanged.notify_all();
    }

    void Hold() {
        std::lock_guard lock(FMutex);
        FPermits = 0;
    }
    void Release() {
        std::lock_guard lock(FMutex);
        FPermits = LLONG_MAX;
        FChanged.notify_all();
    }
    bool Waiting() {
        std::lock_guard lock(FMutex);
        return FWaiting > 0;
    }
    qint64 FramesTaken() {
        std::lock_guard lock(FMutex);
        return FFrames;
    }

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    qint64 FPermits = LLONG_MAX;
    int FWaiting = 0;
    bool FInterrupted = false;
    qint64 FFrames = 0;
};

class PlayEngineTest : public ::testing::Test {
protected:
    static constexpr qint64 DiscSectors = 40;

    void SetUp() override {
        auto disc = std::make_unique<FakeDisc>(DiscSectors);
        auto output = std::make_unique<GatedOutput>();
        FDisc = disc.get();
        FOutput = output.get();
        FListener = FLine.AddListener(
            [this](const qint16* frames, qsizetype count) {
                std::lock_guard lock(FMutex);
                FHeard.insert(FHeard.end(), frames, frames + count * 2);
            },
            [this](CDLine::Mark mark) {
                std::lock_guard lock(FMutex);
                FMarks.push_back(mark == CDLine::Mark::PlayBegins ? 'b' : 'e');
            });
        FEngine = std::make_unique<PlayEngine>(std::move(disc), std::move(output), FLine);
    }
    void TearDown() override {
        FEngine.reset();
        FLine.RemoveListener(FListener);
    }

    // A notice that records into `into`.
    PlayEngine::Notice Into(std::vector<CDNotify>& into) {
        return [&into](CDNotify result) { into.push_back(result); };
    }
    void Play(qint64 from, qint64 to, std::vector<CDNotify>& notices,
              qint64 discSectors = DiscSectors) {
        FEngine->Play(from, to, discSectors, &FContext, Into(notices));
    }
    std::vector<qint16> Heard() {
        std::lock_guard lock(FMutex);
        return FHeard;
    }
    // The line's marks so far: 'b' where a play began, 'e' where one ended.
    std::string Marks() {
        std::lock_guard lock(FMutex);
        return FMarks;
    }
    // Every queued notice delivered.
    static void Deliver() { QCoreApplication::processEvents(); }

    CDLine FLine;
    QObject FContext;
    FakeDisc* FDisc = nullptr;
    GatedOutput* FOutput = nullptr;
    std::unique_ptr<PlayEngine> FEngine;

private:
    int FListener = 0;
    std::mutex FMutex;
    std::vector<qint16> FHeard;
    std::string FMarks;
};

using Notices = std::vector<CDNotify>;

TEST_F(PlayEngineTest, TheRangeReachesTheLineExactlyAndEndsOnce) {
    Notices notices;
    // The line has heard the play's end by the time its notice comes.
    std::string marksAtNotice;
    FEngine->Play(3, 13, DiscSectors, &FContext, [&](CDNotify result) {
        notices.push_back(result);
        marksAtNotice = Marks();
    }); // not a whole number of reads
    EXPECT_TRUE(FEngine->Playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(notices, Notices{CDNotify::Successful});
    EXPECT_EQ(marksAtNotice, "be");
    EXPECT_EQ(Heard(), FDisc->Samples(3, 13));
    EXPECT_EQ(FOutput->FramesTaken(), 10 * Frames);
    EXPECT_FALSE(FEngine->Playing());
    EXPECT_EQ(FEngine->Position(), 13);

    FEngine->Stop(); // after the end: nothing more to say
    Deliver();
    EXPECT_EQ(notices, Notices{CDNotify::Successful});
    EXPECT_FALSE(FDisc->Open()); // the drive is let go between plays
}

TEST_F(PlayEngineTest, ARangePastTheDiscIsCutAtItsEnd) {
    Notices notices;
    Play(35, 60, notices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(notices, Notices{CDNotify::Successful});
    EXPECT_FALSE(FDisc->PastEnd());
    EXPECT_EQ(Heard(), FDisc->Samples(35, 40));
}

TEST_F(PlayEngineTest, AReadErrorEndsThePlayWithFailure) {
    FDisc->FailAt(9);
    Notices notices;
    Play(0, 20, notices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(notices, Notices{CDNotify::Failure});
    EXPECT_EQ(Heard(), FDisc->Samples(0, 8)); // the reads before the bad one
    EXPECT_EQ(Marks(), "be");
    EXPECT_EQ(FEngine->Failure(), QStringLiteral("the drive reported a read error at sector 8"));
    EXPECT_FALSE(FEngine->Playing());
    FEngine->Stop();
    Deliver();
    EXPECT_EQ(notices, Notices{CDNotify::Failure});
}

TEST_F(PlayEngineTest, ANewPlaySupersedesTheRunningOne) {
    FOutput->Hold();
    Notices first, second;
    Play(0, 20, first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FOutput->Waiting(); }, 10000));

    Play(30, 34, second);
    EXPECT_TRUE(first.empty()); // queued, never inside the call
    Deliver();
    EXPECT_EQ(first, Notices{CDNotify::Superseded});
    EXPECT_TRUE(FEngine->Playing());

    FOutput->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.empty(); }, 10000));
    EXPECT_EQ(second, Notices{CDNotify::Successful});
    EXPECT_EQ(first, Notices{CDNotify::Superseded});
    // The first play's write was cut short, so none of its audio reached the line; each
    // play was marked, its end before the next one's beginning.
    EXPECT_EQ(Heard(), FDisc->Samples(30, 34));
    EXPECT_EQ(Marks(), "bebe");
}

TEST_F(PlayEngineTest, StopWaitsUntilTheDriveIsFreeAndAborts) {
    FOutput->Hold();
    Notices notices;
    Play(0, 20, notices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FOutput->Waiting(); }, 10000));

    FEngine->Stop();
    EXPECT_FALSE(FOutput->Waiting());
    EXPECT_FALSE(FDisc->Open());
    EXPECT_FALSE(FEngine->Playing());
    const int reads = FDisc->Reads();

    FOutput->Release();
    Deliver();
    EXPECT_EQ(notices, Notices{CDNotify::Aborted});
    EXPECT_EQ(FDisc->Reads(), reads);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(FEngine->Position(), 0);
}

TEST_F(PlayEngineTest, APlayWithoutANoticeSaysNothing) {
    FEngine->Play(0, 6, DiscSectors, &FContext, {});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FEngine->Playing(); }, 10000));
    FEngine->Stop();
    Deliver();
    EXPECT_EQ(Heard(), FDisc->Samples(0, 6));
}

TEST_F(PlayEngineTest, AnEmptyRangeEndsAtOnce) {
    Notices notices;
    Play(5, 5, notices);
    EXPECT_FALSE(FEngine->Playing());
    Deliver();
    EXPECT_EQ(notices, Notices{CDNotify::Successful});
    FEngine->Stop();
    EXPECT_EQ(FDisc->Reads(), 0);
}

TEST_F(PlayEngineTest, ANoticeForAContextThatWentIsDropped) {
    FOutput->Hold();
    Notices gone, kept;
    auto context = std::make_unique<QObject>();
    // Gone before its notice is delivered.
    FEngine->Play(0, 20, DiscSectors, context.get(), Into(gone));
    ASSERT_TRUE(QTest::qWaitFor([&] { return FOutput->Waiting(); }, 10000));
    Play(0, 4, kept); // queues the first play's Superseded
    context.reset();
    Deliver();
    EXPECT_TRUE(gone.empty());

    // Gone before its notice is sent.
    context = std::make_unique<QObject>();
    FEngine->Play(0, 4, DiscSectors, context.get(), Into(gone));
    context.reset();
    FOutput->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FEngine->Playing(); }, 10000));
    FEngine->Stop();
    Deliver();
    EXPECT_TRUE(gone.empty());
    EXPECT_EQ(kept, Notices{CDNotify::Superseded});
}

TEST_F(PlayEngineTest, DestroyingTheEnginePlayingEndsItQuietly) {
    FOutput->Hold();
    Notices notices;
    Play(0, 20, notices);
    ASSERT_TRUE(QTest::qWaitFor([&] { return FOutput->Waiting(); }, 10000));
    FEngine.reset();
    Deliver();
    EXPECT_TRUE(notices.empty());
}

} // namespace

// A listener that has room for what the test gives it, as a capture has for its free
// buffers, and notes any push beyond that.
class Roomy {
public:
    explicit Roomy(CDLine& line) : FLine(line) {
        FId = line.AddListener(
            [this](const qint16*, qsizetype count) {
                std::lock_guard lock(FMutex);
                if (count > FRoom) FOverrun = true;
                FRoom -= count;
                FTaken += count;
            },
            {},
            [this] {
                std::lock_guard lock(FMutex);
                return FRoom;
            });
    }
    ~Roomy() { FLine.RemoveListener(FId); }
    void Give(qsizetype frames) {
        {
            std::lock_guard lock(FMutex);
            FRoom += frames;
        }
        FLine.RoomGrew();
    }
    qsizetype Room() {
        std::lock_guard lock(FMutex);
        return FRoom;
    }
    qint64 Taken() {
        std::lock_guard lock(FMutex);
        return FTaken;
    }
    bool Overrun() {
        std::lock_guard lock(FMutex);
        return FOverrun;
    }

private:
    CDLine& FLine;
    int FId = 0;
    std::mutex FMutex;
    qsizetype FRoom = 0;
    qint64 FTaken = 0;
    bool FOverrun = false;
};

// A fast play needs no output (the held sound card is never written to) and gives the line
// exactly the range, in pieces no larger than the room its listeners have, whatever size
// the room comes in.
TEST_F(PlayEngineTest, AFastPlayPushesNoMoreThanTheListenersHaveRoomFor) {
    FOutput->Hold();
    Roomy roomy(FLine);
    Notices notices;
    FEngine->Play(2, 37, DiscSectors, &FContext, Into(notices), true);
    for (qsizetype piece : {1, 587, 5000, 13, 588 * 20}) {
        roomy.Give(piece);
        ASSERT_TRUE(QTest::qWaitFor([&] { return roomy.Room() == 0; }, 10000)) << piece;
    }
    roomy.Give(35 * Frames); // more than the rest
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(notices, Notices{CDNotify::Successful});
    EXPECT_FALSE(roomy.Overrun());
    EXPECT_EQ(roomy.Taken(), 35 * Frames);
    EXPECT_EQ(Heard(), FDisc->Samples(2, 37));
    EXPECT_EQ(Marks(), "be");
    EXPECT_EQ(FOutput->FramesTaken(), 0);
    EXPECT_EQ(FEngine->Position(), 37);
}

// A fast play waiting for room is stopped, or superseded, at once.
TEST_F(PlayEngineTest, AFastPlayWaitingForRoomStopsAtOnce) {
    Roomy roomy(FLine);
    roomy.Give(3 * Frames);
    Notices first, second;
    FEngine->Play(0, 30, DiscSectors, &FContext, Into(first), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roomy.Room() == 0; }, 10000));
    FEngine->Play(10, 20, DiscSectors, &FContext, Into(second), true);
    Deliver();
    EXPECT_EQ(first, Notices{CDNotify::Superseded});
    roomy.Give(Frames);
    ASSERT_TRUE(QTest::qWaitFor([&] { return roomy.Room() == 0; }, 10000));
    FEngine->Stop();
    EXPECT_FALSE(FEngine->Playing());
    EXPECT_FALSE(FDisc->Open());
    EXPECT_EQ(FEngine->Position(), 11);
    Deliver();
    EXPECT_EQ(second, Notices{CDNotify::Aborted});
    EXPECT_EQ(Marks(), "bebe");
    EXPECT_FALSE(roomy.Overrun());
}

// A read that fails in a fast play is taken apart: the line gets every sector before the
// bad one, and the failure names that sector.
TEST_F(PlayEngineTest, AFastPlayKeepsEverySectorBeforeAReadError) {
    FDisc->FailAt(9);
    Notices notices;
    FEngine->Play(0, 20, DiscSectors, &FContext, Into(notices), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !notices.empty(); }, 10000));
    EXPECT_EQ(notices, Notices{CDNotify::Failure});
    EXPECT_EQ(Heard(), FDisc->Samples(0, 9));
    EXPECT_EQ(Marks(), "be");
    EXPECT_EQ(FEngine->Failure(), QStringLiteral("the drive reported a read error at sector 9"));
    EXPECT_EQ(FEngine->Position(), 9);
}
