#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

#include "DiscFiles.h"
#include "make-disc/DiscMaker.h"
#include "platform/DiscImage.h"

using namespace platform;
using namespace discfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 S = DiscImage::SectorBytes;

class DiscMakerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Makes NAME.cue and opens it.
    std::unique_ptr<DiscImage> Synthesize(const QString& name, const std::vector<double>& seconds,
                                          quint32 seed, double pregap = 0) {
        QString error;
        discmaker::SynthOptions options;
        options.PregapSeconds = pregap;
        EXPECT_TRUE(
            discmaker::WriteSynthesizedDisc(Path(name + u".cue"_s), seconds, seed, options, &error))
            << error.toStdString();
        auto disc = OpenCueImage(Path(name + u".cue"_s), &error);
        EXPECT_TRUE(disc) << error.toStdString();
        return disc;
    }

    QTemporaryDir FDir;
};

QByteArray ReadAll(DiscImage& disc) {
    QByteArray bytes(disc.LeadOut() * S, '\x55');
    QString error;
    EXPECT_TRUE(disc.Read(0, disc.LeadOut(), bytes.data(), &error)) << error.toStdString();
    return bytes;
}

struct LayoutCase {
    std::vector<double> Seconds;
    double Pregap;
    std::vector<ImageTrack> Expected;
};

// Lengths round to the nearest sector; a pregap ends each track but the last, since it
// belongs to the track before on the disc.
TEST_F(DiscMakerTest, LaysTracksOutBySectors) {
    const LayoutCase cases[] = {
        {{1.0}, 0, {{1, 0, 75}}},
        {{1.0, 0.5, 2.0}, 0, {{1, 0, 75}, {2, 75, 38}, {3, 113, 150}}},
        {{1.0, 0.5, 2.0}, 1, {{1, 0, 150}, {2, 150, 113}, {3, 263, 150}}},
        {{0.02, 0.013}, 0.2, {{1, 0, 17}, {2, 17, 1}}},
    };
    int n = 0;
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(n);
        const auto disc = Synthesize(u"d%1"_s.arg(n++), c.Seconds, 7, c.Pregap);
        ASSERT_TRUE(disc);
        ASSERT_EQ(disc->Tracks().size(), c.Expected.size());
        for (size_t t = 0; t < c.Expected.size(); ++t) {
            SCOPED_TRACE(t + 1);
            EXPECT_EQ(disc->Tracks()[t].Number, c.Expected[t].Number);
            EXPECT_EQ(disc->Tracks()[t].Start, c.Expected[t].Start);
            EXPECT_EQ(disc->Tracks()[t].Sectors, c.Expected[t].Sectors);
        }
        EXPECT_EQ(disc->LeadOut(), c.Expected.back().Start + c.Expected.back().Sectors);
    }
}

// Peak and RMS of the left and right samples of a range of sectors.
struct Level {
    int Peak = 0;
    double Rms = 0;
};

Level Measure(const QByteArray& bytes) {
    Level level;
    double sum = 0;
    const qint64 samples = bytes.size() / 2;
    for (qint64 i = 0; i < samples; ++i) {
        const int v = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
        level.Peak = std::max(level.Peak, std::abs(v));
        sum += double(v) * v;
    }
    level.Rms = std::sqrt(sum / double(std::max<qint64>(samples, 1)));
    return level;
}

TEST_F(DiscMakerTest, ReadsBackExactlyWhatItWrote) {
    const auto disc = Synthesize(u"exact"_s, {1.5, 0.8, 1.2}, 42, 0.4);
    ASSERT_TRUE(disc);
    const QByteArray bin = ReadFile(Path(u"exact.bin"_s));
    ASSERT_EQ(bin.size(), disc->LeadOut() * S);
    EXPECT_TRUE(ReadAll(*disc) == bin);

    // A range across the boundary of tracks 1 and 2.
    const qint64 from = disc->Tracks()[1].Start - 3;
    QByteArray piece(6 * S, '\0');
    QString error;
    ASSERT_TRUE(disc->Read(from, 6, piece.data(), &error)) << error.toStdString();
    EXPECT_TRUE(piece == bin.sliced(from * S, 6 * S));

    // The pregap is silence; the music fades in and out without clipping.
    const qint64 pregap = discmaker::SecondsToSectors(0.4);
    const ImageTrack& second = disc->Tracks()[1];
    EXPECT_EQ(Measure(bin.sliced((second.Start - pregap) * S, pregap * S)).Peak, 0);
    for (const ImageTrack& track : disc->Tracks()) {
        SCOPED_TRACE(track.Number);
        const qint64 audio = track.Number < 3 ? track.Sectors - pregap : track.Sectors;
        const QByteArray music = bin.sliced(track.Start * S, audio * S);
        const Level level = Measure(music);
        EXPECT_GT(level.Rms, 1000);
        EXPECT_LT(level.Peak, 30000);
        EXPECT_LT(Measure(music.first(S / 4)).Peak, level.Peak / 10);
        EXPECT_LT(Measure(music.last(S / 4)).Peak, level.Peak / 10);
    }
}

