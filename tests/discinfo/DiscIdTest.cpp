// Disc IDs from a table of contents in logical sectors.

#include <gtest/gtest.h>

#include "common/QtPrint.h"
#include "discinfo/DiscId.h"

namespace {

// A published table of 22 tracks (its offsets less the 150-sector lead-in).
const std::vector<int> Starts22 = {0,      9550,   25737,  39147,  53645,  63585,  77367,  94727,
                                   107120, 123402, 135372, 148272, 161047, 174640, 191872, 205395,
                                   217860, 228550, 239440, 255320, 266782, 288600};
constexpr int LeadOut22 = 303452;

TEST(DiscId, PublishedTableGivesItsIds) {
    const auto ids = discinfo::ComputeDiscIds(1, Starts22, LeadOut22);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->MusicBrainz, QStringLiteral("xUp1F2NkfP8s8jaeFn_Av3jNEI4-"));
    EXPECT_EQ(ids->Freedb, QStringLiteral("370fce16"));
    EXPECT_EQ(ids->FirstTrack, 1);
    EXPECT_EQ(ids->LastTrack, 22);
    EXPECT_EQ(ids->TrackCount(), 22);
}

TEST(DiscId, CDExtraEndsItsAudioBeforeTheSessionGap) {
    // The same 22 audio tracks with a data session after them: the data track starts
    // 11 400 sectors after the audio's end and the disc ends well after that.
    const int dataStart = LeadOut22 + 11400;
    const auto ids = discinfo::ComputeDiscIds(1, Starts22, dataStart + 40000, dataStart);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->MusicBrainz, QStringLiteral("xUp1F2NkfP8s8jaeFn_Av3jNEI4-"));
    EXPECT_EQ(ids->Freedb, QStringLiteral("370fce16"));
    EXPECT_EQ(ids->TrackCount(), 22);
}

TEST(DiscId, ADiscWhoseFirstTrackIsNotOne) {
    const auto ids = discinfo::ComputeDiscIds(2, {0, 19850}, 49850);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->FirstTrack, 2);
    EXPECT_EQ(ids->LastTrack, 3);
    EXPECT_EQ(ids->MusicBrainz.size(), 28);
    EXPECT_NE(ids->MusicBrainz, discinfo::ComputeDiscIds(1, {0, 19850}, 49850)->MusicBrainz);
}

TEST(DiscId, TablesThatCannotBeADisc) {
    const struct {
        const char* what;
        int first;
        std::vector<int> starts;
        int leadOut;
        int dataStart;
    } cases[] = {
        {"no track", 1, {}, 1000, -1},
        {"track 0", 0, {0, 5000}, 9000, -1},
        {"beyond track 99", 98, {0, 5000, 7000}, 9000, -1},
        {"starts out of order", 1, {0, 7000, 5000}, 9000, -1},
        {"the same start twice", 1, {0, 5000, 5000}, 9000, -1},
        {"lead-out before the last start", 1, {0, 5000}, 4000, -1},
        {"data track too close to the audio", 1, {0, 5000}, 30000, 16000},
        {"data track after the end", 1, {0, 5000}, 30000, 31000},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(discinfo::ComputeDiscIds(c.first, c.starts, c.leadOut, c.dataStart, &error))
            << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

} // namespace
