// The demo's judgement of a wave file against the disc's track.

#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

#include "app/DemoCheck.h"

namespace {

// A second-long chord of 441 and 1000 Hz, 44100 Hz 16-bit stereo.
QByteArray Chord(int frames = 44100) {
    // Four bytes a frame: the left sample at 4f, the right at 4f + 2. The channels differ in pitch
    // and loudness, so swapped or wrongly mixed channels cannot pass for the original.
    QByteArray cd(frames * 4, '\0');
    for (int f = 0; f < frames; ++f) {
        const double t = f / 44100.0;
        const auto left = qint16(12000 * std::sin(2 * M_PI * 441 * t));
        const auto right = qint16(9000 * std::sin(2 * M_PI * 1000 * t));
        qToLittleEndian<qint16>(left, cd.data() + 4 * f);
        qToLittleEndian<qint16>(right, cd.data() + 4 * f + 2);
    }
    return cd;
}

// Puts a 44-byte PCM header before the samples as they are, with no pad byte after an odd length.
// The RIFF size leaves out its own first 8 bytes: 100 frames of 16-bit stereo give 400 data bytes,
// a RIFF size of 436 and a file of 444.
QByteArray WaveFile(int channels, int rate, int bits, const QByteArray& samples) {
    QByteArray file(44, '\0');
    char* h = file.data();
    memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + samples.size()), h + 4);
    memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(quint16(channels), h + 22);
    qToLittleEndian<quint32>(quint32(rate), h + 24);
    qToLittleEndian<quint32>(quint32(rate * channels * bits / 8), h + 28);
    qToLittleEndian<quint16>(quint16(channels * bits / 8), h + 32);
    qToLittleEndian<quint16>(quint16(bits), h + 34);
    memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples.size()), h + 40);
    return file + samples;
}

// A failed read is recorded with its message and yields empty contents, so the caller runs on;
// ASSERT_TRUE would not compile in a function that returns a value.
demo::WaveContents Read(const QByteArray& file) {
    QString error;
    const std::optional<demo::WaveContents> wave = demo::ReadWave(file, &error);
    EXPECT_TRUE(wave) << error.toStdString();
    return wave.value_or(demo::WaveContents{});
}

} // namespace

TEST(DemoCheck, CDAudioMustBeTheTrackByteForByte) {
    const QByteArray track = Chord();
    EXPECT_TRUE(demo::CompareWithDisc(Read(WaveFile(2, 44100, 16, track)), track).isEmpty());

    // A single extra frame, even a silent one, must be reported.
    QByteArray longer = track + QByteArray(4, '\0');
    EXPECT_FALSE(demo::CompareWithDisc(Read(WaveFile(2, 44100, 16, longer)), track).isEmpty());
    QByteArray changed = track;
    // Byte 1001 is 4 * 250 + 1, the high byte of the left sample in frame 250, so this one bit
    // moves that sample by 256.
    changed[1001] = char(changed[1001] ^ 1);
    EXPECT_FALSE(demo::CompareWithDisc(Read(WaveFile(2, 44100, 16, changed)), track).isEmpty());
}

TEST(DemoCheck, OtherFormatsAreJudgedAgainstTheConvertedTrack) {
    const QByteArray track = Chord();
    struct Case {
        int Channels, Rate, Bits;
    };
    // The rates are a half, a quarter, the whole and three quarters of the disc's, mixed with both
    // widths and channel counts.
    for (const Case c :
         {Case{1, 22050, 16}, Case{2, 11025, 8}, Case{1, 44100, 8}, Case{2, 33075, 16}}) {
        SCOPED_TRACE(testing::Message() << c.Rate << " Hz " << c.Bits << "-bit " << c.Channels);
        const QByteArray converted = demo::ConvertCDAudio(track, c.Rate, c.Channels, c.Bits);
        const int block = c.Channels * c.Bits / 8;
        // The track lasts one second, so the frame count should equal the rate, give or take two
        // frames at the ends.
        ASSERT_NEAR(converted.size() / block, c.Rate, 2);
        const QByteArray file = WaveFile(c.Channels, c.Rate, c.Bits, converted);
        EXPECT_TRUE(demo::CompareWithDisc(Read(file), track).isEmpty());

        // Some frames more or fewer at the end pass; a buffer's worth and more does not.
        const QByteArray cut = converted.left(converted.size() - 100 * block);
        EXPECT_TRUE(demo::CompareWithDisc(Read(WaveFile(c.Channels, c.Rate, c.Bits, cut)), track)
                        .isEmpty());
        const QByteArray shorter = converted.left(converted.size() - 9000 * block);
        EXPECT_FALSE(
            demo::CompareWithDisc(Read(WaveFile(c.Channels, c.Rate, c.Bits, shorter)), track)
                .isEmpty());
        // The same signal a few frames late is another recording.
        const QByteArray late = QByteArray(5 * block, c.Bits == 8 ? char(128) : '\0') + cut;
        // Silence is 128 in unsigned 8-bit samples and 0 in 16-bit ones. Five frames more in front
        // of a copy cut by 100 leave it 95 short, a length that passes above, so the shift alone
        // must cause the refusal.
        EXPECT_FALSE(demo::CompareWithDisc(Read(WaveFile(c.Channels, c.Rate, c.Bits, late)), track)
                         .isEmpty());
    }
}

TEST(DemoCheck, OnlyFilesAsTheRecorderWritesThemAreRead) {
    const QByteArray good = WaveFile(2, 44100, 16, Chord(100));
    QString error;
    EXPECT_TRUE(demo::ReadWave(good, &error));
    // 40 bytes end inside the 44-byte header.
    EXPECT_FALSE(demo::ReadWave(good.left(40), &error));
    QByteArray wrongSize = good;
    // The data chunk now claims 0 bytes although 400 follow.
    qToLittleEndian<quint32>(0, wrongSize.data() + 40);
    EXPECT_FALSE(demo::ReadWave(wrongSize, &error));
    QByteArray floating = good;
    // Format tag 3 means floating-point samples; WaveFile writes 1, integer PCM.
    qToLittleEndian<quint16>(3, floating.data() + 20);
    EXPECT_FALSE(demo::ReadWave(floating, &error));
    EXPECT_FALSE(error.isEmpty());
}
