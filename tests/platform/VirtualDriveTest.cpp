#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "common/SimFixture.h"
#include "platform/SimClock.h"

using namespace platform;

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
    clock.SetMode(SimClock::Mode::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Frames() >= 44100; }, 30000));
    EXPECT_LE(clock.Frames(), framesPerWallNs(wall.nsecsElapsed()) + 1);

    // Stepped, nothing moves with the wall clock (a second, paced clock measures the time),
    // and the time spent there must not come back as a burst when pacing resumes.
    clock.SetMode(SimClock::Mode::Stepped);
    const qint64 stopped = clock.Frames();
    SimClock reference(100.0, SimClock::Mode::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reference.Frames() >= 44100; }, 30000));
    EXPECT_EQ(clock.Frames(), stopped);
    const qint64 resumed = clock.Frames();
    wall.restart();
    clock.SetMode(SimClock::Mode::Paced);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.Frames() >= resumed + 44100; }, 30000));
    EXPECT_LE(clock.Frames() - resumed, framesPerWallNs(wall.nsecsElapsed()) + 1);
    EXPECT_LE(largest, SimClock::StepFrames);
}

} // namespace
