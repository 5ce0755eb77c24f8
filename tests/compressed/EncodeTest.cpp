// Each format written from a track of a disc, as a job of the queue runs it, and read back
// as a player reads it.

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <optional>

#include <taglib/mpegfile.h>

#include "SoundFiles.h"
#include "compressed/Encoder.h"
#include "compressed/Job.h"

using namespace compressed;
using namespace soundfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

class EncodeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Encodes `wave` to `name` in the folder; the file's path, empty when the job failed.
    QString Encode(const QString& wave, const QString& name, TFormat format, int quality) {
        TJob job;
        job.Wave = wave;
        job.Target = Path(name);
        job.Format = format;
        job.Quality = quality;
        job.ReplayGain = false;
        job.Tags.Title = u"t"_s;
        const std::atomic<bool> cancel{false};
        const TResult result = RunJob(job, cancel, nullptr);
        EXPECT_TRUE(result.Ok) << result.Reason.toStdString();
        EXPECT_EQ(result.Target, job.Target);
        return result.Ok ? result.Target : QString();
    }

    QTemporaryDir FDir;
};

// Lossless means the disc's samples, every one, at every compression level.
TEST_F(EncodeTest, FlacDecodesToTheDiscBitForBit) {
    const std::vector<QByteArray> tracks = SynthesizedDisc(FDir.path(), {1.5, 0.7});
    ASSERT_EQ(tracks.size(), 2u);
    qint64 sizes[2] = {};
    for (int level : {0, 5, 8}) {
        for (size_t t = 0; t < tracks.size(); ++t) {
            SCOPED_TRACE(u"level %1 track %2"_s.arg(level).arg(t + 1).toStdString());
            const QString wave = Path(u"%1.wav"_s.arg(t + 1));
            ASSERT_TRUE(WriteWave(wave, tracks[t], {}));
            const QString flac =
                Encode(wave, u"%1-%2.flac"_s.arg(t + 1).arg(level), TFormat::Flac, level);
            const Decoded d = Decode(flac);
            ASSERT_TRUE(d.Ok);
            EXPECT_EQ(d.Rate, 44100);
            EXPECT_EQ(d.Channels, 2);
            EXPECT_EQ(d.Subtype, SF_FORMAT_PCM_16);
            EXPECT_TRUE(d.Samples == Samples16(tracks[t]));
            if (t == 0 && level != 5) sizes[level == 8] = QFileInfo(flac).size();
        }
    }
    // The level reaches the encoder: the highest packs the music tighter than the lowest.
    EXPECT_LT(sizes[1], sizes[0]);
}

// Every format the recorder makes comes out of FLAC as it went in, 8-bit ones as 8-bit.
TEST_F(EncodeTest, FlacKeepsEveryRecordedFormat) {
    const Pcm formats[] = {{11025, 1, 8}, {22050, 2, 8},  {33075, 1, 16},
                           {33075, 2, 8}, {44100, 1, 16}, {11025, 2, 16}};
    for (const Pcm& pcm : formats) {
        SCOPED_TRACE(u"%1 Hz, %2 channels, %3 bits"_s.arg(pcm.Rate)
                         .arg(pcm.Channels)
                         .arg(pcm.Bits)
                         .toStdString());
        const QString wave = Path(u"in.wav"_s);
        ASSERT_TRUE(WriteWave(wave, Tone(pcm, 0.4, 440, 0.8), pcm));
        const QString flac =
            Encode(wave, u"%1-%2-%3.flac"_s.arg(pcm.Rate).arg(pcm.Channels).arg(pcm.Bits),
                   TFormat::Flac, 5);
        const Decoded in = Decode(wave), out = Decode(flac);
        ASSERT_TRUE(in.Ok && out.Ok);
        EXPECT_EQ(out.Rate, pcm.Rate);
        EXPECT_EQ(out.Channels, pcm.Channels);
        EXPECT_EQ(out.Subtype, pcm.Bits == 8 ? SF_FORMAT_PCM_S8 : SF_FORMAT_PCM_16);
        EXPECT_EQ(out.Frames(), in.Frames());
        EXPECT_TRUE(out.Samples == in.Samples);
    }
}

struct LossyCase {
    TFormat Format;
    int Quality;
};

// The rate a format decodes at: an Opus decoder gives the lowest of Opus's own rates that
// holds the source's (the rate its header names), and MP3 has no 33075 Hz (LAME takes the
// nearest rate it has).
int DecodedRate(TFormat format, int rate) {
    if (format == TFormat::Opus) {
        for (int opus : {8000, 12000, 16000, 24000})
            if (rate <= opus) return opus;
        return 48000;
    }
    if (format == TFormat::Mp3 && rate == 33075) return 32000;
    return rate;
}

