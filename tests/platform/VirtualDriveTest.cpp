#include <QElapsedTimer>
#include <QStringList>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "common/SimFixture.h"
#include "platform/DiscImage.h"
#include "platform/SectorSource.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"

using namespace Qt::Literals::StringLiterals;
using namespace platform;

void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

using Steps = std::vector<std::pair<qint64, int>>;

// ---- the clock ----

TEST(SimClock, SteppedAdvanceRunsContiguousStepsOfAtMostStepFrames) {
    SimClock clock(1.0, SimClock::Mode::Stepped);
    Steps steps;
    clock.AddClient([&](qint64 first, int frames) { steps.emplace_back(first, frames); });

    clock.Advance(1000);
    EXPECT_EQ(steps, (Steps{{0, 441}, {441, 441}, {882, 118}}));
    clock.AdvanceMs(20); // 882 frames
    EXPECT_EQ(clock.Frames(), 1882);
    EXPECT_EQ(steps.back(), (std::pair<qint64, int>{1441, 441}));

    // Until a condition: checked before the first step and after each one.
    steps.clear();
    EXPECT_TRUE(clock.AdvanceUntil([&] { return clock.Frames() >= 2000; }, 100000));
    EXPECT_EQ(steps, (Steps{{1882, 441}}));
    EXPECT_TRUE(clock.AdvanceUntil([] { return true; }, 100000));
    EXPECT_EQ(steps.size(), 1u);
    // Or a bound, exactly.
    EXPECT_FALSE(clock.AdvanceUntil([] { return false; }, 500));
    EXPECT_EQ(clock.Frames(), 2323 + 500);
}

TEST(SimClock, ClientsMayComeAndGoInsideAStep) {
    SimClock clock(1.0, SimClock::Mode::Stepped);
    std::vector<char> calls;
    int second = 0;
    int third = 0;
    int first = 0;
    first = clock.AddClient([&](qint64, int) {
        calls.push_back('a');
        // Removes itself and the next one, and adds a new one: that one starts next step.
        clock.RemoveClient(first);
        clock.RemoveClient(second);
        third = clock.AddClient([&](qint64, int) { calls.push_back('c'); });
    });
    second = clock.AddClient([&](qint64, int) { calls.push_back('b'); });

    clock.Advance(441);
    EXPECT_EQ(calls, std::vector<char>{'a'});
    clock.Advance(441);
    EXPECT_EQ(calls, (std::vector<char>{'a', 'c'}));
    clock.RemoveClient(third);
    clock.Advance(441);
    EXPECT_EQ(calls.size(), 2u);
}

class FastClock : public SimTest {
protected:
    double Scale() const override { return 100.0; }
};

// Paced, the clock follows wall time x the scale: it gets there, and never runs ahead.
TEST_F(FastClock, PacedFollowsWallTimeWithoutBurstsAfterStepping) {
    SimClock& clock = Sim().Clock();
    ASSERT_EQ(clock.GetMode(), SimClock::Mode::Stepped);
    int largest = 0;
    clock.AddClient([&](qint64, int frames) { largest = std::max(largest, frames); });
    const auto framesPerWallNs = [](qint64 ns) { return ns * 1e-9 * 100.0 * 44100.0; };

    QElapsedTimer wall;
    wall.start();
    clock.Hold();
    clock.SetMode(SimClock::Mode::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Frames() >= 44100; }, 30000));
    EXPECT_LE(clock.Frames(), framesPerWallNs(wall.nsecsElapsed()) + 1);

    // Stepped, nothing moves with the wall clock (a second, paced clock measures the time),
    // and the time spent there must not come back as a burst when pacing resumes.
    clock.SetMode(SimClock::Mode::Stepped);
    const qint64 stopped = clock.Frames();
    SimClock reference(100.0, SimClock::Mode::Paced);
    reference.Hold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reference.Frames() >= 44100; }, 30000));
    EXPECT_EQ(clock.Frames(), stopped);
    const qint64 resumed = clock.Frames();
    wall.restart();
    clock.SetMode(SimClock::Mode::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Frames() >= resumed + 44100; }, 30000));
    EXPECT_LE(clock.Frames() - resumed, framesPerWallNs(wall.nsecsElapsed()) + 1);
    EXPECT_LE(largest, SimClock::StepFrames);
}

