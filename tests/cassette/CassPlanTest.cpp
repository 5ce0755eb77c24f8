/*
 * Tests the cassette planner's rules on plain TPlan values, with no window, disc or clock. A plan
 * holds three lists, where index 0 is side 1, index 1 is side 2 and index 2 holds the unplaced
 * tracks. Synchronise brings those lists in line with the typed names, Drop moves one item, and
 * Distribute then refills the sides from the order the lists give. CassetteTrackList turns the
 * result into the run's sequence, and TapeWaitMs reads that sequence for its pauses. The remaining
 * tests cover how stored and typed settings are checked.
 */
#include "cassette/CassPlan.h"

#include <gtest/gtest.h>

using namespace cassette;
using namespace Qt::StringLiterals;

namespace {

// Track lengths and capacities are in milliseconds, while side lengths are passed in minutes and
// tape spacing in seconds.
constexpr qint64 Min = 60000;
constexpr qint64 Sec = 1000;

// A plan with every track unplaced, as after a synchronise.
TPlan Unplaced(int tracks) {
    TPlan plan;
    // Track numbers count from 1, unlike list indexes.
    for (int n = 1; n <= tracks; ++n)
        plan.Lists[2].push_back({QStringLiteral("Track %1").arg(n), n});
    return plan;
}

// Reduces a list to its track numbers, so a comparison checks placement and order but not the
// texts.
std::vector<int> Tracks(const TPlanList& list) {
    std::vector<int> out;
    for (const TPlanItem& item : list)
        out.push_back(item.Track);
    return out;
}

} // namespace

// One row of the distribution table: lengths in track order, then the tracks expected in each list
// and the hint texts in the same list order.
struct DistributeCase {
    const char* name;
    std::vector<qint64> lengths;
    int sideMinutes;
    std::vector<int> side1, side2, unplaced;
    std::vector<const char*> hints;
};

// Filling never goes back to an earlier side. In the first row tracks 1 and 2 take 40 of 45
// minutes and the 6 minute track would make 46, so it opens side 2. The 3 minute track would still
// fit side 1 but follows it, giving 9:00. Once a track fits neither side, it and everything behind
// it stay unplaced.
TEST(CassPlan, DistributesGreedilyStrictlyBelowTheCapacity) {
    const std::vector<DistributeCase> cases = {
        {"C90 20,20,6,3",
         {20 * Min, 20 * Min, 6 * Min, 3 * Min},
         45,
         {1, 2},
         {3, 4},
         {},
         {"Side 1\n40:00", "Side 2\n9:00", "Unplaced\n0:00"}},
        {"exactly 45:00.000 does not fit",
         {20 * Min, 20 * Min, 5 * Min},
         45,
         {1, 2},
         {3},
         {},
         {"Side 1\n40:00", "Side 2\n5:00", "Unplaced\n0:00"}},
        {"first track longer than a side",
         {46 * Min, 1 * Min, 1 * Min},
         45,
         {},
         {},
         {1, 2, 3},
         {"Side 1\n0:00", "Side 2\n0:00", "Unplaced\n48:00"}},
        {"29:59 on C60",
         {29 * Min + 59 * Sec + 999, 10 * Min},
         30,
         {1},
         {2},
         {},
         {"Side 1\n29:59", "Side 2\n10:00", "Unplaced\n0:00"}},
        {"a later short track never jumps the queue",
         {40 * Min, 10 * Min, 1 * Min, 50 * Min},
         45,
         {1},
         {2, 3},
         {4},
         {"Side 1\n40:00", "Side 2\n11:00", "Unplaced\n50:00"}},
        {"special 150: 75 a side, totals from an hour on",
         {70 * Min, 74 * Min, 3 * Min},
         75,
         {1},
         {2},
         {3},
         {"Side 1\n1:10:00", "Side 2\n1:14:00", "Unplaced\n3:00"}},
    };
    for (const DistributeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlan plan = Unplaced(static_cast<int>(c.lengths.size()));
        const auto result = Distribute(plan, c.lengths, c.sideMinutes);
        // Stops here on failure, because the result is dereferenced below.
        ASSERT_TRUE(result);
        EXPECT_EQ(Tracks(plan.Lists[0]), c.side1);
        EXPECT_EQ(Tracks(plan.Lists[1]), c.side2);
        EXPECT_EQ(Tracks(plan.Lists[2]), c.unplaced);
        QStringList hints;
        for (const char* h : c.hints)
            hints << QString::fromUtf8(h);
        // The hint times drop the fraction of a second: 29:59.999 still fits a 30 minute side and
        // is shown as 29:59.
        EXPECT_EQ(result->Hints(), hints);
    }
}

