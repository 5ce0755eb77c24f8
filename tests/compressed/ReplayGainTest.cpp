// ReplayGain measured by EBU R128 against tones whose loudness is known, track by track and
// over an album, in the tags of every format.

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "SoundFiles.h"
#include "TagFiles.h"
#include "compressed/Job.h"

using namespace compressed;
using namespace soundfiles;
using namespace tagfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

const TFormat AllFormats[] = {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3};

// The fields of a file that carry gain, by their name in Vorbis comments ("TXXX:" dropped).
Fields GainFields(const QString& path, TFormat format) {
    Fields gains;
    for (const auto& [name, value] : ReadFields(path, format)) {
        const std::string bare = name.rfind("TXXX:", 0) == 0 ? name.substr(5) : name;
        if (bare.rfind("REPLAYGAIN_", 0) == 0 || bare.rfind("R128_", 0) == 0) gains[bare] = value;
    }
    return gains;
}

double Number(const std::string& text) {
    return std::stod(text);
}

class ReplayGainTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    TJob Job(const QString& wave, const QString& name, TFormat format) const {
        TJob job;
        job.Wave = wave;
        job.Target = Path(name + Extension(format));
        job.Format = format;
        job.Quality = DefaultQuality(format);
        job.ReplayGain = true;
        job.Tags.Title = name;
        return job;
    }

    QTemporaryDir FDir;
};

TEST(LoudnessTexts, AsTheTagsWriteThem) {
    EXPECT_EQ(GainText(-11.46), u"-6.54 dB"_s);
    EXPECT_EQ(GainText(-20.1), u"2.10 dB"_s);
    EXPECT_EQ(GainText(-18.001), u"0.00 dB"_s);
    EXPECT_EQ(GainText(-17.999), u"0.00 dB"_s);
    EXPECT_EQ(PeakText(0.9885254), u"0.988525"_s);
    // Q7.8 to -23 LUFS: 256 steps per dB, rounded, held to 16 bits.
    EXPECT_EQ(R128GainText(-23), u"0"_s);
    EXPECT_EQ(R128GainText(0), u"-5888"_s);
    EXPECT_EQ(R128GainText(-24.5), u"384"_s);
    EXPECT_EQ(R128GainText(-300), u"32767"_s);
}

struct ToneCase {
    const char* Name;
    Pcm Format;
    double Amplitude; // of the 1 kHz sine, 1.0 full scale
    double Lufs;      // what EBU R128 says it measures
};

// A full-scale 1 kHz sine reads 0 LUFS (EBU Tech 3341's -23 dBFS sine reads -23 LUFS),
// whether stereo or mono (heard from both speakers); silence reads nothing and gets no
// gain tag at all.
TEST_F(ReplayGainTest, TrackGainOfTonesAndSilence) {
    const ToneCase cases[] = {
        {"full-scale stereo", {44100, 2, 16}, 1.0, 0.0},
        {"full-scale mono", {44100, 1, 16}, 1.0, 0.0},
        {"-23 dBFS stereo", {44100, 2, 16}, std::pow(10.0, -23.0 / 20), -23.0},
        {"half scale, 8-bit at 22050 Hz", {22050, 2, 8}, 0.5, 20 * std::log10(0.5)},
        {"silence", {44100, 2, 16}, 0.0, -HUGE_VAL},
    };
    int n = 0;
    for (const ToneCase& c : cases) {
        const QString wave = Path(u"tone%1.wav"_s.arg(n));
        ASSERT_TRUE(WriteWave(wave, Tone(c.Format, 2.0, 1000, c.Amplitude), c.Format));
        for (TFormat format : AllFormats) {
            SCOPED_TRACE(u"%1, %2"_s.arg(QLatin1String(c.Name), FormatName(format)).toStdString());
            const TJob job = Job(wave, u"t%1"_s.arg(n), format);
            const std::atomic<bool> cancel{false};
            std::optional<TLoudness> loudness;
            const TResult result = RunJob(job, cancel, &loudness);
            ASSERT_TRUE(result.Ok) << result.Reason.toStdString();
            ASSERT_TRUE(loudness);
            const Fields gains = GainFields(job.Target, format);
            if (!std::isfinite(c.Lufs)) {
                EXPECT_FALSE(std::isfinite(loudness->Lufs()));
                EXPECT_EQ(gains, Fields{});
                continue;
            }
            EXPECT_NEAR(loudness->Lufs(), c.Lufs, 0.05);
            if (format == TFormat::Opus) {
                // R128's own tag, to -23 LUFS; no ReplayGain tags, which players would add.
                ASSERT_EQ(gains.size(), 1u);
                EXPECT_NEAR(Number(gains.at("R128_TRACK_GAIN")), (-23 - c.Lufs) * 256, 13);
            } else {
                ASSERT_EQ(gains.size(), 2u);
                // EBU Tech 3341 allows 0.1 LU; libebur128 reads the full-scale sine at
                // 44100 Hz as +0.009 LUFS, so its tag says "-18.01 dB".
                const std::string gain = gains.at("REPLAYGAIN_TRACK_GAIN");
                EXPECT_TRUE(QRegularExpression(u"^-?\\d+\\.\\d\\d dB$"_s)
                                .match(QString::fromStdString(gain))
                                .hasMatch())
                    << gain;
                EXPECT_NEAR(Number(gain), -18 - c.Lufs, 0.05);
                // One step of the samples (1/128 for 8-bit ones), and the tag's six decimals.
                const double step = c.Format.Bits == 8 ? 1.0 / 128 : 1.0 / 32768;
                EXPECT_NEAR(Number(gains.at("REPLAYGAIN_TRACK_PEAK")), c.Amplitude, step + 1e-6);
            }
        }
        ++n;
    }
}