// Paced, the clock runs only while it is held: without a hold its timer is off, so an idle
// program is not woken, and the time it spent idle does not come as a burst afterwards.
TEST_F(FastClock, PacedRunsOnlyWhileHeld) {
    SimClock clock(100.0, SimClock::Mode::Paced);
    EXPECT_FALSE(clock.Ticking());
    SimClock reference(100.0, SimClock::Mode::Paced);
    reference.Hold();
    ASSERT_TRUE(QTest::qWaitFor([&] { return reference.Frames() >= 22050; }, 30000));
    EXPECT_EQ(clock.Frames(), 0);

    clock.Hold();
    clock.Hold();
    EXPECT_TRUE(clock.Ticking());
    QElapsedTimer wall;
    wall.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Frames() >= 4410; }, 30000));
    EXPECT_LE(clock.Frames(), wall.nsecsElapsed() * 1e-9 * 100.0 * 44100.0 + 1);
    clock.Release();
    EXPECT_TRUE(clock.Ticking()) << "one hold is left";
    clock.Release();
    EXPECT_FALSE(clock.Ticking());
    clock.Release(); // one too many changes nothing
    clock.Hold();
    EXPECT_TRUE(clock.Ticking());
    clock.SetMode(SimClock::Mode::Stepped);
    EXPECT_FALSE(clock.Ticking());
}

// ---- the drive ----

constexpr qint64 SectorFrames = 588;

const char* Name(CDNotify n) {
    switch (n) {
    case CDNotify::Successful:
        return "Successful";
    case CDNotify::Superseded:
        return "Superseded";
    case CDNotify::Aborted:
        return "Aborted";
    case CDNotify::Failure:
        return "Failure";
    }
    return "?";
}

// Passes reads on to a disc and notes each range asked for.
class WatchedDisc : public DiscImage {
public:
    WatchedDisc(std::unique_ptr<DiscImage> disc, std::vector<std::pair<qint64, qint64>>& reads)
        : FDisc(std::move(disc)), FReads(reads) {}
    const std::vector<ImageTrack>& Tracks() const override { return FDisc->Tracks(); }
    qint64 LeadOut() const override { return FDisc->LeadOut(); }
    QString Name() const override { return FDisc->Name(); }
    bool Read(qint64 lsn, qint64 count, char* buffer, QString* error) override {
        FReads.emplace_back(lsn, count);
        return FDisc->Read(lsn, count, buffer, error);
    }

private:
    std::unique_ptr<DiscImage> FDisc;
    std::vector<std::pair<qint64, qint64>>& FReads;
};

