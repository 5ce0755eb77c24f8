#include "cassette/BestFit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace cassette {

namespace {

// What a side of placed weight s (its tracks' lengths with a gap each) takes on the tape:
// one gap fewer than its tracks, and the leader.
long long TapeTime(long long s, int step, TTapeSpacing spacing) {
    return s == 0 ? 0 : s * step - spacing.Gap + spacing.Leader;
}

// The two-sided fit as reachability: row s1 of `reach` is a bitset over s2, and a bit is set
// when some tracks weigh s1 on side 1 and s2 on side 2. Each track, taken in turn, adds its
// weight to either side of every state reached before it. The track that first reached a
// state is kept for it, so a plan can be read back from its final state: the track that
// reached it came from a state one side lighter by its weight, reached by earlier tracks.
template <class Index> class TwoSides {
public:
    // Only states from which some plan can still hold `least` are followed: a lower bound
    // of the best plan, so that the best are all found.
    TwoSides(const std::vector<long long>& weights, long long states, long long least)
        : FWeights(weights), FStates(states), FWords((states + 63) / 64),
          FReach(size_t(states * FWords), 0), FFirst(new Index[size_t(states * states)]) {
        Set(0, 0, 0);
        long long rest = 0;
        for (long long w : FWeights)
            rest += w;
        long long reached = 0; // no state weighs more than the tracks so far on a side
        long long sum = 0;     // nor more than all of them on both
        for (size_t k = 0; k < FWeights.size(); ++k) {
            reached = std::min(FStates - 1, reached + FWeights[k]);
            sum += FWeights[k];
            rest -= FWeights[k];
            Add(Index(k + 1), FWeights[k], reached, sum, least - rest);
        }
    }

    bool Reached(long long s1, long long s2) const {
        return (FReach[size_t(s1 * FWords + s2 / 64)] >> (s2 % 64)) & 1;
    }

    // The highest s2 reached in row s1, or -1.
    long long Highest(long long s1) const {
        for (long long j = FWords - 1; j >= 0; --j)
            if (const uint64_t w = FReach[size_t(s1 * FWords + j)])
                return j * 64 + 63 - std::countl_zero(w);
        return -1;
    }

    // Which side each track of a reached state is on (2: on neither).
    std::vector<int> Sides(long long s1, long long s2) const {
        std::vector<int> sides(FWeights.size(), 2);
        while (s1 > 0 || s2 > 0) {
            const Index k = FFirst[size_t(s1 * FStates + s2)];
            const long long w = FWeights[size_t(k - 1)];
            if (s1 >= w && Reached(s1 - w, s2) && FFirst[size_t((s1 - w) * FStates + s2)] < k) {
                sides[size_t(k - 1)] = 0;
                s1 -= w;
            } else {
                sides[size_t(k - 1)] = 1;
                s2 -= w;
            }
        }
        return sides;
    }

private:
    void Set(long long s1, long long s2, Index k) {
        FReach[size_t(s1 * FWords + s2 / 64)] |= uint64_t(1) << (s2 % 64);
        FFirst[size_t(s1 * FStates + s2)] = k;
    }

    // Track k of weight w, on either side of every state so far. No state weighs more than
    // `reached` on a side nor `sum` on both; one lighter than `lowest` on both can no longer
    // lead to the best plans and is not followed. Rows and words from the top down, so that
    // what this track adds is never taken up again by it.
    void Add(Index k, long long w, long long reached, long long sum, long long lowest) {
        const long long shiftWords = w / 64;
        const int shiftBits = int(w % 64);
        const uint64_t lastMask =
            FStates % 64 == 0 ? ~uint64_t(0) : (uint64_t(1) << (FStates % 64)) - 1;
        for (long long s1 = std::min(reached, sum); s1 >= 0; --s1) {
            const long long high = std::min(reached, sum - s1);
            const long long low = std::max(0LL, lowest - s1);
            if (low > high) continue;
            uint64_t* row = &FReach[size_t(s1 * FWords)];
            const uint64_t* lighter = s1 >= w ? &FReach[size_t((s1 - w) * FWords)] : nullptr;
            for (long long j = high / 64; j >= low / 64; --j) {
                // Side 2 heavier by w: the row shifted up by w bits.
                uint64_t shifted = 0;
                const long long from = j - shiftWords;
                if (from >= 0) {
                    shifted = row[from] << shiftBits;
                    if (shiftBits != 0 && from >= 1) shifted |= row[from - 1] >> (64 - shiftBits);
                }
                uint64_t next = row[j] | shifted | (lighter ? lighter[j] : 0);
                if (j == FWords - 1) next &= lastMask;
                uint64_t fresh = next & ~row[j];
                while (fresh) {
                    const int bit = std::countr_zero(fresh);
                    FFirst[size_t(s1 * FStates + j * 64 + bit)] = k;
                    fresh &= fresh - 1;
                }
                row[j] = next;
            }
        }
    }

    const std::vector<long long>& FWeights;
    const long long FStates;
    const long long FWords;
    std::vector<uint64_t> FReach;
    std::unique_ptr<Index[]> FFirst;
};

// One side filled as full as the tracks not yet placed (sides[i] == 2) can fill it, up to
// room: a subset sum over a bitset, with the track that first reached each sum to read the
// chosen tracks back. Marks them with `side` and gives their weight.
long long FillSide(const std::vector<long long>& weights, long long room, std::vector<int>& sides,
                   int side) {
    const size_t words = size_t(room / 64 + 1);
    std::vector<uint64_t> reach(words, 0);
    std::vector<int> first(size_t(room + 1), -1);
    reach[0] = 1;
    first[0] = 0;
    for (size_t k = 0; k < weights.size(); ++k) {
        if (sides[k] != 2) continue;
        const long long w = weights[k];
        const size_t shiftWords = size_t(w / 64);
        const int shiftBits = int(w % 64);
        for (size_t j = words; j-- > shiftWords;) {
            const size_t from = j - shiftWords;
            uint64_t shifted = reach[from] << shiftBits;
            if (shiftBits != 0 && from >= 1) shifted |= reach[from - 1] >> (64 - shiftBits);
            uint64_t fresh = shifted & ~reach[j];
            while (fresh) {
                const long long sum = static_cast<long long>(j) * 64 + std::countr_zero(fresh);
                if (sum <= room) {
                    first[size_t(sum)] = int(k + 1);
                    reach[j] |= uint64_t(1) << (sum % 64);
                }
                fresh &= fresh - 1;
            }
        }
    }
    long long best = room;
    while (first[size_t(best)] < 0)
        --best;
    for (long long sum = best; sum > 0;) {
        const size_t k = size_t(first[size_t(sum)] - 1);
        sides[k] = side;
        sum -= weights[k];
    }
    return best;
}

template <class Index>
std::vector<int> Solve(const std::vector<long long>& weights, long long states, int step,
                       TTapeSpacing spacing) {
    // Heaviest first: what is left to place shrinks fastest, and with it the states that can
    // still lead to the best plans.
    std::vector<size_t> order(weights.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return weights[a] > weights[b]; });
    std::vector<long long> sorted;
    for (size_t i : order)
        sorted.push_back(weights[i]);
    // Side 1 as full as it can be, then side 2 from the rest: a plan that holds at least so
    // much, and when it fills both sides to the brim, none holds more and none is more even.
    const long long room = states - 1;
    std::vector<int> greedy(weights.size(), 2);
    const long long side1 = FillSide(weights, room, greedy, 0);
    const long long side2 = FillSide(weights, room, greedy, 1);
    if (side1 == room && side2 == room) return greedy;
    const TwoSides<Index> dp(sorted, states, side1 + side2);
    long long most = 0;
    for (long long s1 = 0; s1 < states; ++s1)
        if (const long long s2 = dp.Highest(s1); s2 >= 0) most = std::max(most, s1 + s2);
    long long best1 = 0, uneven = -1;
    for (long long s1 = std::max(0LL, most - (states - 1)); s1 <= std::min(most, states - 1);
         ++s1) {
        const long long s2 = most - s1;
        if (!dp.Reached(s1, s2)) continue;
        const long long u = std::abs(TapeTime(s1, step, spacing) - TapeTime(s2, step, spacing));
        if (uneven < 0 || u < uneven) {
            uneven = u;
            best1 = s1;
        }
    }
    const std::vector<int> sides = dp.Sides(best1, most - best1);
    std::vector<int> placed(weights.size(), 2);
    for (size_t k = 0; k < order.size(); ++k)
        placed[order[k]] = sides[k];
    return placed;
}

} // namespace