// The Opus header's own gain stays 0: the tags carry the gain, for players to choose.
TEST_F(ReplayGainTest, OpusHeaderGainStaysZero) {
    const QString wave = Path(u"loud.wav"_s);
    ASSERT_TRUE(WriteWave(wave, Tone({}, 1.0, 1000, 1.0), {}));
    const TJob job = Job(wave, u"loud"_s, TFormat::Opus);
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(RunJob(job, cancel, nullptr).Ok);
    QFile file(job.Target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const qsizetype head = bytes.indexOf("OpusHead");
    ASSERT_GE(head, 0);
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + head + 16), 0);
}

// The album's gain is its tracks' as one programme, silent ones left out, and goes into
// every file of the album once the album has ended; each file stays whole.
TEST_F(ReplayGainTest, AlbumGainAtTheAlbumsEnd) {
    const double amplitudes[] = {1.0, 0.5, 0.0};
    // Mean power (1 + 1/4) / 2 over the two that sound: -2.04 LUFS.
    const double albumLufs = 10 * std::log10((1.0 + 0.25) / 2);
    for (TFormat format : AllFormats) {
        SCOPED_TRACE(FormatName(format).toStdString());
        TCompressor queue;
        std::vector<int> done;
        queue.OnAlbumDone = [&](int album) { done.push_back(album); };
        QStringList targets;
        for (int t = 0; t < 3; ++t) {
            const QString wave = Path(u"a%1.wav"_s.arg(t));
            ASSERT_TRUE(WriteWave(wave, Tone({}, 1.0, 1000, amplitudes[t]), {}));
            TJob job = Job(wave, u"%1-%2"_s.arg(FormatName(format)).arg(t), format);
            job.Album = 7;
            queue.Add(job);
            targets << job.Target;
        }
        // Another album's end changes nothing in these files.
        queue.EndAlbum(8);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, 60000));
        for (const QString& target : targets)
            EXPECT_EQ(GainFields(target, format).count("REPLAYGAIN_ALBUM_GAIN") +
                          GainFields(target, format).count("R128_ALBUM_GAIN"),
                      0u);

        queue.EndAlbum(7);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, 60000));
        EXPECT_EQ(done, (std::vector<int>{8, 7}));
        for (int t = 0; t < 3; ++t) {
            SCOPED_TRACE(t);
            const Fields gains = GainFields(targets[t], format);
            if (format == TFormat::Opus) {
                EXPECT_NEAR(Number(gains.at("R128_ALBUM_GAIN")), (-23 - albumLufs) * 256, 13);
            } else {
                EXPECT_NEAR(Number(gains.at("REPLAYGAIN_ALBUM_GAIN")), -18 - albumLufs, 0.05);
                EXPECT_NEAR(Number(gains.at("REPLAYGAIN_ALBUM_PEAK")), 1.0, 1e-3);
            }
            // Track gain stays beside it, and the silent track still has none.
            const bool silent = amplitudes[t] == 0;
            EXPECT_EQ(
                gains.count(format == TFormat::Opus ? "R128_TRACK_GAIN" : "REPLAYGAIN_TRACK_GAIN"),
                silent ? 0u : 1u);
            EXPECT_NEAR(Decode(targets[t]).Seconds(), 1.0, 0.0005);
        }
        if (format == TFormat::Flac) {
            for (int t = 0; t < 3; ++t)
                EXPECT_TRUE(SameSamples(targets[t], Path(u"a%1.wav"_s.arg(t)), nullptr));
        }
        EXPECT_EQ(FilesBelow(FDir.path()).filter(u".part"_s), QStringList());
    }
}

} // namespace
