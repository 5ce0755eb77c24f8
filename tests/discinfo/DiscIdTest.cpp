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

// The table the CD device gives: a drive ends a CD-Extra disc's audio at the session gap, an
// image may put its data right after the audio; either way the ID is the audio's.
TEST(DiscId, FromTheDevicesTableOfContents) {
    const std::vector<qint64> starts(Starts22.begin(), Starts22.end());
    const QString published = QStringLiteral("xUp1F2NkfP8s8jaeFn_Av3jNEI4-");
    const struct {
        const char* what;
        platform::DiscToc toc;
        QString id; // empty: no ID
    } cases[] = {
        {"audio only", {1, starts, LeadOut22, -1}, published},
        {"CD-Extra in a drive", {1, starts, LeadOut22, LeadOut22 + 11400}, published},
        {"CD-Extra whose table ends at the data",
         {1, starts, LeadOut22 + 11400, LeadOut22 + 11400},
         published},
        // The gap would end inside the last track: the table's lead-out is the audio's end.
        {"an image with its data right after a short last track",
         {1, {0, 5000}, 6000, 6000},
         discinfo::ComputeDiscIds(1, {0, 5000}, 6000)->MusicBrainz},
        {"another first track",
         {2, {0, 19850}, 49850, -1},
         discinfo::ComputeDiscIds(2, {0, 19850}, 49850)->MusicBrainz},
        {"no track", {1, {}, 1000, -1}, {}},
        {"longer than any disc", {1, {0, 5000}, qint64(1) << 33, -1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        const auto ids = discinfo::DiscIdsOf(c.toc, &error);
        EXPECT_EQ(ids ? ids->MusicBrainz : QString(), c.id);
        EXPECT_EQ(error.isEmpty(), bool(ids));
        if (ids) {
            EXPECT_EQ(ids->TrackCount(), c.toc.Tracks());
        }
    }
}

} // namespace