TEST(CassPlan, DistributionKeepsTheListOrderAcrossTheLists) {
    TPlan plan;
    plan.Lists[0] = {{u"c"_s, 3}};
    plan.Lists[1] = {{u"a"_s, 1}};
    plan.Lists[2] = {{u"b"_s, 2}};
    // Equal lengths leave the order alone to decide: read side 1, side 2, unplaced, the tracks run
    // 3, 1, 2. Two make 40 minutes and the third would make 60, so track 2 moves to side 2.
    ASSERT_TRUE(Distribute(plan, {20 * Min, 20 * Min, 20 * Min}, 45));
    EXPECT_EQ(Tracks(plan.Lists[0]), (std::vector<int>{3, 1}));
    EXPECT_EQ(Tracks(plan.Lists[1]), (std::vector<int>{2}));
    EXPECT_EQ(plan.Lists[0][0].Text, u"c"_s);
}

TEST(CassPlan, LengthsThatDoNotCoverTheListLeaveThePlanAlone) {
    TPlan plan = Unplaced(3);
    // Places the tracks first, so that a refused call which had already cleared or moved anything
    // would show in the comparison.
    ASSERT_TRUE(Distribute(plan, {Min, Min, Min}, 45));
    const TPlan before = plan;
    EXPECT_FALSE(Distribute(plan, {}, 45));
    EXPECT_FALSE(Distribute(plan, {Min, Min}, 45));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan.Lists[i], before.Lists[i]);
}

TEST(CassPlan, SideLengthsStayWithinRangeAndInSixtyFourBits) {
    EXPECT_EQ(SideCapacity(600), 36000000);
    // The product is 2,147,520,000, just above the signed 32-bit maximum of 2,147,483,647, so the
    // multiplication itself has to be done in 64 bits.
    EXPECT_EQ(SideCapacity(35792), qint64(35792) * 60000); // past 32 bits
    struct {
        int stored, side;
    } const stored[] = {{45, 45}, {1, 1}, {600, 600}, {0, 45}, {-3, 45}, {601, 45}, {35792, 45}};
    // A value outside 1 to 600 is replaced by 45, not clamped: 601 gives 45 rather than 600.
    for (const auto& c : stored)
        EXPECT_EQ(ValidSideMinutes(c.stored), c.side) << c.stored;

    // The answer is the whole cassette's length, halved with the remainder dropped, so 95 gives
    // 47. A total of 1 would leave a side of 0 and 1202 a side of 601, both out of range. An empty
    // optional marks a refused answer.
    struct {
        const char* answer;
        std::optional<int> side;
    } const answers[] = {{"150", 75},
                         {"95", 47},
                         {"90", 45},
                         {" 60 ", 30},
                         {"2", 1},
                         {"1200", 600},
                         {"1", std::nullopt},
                         {"1202", std::nullopt},
                         {"0", std::nullopt},
                         {"-90", std::nullopt},
                         {"ninety", std::nullopt},
                         {"", std::nullopt},
                         {"9.5", std::nullopt}};
    for (const auto& c : answers)
        EXPECT_EQ(SideFromTotalAnswer(QString::fromUtf8(c.answer)), c.side) << c.answer;
}

