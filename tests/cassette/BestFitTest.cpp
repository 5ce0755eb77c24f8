#include "cassette/BestFit.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <numeric>

using namespace cassette;
using namespace Qt::StringLiterals;

namespace {

constexpr qint64 Min = 60000;
constexpr qint64 Sec = 1000;

// The best a tape can hold, tried over every way of putting each track on side 1, side 2 or
// neither: the most milliseconds of tracks with a gap each, then the smallest difference of
// the sides' times on tape (leader, tracks, a gap between each two; nothing for an empty
// side). A side fits when its time is below the capacity.
struct Brute {
    long long Total = -1, Uneven = 0;
};

Brute BruteForce(const std::vector<qint64>& ms, qint64 capacity, TTapeSpacing spacing) {
    const int n = int(ms.size());
    const unsigned full = (1u << n) - 1;
    std::vector<long long> weight(size_t(full) + 1, 0);
    for (unsigned mask = 1; mask <= full; ++mask) {
        const int low = __builtin_ctz(mask);
        weight[mask] = weight[mask & (mask - 1)] + ms[size_t(low)] + spacing.Gap * Sec;
    }
    const auto time = [&](unsigned mask) {
        return mask == 0 ? 0LL : weight[mask] - spacing.Gap * Sec + spacing.Leader * Sec;
    };
    const auto fits = [&](unsigned mask) { return time(mask) < capacity; };
    Brute best;
    for (unsigned a = 0; a <= full; ++a) {
        if (!fits(a)) continue;
        const unsigned rest = full & ~a;
        for (unsigned b = rest;; b = (b - 1) & rest) {
            if (fits(b)) {
                const long long total = weight[a] + weight[b];
                const long long uneven = std::llabs(time(a) - time(b));
                if (total > best.Total || (total == best.Total && uneven < best.Uneven))
                    best = {total, uneven};
            }
            if (b == 0) break;
        }
    }
    return best;
}

std::vector<int> Tracks(const TPlanList& list) {
    std::vector<int> out;
    for (const TPlanItem& item : list)
        out.push_back(item.Track);
    return out;
}

TPlan Unplaced(int tracks) {
    TPlan plan;
    for (int n = 1; n <= tracks; ++n)
        plan.Lists[2].push_back({QStringLiteral("Track %1").arg(n), n});
    return plan;
}

} // namespace

struct BruteCase {
    const char* name;
    quint32 seed;
    int tracks, shortest, longest; // seconds
    int sideSeconds;
    TTapeSpacing spacing;
};

// Random discs of whole seconds checked against trying every plan: counted in whole seconds,
// the fit is exact.
TEST(BestFit, HoldsWhatTryingEveryPlanFinds) {
    const BruteCase cases[] = {
        {"C60 of songs, no gaps", 1, 10, 120, 400, 1800, {0, 0}},
        {"C90 with the usual gaps", 2, 12, 150, 500, 2700, {4, 5}},
        {"sixteen tracks on a C46", 3, 16, 60, 330, 1380, {4, 5}},
        {"short tracks, the longest gap and leader", 4, 14, 4, 30, 120, {10, 15}},
        {"everything fits on one side", 5, 7, 10, 40, 3600, {2, 0}},
        {"every track longer than a side", 6, 5, 400, 500, 300, {4, 5}},
        {"a leader longer than the gap", 7, 11, 30, 90, 240, {1, 15}},
        {"a gap longer than the leader", 8, 11, 30, 90, 240, {10, 0}},
    };
    for (const BruteCase& c : cases) {
        SCOPED_TRACE(c.name);
        QRandomGenerator random(c.seed);
        std::vector<qint64> ms;
        for (int i = 0; i < c.tracks; ++i)
            ms.push_back(qint64(random.bounded(c.shortest, c.longest + 1)) * Sec);
        const Brute best = BruteForce(ms, c.sideSeconds * Sec, c.spacing);
        const std::vector<int> sides = BestFitSides(ms, c.sideSeconds * Sec, c.spacing);
        ASSERT_EQ(sides.size(), ms.size());
        const TFitScore got = ScoreSides(ms, sides, c.sideSeconds * Sec, c.spacing);
        EXPECT_TRUE(got.Fits);
        EXPECT_EQ(got.Total, best.Total);
        EXPECT_EQ(got.Uneven, best.Uneven);
        // Side 1 holds the first placed track.
        const auto first = std::find_if(sides.begin(), sides.end(), [](int s) { return s < 2; });
        if (first != sides.end()) {
            EXPECT_EQ(*first, 0);
        }
    }
}

