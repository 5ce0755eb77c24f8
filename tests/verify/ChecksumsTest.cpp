// The track checksums against values computed by others: the CRC32 check value of its
// standard, and AccurateRip's sums of a published vector wherever the track lies on the disc.
// Tracks handed over in pieces of any size give the sums of the same track in one piece.

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "verify/Checksums.h"

namespace {

using verify::TrackChecksum;
using verify::TrackSums;

std::vector<qint16> Samples(qint64 frames, quint32 seed) {
    std::vector<qint16> samples(std::size_t(frames * 2));
    quint32 x = seed;
    for (qint16& s : samples) {
        x = x * 1664525u + 1013904223u;
        s = qint16(x >> 16);
    }
    return samples;
}

// The vector the AccurateRip values below were computed on with a public reference
// implementation: 5880 frames, frame i (from 0) left = (i * 7919) mod 65536 - 32768 and right
// = (i * 104729) mod 65536 - 32768, as signed 16-bit samples.
std::vector<qint16> PublishedVector() {
    std::vector<qint16> samples;
    for (qint64 i = 0; i < 5880; ++i) {
        samples.push_back(qint16(i * 7919 % 65536 - 32768));
        samples.push_back(qint16(i * 104729 % 65536 - 32768));
    }
    return samples;
}

TrackSums SumsOf(const std::vector<qint16>& samples, bool first, bool last, qsizetype chunk) {
    const qint64 frames = qint64(samples.size() / 2);
    TrackChecksum sum(frames, first, last);
    for (qint64 at = 0; at < frames; at += chunk)
        sum.Add(samples.data() + 2 * at, std::min<qint64>(chunk, frames - at));
    EXPECT_TRUE(sum.Complete());
    return sum.Sums();
}

TEST(Crc32, TheCheckValueOfItsStandard) {
    verify::Crc32 crc;
    crc.Add("1234", 4);
    crc.Add("56789", 5);
    EXPECT_EQ(crc.Value(), 0xcbf43926u);
    EXPECT_EQ(verify::Crc32().Value(), 0u);
}

TEST(TrackChecksum, AccurateRipsSumsWhereverTheTrackLies) {
    struct Case {
        const char* what;
        std::vector<qint16> samples;
        bool first, last;
        qsizetype chunk; // frames handed over at a time
        // AccurateRip v1 and v2 as published; the others are held against the same track
        // handed over in one piece.
        std::optional<std::pair<quint32, quint32>> published;
    };
    const std::vector<qint16> vector = PublishedVector();
    const Case cases[] = {
        {"the first of three tracks", vector, true, false, 5880, {{0x559B3680, 0x55FDAEAB}}},
        {"a middle track", vector, false, false, 588 * 4, {{0x20BF2028, 0x2142B301}}},
        {"the last of three tracks", vector, false, true, 587, {{0x6CDA73D4, 0x6CFB9008}}},
        {"the only track", vector, true, true, 1, {{0xA1B68A2C, 0xA1B68BB2}}},
        {"the first track, a frame at a time", vector, true, false, 1, {{0x559B3680, 0x55FDAEAB}}},
        {"a middle track", Samples(13 * 588, 2), false, false, 588 * 4, {}},
        {"the last track", Samples(13 * 588, 3), false, true, 587, {}},
        {"a first track just longer than its skipped part",
         Samples(6 * 588, 4),
         true,
         false,
         333,
         {}},
        // Nothing of it counts: the sums are 0.
        {"a last track of no more than its skipped part",
         Samples(5 * 588, 5),
         false,
         true,
         700,
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TrackSums sums = SumsOf(c.samples, c.first, c.last, c.chunk);
        EXPECT_EQ(sums, SumsOf(c.samples, c.first, c.last, qsizetype(c.samples.size() / 2)));
        EXPECT_EQ(sums.Frames, qint64(c.samples.size() / 2));
        if (c.published) {
            EXPECT_EQ(sums.ArV1, c.published->first) << std::hex << sums.ArV1;
            EXPECT_EQ(sums.ArV2, c.published->second) << std::hex << sums.ArV2;
        }
    }
}

TEST(TrackChecksum, TheSkippedSamplesCountForNothingButTheCrc) {
    constexpr qint64 frames = 20 * 588;
    const std::vector<qint16> clean = Samples(frames, 99);
    auto sumsOf = [](const std::vector<qint16>& samples, bool first, bool last) {
        TrackChecksum sum(frames, first, last);
        sum.Add(samples.data(), frames);
        return sum.Sums();
    };
    auto changed = [&clean](std::initializer_list<qint64> at) {
        std::vector<qint16> samples = clean;
        for (const qint64 i : at)
            samples[std::size_t(i)] ^= 0x55;
        return samples;
    };
    // The first 2939 frames of a first track and the last 2940 of a last track.
    const std::vector<qint16> edges =
        changed({0, 2 * 2938 + 1, 2 * (frames - 2940), 2 * frames - 1});
    struct Case {
        const char* what;
        bool first, last;
        bool counted; // the changed edges count for AccurateRip
    };
    for (const Case& c :
         {Case{"the only track", true, true, false}, Case{"a middle track", false, false, true},
          Case{"the first track, whose end counts", true, false, true},
          Case{"the last track, whose start counts", false, true, true}}) {
        const TrackSums before = sumsOf(clean, c.first, c.last);
        const TrackSums after = sumsOf(edges, c.first, c.last);
        EXPECT_NE(after.Crc, before.Crc) << c.what;
        EXPECT_EQ(after.ArV1 != before.ArV1, c.counted) << c.what;
        EXPECT_EQ(after.ArV2 != before.ArV2, c.counted) << c.what;
    }
    // Next to them, the 2940th frame of a first track and the 2941st from the end of a last
    // one count.
    const TrackSums only = sumsOf(clean, true, true);
    EXPECT_NE(sumsOf(changed({2 * 2939}), true, true).ArV1, only.ArV1);
    EXPECT_NE(sumsOf(changed({2 * (frames - 2941) + 1}), true, true).ArV1, only.ArV1);
}

TEST(TrackChecksum, ATrackCutShortOrRunningOnIsNotComplete) {
    const std::vector<qint16> samples = Samples(3 * 588 + 1, 5);
    TrackChecksum shorter(3 * 588 + 1, false, false);
    shorter.Add(samples.data(), 3 * 588);
    EXPECT_FALSE(shorter.Complete());
    EXPECT_EQ(shorter.Sums().Frames, 3 * 588);
    TrackChecksum longer(3 * 588, false, false);
    longer.Add(samples.data(), 3 * 588 + 1);
    EXPECT_FALSE(longer.Complete());
    // What runs past the track's length is left out of its AccurateRip sums.
    TrackChecksum exact(3 * 588, false, false);
    exact.Add(samples.data(), 3 * 588);
    EXPECT_EQ(longer.Sums().ArV1, exact.Sums().ArV1);
    EXPECT_EQ(longer.Sums().ArV2, exact.Sums().ArV2);
}

} // namespace
