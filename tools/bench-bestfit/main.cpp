// What the cassette planner's best fit costs: a plan made for discs of many tracks on the
// longest standard tape, with the usual gap and leader. Prints the median and the slowest
// of repeated plans per disc against the 50 ms a command may take and still feel instant.

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cassette/BestFit.h"

namespace {

constexpr qint64 Sec = 1000;
constexpr double InstantMs = 50;

struct Disc {
    const char* Name;
    int Tracks;
    qint64 Shortest, Longest; // milliseconds
    int SideMinutes;
    // Lengths in steps of this many milliseconds (1: any length).
    qint64 Grain = 1;
};

// Milliseconds for each of `rounds` plans of a disc of this shape, a new disc each round.
std::vector<double> Time(const Disc& disc, int rounds) {
    QRandomGenerator random(17);
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        std::vector<qint64> lengths;
        cassette::TPlan plan;
        for (int n = 1; n <= disc.Tracks; ++n) {
            lengths.push_back(random.bounded(disc.Shortest, disc.Longest) / disc.Grain *
                              disc.Grain);
            plan.Lists[2].push_back({QStringLiteral("Track %1").arg(n), n});
        }
        QElapsedTimer clock;
        clock.start();
        const auto result = cassette::BestFit(plan, lengths, disc.SideMinutes,
                                              {cassette::DefaultGap, cassette::DefaultLeader});
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (!result) std::printf("  no plan?\n");
    }
    std::sort(ms.begin(), ms.end());
    return ms;
}

} // namespace

int main() {
    // A full disc holds 80 minutes: 99 tracks of it are 48 s on average; the C120 holds an
    // hour a side, the most any standard tape does.
    const Disc discs[] = {
        {"99 tracks of 4 to 93 s (an 80-minute disc) on a C120", 99, 4 * Sec, 93 * Sec, 60},
        {"99 tracks of 20 to 76 s on a C120", 99, 20 * Sec, 76 * Sec, 60},
        {"99 tracks of 4 s to 4 min on a C120", 99, 4 * Sec, 240 * Sec, 60},
        {"99 files of 1 to 2 min on a C120", 99, 60 * Sec, 120 * Sec, 60},
        {"99 files of 2 to 5 min on a C120", 99, 120 * Sec, 300 * Sec, 60},
        // In whole minutes with the gap, no plan fills a side to the second: the search
        // cannot stop early.
        {"99 tracks of whole minutes, 1 to 4, on a C120", 99, 60 * Sec, 300 * Sec, 60, 60 * Sec},
        {"99 tracks of whole minutes, 1 to 2, on a C120", 99, 60 * Sec, 180 * Sec, 60, 60 * Sec},
        {"18 tracks of 2 to 6 min on a C90", 18, 120 * Sec, 360 * Sec, 45},
        {"40 tracks of 1 to 3 min on a C46", 40, 60 * Sec, 180 * Sec, 23},
    };
    bool instant = true;
    std::printf("best fit of a cassette plan (gap %d s, leader %d s):\n", cassette::DefaultGap,
                cassette::DefaultLeader);
    for (const Disc& disc : discs) {
        const std::vector<double> ms = Time(disc, 21);
        const double median = ms[ms.size() / 2], slowest = ms.back();
        std::printf("  %-56s median %6.2f ms, slowest %6.2f ms\n", disc.Name, median, slowest);
        instant = instant && slowest < InstantMs;
    }
    std::printf("  every plan under %.0f ms: %s\n", InstantMs, instant ? "yes" : "NO");
    return instant ? 0 : 1;
}