// Lengths as a disc has them, in milliseconds: the plan fits the tape to the millisecond,
// holds no less than the list order plan, and no more than trying every plan finds.
TEST(BestFit, PlansFitInMillisecondsAndHoldAtLeastListOrder) {
    QRandomGenerator random(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const int tracks = int(random.bounded(1, round < 30 ? 13 : 30));
        std::vector<qint64> lengths;
        for (int i = 0; i < tracks; ++i)
            lengths.push_back(random.bounded(4 * Sec, 9 * Min));
        const int side = int(random.bounded(2, 40));
        const TTapeSpacing spacing{int(random.bounded(0, MaxGap + 1)),
                                   int(random.bounded(0, MaxLeader + 1))};
        TPlan plan = Unplaced(tracks);
        const auto result = BestFit(plan, lengths, side, spacing);
        ASSERT_TRUE(result);
        std::vector<int> seen;
        for (int list = 0; list < 3; ++list) {
            const std::vector<int> t = Tracks(plan.Lists[list]);
            EXPECT_TRUE(std::is_sorted(t.begin(), t.end())) << "list " << list;
            seen.insert(seen.end(), t.begin(), t.end());
        }
        std::sort(seen.begin(), seen.end());
        std::vector<int> all(static_cast<size_t>(tracks), 0);
        std::iota(all.begin(), all.end(), 1);
        EXPECT_EQ(seen, all);
        for (int s = 0; s < 2; ++s) {
            EXPECT_LT(SideTime(plan.Lists[s], lengths, spacing), SideCapacity(side));
            EXPECT_EQ(result->Free[s],
                      SideCapacity(side) - SideTime(plan.Lists[s], lengths, spacing));
        }
        std::vector<int> sides(static_cast<size_t>(tracks), 2);
        for (int list = 0; list < 2; ++list)
            for (const TPlanItem& item : plan.Lists[list])
                sides[size_t(item.Track - 1)] = list;
        const TFitScore got = ScoreSides(lengths, sides, SideCapacity(side), spacing);
        TPlan order = Unplaced(tracks);
        ASSERT_TRUE(Distribute(order, lengths, side, spacing));
        std::vector<int> orderSides(static_cast<size_t>(tracks), 2);
        for (int list = 0; list < 2; ++list)
            for (const TPlanItem& item : order.Lists[list])
                orderSides[size_t(item.Track - 1)] = list;
        EXPECT_GE(got.Total, ScoreSides(lengths, orderSides, SideCapacity(side), spacing).Total);
        if (tracks > 12) continue;
        EXPECT_LE(got.Total, BruteForce(lengths, SideCapacity(side), spacing).Total);
    }
}

// Twelve tracks of 4:55.73 on a C60 with the usual gap and leader: six a side fit to the
// millisecond (1799.38 s of 1800), though not with each length rounded up to 4:56.
TEST(BestFit, TracksThatFitOnlyToTheMillisecondArePlaced) {
    const qint64 track = 4 * Min + 55 * Sec + 730;
    const std::vector<qint64> twelve(12, track);
    TPlan order = Unplaced(12);
    ASSERT_TRUE(Distribute(order, twelve, 30, {4, 5}));
    ASSERT_EQ(order.Lists[2].size(), 0u);
    TPlan best = Unplaced(12);
    const auto result = BestFit(best, twelve, 30, {4, 5});
    ASSERT_TRUE(result);
    // As much as list order holds, as evenly: the list order plan is kept.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(best.Lists[i], order.Lists[i]) << "list " << i;
    EXPECT_EQ(result->Free[0], 620);
    EXPECT_EQ(result->Free[1], 620);

    // Between the two halves, a 29-minute track: list order puts it alone on side 2, and the
    // search in whole seconds rounded up pairs it with five of the others. Only the twelve
    // short ones, counted to the millisecond, hold the most.
    std::vector<qint64> lengths(6, track);
    lengths.push_back(29 * Min);
    lengths.insert(lengths.end(), 6, track);
    std::vector<int> sides = BestFitSides(lengths, 30 * Min, {4, 5});
    EXPECT_EQ(sides, (std::vector<int>{0, 0, 0, 0, 0, 0, 2, 1, 1, 1, 1, 1, 1}));
    best = Unplaced(13);
    ASSERT_TRUE(BestFit(best, lengths, 30, {4, 5}));
    EXPECT_EQ(Tracks(best.Lists[0]), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Tracks(best.Lists[1]), (std::vector<int>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(Tracks(best.Lists[2]), (std::vector<int>{7}));
}

struct PlanCase {
    const char* name;
    std::vector<qint64> lengths;
    int sideMinutes;
    TTapeSpacing spacing;
    std::array<std::vector<int>, 3> firstFit, bestFit;
};

TEST(BestFit, FillsWhatListOrderLeavesAndEvensTheSides) {
    const std::vector<PlanCase> cases = {
        {"list order leaves each side half empty",
         {23 * Min, 23 * Min + 10 * Sec, 22 * Min, 21 * Min, 21 * Min + 30 * Sec},
         45,
         {0, 0},
         {{{1}, {2}, {3, 4, 5}}},
         {{{1, 5}, {2, 4}, {3}}}},
        {"all fit on one side: shared out evenly",
         {10 * Min, 10 * Min + 10 * Sec, 10 * Min + 20 * Sec, 10 * Min + 30 * Sec},
         45,
         {4, 5},
         {{{1, 2, 3, 4}, {}, {}}},
         {{{1, 4}, {2, 3}, {}}}},
        {"gap and leader counted: two tracks a side where three fit without them",
         {38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec},
         2,
         {4, 5},
         {{{1, 2}, {3, 4}, {5, 6}}},
         {{{1, 2}, {3, 4}, {5, 6}}}},
        {"without them, three",
         {38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec, 38 * Sec},
         2,
         {0, 0},
         {{{1, 2, 3}, {4, 5, 6}, {}}},
         {{{1, 2, 3}, {4, 5, 6}, {}}}},
        {"later, shorter tracks join side 2 and even the sides",
         {40 * Min, 10 * Min, 1 * Min, 50 * Min, 4 * Min},
         45,
         {4, 5},
         {{{1}, {2, 3}, {4, 5}}},
         {{{1}, {2, 3, 5}, {4}}}},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        TPlan order = Unplaced(int(c.lengths.size()));
        ASSERT_TRUE(Distribute(order, c.lengths, c.sideMinutes, c.spacing));
        TPlan best = Unplaced(int(c.lengths.size()));
        ASSERT_TRUE(BestFit(best, c.lengths, c.sideMinutes, c.spacing));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Tracks(order.Lists[i]), c.firstFit[i]) << "list order, list " << i;
            EXPECT_EQ(Tracks(best.Lists[i]), c.bestFit[i]) << "best fit, list " << i;
        }
    }
}

