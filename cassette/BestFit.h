#pragma once

// The best fit of a tape: the tracks placed so that the two sides together hold the most,
// the sides as even as can be among the plans that hold as much.

#include <QtGlobal>
#include <optional>
#include <vector>

#include "cassette/CassPlan.h"

namespace cassette {

// What a placement of tracks holds, in milliseconds. A side of k > 0 tracks takes
// leader + lengths + (k - 1) gaps on the tape and fits when that is below the side's
// capacity. Total is the placed tracks' lengths, each with the gap that follows it; Uneven
// is the difference of the two sides' times on tape (an empty side takes none).
struct TFitScore {
    bool Fits = false;
    qint64 Total = 0;
    qint64 Uneven = 0;
};

// sides[i] is 0 or 1 for a track placed on side 1 or 2, anything else for one left out;
// ms[i] is its length in milliseconds.
TFitScore ScoreSides(const std::vector<qint64>& ms, const std::vector<int>& sides,
                     qint64 capacityMs, TTapeSpacing spacing);

// True when a is the better plan: it fits and holds more, or as much with sides more even.
bool Better(const TFitScore& a, const TFitScore& b);

// The sides (0, 1; 2 for left out) of tracks of these lengths on a tape of capacityMs a
// side, chosen so that the sides hold the most and, among such plans, are the most even;
// side 1 holds the first placed track. The search counts the lengths in whole seconds
// rounded up (coarser steps past BestFitExactSeconds of tracks a side), where every plan
// fits, and then, where that rounding can have cost a track, in coarser steps rounded down,
// where every plan that fits is one of the search's. Every plan it considers is scored in
// milliseconds, and the best is mended to the millisecond. The plan given always fits; it is
// the best there is when every length is a whole number of seconds (within the exact range),
// and otherwise may fall short of the best by what rounding a few tracks costs.
std::vector<int> BestFitSides(const std::vector<qint64>& ms, qint64 capacityMs,
                              TTapeSpacing spacing);

// Up to this many seconds of tracks on each side the search counts in whole seconds.
inline constexpr int BestFitExactSeconds = 6000;

// The plan made by the best fit, its tracks in list order on each side and among the
// unplaced. It never holds less than the list order plan, which is kept as it is when it
// holds as much, as evenly. Gives nothing, and leaves the plan alone, when lengths do not
// cover a listed track.
std::optional<TDistribution> BestFit(TPlan& plan, const std::vector<qint64>& lengths,
                                     int sideMinutes, TTapeSpacing spacing);

} // namespace cassette