// A disc in the virtual drive of the simulated platform, its notices and its line recorded.
class DriveTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        QObject::connect(&Drive(), &CDAudio::MediumArrived,
                         [this](QChar l) { Events << QStringLiteral("arrived ") + l; });
        QObject::connect(&Drive(), &CDAudio::MediumRemoved,
                         [this](QChar l) { Events << QStringLiteral("removed ") + l; });
        Sim().Line().AddListener(
            [this](const qint16* frames, qsizetype count) {
                Heard.insert(Heard.end(), frames, frames + count * 2);
            },
            [this](CDLine::Mark mark) {
                Marks << (mark == CDLine::Mark::PlayBegins ? u"begins"_s : u"ends"_s);
            });
    }

    VirtualDrive& Drive() { return Sim().Drive(); }
    SimClock& Clock() { return Sim().Clock(); }

    // Every sample of the disc differs from its neighbours and from silence, so a frame
    // out of place or a missing byte shows.
    static std::vector<char> Pattern(qint64 sectors, int seed) {
        std::vector<char> bytes(sectors * DiscImage::SectorBytes);
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            const auto v = static_cast<qint16>(((i * 2654435761u + seed) >> 13) | 1);
            qToLittleEndian(v, bytes.data() + 2 * i);
        }
        return bytes;
    }
    // A disc of those tracks; only its first `readable` sectors can be read when given.
    std::unique_ptr<DiscImage> Disc(const std::vector<qint64>& tracks, int seed = 0,
                                    qint64 readable = -1) {
        qint64 total = 0;
        for (qint64 t : tracks)
            total += t;
        Bytes = Pattern(total, seed);
        std::vector<char> samples = Bytes;
        if (readable >= 0) samples.resize(readable * DiscImage::SectorBytes);
        return CreateMemoryImage(tracks, std::move(samples), QStringLiteral("test disc"));
    }
    // The samples of sectors [lsn, lsn + count) of the last disc made.
    std::vector<qint16> Sectors(qint64 lsn, qint64 count) const {
        std::vector<qint16> samples(count * SectorFrames * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] =
                qFromLittleEndian<qint16>(Bytes.data() + lsn * DiscImage::SectorBytes + 2 * i);
        return samples;
    }

    std::unique_ptr<CDAudioDevice> Open(bool shareable = false) {
        int error = -1;
        auto device = Sim().CD().Open(shareable, error);
        EXPECT_EQ(error, cdeNone);
        if (device)
            QObject::connect(device.get(), &CDAudioDevice::Notify,
                             [this](CDNotify n) { Events << QString::fromLatin1(Name(n)); });
        return device;
    }

    // Runs the clock until the play in progress has ended.
    void PlayOut() {
        ASSERT_TRUE(Clock().AdvanceUntil([this] { return !Drive().Playing(); }, 100'000'000));
    }
    static void Deliver() { QCoreApplication::processEvents(); }

    static CDMode ModeOf(CDAudioDevice& device) {
        CDMode mode = CDMode::Recording;
        EXPECT_EQ(device.Mode(mode), cdeNone);
        return mode;
    }
    static qint64 PositionOf(CDAudioDevice& device) {
        qint64 ms = -1;
        EXPECT_EQ(device.Position(ms), cdeNone);
        return ms;
    }

    QStringList Events;
    std::vector<qint16> Heard;
    QStringList Marks;
    std::vector<char> Bytes;
};

// A track of 4:00.5 cannot be: it holds whole sectors, here 18037 (240.493 s). Starts count
// from the lead-in; every value is frames x 1000 div 75.
TEST_F(DriveTest, TrackTableInMilliseconds) {
    Drive().Load(Disc({18037, 226, 10}));
    auto cd = Open();
    EXPECT_EQ(cd->SetTimeFormatMs(), cdeNone);
    int tracks = 0;
    ASSERT_EQ(cd->NumberOfTracks(tracks), cdeNone);
    EXPECT_EQ(tracks, 3);
    struct Row {
        int Track;
        qint64 Start, Length;
    };
    for (const Row& row : {Row{1, 2000, 240493}, Row{2, 242493, 3013}, Row{3, 245506, 133}}) {
        qint64 start = -1;
        qint64 length = -1;
        EXPECT_EQ(cd->TrackStart(row.Track, start), cdeNone);
        EXPECT_EQ(cd->TrackLength(row.Track, length), cdeNone);
        EXPECT_EQ(start, row.Start) << "track " << row.Track;
        EXPECT_EQ(length, row.Length) << "track " << row.Track;
    }
    qint64 ms = 0;
    EXPECT_EQ(cd->TrackStart(0, ms), cdeBadTrack);
    EXPECT_EQ(cd->TrackLength(4, ms), cdeBadTrack);
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_EQ(PositionOf(*cd), 2000);
    EXPECT_TRUE(Drive().MediumPresent(u'A'));

    // Ranges outside the disc, or backwards, are refused; the lead-out is the last end.
    for (auto [from, to] :
         {std::pair<qint64, qint64>{1986, 5000}, {-1, 5000}, {5000, 4000}, {2000, 245654}}) {
        EXPECT_EQ(cd->Play(from, to, true), cdeOutOfRange) << from << ".." << to;
    }
    EXPECT_FALSE(Drive().Playing());
    EXPECT_EQ(cd->Play(245506, 245639, false), cdeNone);
    EXPECT_EQ(Drive().FramesLeft(), 10 * SectorFrames);
}