// A plan that holds the most already, in the user's order, stays as it is; the sides of
// any other plan list their tracks in the order of the lists, not of the disc.
TEST(BestFit, KeepsTheListOrder) {
    const std::vector<qint64> lengths(4, 20 * Min);
    TPlan plan;
    plan.Lists[0] = {{u"c"_s, 3}, {u"a"_s, 1}};
    plan.Lists[1] = {{u"d"_s, 4}, {u"b"_s, 2}};
    const TPlan before = plan;
    ASSERT_TRUE(BestFit(plan, lengths, 45, {4, 5}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(plan.Lists[i], before.Lists[i]);

    // 4, 2, 3, 1 in the lists, where list order leaves track 1 out: the best plan pairs 4
    // with 1 and 2 with 3, and lists each side in the lists' order.
    plan.Lists = {TPlanList{{u"d"_s, 4}, {u"b"_s, 2}}, TPlanList{{u"c"_s, 3}, {u"a"_s, 1}}, {}};
    ASSERT_TRUE(BestFit(plan, {13 * Min, 30 * Min, 14 * Min, 31 * Min}, 45, {0, 0}));
    EXPECT_EQ(Tracks(plan.Lists[0]), (std::vector<int>{4, 1}));
    EXPECT_EQ(Tracks(plan.Lists[1]), (std::vector<int>{2, 3}));
    EXPECT_TRUE(plan.Lists[2].empty());
}

TEST(BestFit, LengthsThatDoNotCoverTheListLeaveThePlanAlone) {
    TPlan plan = Unplaced(3);
    const TPlan before = plan;
    EXPECT_FALSE(BestFit(plan, {Min, Min}, 45, {4, 5}));
    EXPECT_EQ(plan.Lists[2], before.Lists[2]);
    TPlan empty;
    const auto result = BestFit(empty, {}, 45, {4, 5});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->Free[0], 45 * Min);
}

// Past the exact range (sides of hours) the plan is made in coarser steps and still fits;
// past 254 tracks (files) too.
TEST(BestFit, LongSidesAndManyTracksStillFit) {
    QRandomGenerator random(5);
    std::vector<qint64> lengths;
    for (int i = 0; i < 20; ++i)
        lengths.push_back(random.bounded(10 * Min, 20 * Min));
    TPlan plan = Unplaced(20);
    auto result = BestFit(plan, lengths, 600, {4, 5});
    ASSERT_TRUE(result);
    // All twenty go on, shared out within a track of even.
    EXPECT_TRUE(plan.Lists[2].empty());
    EXPECT_GT(result->Free[0], 0);
    EXPECT_GT(result->Free[1], 0);
    EXPECT_LT(std::abs(result->Free[0] - result->Free[1]), 20 * Min);

    lengths.clear();
    for (int i = 0; i < 300; ++i)
        lengths.push_back(random.bounded(4 * Sec, 20 * Sec));
    plan = Unplaced(300);
    result = BestFit(plan, lengths, 23, {4, 5});
    ASSERT_TRUE(result);
    // Short files fill a side to within what rounding each up to a whole second costs.
    for (int s = 0; s < 2; ++s) {
        EXPECT_GT(result->Free[s], 0);
        EXPECT_LT(result->Free[s], qint64(plan.Lists[s].size()) * Sec);
    }
}