// The lossy formats keep the length, the tone and its level, from the disc's format and
// from the smaller ones the recorder makes.
TEST_F(EncodeTest, LossyFormatsKeepLengthToneAndLevel) {
    const QString cdTone = Path(u"cd-tone.wav"_s);
    ASSERT_TRUE(WriteWave(cdTone, Tone({}, 2.0, 997, 0.5), {}));
    const std::vector<QByteArray> disc = DiscFromWaves(FDir.path(), {cdTone});
    ASSERT_EQ(disc.size(), 1u);

    const LossyCase cases[] = {
        {TFormat::Opus, 160}, {TFormat::Opus, 64}, {TFormat::Vorbis, 6},
        {TFormat::Vorbis, 0}, {TFormat::Mp3, 2},   {TFormat::Mp3, 192},
    };
    const Pcm formats[] = {{44100, 2, 16}, {22050, 1, 8}, {11025, 2, 16}, {33075, 1, 16}};
    int n = 0;
    for (const LossyCase& c : cases) {
        for (const Pcm& pcm : formats) {
            SCOPED_TRACE(u"%1 at %2, %3 Hz %4 ch %5 bit"_s.arg(FormatName(c.Format))
                             .arg(c.Quality)
                             .arg(pcm.Rate)
                             .arg(pcm.Channels)
                             .arg(pcm.Bits)
                             .toStdString());
            const QString wave = Path(u"in%1.wav"_s.arg(n));
            const bool cd = pcm.Rate == 44100 && pcm.Channels == 2 && pcm.Bits == 16;
            const double frequency = cd ? 997 : 440;
            ASSERT_TRUE(WriteWave(wave, cd ? disc[0] : Tone(pcm, 1.0, frequency, 0.5), pcm));
            const Decoded in = Decode(wave);
            const QString file =
                Encode(wave, u"out%1"_s.arg(n++) + Extension(c.Format), c.Format, c.Quality);
            const Decoded out = Decode(file);
            ASSERT_TRUE(out.Ok) << "libsndfile cannot read " << file.toStdString();
            EXPECT_EQ(out.Channels, pcm.Channels);
            EXPECT_EQ(out.Rate, DecodedRate(c.Format, pcm.Rate));
            // Each codec's padding is trimmed on decoding (Opus's pre-skip and end granule,
            // the MP3 info frame's delay and padding): the length comes back to the sample.
            EXPECT_NEAR(out.Seconds(), in.Seconds(), 0.0005);
            for (int channel = 0; channel < pcm.Channels; ++channel) {
                const Heard heard = Listen(out, channel), was = Listen(in, channel);
                EXPECT_NEAR(heard.Frequency, frequency, frequency * 0.01);
                EXPECT_NEAR(heard.RmsDb, was.RmsDb, 0.5);
            }
        }
    }
}

// The input sample rate an Ogg Opus file's header (OpusHead) gives; 0 without one.
quint32 OpusHeadRate(const QString& path) {
    QFile file(path);
    const QByteArray head = file.open(QIODevice::ReadOnly) ? file.read(4096) : QByteArray();
    const qsizetype at = head.indexOf("OpusHead");
    if (at < 0 || at + 16 > head.size()) return 0;
    return qFromLittleEndian<quint32>(head.constData() + at + 12);
}