// [start, start + length) of a track, taken from the table, plays exactly its sectors into
// the line, marked as one play; before and after it the line is quiet, and the clock is
// held only while it plays.
TEST_F(DriveTest, LineCarriesExactlyTheTrackAndNothingWhenIdle) {
    std::vector<std::pair<qint64, qint64>> reads;
    Drive().Load(std::make_unique<WatchedDisc>(Disc({18037, 226, 10}), reads));
    auto cd = Open();
    Clock().SetMode(SimClock::Mode::Paced);
    EXPECT_FALSE(Clock().Ticking());
    Clock().Advance(1000);
    EXPECT_TRUE(Heard.empty());

    qint64 start = 0;
    qint64 length = 0;
    ASSERT_EQ(cd->TrackStart(2, start), cdeNone);
    ASSERT_EQ(cd->TrackLength(2, length), cdeNone);
    ASSERT_EQ(cd->Play(start, start + length, true), cdeNone);
    EXPECT_TRUE(Clock().Ticking());
    Clock().SetMode(SimClock::Mode::Stepped);
    EXPECT_EQ(Drive().FramesLeft(), 226 * SectorFrames);
    EXPECT_EQ(Marks, QStringList{u"begins"_s});
    PlayOut();
    EXPECT_EQ(Heard, Sectors(18037, 226));
    EXPECT_EQ(Marks, (QStringList{u"begins"_s, u"ends"_s}));
    EXPECT_EQ(PositionOf(*cd), start + length);
    // Read a few sectors at a time, in order, and nothing outside the track.
    qint64 next = 18037;
    for (auto [lsn, count] : reads) {
        EXPECT_EQ(lsn, next);
        EXPECT_TRUE(count >= 1 && count <= 16) << count;
        next = lsn + count;
    }
    EXPECT_EQ(next, 18037 + 226);

    Clock().SetMode(SimClock::Mode::Paced);
    EXPECT_FALSE(Clock().Ticking());
    Clock().Advance(5000);
    EXPECT_EQ(Heard.size(), 226u * SectorFrames * 2);
    EXPECT_EQ(Sim().Line().FramesPushed(), 226 * SectorFrames);
}

TEST_F(DriveTest, PlayToTheEndNotifiesOnceWhenTheLoopTurns) {
    Drive().Load(Disc({300, 10}));
    auto cd = Open();
    ASSERT_EQ(cd->Play(6000, 6133, true), cdeNone); // track 2: frames 450..460
    EXPECT_EQ(ModeOf(*cd), CDMode::Playing);
    Clock().Advance(SimClock::StepFrames * 5);
    // Frame 150 + 300 + 5 x 441 div 588 = 453 is playing.
    EXPECT_EQ(PositionOf(*cd), 453 * 1000 / 75);
    PlayOut();
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_EQ(PositionOf(*cd), 6133);
    EXPECT_TRUE(Events.isEmpty()) << "a notice inside the call";
    Deliver();
    EXPECT_EQ(Events, QStringList{u"Successful"_s});
    Clock().Advance(44100);
    Deliver();
    EXPECT_EQ(Events.size(), 1);
}

