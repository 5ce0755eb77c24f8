// The track checksums against a second route: the CRC32 bit by bit, and AccurateRip's sums as
// their definition gives them, a loop over the track's 32-bit sample words with a multiplier
// counted from 1 and the skipped range of the disc's first and last track.

#include <gtest/gtest.h>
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

// The reference: nothing shared with the code under test.
TrackSums Reference(const std::vector<qint16>& samples, bool first, bool last) {
    TrackSums sums;
    quint32 crc = 0xffffffffu;
    for (const qint16 sample : samples)
        for (int b = 0; b < 2; ++b) {
            crc ^= (quint16(sample) >> (8 * b)) & 0xffu;
            for (int k = 0; k < 8; ++k)
                crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
        }
    sums.Crc = ~crc;
    const quint64 words = samples.size() / 2;
    const quint64 checkFrom = first ? 5 * 588 - 1 : 0;
    const quint64 checkTo = last ? words - 5 * 588 : words;
    for (quint64 i = 0; i < words; ++i) {
        const quint32 value =
            quint32(quint16(samples[2 * i])) | (quint32(quint16(samples[2 * i + 1])) << 16);
        const quint64 mulBy = i + 1;
        if (mulBy < checkFrom || mulBy > checkTo) continue;
        sums.ArV1 = quint32(sums.ArV1 + value * mulBy);
        const quint64 product = quint64(value) * mulBy;
        sums.ArV2 = quint32(sums.ArV2 + (product & 0xffffffffu) + (product >> 32));
    }
    sums.Frames = qint64(words);
    return sums;
}

TEST(Crc32, TheCheckValueOfItsStandard) {
    verify::Crc32 crc;
    crc.Add("1234", 4);
    crc.Add("56789", 5);
    EXPECT_EQ(crc.Value(), 0xcbf43926u);
    EXPECT_EQ(verify::Crc32().Value(), 0u);
}

TEST(TrackChecksum, EqualsTheDefinitionWhereverTheTrackLies) {
    struct Case {
        const char* what;
        qint64 sectors;
        bool first, last;
        qsizetype chunk; // frames handed over at a time
    };
    const Case cases[] = {
        {"a middle track", 13, false, false, 588 * 4},
        {"the first track", 13, true, false, 1000},
        {"the last track", 13, false, true, 587},
        {"the only track", 12, true, true, 1},
        {"a first track just longer than its skipped part", 6, true, false, 333},
        {"a last track of no more than its skipped part", 5, false, true, 700},
    };
    quint32 seed = 1;
    for (const Case& c : cases) {
        const qint64 frames = c.sectors * 588;
        const std::vector<qint16> samples = Samples(frames, ++seed);
        TrackChecksum sum(frames, c.first, c.last);
        for (qint64 at = 0; at < frames; at += c.chunk)
            sum.Add(samples.data() + 2 * at, std::min<qint64>(c.chunk, frames - at));
        EXPECT_TRUE(sum.Complete()) << c.what;
        EXPECT_EQ(sum.Sums(), Reference(samples, c.first, c.last)) << c.what;
    }
}

TEST(TrackChecksum, TheSkippedSamplesCountForNothingButTheCrc) {
    const qint64 frames = 20 * 588;
    const std::vector<qint16> clean = Samples(frames, 99);
    auto sumsOf = [frames](const std::vector<qint16>& samples, bool first, bool last) {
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
    // The first 2938 frames of a first track and the last 2940 of a last track.
    const std::vector<qint16> edges =
        changed({0, 2 * 2937 + 1, 2 * (frames - 2940), 2 * frames - 1});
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
    // Next to them, frame 2938 of a first track and the 2941st from the end of a last one
    // count.
    const TrackSums only = sumsOf(clean, true, true);
    EXPECT_NE(sumsOf(changed({2 * 2938}), true, true).ArV1, only.ArV1);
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
