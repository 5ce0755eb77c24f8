// The pregap's first sector, searched in the Q sub-channel of the sectors before a track: exact
// where the sub-channel reads, past sectors it cannot read, and "not known" where it cannot
// tell, in a few reads.

#include <gtest/gtest.h>
#include <set>

#include "platform/SubchannelGaps.h"

namespace {

using platform::FindPregapStart;
using platform::QPosition;

// A disc of tracks 1 (from 0), 2 (its pregap from `gapStart`, INDEX 01 at 10000) and 3.
struct Disc {
    qint64 GapStart = 9850;
    std::set<qint64> Unreadable;
    int Reads = 0;
    std::optional<QPosition> Q(qint64 lsn) {
        ++Reads;
        if (Unreadable.count(lsn)) return std::nullopt;
        if (lsn < GapStart) return QPosition{1, 1};
        if (lsn < 10000) return QPosition{2, 0};
        return QPosition{2, 1};
    }
};

TEST(SubchannelGaps, FindsThePregapsFirstSector) {
    struct Case {
        const char* What;
        qint64 GapStart;
        std::set<qint64> Unreadable;
        qint64 Found;
    };
    std::set<qint64> scattered;
    for (qint64 lsn = 3; lsn < 10000; lsn += 7)
        scattered.insert(lsn);
    const Case cases[] = {
        {"a gap of two seconds", 9850, {}, 9850},
        {"a gap of one sector", 9999, {}, 9999},
        {"no gap", 10000, {}, 10000},
        {"a gap of most of the track", 12, {}, 12},
        {"every seventh sector unreadable", 9850, scattered, 9850},
        {"sectors near the gap's start unreadable", 9850, {9846, 9847, 9852, 9853}, 9850},
        {"the sectors at the gap's start unreadable: it cannot tell", 9850, {9849, 9850}, -1},
        {"the sector in front of INDEX 01 unreadable, no gap", 10000, {9999}, -1},
        {"nothing readable", 9850,
         [] {
             std::set<qint64> all;
             for (qint64 lsn = 0; lsn < 10000; ++lsn)
                 all.insert(lsn);
             return all;
         }(),
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        Disc disc{c.GapStart, c.Unreadable};
        EXPECT_EQ(FindPregapStart([&](qint64 lsn) { return disc.Q(lsn); }, 2, 0, 10000), c.Found);
        EXPECT_LE(disc.Reads, 200);
    }
    Disc plain;
    FindPregapStart([&](qint64 lsn) { return plain.Q(lsn); }, 2, 0, 10000);
    EXPECT_LE(plain.Reads, 16) << "a binary search over the track";
}

TEST(SubchannelGaps, ASubchannelThatSaysWhatCannotBeIsNotTaken) {
    // The track after already, or index 1 of the track in front of its INDEX 01.
    for (const QPosition odd : {QPosition{3, 1}, QPosition{2, 1}}) {
        const auto q = [&](qint64 lsn) -> std::optional<QPosition> {
            if (lsn == 9999) return odd;
            return lsn < 9850 ? QPosition{1, 1} : QPosition{2, 0};
        };
        EXPECT_EQ(FindPregapStart(q, 2, 0, 10000), -1);
    }
}

TEST(SubchannelGaps, ReadsTheFormattedQOfADrive) {
    // Control 0, ADR 1: track 12, index 0, relative and absolute times in BCD.
    const std::uint8_t position[16] = {0x01, 0x12, 0x00, 0x00, 0x01, 0x74, 0, 0x04, 0x33, 0x05};
    EXPECT_EQ(platform::ParseQPosition(position), (QPosition{12, 0}));
    // ADR 2 carries the catalogue number, ADR 3 an ISRC: no position.
    const std::uint8_t catalogue[16] = {0x02, 0x07, 0x24, 0x38};
    EXPECT_FALSE(platform::ParseQPosition(catalogue));
    // A track number that is no BCD, as a damaged sub-channel gives.
    const std::uint8_t damaged[16] = {0x41, 0x1A, 0x01};
    EXPECT_FALSE(platform::ParseQPosition(damaged));
}

} // namespace