TEST_F(DriveTest, SupersedeAndStop) {
    Drive().Load(Disc({300, 10}));
    auto cd = Open();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    Clock().Advance(10000);
    // A new play replaces the running one at once, from any handle.
    auto other = Open(true);
    ASSERT_EQ(other->Play(6000, 6133, true), cdeNone);
    EXPECT_EQ(Drive().FramesLeft(), 10 * SectorFrames);
    EXPECT_TRUE(Events.isEmpty());
    PlayOut();
    Deliver();
    EXPECT_EQ(Events, (QStringList{u"Superseded"_s, u"Successful"_s}));

    // Stop is immediate; the drive stands where it had got to.
    Events.clear();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    Clock().Advance(SectorFrames * 20 + 1);
    ASSERT_EQ(cd->Stop(), cdeNone);
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_EQ(PositionOf(*cd), (150 + 20) * 1000 / 75);
    EXPECT_EQ(Drive().FramesLeft(), 0);
    EXPECT_TRUE(Events.isEmpty());
    Deliver();
    EXPECT_EQ(Events, QStringList{u"Aborted"_s});

    // Nothing to report: no notice asked for, nothing playing, or the asking handle closed.
    Events.clear();
    ASSERT_EQ(cd->Play(2000, 6000, false), cdeNone);
    ASSERT_EQ(cd->Stop(), cdeNone);
    ASSERT_EQ(cd->Stop(), cdeNone);
    ASSERT_EQ(other->Play(2000, 6000, true), cdeNone);
    ASSERT_EQ(cd->Stop(), cdeNone);
    other.reset();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    cd.reset();
    Deliver();
    PlayOut();
    Deliver();
    EXPECT_TRUE(Events.isEmpty()) << Events.join(u',').toStdString();
    // Each play was marked on the line, begun and ended, superseded ones too.
    EXPECT_EQ(Marks.count(u"begins"_s), 6);
    EXPECT_EQ(Marks.count(u"ends"_s), 6);
    EXPECT_FALSE(Sim().Line().Playing());
}

TEST_F(DriveTest, OneExclusiveHandleAndAnyNumberOfSharedOnes) {
    auto first = Open();
    int error = -1;
    EXPECT_EQ(Sim().CD().Open(false, error), nullptr);
    EXPECT_EQ(error, cdeDeviceInUse);
    auto shared1 = Open(true);
    auto shared2 = Open(true);
    EXPECT_NE(shared1, nullptr);
    EXPECT_NE(shared2, nullptr);
    first.reset();
    EXPECT_NE(Open(), nullptr);
}

// An empty drive opens; its questions answer "not ready", as do those of an open tray.
TEST_F(DriveTest, EmptyDriveAndOpenTrayAreNotReady) {
    EXPECT_TRUE(Drive().IsCDDrive(u'A'));
    EXPECT_FALSE(Drive().IsCDDrive(u'B'));
    auto cd = Open();
    EXPECT_FALSE(Drive().MediumPresent(u'A'));
    EXPECT_EQ(ModeOf(*cd), CDMode::NotReady);
    const auto answers = [&](int expected) {
        int tracks = 0;
        qint64 ms = 0;
        EXPECT_EQ(cd->NumberOfTracks(tracks), expected);
        EXPECT_EQ(cd->TrackStart(1, ms), expected);
        EXPECT_EQ(cd->TrackLength(1, ms), expected);
        EXPECT_EQ(cd->Position(ms), expected);
        EXPECT_EQ(cd->Play(2000, 3000, true), expected);
    };
    answers(cdeNotReady);
    Drive().PressEject();
    EXPECT_EQ(ModeOf(*cd), CDMode::Open);
    ASSERT_TRUE(Drive().PutDisc(Disc({100})));
    EXPECT_FALSE(Drive().PutDisc(Disc({100})));
    EXPECT_EQ(ModeOf(*cd), CDMode::Open);
    answers(cdeNotReady);
    EXPECT_FALSE(Drive().MediumPresent(u'A'));
    Drive().CloseTrayByHand();
    answers(cdeNone);
    EXPECT_TRUE(Drive().MediumPresent(u'A'));
}