TEST_F(DiscMakerTest, SameSeedSameDiscAndEveryTrackItsOwn) {
    const std::vector<double> seconds = {1, 1, 1};
    const auto a = Synthesize(u"a"_s, seconds, 5);
    const auto b = Synthesize(u"b"_s, seconds, 5);
    const auto c = Synthesize(u"c"_s, seconds, 6);
    ASSERT_TRUE(a && b && c);
    const QByteArray bytesA = ReadAll(*a);
    EXPECT_TRUE(bytesA == ReadAll(*b));
    EXPECT_FALSE(bytesA == ReadAll(*c));
    // The middle of each track (away from the fades) differs from every other's.
    auto middle = [&](int track) { return bytesA.sliced((track * 75 + 30) * S, 10 * S); };
    EXPECT_FALSE(middle(0) == middle(1));
    EXPECT_FALSE(middle(0) == middle(2));
    EXPECT_FALSE(middle(1) == middle(2));
}

TEST_F(DiscMakerTest, MakesADiscOfWaveFiles) {
    const QByteArray first = Samples(588 * 2 + 10, 1);
    const QByteArray second = Samples(588 * 3, 2);
    ASSERT_TRUE(WriteFile(Path(u"first.wav"_s), Wave(first)));
    ASSERT_TRUE(WriteFile(
        Path(u"second.wav"_s),
        Riff(Chunk("fmt ", FmtBody({})) + Chunk("LIST", "info") + Chunk("data", second))));
    QString error;
    ASSERT_TRUE(discmaker::WriteDiscFromWaves(
        Path(u"waves.cue"_s), {Path(u"first.wav"_s), Path(u"second.wav"_s)}, &error))
        << error.toStdString();
    const auto disc = OpenCueImage(Path(u"waves.cue"_s), &error);
    ASSERT_TRUE(disc) << error.toStdString();
    ASSERT_EQ(disc->Tracks().size(), 2u);
    EXPECT_EQ(disc->Tracks()[0].Start, 0);
    EXPECT_EQ(disc->Tracks()[0].Sectors, 3);
    EXPECT_EQ(disc->Tracks()[1].Start, 3);
    EXPECT_EQ(disc->Tracks()[1].Sectors, 3);
    EXPECT_TRUE(ReadAll(*disc) == first + QByteArray(3 * S - first.size(), '\0') + second);
}

TEST_F(DiscMakerTest, RefusesWhatMakesNoDisc) {
    ASSERT_TRUE(WriteFile(Path(u"mono.wav"_s), Wave(Samples(100, 1), {1, 1, 44100, 16})));
    ASSERT_TRUE(WriteFile(Path(u"empty.wav"_s), Wave({})));
    struct Case {
        std::function<bool(QString*)> Make;
        QString Error;
    };
    const QString cue = Path(u"x.cue"_s);
    const Case cases[] = {
        {[&](QString* e) { return discmaker::WriteSynthesizedDisc(cue, {}, 1, {}, e); },
         u"a disc has 1 to 99 tracks, not 0"_s},
        {[&](QString* e) {
             return discmaker::WriteSynthesizedDisc(cue, {1, 0.001}, 1, {}, e);
         },
         u"a track of 0.001 seconds cannot be made; tracks last 1/75 s to 80 min"_s},
        {[&](QString* e) { return discmaker::WriteSynthesizedDisc(cue, {NAN}, 1, {}, e); },
         u"a track of nan seconds cannot be made; tracks last 1/75 s to 80 min"_s},
        {[&](QString* e) { return discmaker::WriteSynthesizedDisc(cue, {1}, 1, {-1}, e); },
         u"a pregap of -1 seconds cannot be made; pregaps last 0 to 60 s"_s},
        {[&](QString* e) {
             return discmaker::WriteSynthesizedDisc(Path(u"x.wav"_s), {1}, 1, {}, e);
         },
         Path(u"x.wav"_s) + u": the sheet's name must end in .cue"_s},
        {[&](QString* e) { return discmaker::WriteDiscFromWaves(cue, {Path(u"mono.wav"_s)}, e); },
         u"mono.wav: holds 44100 Hz 16-bit mono audio; only 44100 Hz 16-bit stereo PCM can be "
         "played"_s},
        {[&](QString* e) { return discmaker::WriteDiscFromWaves(cue, {Path(u"empty.wav"_s)}, e); },
         u"empty.wav: holds no samples"_s},
        {[&](QString* e) {
             return discmaker::WriteSynthesizedDisc(Path(u"no/such/x.cue"_s), {1}, 1, {}, e);
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Error.toStdString());
        QString error;
        EXPECT_FALSE(c.Make(&error));
        if (c.Error.isEmpty())
            EXPECT_TRUE(error.startsWith(u"x.bin: cannot be written: "_s)) << error.toStdString();
        else
            EXPECT_EQ(error, c.Error);
    }
    EXPECT_FALSE(QFileInfo::exists(cue));
    EXPECT_FALSE(QFileInfo::exists(Path(u"x.bin"_s)));
}

// The build makes the demo disc; it must open, with five tracks of 5 to 20 seconds.
TEST(DemoDisc, OpensWithFiveShortTracks) {
    QString error;
    const auto disc = OpenCueImage(QStringLiteral(CORVELLE_DEMO_CUE), &error);
    ASSERT_TRUE(disc) << error.toStdString();
    ASSERT_EQ(disc->Tracks().size(), 5u);
    for (const ImageTrack& track : disc->Tracks()) {
        EXPECT_GE(track.Sectors, 5 * 75);
        EXPECT_LE(track.Sectors, 21 * 75); // its pregap of a second or two included
    }
}

} // namespace