// The outside tool's output, or nothing when it is not installed or fails.
std::optional<QString> RunTool(const QString& name, const QStringList& arguments) {
    const QString program = QStandardPaths::findExecutable(name);
    if (program.isEmpty()) return std::nullopt;
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// An Opus file says the recording's own rate as its source's, as opusenc writes it, so
// that a decoder can give that rate back; opusinfo (opus-tools) reads it from our file.
TEST_F(EncodeTest, OpusSaysTheRecordingsRate) {
    const Pcm formats[] = {{44100, 2, 16}, {22050, 1, 8}, {11025, 2, 16}, {33075, 1, 16}};
    bool compared = false;
    for (const Pcm& pcm : formats) {
        SCOPED_TRACE(u"%1 Hz"_s.arg(pcm.Rate).toStdString());
        const QString wave = Path(u"rate%1.wav"_s.arg(pcm.Rate));
        ASSERT_TRUE(WriteWave(wave, Tone(pcm, 0.5, 440, 0.5), pcm));
        const QString ours = Encode(wave, u"ours%1.opus"_s.arg(pcm.Rate), TFormat::Opus, 96);
        EXPECT_EQ(OpusHeadRate(ours), quint32(pcm.Rate));
        const QString theirs = Path(u"theirs%1.opus"_s.arg(pcm.Rate));
        if (!RunTool(u"opusenc"_s, {u"--quiet"_s, u"--bitrate"_s, u"96"_s, wave, theirs})) continue;
        EXPECT_EQ(OpusHeadRate(ours), OpusHeadRate(theirs));
        const std::optional<QString> info = RunTool(u"opusinfo"_s, {ours});
        if (!info) continue;
        const QRegularExpressionMatch rate =
            QRegularExpression(u"Original sample rate: (\\d+) Hz"_s).match(*info);
        ASSERT_TRUE(rate.hasMatch()) << info->toStdString();
        EXPECT_EQ(rate.captured(1).toInt(), pcm.Rate);
        compared = true;
    }
    if (!compared) GTEST_SKIP() << "opusenc and opusinfo (opus-tools) are not installed";
}

// The quality setting reaches each encoder: a higher one makes a larger file of the same
// music, and a constant MP3 rate is that rate.
TEST_F(EncodeTest, QualityDecidesTheSize) {
    const std::vector<QByteArray> tracks = SynthesizedDisc(FDir.path(), {2.0});
    ASSERT_EQ(tracks.size(), 1u);
    const QString wave = Path(u"music.wav"_s);
    ASSERT_TRUE(WriteWave(wave, tracks[0], {}));
    const struct {
        TFormat Format;
        int Low, High;
    } cases[] = {{TFormat::Opus, 32, 256},
                 {TFormat::Vorbis, 0, 10},
                 {TFormat::Mp3, 9, 0},
                 {TFormat::Mp3, 96, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(u"%1 %2 %3"_s.arg(FormatName(c.Format)).arg(c.Low).arg(c.High).toStdString());
        const QString low =
            Encode(wave, u"low%1"_s.arg(c.Low) + Extension(c.Format), c.Format, c.Low);
        const QString high =
            Encode(wave, u"high%1"_s.arg(c.High) + Extension(c.Format), c.Format, c.High);
        EXPECT_LT(QFileInfo(low).size() * 2, QFileInfo(high).size());
    }
    for (int rate : {128, 320}) {
        const QString cbr = Encode(wave, u"cbr%1.mp3"_s.arg(rate), TFormat::Mp3, rate);
        TagLib::MPEG::File file(QFile::encodeName(cbr).constData());
        ASSERT_TRUE(file.isValid() && file.audioProperties());
        // Its own reckoning counts the info frame in: a few per cent over.
        EXPECT_NEAR(file.audioProperties()->bitrate(), rate, rate * 0.03);
    }
}

// A disk that fills while a file is written, or whose close reports it (a file system that
// writes late): every format says so in the words a user knows, and leaves no file behind.
TEST_F(EncodeTest, AFullDiskIsSaidSoInEveryFormat) {
    const std::vector<QByteArray> tracks = SynthesizedDisc(FDir.path(), {1.0});
    ASSERT_EQ(tracks.size(), 1u);
    const QString wave = Path(u"music.wav"_s);
    ASSERT_TRUE(WriteWave(wave, tracks[0], {}));
    static std::atomic<qint64> room{0};
    for (const bool atClose : {false, true}) {
        for (const TFormat format : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
            SCOPED_TRACE(u"%1, %2"_s.arg(FormatName(format), atClose ? u"at close"_s : u"midway"_s)
                             .toStdString());
            room = atClose ? qint64(1) << 40 : 5000;
            OutputFileIo().Write = [](int fd, const void* data, size_t size) -> ssize_t {
                if (qint64(size) > room) {
                    errno = ENOSPC;
                    return -1;
                }
                room -= qint64(size);
                return SystemOutputFileCalls().Write(fd, data, size);
            };
            if (atClose)
                OutputFileIo().Close = [](int fd) {
                    SystemOutputFileCalls().Close(fd);
                    errno = ENOSPC;
                    return -1;
                };
            TJob job;
            job.Wave = wave;
            job.Target = Path(u"full"_s + Extension(format));
            job.Format = format;
            job.Quality = format == TFormat::Flac ? 5 : format == TFormat::Opus ? 128 : 4;
            const std::atomic<bool> cancel{false};
            const TResult result = RunJob(job, cancel, nullptr);
            OutputFileIo() = SystemOutputFileCalls();
            EXPECT_FALSE(result.Ok);
            EXPECT_EQ(result.Reason, u"no space left on the device"_s);
            EXPECT_FALSE(QFileInfo::exists(job.Target));
            EXPECT_FALSE(QFileInfo::exists(PartialPath(job.Target)));
        }
    }
}

} // namespace