// The program's door command goes through a shared handle; the system then reports the
// medium as removed or arrived, as a real one does when the program ejects.
TEST_F(DriveTest, DoorThroughASharedHandle) {
    Drive().Load(Disc({300}));
    auto cd = Open();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    Clock().Advance(1000);
    {
        auto door = Open(true);
        ASSERT_EQ(door->SetDoor(true), cdeNone);
        EXPECT_EQ(door->SetDoor(true), cdeNone); // already open: nothing more
    }
    EXPECT_TRUE(Drive().TrayOpen());
    EXPECT_FALSE(Drive().Playing());
    EXPECT_EQ(ModeOf(*cd), CDMode::Open);
    EXPECT_FALSE(Drive().MediumPresent(u'A'));
    EXPECT_TRUE(Events.isEmpty());
    Deliver();
    EXPECT_EQ(Events, (QStringList{u"Aborted"_s, u"removed A"_s}));

    Events.clear();
    {
        auto door = Open(true);
        ASSERT_EQ(door->SetDoor(false), cdeNone);
        EXPECT_EQ(door->SetDoor(false), cdeNone);
    }
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_TRUE(Drive().MediumPresent(u'A'));
    Deliver();
    EXPECT_EQ(Events, QStringList{u"arrived A"_s});

    // An empty tray comes and goes without a word.
    Events.clear();
    Drive().PressEject();
    Deliver();
    ASSERT_NE(Drive().TakeDisc(), nullptr);
    Events.clear();
    ASSERT_EQ(cd->SetDoor(false), cdeNone);
    ASSERT_EQ(cd->SetDoor(true), cdeNone);
    Deliver();
    EXPECT_TRUE(Events.isEmpty()) << Events.join(u',').toStdString();
}

// The drive's own button: the disc leaves with a removal, a new one comes with an arrival
// and its own table.
TEST_F(DriveTest, EjectButtonAndANewDiscByHand) {
    Drive().Load(Disc({300, 300}));
    auto cd = Open();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    Drive().PressEject();
    EXPECT_TRUE(Drive().TrayOpen());
    Deliver();
    EXPECT_EQ(Events, (QStringList{u"Aborted"_s, u"removed A"_s}));

    EXPECT_NE(Drive().TakeDisc(), nullptr);
    EXPECT_FALSE(Drive().HasDisc());
    ASSERT_TRUE(Drive().PutDisc(Disc({75, 75, 75, 75})));
    Events.clear();
    Drive().PressEject(); // an open tray closes
    EXPECT_FALSE(Drive().TrayOpen());
    EXPECT_TRUE(Events.isEmpty());
    Deliver();
    EXPECT_EQ(Events, QStringList{u"arrived A"_s});
    int tracks = 0;
    ASSERT_EQ(cd->NumberOfTracks(tracks), cdeNone);
    EXPECT_EQ(tracks, 4);
    EXPECT_EQ(PositionOf(*cd), 2000);
    EXPECT_EQ(Drive().TakeDisc(), nullptr); // not through a closed tray
}

// A sector that cannot be read ends the play with a failure, and says why; the line has
// every frame read before it and then the play's end.
TEST_F(DriveTest, ReadErrorMidPlayFails) {
    Drive().Load(Disc({100}, 7, 40));
    auto cd = Open();
    EXPECT_TRUE(cd->PlayFailure().isEmpty());
    ASSERT_EQ(cd->Play(2000, 3333, true), cdeNone);
    PlayOut();
    Deliver();
    EXPECT_EQ(Events, QStringList{u"Failure"_s});
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_EQ(Heard, Sectors(0, 40));
    EXPECT_EQ(Marks, (QStringList{u"begins"_s, u"ends"_s}));
    EXPECT_TRUE(cd->PlayFailure().startsWith(u"test disc: sectors 40 to"_s))
        << cd->PlayFailure().toStdString();
}

