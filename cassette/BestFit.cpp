#include "cassette/BestFit.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace cassette {

namespace {

// What a side of placed weight w (its tracks' lengths with a gap each) takes on the tape:
// one gap fewer than its tracks, and the leader.
qint64 TapeTime(qint64 w, TTapeSpacing spacing) {
    return w == 0 ? 0 : w - qint64(spacing.Gap) * 1000 + qint64(spacing.Leader) * 1000;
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
    void Sides(long long s1, long long s2, std::vector<int>& sides) const {
        sides.assign(FWeights.size(), 2);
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

// The best plan offered so far, each scored in milliseconds.
class TBest {
public:
    TBest(const std::vector<qint64>& ms, qint64 capacity, TTapeSpacing spacing)
        : FMs(ms), FCapacity(capacity), FSpacing(spacing) {}

    void Offer(const std::vector<int>& sides) {
        const TFitScore score = ScoreSides(FMs, sides, FCapacity, FSpacing);
        if (!score.Fits || (!FSides.empty() && !Better(score, FScore))) return;
        FScore = score;
        FSides = sides;
    }
    bool Found() const { return !FSides.empty(); }
    qint64 Total() const { return FScore.Total; }
    const std::vector<int>& Sides() const { return FSides; }

private:
    const std::vector<qint64>& FMs;
    const qint64 FCapacity;
    const TTapeSpacing FSpacing;
    TFitScore FScore;
    std::vector<int> FSides;
};

// How many plans one search offers at most: enough for every state of the diagonals that
// can hold the most, few enough to stay instant.
constexpr int MaxOffers = 256;

// The steps of a side in the search of lengths rounded down.
constexpr qint64 RoundedDownSteps = 1024;

enum class TRound { Up, Down };

// One search of the two sides with each track's weight (its length and a gap) counted in
// steps of `unit` milliseconds. Rounded up, every plan of the search fits; rounded down,
// every plan that fits is one of the search's, though the plan it keeps for a state may not
// fit. Either way the plans of the heaviest states are offered to `best`, for as long as a
// state can still hold more than the best plan so far. `room` is the most weight a side
// may take, in milliseconds.
template <class Index>
void Search(const std::vector<qint64>& weightsMs, qint64 unit, qint64 room, TRound round,
            TBest& best) {
    const qint64 roomUnits = room / unit;
    std::vector<size_t> which;
    std::vector<long long> weights;
    long long placeable = 0;
    for (size_t i = 0; i < weightsMs.size(); ++i) {
        const qint64 w = weightsMs[i];
        // A track of no length still takes a step, so that every placed track is seen.
        const long long u =
            std::max<qint64>(1, round == TRound::Up ? (w + unit - 1) / unit : w / unit);
        // Past the room rounded down it fits in no plan, rounded either way.
        if (u > roomUnits || w > room) continue;
        which.push_back(i);
        weights.push_back(u);
        placeable += u;
    }
    if (weights.empty()) return;
    const long long states = std::min<long long>(roomUnits, placeable) + 1;
    const long long count = static_cast<long long>(weights.size());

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
    std::vector<int> sortedSides, sides;
    const auto offer = [&] {
        sides.assign(weightsMs.size(), 2);
        for (size_t k = 0; k < order.size(); ++k)
            sides[which[order[k]]] = sortedSides[k];
        best.Offer(sides);
    };

    // The most a plan on the diagonal of total d can hold in milliseconds: rounded up, no
    // more than its steps; rounded down, less than a step more for each of its tracks.
    const auto most = [&](long long d) {
        return round == TRound::Up ? d * unit : (d + count) * unit - 1;
    };
    long long least = 0;
    if (round == TRound::Up) {
        // Side 1 as full as it can be, then side 2 from the rest: a plan that holds at least
        // so much, and when it fills both sides to the brim, none of this search holds more.
        std::vector<int> greedy(weights.size(), 2);
        const long long side1 = FillSide(weights, states - 1, greedy, 0);
        const long long side2 = FillSide(weights, states - 1, greedy, 1);
        sides.assign(weightsMs.size(), 2);
        for (size_t k = 0; k < which.size(); ++k)
            sides[which[k]] = greedy[k];
        best.Offer(sides);
        if (side1 == states - 1 && side2 == states - 1) return;
        least = side1 + side2;
    } else if (best.Found()) {
        // A plan that holds more than the best so far weighs at least this, rounded down.
        least = std::max<long long>(0, best.Total() / unit - count);
    }
    const TwoSides<Index> dp(sorted, states, least);
    long long top = -1;
    for (long long s1 = 0; s1 < states; ++s1)
        if (const long long s2 = dp.Highest(s1); s2 >= 0) top = std::max(top, s1 + s2);
    // Each diagonal from its middle out: the most even plans first.
    int offers = 0;
    for (long long d = top; d >= least && offers < MaxOffers; --d) {
        if (best.Found() && most(d) < best.Total()) break;
        const long long lo = std::max(0LL, d - (states - 1)), hi = std::min(d, states - 1);
        for (long long t = 0, mid = d / 2; offers < MaxOffers; ++t) {
            const long long s1 = t % 2 == 0 ? mid - t / 2 : mid + (t + 1) / 2;
            if (s1 < lo && mid + (t + 1) / 2 > hi) break;
            if (s1 < lo || s1 > hi || !dp.Reached(s1, d - s1)) continue;
            dp.Sides(s1, d - s1, sortedSides);
            offer();
            ++offers;
        }
    }
}

// Mends a plan in milliseconds where the search's steps cost it: a track left out goes on
// a side that still has room for it, or takes the place of a shorter placed one that leaves
// room for it, for as long as the plan holds more. Each change makes the plan hold more, so
// it ends; the count of rounds is bounded all the same.
void FillToTheMillisecond(const std::vector<qint64>& weights, qint64 room,
                          std::vector<int>& sides) {
    qint64 load[2] = {0, 0};
    for (size_t i = 0; i < weights.size(); ++i)
        if (sides[i] == 0 || sides[i] == 1) load[sides[i]] += weights[i];
    for (size_t rounds = 0; rounds < 4 * weights.size() + 4; ++rounds) {
        // The change that adds the most: a left-out track put on, or swapped for a placed one.
        qint64 gain = 0;
        size_t in = 0, out = 0;
        for (size_t u = 0; u < weights.size(); ++u) {
            if (sides[u] == 0 || sides[u] == 1) continue;
            for (int side = 0; side < 2; ++side)
                if (load[side] + weights[u] <= room && weights[u] > gain) {
                    gain = weights[u];
                    in = u;
                    out = u;
                }
            for (size_t p = 0; p < weights.size(); ++p) {
                if (sides[p] != 0 && sides[p] != 1) continue;
                const qint64 more = weights[u] - weights[p];
                if (more > gain && load[sides[p]] + more <= room) {
                    gain = more;
                    in = u;
                    out = p;
                }
            }
        }
        if (gain <= 0) return;
        if (in == out) {
            const int side = load[0] + weights[in] <= room &&
                                     (load[0] <= load[1] || load[1] + weights[in] > room)
                                 ? 0
                                 : 1;
            sides[in] = side;
            load[side] += weights[in];
        } else {
            const int side = sides[out];
            sides[in] = side;
            sides[out] = 2;
            load[side] += weights[in] - weights[out];
        }
    }
}

} // namespace

TFitScore ScoreSides(const std::vector<qint64>& ms, const std::vector<int>& sides,
                     qint64 capacityMs, TTapeSpacing spacing) {
    qint64 weight[2] = {0, 0};
    for (size_t i = 0; i < ms.size() && i < sides.size(); ++i)
        if (sides[i] == 0 || sides[i] == 1) weight[sides[i]] += ms[i] + qint64(spacing.Gap) * 1000;
    TFitScore score;
    const qint64 time[2] = {TapeTime(weight[0], spacing), TapeTime(weight[1], spacing)};
    score.Fits = time[0] < capacityMs && time[1] < capacityMs;
    score.Total = weight[0] + weight[1];
    score.Uneven = std::abs(time[0] - time[1]);
    return score;
}

bool Better(const TFitScore& a, const TFitScore& b) {
    if (a.Fits != b.Fits) return a.Fits;
    if (a.Total != b.Total) return a.Total > b.Total;
    return a.Uneven < b.Uneven;
}

std::vector<int> BestFitSides(const std::vector<qint64>& ms, qint64 capacityMs,
                              TTapeSpacing spacing) {
    // A side of tracks weighing w (each track with a gap) takes w - gap + leader on the tape,
    // which must stay below the side's capacity.
    const qint64 room = capacityMs - 1 - qint64(spacing.Leader) * 1000 + qint64(spacing.Gap) * 1000;
    std::vector<qint64> weights;
    qint64 all = 0;
    bool whole = true;
    for (qint64 length : ms) {
        weights.push_back(std::max<qint64>(0, length) + qint64(spacing.Gap) * 1000);
        if (weights.back() <= room) all += weights.back();
    }
    TBest best(ms, capacityMs, spacing);
    if (all > 0) {
        // A side never holds more than its room, nor more than all the tracks. Past the
        // exact range the steps grow, so that the search stays instant.
        qint64 unit = 1000;
        while (std::min(room, all) / unit > BestFitExactSeconds)
            unit += 1000;
        for (qint64 w : weights)
            whole = whole && w % unit == 0;
        const auto search = [&](TRound round, qint64 step) {
            if (weights.size() < 255)
                Search<uint8_t>(weights, step, room, round, best);
            else
                Search<uint16_t>(weights, step, room, round, best);
        };
        search(TRound::Up, unit);
        // Lengths rounded up lose up to a step a track, which can cost a side a track that
        // fits in milliseconds. Rounded down, the search holds every plan that fits; it is
        // needed only where rounding lost something (lengths that are no whole steps, and a
        // plan that leaves tracks out), and it looks for whole tracks, not for the last
        // second: in steps coarse enough to stay a small part of the first search's cost.
        bool allPlaced = best.Found();
        for (size_t i = 0; allPlaced && i < weights.size(); ++i)
            allPlaced = weights[i] > room || best.Sides()[i] != 2;
        qint64 coarse = unit;
        while (std::min(room, all) / coarse > RoundedDownSteps)
            coarse += unit;
        if (!whole && !allPlaced) search(TRound::Down, coarse);
    }
    std::vector<int> sides(ms.size(), 2);
    if (!best.Found()) return sides;
    std::vector<int> mended = best.Sides();
    FillToTheMillisecond(weights, room, mended);
    best.Offer(mended);
    // Both sides are as long: side 1 is the one with the first placed track.
    int swap = -1;
    for (size_t k = 0; k < ms.size(); ++k) {
        const int placed = best.Sides()[k];
        if (placed == 2) continue;
        if (swap < 0) swap = placed;
        sides[k] = swap == 1 ? 1 - placed : placed;
    }
    return sides;
}

std::optional<TDistribution> BestFit(TPlan& plan, const std::vector<qint64>& lengths,
                                     int sideMinutes, TTapeSpacing spacing) {
    const std::optional<TPlanList> items = AllItems(plan, lengths);
    if (!items) return std::nullopt;
    const TPlanList& all = *items;
    const qint64 capacity = SideCapacity(sideMinutes);
    std::vector<qint64> ms;
    for (const TPlanItem& item : all)
        ms.push_back(lengths[item.Track - 1]);
    const std::vector<int> sides = BestFitSides(ms, capacity, spacing);

    // The plan in list order, when it holds as much as evenly, costs nothing to keep.
    TPlan inOrder = plan;
    Distribute(inOrder, lengths, sideMinutes, spacing);
    std::vector<int> orderSides;
    for (int list = 0; list < 3; ++list)
        for (size_t i = 0; i < inOrder.Lists[list].size(); ++i)
            orderSides.push_back(list);
    if (!Better(ScoreSides(ms, sides, capacity, spacing),
                ScoreSides(ms, orderSides, capacity, spacing))) {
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