TEST(CassPlan, SynchroniseFollowsTheNames) {
    // The steps below build on one another: each Synchronise starts from the plan the previous one
    // left.
    TPlan plan;
    // A ready disc without names: every track, as "Track n".
    EXPECT_TRUE(Synchronise(plan, true, QStringList{u""_s, u" "_s, u""_s}));
    EXPECT_EQ(Tracks(plan.Lists[2]), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(plan.Lists[2][1].Text, u"Track 2"_s);
    ASSERT_TRUE(Distribute(plan, {Min, Min, Min}, 45));
    // The return value tells whether the plan changed. Tracks already placed on a side count as
    // present and are not put back on the unplaced list.
    EXPECT_FALSE(Synchronise(plan, true, QStringList{u""_s, u""_s, u""_s}));

    // Names typed: named tracks take them in place, the others go.
    EXPECT_TRUE(Synchronise(plan, true, QStringList{u" Intro "_s, u""_s, u"Coda"_s}));
    ASSERT_EQ(plan.Lists[0].size(), 2u);
    EXPECT_EQ(plan.Lists[0][0], (TPlanItem{u"Intro"_s, 1}));
    EXPECT_EQ(plan.Lists[0][1], (TPlanItem{u"Coda"_s, 3}));

    // A newly named track joins the end of the unplaced list.
    EXPECT_TRUE(Synchronise(plan, true, QStringList{u"Intro"_s, u"Middle"_s, u"Coda"_s}));
    // Track 2 is appended without distributing, although side 1 has room for it.
    EXPECT_EQ(plan.Lists[2], (TPlanList{{u"Middle"_s, 2}}));

    // A disc that is not ready counts as named: empty names are dropped, nothing is added.
    TPlan notReady;
    EXPECT_FALSE(Synchronise(notReady, false, QStringList{u""_s, u""_s}));
    EXPECT_TRUE(notReady.Lists[2].empty());
}

// One drag and its outcome. A target index of -1 means below the last item, and the flag is the
// expected return value of Drop, true when the caller has to distribute again.
struct DropCase {
    const char* name;
    int source, sourceIndex, target, targetIndex;
    bool redistribute;
    std::array<std::vector<int>, 3> after;
};

TEST(CassPlan, DropRules) {
    // The item is taken out before it is inserted. Moving index 0 to 2 turns 1, 2, 3 into 2, 3 and
    // then 2, 3, 1. Only a reorder onto an item of the same list, or a refused drag, returns
    // false.
    const std::vector<DropCase> cases = {
        {"within a list onto an item: reorder", 0, 0, 0, 2, false, {{{2, 3, 1}, {4, 5}, {6}}}},
        {"within a list upwards", 0, 2, 0, 0, false, {{{3, 1, 2}, {4, 5}, {6}}}},
        {"onto an item of another list", 0, 1, 1, 1, true, {{{1, 3}, {4, 2, 5}, {6}}}},
        {"below the last item of another list", 2, 0, 0, -1, true, {{{1, 2, 3, 6}, {4, 5}, {}}}},
        {"below the last item of the same list", 0, 0, 0, -1, true, {{{2, 3, 1}, {4, 5}, {6}}}},
        {"below the last item of the unplaced list", 1, 0, 2, -1, true, {{{1, 2, 3}, {5}, {6, 4}}}},
        {"no dragged item", 0, -1, 1, 0, false, {{{1, 2, 3}, {4, 5}, {6}}}},
        {"dragged index out of range", 2, 1, 0, 0, false, {{{1, 2, 3}, {4, 5}, {6}}}},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlan plan;
        plan.Lists[0] = {{u"a"_s, 1}, {u"b"_s, 2}, {u"c"_s, 3}};
        plan.Lists[1] = {{u"d"_s, 4}, {u"e"_s, 5}};
        plan.Lists[2] = {{u"f"_s, 6}};
        EXPECT_EQ(Drop(plan, c.source, c.sourceIndex, c.target, c.targetIndex), c.redistribute);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Tracks(plan.Lists[i]), c.after[i]) << "list " << i;
    }
}

TEST(CassPlan, LastTrackOfSideTwoDroppedOnTheUnplacedListComesBack) {
    TPlan plan = Unplaced(3);
    const std::vector<qint64> lengths = {40 * Min, 10 * Min, 10 * Min};
    ASSERT_TRUE(Distribute(plan, lengths, 45));
    ASSERT_EQ(Tracks(plan.Lists[1]), (std::vector<int>{2, 3}));
    // Takes track 3 from side 2 to the unplaced list. The overall order is still 1, 2, 3, so
    // distributing again must give the same plan.
    ASSERT_TRUE(Drop(plan, 1, 1, 2, -1));
    EXPECT_EQ(Tracks(plan.Lists[2]), (std::vector<int>{3}));
    ASSERT_TRUE(Distribute(plan, lengths, 45));
    EXPECT_EQ(Tracks(plan.Lists[1]), (std::vector<int>{2, 3}));
    EXPECT_TRUE(plan.Lists[2].empty());
}