TFitScore ScoreSides(const std::vector<int>& seconds, const std::vector<int>& sides,
                     int sideSeconds, TTapeSpacing spacing) {
    long long weight[2] = {0, 0};
    for (size_t i = 0; i < seconds.size() && i < sides.size(); ++i)
        if (sides[i] == 0 || sides[i] == 1) weight[sides[i]] += seconds[i] + spacing.Gap;
    TFitScore score;
    const long long time[2] = {TapeTime(weight[0], 1, spacing), TapeTime(weight[1], 1, spacing)};
    score.Fits = time[0] < sideSeconds && time[1] < sideSeconds;
    score.Total = weight[0] + weight[1];
    score.Uneven = std::abs(time[0] - time[1]);
    return score;
}

bool Better(const TFitScore& a, const TFitScore& b) {
    if (a.Fits != b.Fits) return a.Fits;
    if (a.Total != b.Total) return a.Total > b.Total;
    return a.Uneven < b.Uneven;
}

std::vector<int> BestFitSides(const std::vector<int>& seconds, int sideSeconds,
                              TTapeSpacing spacing) {
    std::vector<int> sides(seconds.size(), 2);
    // A side of tracks weighing s (each track with a gap) takes s - gap + leader on the tape,
    // which must stay below the side's length.
    const long long room = (long long)sideSeconds - 1 - spacing.Leader + spacing.Gap;
    // A track of no length still takes a step, so that every placed track is seen.
    const auto weight = [&](size_t i) { return std::max<long long>(1, seconds[i] + spacing.Gap); };
    long long all = 0;
    for (size_t i = 0; i < seconds.size(); ++i)
        if (weight(i) <= room) all += weight(i);
    if (all == 0) return sides;
    // A side never holds more than its room, nor more than all the tracks. Past the exact
    // range the weights go in coarser steps, rounded up, so the plan still fits.
    int step = 1;
    while ((std::min(room, all) / step) > BestFitExactSeconds)
        ++step;
    const long long stepRoom = room / step;
    std::vector<long long> weights;
    std::vector<size_t> which;
    long long placeable = 0;
    for (size_t i = 0; i < seconds.size(); ++i) {
        const long long w = (weight(i) + step - 1) / step;
        if (w > stepRoom) continue;
        weights.push_back(w);
        which.push_back(i);
        placeable += w;
    }
    if (weights.empty()) return sides;
    const long long states = std::min(stepRoom, placeable) + 1;
    const std::vector<int> placed = weights.size() < 255
                                        ? Solve<uint8_t>(weights, states, step, spacing)
                                        : Solve<uint16_t>(weights, states, step, spacing);
    // Both sides are as long: side 1 is the one with the first placed track.
    int swap = -1;
    for (size_t k = 0; k < placed.size(); ++k) {
        if (placed[k] == 2) continue;
        if (swap < 0) swap = placed[k];
        sides[which[k]] = swap == 1 ? 1 - placed[k] : placed[k];
    }
    return sides;
}