TEST_F(DriveTest, HandlesOutliveTheDriveAndNoDriveMachine) {
    Drive().Load(Disc({100}));
    auto cd = Open();
    ASSERT_EQ(cd->Play(2000, 3000, true), cdeNone);
    Sim().UseNoDrive();
    CDMode mode = CDMode::Stopped;
    EXPECT_EQ(cd->Mode(mode), cdeNoDrive);
    EXPECT_EQ(cd->Stop(), cdeNoDrive);
    cd.reset();
    Deliver();
    EXPECT_TRUE(Events.isEmpty());
    Clock().Advance(1000); // no client left behind

    int error = -1;
    EXPECT_EQ(Sim().CD().Open(false, error), nullptr);
    EXPECT_EQ(error, cdeNoDrive);
    EXPECT_FALSE(Sim().CD().IsCDDrive(u'A'));
}

class PacedDriveTest : public DriveTest {
protected:
    double Scale() const override { return 100.0; }
};

TEST_F(PacedDriveTest, PlaysInWallTimeTimesTheScale) {
    Drive().Load(Disc({75, 75}));
    auto cd = Open();
    Clock().SetMode(SimClock::Mode::Paced);
    QElapsedTimer wall;
    wall.start();
    ASSERT_EQ(cd->Play(3000, 4000, true), cdeNone); // track 2, one second
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Events.isEmpty(); }, 30000));
    EXPECT_EQ(Events, QStringList{u"Successful"_s});
    // One second of audio at a hundred times takes at least 10 ms.
    EXPECT_GE(wall.elapsed(), 10);
    EXPECT_EQ(Heard, Sectors(75, 75));
    EXPECT_FALSE(Clock().Ticking());
}

} // namespace

namespace {

// ---- fast plays ----

// A fast play reads the image on its own, without the clock, and gives the line exactly the
// range; its notice and its end are those of a play at the disc's pace.
TEST_F(DriveTest, AFastPlayReadsTheImageWithoutTheClock) {
    Drive().Load(Disc({300, 10}));
    auto cd = Open();
    cd->SetFastPlay(true);
    const qint64 clock = Clock().Frames();
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone); // track 1
    EXPECT_EQ(ModeOf(*cd), CDMode::Playing);
    EXPECT_FALSE(Clock().Ticking());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Events.isEmpty(); }, 10000));
    EXPECT_EQ(Events, QStringList{u"Successful"_s});
    EXPECT_EQ(Clock().Frames(), clock);
    EXPECT_EQ(Heard, Sectors(0, 300));
    EXPECT_EQ(Marks, (QStringList{u"begins"_s, u"ends"_s}));
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    EXPECT_EQ(PositionOf(*cd), 6000);
}

TEST_F(DriveTest, AFastPlayThatCannotReadFailsWithTheImagesReason) {
    Drive().Load(Disc({100}, 7, 40));
    auto cd = Open();
    cd->SetFastPlay(true);
    ASSERT_EQ(cd->Play(2000, 3333, true), cdeNone);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Events.isEmpty(); }, 10000));
    EXPECT_EQ(Events, QStringList{u"Failure"_s});
    EXPECT_EQ(ModeOf(*cd), CDMode::Stopped);
    // Every sector up to the first that cannot be read, and nothing after.
    EXPECT_EQ(Heard, Sectors(0, 40));
    EXPECT_EQ(Marks, (QStringList{u"begins"_s, u"ends"_s}));
    EXPECT_TRUE(cd->PlayFailure().startsWith(u"test disc: sectors"_s))
        << cd->PlayFailure().toStdString();
}