TEST(CassPlan, TrackListOfACassetteRun) {
    TPlan plan;
    plan.Lists[0] = {{u"a"_s, 2}, {u"b"_s, 1}};
    plan.Lists[2] = {{u"c"_s, 3}};
    // The entries -1 and -2 end side 1 and side 2, and -2 is there even though side 2 is empty.
    // The flag appends the unplaced tracks behind it.
    EXPECT_EQ(CassetteTrackList(plan, false), (std::vector<int>{2, 1, -1, -2}));
    EXPECT_EQ(CassetteTrackList(plan, true), (std::vector<int>{2, 1, -1, -2, 3}));
}

// The leader before a side's first track and a gap before each other count in its time on
// tape, strictly below the side; what is left is the side's free time.
TEST(CassPlan, GapAndLeaderCountInTheSides) {
    // A minute a side: 5 + 20 + 4 + 20 = 49 s; one more 20 s track would need 73.
    TPlan plan = Unplaced(4);
    // The spacing is the gap, then the leader.
    auto result = Distribute(plan, {20 * Sec, 20 * Sec, 20 * Sec, 30 * Sec}, 1, {4, 5});
    ASSERT_TRUE(result);
    EXPECT_EQ(Tracks(plan.Lists[0]), (std::vector<int>{1, 2}));
    EXPECT_EQ(Tracks(plan.Lists[1]), (std::vector<int>{3, 4}));
    EXPECT_EQ(result->Free[0], 11 * Sec);
    EXPECT_EQ(result->Free[1], 1 * Sec); // 5 + 20 + 4 + 30
    EXPECT_EQ(result->FreeText(), u"free: side 1 0:11, side 2 0:01"_s);
    EXPECT_EQ(result->Totals[0], 40 * Sec); // the hints count the tracks alone
    // Exactly the side's length does not fit: 5 + 20 + 4 + 31 = 60.
    plan = Unplaced(3);
    Distribute(plan, {20 * Sec, 31 * Sec, 1 * Sec}, 1, {4, 5});
    EXPECT_EQ(Tracks(plan.Lists[0]), (std::vector<int>{1}));
    // An empty side is not recorded: all of it is free.
    plan = Unplaced(1);
    result = Distribute(plan, {10 * Sec}, 1, {4, 5});
    EXPECT_EQ(result->Free[1], 60 * Sec);
}

TEST(CassPlan, TheRunWaitsForTheLeaderAndTheGaps) {
    const std::vector<int> list = {3, 1, -1, 2, -2, 4, 5};
    const TTapeSpacing spacing{4, 7};
    // Tracks 3 and 2 open their sides and get the leader, and track 1 follows another track and
    // gets the gap. The markers wait for nothing, nor do tracks 4 and 5, which come after the tape
    // has ended.
    const int expected[] = {7000, 4000, 0, 7000, 0, 0, 0};
    for (int i = 0; i < int(list.size()); ++i)
        EXPECT_EQ(TapeWaitMs(list, i, spacing), expected[i]) << i;
    // Side one empty: side two's first track gets the leader.
    EXPECT_EQ(TapeWaitMs({-1, 2, 3, -2}, 1, spacing), 7000);
    EXPECT_EQ(TapeWaitMs({-1, 2, 3, -2}, 2, spacing), 4000);
    // An index past the end of the list gives no wait.
    EXPECT_EQ(TapeWaitMs(list, 9, spacing), 0);
}

TEST(CassPlan, StoredFitGapAndLeader) {
    EXPECT_EQ(FitFromName(u"best"_s), TFit::Best);
    // Names match exactly, case included, and anything unknown falls back to list order.
    for (const QString& other : {u"order"_s, u"Best"_s, QString()})
        EXPECT_EQ(FitFromName(other), TFit::Order);
    EXPECT_EQ(FitName(TFit::Best), u"best"_s);
    EXPECT_EQ(FitName(TFit::Order), u"order"_s);
    EXPECT_EQ(ValidGap(10), 10);
    EXPECT_EQ(ValidGap(11), DefaultGap);
    EXPECT_EQ(ValidGap(-1), DefaultGap);
    // Zero is a valid leader and must not be taken for a missing value.
    EXPECT_EQ(ValidLeader(0), 0);
    EXPECT_EQ(ValidLeader(16), DefaultLeader);
}
