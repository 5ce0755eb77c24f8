// Disc IDs from a table of contents in logical sectors, and the identities of published discs
// as drives and images give their tables, held against what other programs compute.

#include <discid/discid.h>
#include <gtest/gtest.h>

#include "common/DiscImages.h"
#include "common/QtPrint.h"
#include "discinfo/DiscId.h"
#include "platform/CDAudioCdio.h"
#include "verify/AccurateRip.h"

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
// image may put its data right after the audio; either way the ID is the audio's, which ends at
// the table's lead-out.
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

// libdiscid's ID of a table given as discid_put takes it: first and last track, then the
// lead-out and each track's start, absolute.
QString LibdiscidId(int first, int last, const std::vector<int>& offsets) {
    int table[100] = {};
    for (size_t i = 0; i < offsets.size(); ++i)
        table[i] = offsets[i];
    DiscId* disc = discid_new();
    const QString id =
        discid_put(disc, first, last, table) ? QString::fromLatin1(discid_get_id(disc)) : QString();
    discid_free(disc);
    return id;
}

// A drive's table: the absolute starts of every track, which ones are audio, the lead-out.
platform::DiscToc DriveToc(const std::vector<qint64>& lbas, const std::vector<bool>& audio,
                           qint64 leadOut) {
    return platform::AudioToc(lbas, audio, leadOut).Sectors();
}

// Every identity of a disc as other programs compute them: MusicBrainz's own ID of the disc,
// libdiscid's, freedb's and AccurateRip's as EAC and dBpoweramp give them. A CD-Extra image with
// its data right after the audio holds no session gap, and its audio ends where the image's
// does; a mixed-mode disc's data track counts for MusicBrainz and freedb, and not for
// AccurateRip, whether a drive or an image gives its table.
TEST(DiscIdentities, AsOtherProgramsComputeThem) {
    using namespace discimages;
    // The enhanced CD "Liquid": MusicBrainz knows it by the audio alone; AccurateRip's IDs
    // count the disc's lead-out past the data track, and freedb's the data track too.
    const QString liquidMb = QStringLiteral("9AQWqQ0eCCwktwPPrIUIYkUw2Uo-");
    const QString liquidAr = QStringLiteral("010-00164419-00b9f6e2-9e11600b");
    std::vector<qint64> liquidLbas;
    for (const qint64 start : LiquidStarts)
        liquidLbas.push_back(start + 150);
    std::vector<bool> audio(10, true);
    // A small enhanced CD image whose data follows the audio at once; libdiscid gives its
    // ID for the table of the audio alone (1 4 17650 150 1050 2850 5150).
    const QString smallMb = QStringLiteral("j6mwmEcGK8UR6N62QxKnhErcA3A-");
    EXPECT_EQ(LibdiscidId(1, 4, {17650, 150, 1050, 2850, 5150}), smallMb);
    const std::optional<platform::DiscToc> small =
        ImageToc({{QStringLiteral("disc.bin"), (17500 + 1000) * 2352}},
                 "FILE \"disc.bin\" BINARY\n" + AudioTracks({0, 900, 2700, 5000}) +
                     "TRACK 05 MODE1/2352\nINDEX 01 " + CueTime(17500) + "\n");
    ASSERT_TRUE(small);
    // "Mortal Kombat Trilogy": EAC's AccurateRip ID, and libdiscid's IDs of the whole table.
    std::vector<int> mkOffsets = {int(MkTrilogyLeadOut)};
    mkOffsets.insert(mkOffsets.end(), MkTrilogyLbas.begin(), MkTrilogyLbas.end());
    const QString mkMb = LibdiscidId(1, 29, mkOffsets);
    EXPECT_EQ(mkMb, QStringLiteral("n.C_36qJtMcb4svs.HplU2CZxKw-"));
    std::vector<bool> mkAudio(29, true);
    mkAudio[0] = false;

    struct Case {
        QString What;
        std::optional<platform::DiscToc> Toc;
        QString MusicBrainz, Freedb, AccurateRip; // empty: not checked
    };
    std::vector<Case> cases = {
        {QStringLiteral("Liquid's audio alone in a drive"), DriveToc(liquidLbas, audio, 270335),
         liquidMb, QStringLiteral("890e120a"), QStringLiteral("010-00154c2f-00af4fd4-890e120a")},
    };
    liquidLbas.push_back(281735);
    audio.push_back(false);
    cases.push_back({QStringLiteral("Liquid's enhanced CD in a drive"),
                     DriveToc(liquidLbas, audio, 333801), liquidMb, QStringLiteral("890e120a"),
                     liquidAr});
    for (const Layout& layout : LiquidLayouts())
        cases.push_back({QStringLiteral("Liquid as an image: ") + QString::fromLatin1(layout.What),
                         ImageToc(layout.Files, layout.Cue), liquidMb, QStringLiteral("890e120a"),
                         liquidAr});
    cases.push_back({QStringLiteral("an enhanced CD image, its data at once after the audio"),
                     small,
                     smallMb,
                     QStringLiteral("2000e904"),
                     {}});
    cases.push_back({QStringLiteral("Mortal Kombat Trilogy in a drive"),
                     DriveToc(MkTrilogyLbas, mkAudio, MkTrilogyLeadOut), mkMb,
                     QStringLiteral("af0da31d"), QStringLiteral("028-00517a54-05a845d2-af0da31d")});
    for (const Layout& layout : MkTrilogyLayouts())
        cases.push_back({QStringLiteral("Mortal Kombat Trilogy as an image: ") +
                             QString::fromLatin1(layout.What),
                         ImageToc(layout.Files, layout.Cue), mkMb, QStringLiteral("af0da31d"),
                         QStringLiteral("028-00517a54-05a845d2-af0da31d")});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.What.toStdString());
        ASSERT_TRUE(c.Toc);
        QString error;
        const std::optional<discinfo::DiscIds> ids = discinfo::DiscIdsOf(*c.Toc, &error);
        ASSERT_TRUE(ids) << error.toStdString();
        EXPECT_EQ(ids->MusicBrainz, c.MusicBrainz);
        EXPECT_EQ(ids->Freedb, c.Freedb);
        const std::optional<verify::ArDiscIds> ar = verify::AccurateRipIds(*c.Toc);
        ASSERT_TRUE(ar);
        if (!c.AccurateRip.isEmpty()) {
            EXPECT_EQ(ar->Text(), c.AccurateRip);
        }
        // The player's tracks are the audio tracks, whatever the IDs count.
        EXPECT_EQ(ar->Tracks, c.Toc->Tracks());
        EXPECT_EQ(ids->TrackCount(), c.Toc->Tracks() + ids->DataTracks);
        EXPECT_EQ(ids->DataTracks, c.Toc->LeadingData >= 0 ? 1 : 0);
    }
}

} // namespace