// A listener without room holds a fast play where it is; a play at the disc's pace that
// supersedes it says so, and plays on the clock as ever.
TEST_F(DriveTest, AFastPlayHeldByAFullListenerIsSupersededByOneAtTheDiscsPace) {
    Drive().Load(Disc({300, 10}));
    auto cd = Open();
    const int full =
        Sim().Line().AddListener([](const qint16*, qsizetype) {}, {}, [] { return qsizetype(0); });
    cd->SetFastPlay(true);
    ASSERT_EQ(cd->Play(2000, 6000, true), cdeNone);
    EXPECT_EQ(ModeOf(*cd), CDMode::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sim().Line().Playing(); }, 10000));
    EXPECT_EQ(Drive().FramesLeft(), 300 * SectorFrames);
    cd->SetFastPlay(false);
    ASSERT_EQ(cd->Play(6000, 6133, true), cdeNone); // track 2
    Sim().Line().RemoveListener(full);
    Deliver();
    EXPECT_EQ(Events, QStringList{u"Superseded"_s});
    EXPECT_EQ(Drive().FramesLeft(), 10 * SectorFrames);
    PlayOut();
    Deliver();
    EXPECT_EQ(Events, (QStringList{u"Superseded"_s, u"Successful"_s}));
    EXPECT_EQ(Heard, Sectors(300, 10));
    EXPECT_EQ(Marks, (QStringList{u"begins"_s, u"ends"_s, u"begins"_s, u"ends"_s}));
}

// A fast play that has run out while its notice waits for the event loop is not taken for a
// superseded one by the play that follows at once: it is told how it really ended.
TEST_F(DriveTest, AFastPlayThatRanOutBeforeTheNextOneSaysSo) {
    Drive().Load(Disc({300, 10}));
    auto cd = Open();
    cd->SetFastPlay(true);
    ASSERT_EQ(cd->Play(6000, 6133, true), cdeNone); // track 2
    QElapsedTimer waited;
    waited.start();
    while ((Sim().Line().FramesPushed() < 10 * SectorFrames || Sim().Line().Playing()) &&
           waited.elapsed() < 10000)
        std::this_thread::yield();
    ASSERT_FALSE(Sim().Line().Playing());
    EXPECT_TRUE(Events.isEmpty());
    ASSERT_EQ(cd->Play(2000, 2400, true), cdeNone); // the start of track 1
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 2; }, 10000));
    EXPECT_EQ(Events, (QStringList{u"Successful"_s, u"Successful"_s}));
    EXPECT_EQ(Heard.size(), (10 + 30) * SectorFrames * 2);
}

} // namespace

namespace {

// A reader of the disc reads beside the plays, on a thread of its own, and reads nothing of
// a disc that has left; the next disc needs a reader of its own.
TEST_F(DriveTest, AReaderOfTheDiscReadsBesideThePlaysUntilTheDiscLeaves) {
    EXPECT_EQ(Drive().OpenSectorReader(), nullptr);
    Drive().Load(Disc({300, 200}));
    std::unique_ptr<SectorSource> reader = Drive().OpenSectorReader();
    ASSERT_NE(reader, nullptr);
    auto cd = Open();
    ASSERT_EQ(cd->Play(2000, 2000 + 400 * 1000 / 75, false), cdeNone);
    std::vector<char> bytes(250 * DiscImage::SectorBytes);
    bool read = false;
    std::thread([&] { read = reader->Read(250, 250, bytes.data()); }).join();
    ASSERT_TRUE(read);
    std::vector<qint16> samples(bytes.size() / 2);
    qFromLittleEndian<qint16>(bytes.data(), qsizetype(samples.size()), samples.data());
    EXPECT_EQ(samples, Sectors(250, 250));
    EXPECT_TRUE(Drive().Playing());

    Drive().PressEject();
    std::unique_ptr<DiscImage> out = Drive().TakeDisc();
    ASSERT_NE(out, nullptr);
    EXPECT_FALSE(reader->Read(0, 1, bytes.data()));
    ASSERT_TRUE(Drive().PutDisc(Disc({100}, 7)));
    Drive().CloseTrayByHand();
    EXPECT_FALSE(reader->Read(0, 1, bytes.data()));
    std::unique_ptr<SectorSource> next = Drive().OpenSectorReader();
    ASSERT_TRUE(next->Read(99, 1, bytes.data()));
    qFromLittleEndian<qint16>(bytes.data(), SectorFrames * 2, samples.data());
    EXPECT_EQ(std::vector<qint16>(samples.begin(), samples.begin() + SectorFrames * 2),
              Sectors(99, 1));
}

} // namespace
