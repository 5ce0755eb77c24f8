#pragma once

// The best fit of a tape: the tracks placed so that the two sides together hold the most,
// the sides as even as can be among the plans that hold as much.

#include <optional>
#include <vector>

#include "cassette/CassPlan.h"

namespace cassette {

// What a placement of tracks holds, in whole seconds. A side of k > 0 tracks takes
// leader + lengths + (k - 1) gaps on the tape and fits when that is below the side's length
// (so a plan that fits in whole seconds rounded up fits in milliseconds too). Total is the
// placed tracks' lengths, each with the gap that follows it; Uneven is the difference of
// the two sides' times on tape (an empty side takes none).
struct TFitScore {
    bool Fits = false;
    long long Total = 0;
    long long Uneven = 0;
};

// sides[i] is 0 or 1 for a track placed on side 1 or 2, anything else for one left out;
// seconds[i] is its length in whole seconds.
TFitScore ScoreSides(const std::vector<int>& seconds, const std::vector<int>& sides,
                     int sideSeconds, TTapeSpacing spacing);

// True when a is the better plan: it fits and holds more, or as much with sides more even.
bool Better(const TFitScore& a, const TFitScore& b);

// The sides (0, 1; 2 for left out) of tracks of these lengths in whole seconds on a tape
// of sideSeconds a side, chosen so that the sides hold the most and, among such plans, are
// the most even; side 1 holds the first placed track. Exact as long as a side holds at
// most some 100 minutes of tracks (BestFitExactSeconds); past that, lengths are counted in
// coarser steps, and the plan still fits.
std::vector<int> BestFitSides(const std::vector<int>& seconds, int sideSeconds,
                              TTapeSpacing spacing);

// Up to this many seconds of tracks on each side the best fit is exact.
inline constexpr int BestFitExactSeconds = 6000;

// The plan made by the best fit, its tracks in list order on each side and among the
// unplaced. A plan in list order that holds as much, as evenly, is kept as it is. Gives
// nothing, and leaves the plan alone, when lengths do not cover a listed track.
std::optional<TDistribution> BestFit(TPlan& plan, const std::vector<qint64>& lengths,
                                     int sideMinutes, TTapeSpacing spacing);

} // namespace cassette