std::optional<TDistribution> BestFit(TPlan& plan, const std::vector<qint64>& lengths,
                                     int sideMinutes, TTapeSpacing spacing) {
    const std::optional<TPlanList> items = AllItems(plan, lengths);
    if (!items) return std::nullopt;
    const TPlanList& all = *items;
    const int sideSeconds = int(std::min<qint64>(SideCapacity(sideMinutes) / 1000, 1 << 30));
    std::vector<int> seconds;
    for (const TPlanItem& item : all)
        seconds.push_back(int(std::min<qint64>((lengths[item.Track - 1] + 999) / 1000, 1 << 30)));
    const std::vector<int> sides = BestFitSides(seconds, sideSeconds, spacing);

    // The plan in list order, when it holds as much as evenly, costs nothing to keep.
    TPlan inOrder = plan;
    Distribute(inOrder, lengths, sideMinutes, spacing);
    std::vector<int> orderSides;
    for (int list = 0; list < 3; ++list)
        for (size_t i = 0; i < inOrder.Lists[list].size(); ++i)
            orderSides.push_back(list);
    if (!Better(ScoreSides(seconds, sides, sideSeconds, spacing),
                ScoreSides(seconds, orderSides, sideSeconds, spacing))) {
        plan = std::move(inOrder);
        return Measure(plan, lengths, sideMinutes, spacing);
    }
    for (TPlanList& list : plan.Lists)
        list.clear();
    for (size_t i = 0; i < all.size(); ++i)
        plan.Lists[size_t(sides[i])].push_back(all[i]);
    return Measure(plan, lengths, sideMinutes, spacing);
}

} // namespace cassette
