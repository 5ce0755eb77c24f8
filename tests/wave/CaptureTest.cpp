#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <ostream>

#include "cd/CompactDisc.h"
#include "common/SimFixture.h"
#include "platform/VirtualDrive.h"
#include "platform/WaveInCDLine.h"
#include "wave/Audio.h"

namespace {

using platform::DiscImage;
using platform::SimClock;

constexpr int FramesPerSector = 588;

struct Format {
    TBPS Bits;
    TChannels Channels;
    quint16 Rate;
    int BlockAlign() const {
        return (Channels == TChannels::Stereo ? 2 : 1) * (Bits == TBPS::_16 ? 2 : 1);
    }
    platform::WaveFormat Wave() const {
        return {Channels == TChannels::Stereo ? 2 : 1, Rate, Bits == TBPS::_16 ? 16 : 8};
    }
};

// The 44-byte head of a finished wave file of `dataBytes` samples in `f`.
QByteArray Header(const Format& f, quint32 dataBytes) {
    QByteArray h(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, h.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, h.data() + at); };
    std::memcpy(h.data(), "RIFF", 4);
    put32(4, 36 + dataBytes);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, f.Channels == TChannels::Stereo ? 2 : 1);
    put32(24, f.Rate);
    put32(28, quint32(f.Rate) * quint32(f.BlockAlign()));
    put16(32, quint16(f.BlockAlign()));
    put16(34, f.Bits == TBPS::_16 ? 16 : 8);
    std::memcpy(h.data() + 36, "data", 4);
    put32(40, dataBytes);
    return h;
}

// A capture from the CD line of the simulated machine: the virtual drive plays a track while
// the recorder, configured as the program configures it (trigger latch open, level 0),
// writes what the line carries.
class CaptureTest : public SimTest {
protected:
    void LoadDisc(const std::vector<qint64>& sectors, std::vector<char> samples) {
        FSamples = samples;
        FTracks = sectors;
        Sim().Drive().Load(
            platform::CreateMemoryImage(sectors, std::move(samples), QStringLiteral("capture")));
    }
    QByteArray Track(int n) const {
        qint64 start = 0;
        for (int t = 1; t < n; ++t)
            start += FTracks[t - 1];
        return QByteArray(FSamples.data() + start * DiscImage::SectorBytes,
                          FTracks[n - 1] * DiscImage::SectorBytes);
    }

    // Plays `track` from start to end and stops the capture when the CD says it has finished,
    // as the copy run does, after letting the clock run on for a while. Paced, the clock runs
    // on its own at the platform's time scale; stepped, the events are handled at every step.
    void Capture(int track, const Format& f, SimClock::Mode mode) {
        TAudio wave;
        TRecorder* recorder = wave.Recorder();
        recorder->SetBitsPerSample(f.Bits);
        recorder->SetChannels(f.Channels);
        recorder->SetSampleRate(f.Rate);
        recorder->SetTrigLevel(0);
        recorder->SetTriggered(false);
        TCompactDisc cd(nullptr);
        bool finished = false;
        cd.OnTrackFinish = [&](QObject*) { finished = true; };
        ASSERT_TRUE(recorder->Open()) << wave.LastError().toStdString();
        recorder->CreateWaveFile(Path());
        ASSERT_TRUE(recorder->Start()) << wave.LastError().toStdString();
        Sim().Clock().SetMode(mode);
        cd.Play(track);
        auto turn = [&] {
            QCoreApplication::processEvents();
            return finished;
        };
        if (mode == SimClock::Mode::Paced)
            ASSERT_TRUE(QTest::qWaitFor(turn, 60000));
        else
            ASSERT_TRUE(Sim().Clock().AdvanceUntil(turn, 120LL * 44100));
        Sim().Clock().SetMode(SimClock::Mode::Stepped);
        Sim().Clock().AdvanceUntil(
            [] {
                QCoreApplication::processEvents();
                return false;
            },
            44100 / 2);
        ASSERT_TRUE(recorder->Stop());
        EXPECT_EQ(recorder->FramesLost(), 0);
    }

    QString Path() const { return FDir.filePath(QStringLiteral("capture.wav")); }
    QByteArray File() const {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // What a track becomes in `f`, made apart from the drive, the clock and the recorder:
    // the track pushed in one play through a capture device of its own.
    static QByteArray Converted(const QByteArray& track, const Format& f) {
        if (f.Rate == 44100 && f.Bits == TBPS::_16 && f.Channels == TChannels::Stereo) return track;
        platform::CDLine line;
        platform::WaveInCDLine service(line, 0);
        std::unique_ptr<platform::WaveInDevice> device;
        EXPECT_EQ(service.Open(device, 0, f.Wave(), nullptr), platform::wieNone);
        const qsizetype frames = track.size() / 4;
        std::vector<char> bytes(size_t(frames + 64) * size_t(f.BlockAlign()));
        platform::WaveHeader header;
        header.Data = bytes.data();
        header.BufferLength = quint32(bytes.size());
        device->Prepare(&header);
        device->AddBuffer(&header);
        device->Start();
        std::vector<qint16> samples(size_t(frames) * 2);
        qFromLittleEndian<qint16>(track.constData(), frames * 2, samples.data());
        line.BeginPlay();
        line.Push(samples.data(), frames);
        line.EndPlay();
        device->Reset();
        device->Close();
        return QByteArray(bytes.data(), header.BytesRecorded);
    }

    QTemporaryDir FDir;
    std::vector<char> FSamples;
    std::vector<qint64> FTracks;
};

std::vector<char> Noise(qint64 sectors, quint32 seed = 99) {
    std::vector<char> bytes(static_cast<size_t>(sectors) * DiscImage::SectorBytes);
    quint32 x = seed;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

struct CaptureCase {
    const char* Name;
    Format Fmt;
    SimClock::Mode Mode;
    double Scale;
};

void PrintTo(const CaptureCase& c, std::ostream* os) {
    *os << c.Name;
}

class WholeFiles : public CaptureTest, public ::testing::WithParamInterface<CaptureCase> {};

// The file is the header and the track, converted to the recording format, and nothing else:
// not a frame before it, none after it, and the last buffer (the track ends inside one) whole.
TEST_P(WholeFiles, HoldExactlyTheTrack) {
    const CaptureCase& c = GetParam();
    Sim().SetTimeScale(c.Scale);
    // 226 sectors: at 8192 frames a buffer the track ends a fifth of the way into one.
    LoadDisc({75, 226, 75}, Noise(376));
    Capture(2, c.Fmt, c.Mode);
    const QByteArray data = Converted(Track(2), c.Fmt);
    ASSERT_EQ(data.size() % c.Fmt.BlockAlign(), 0);
    ASSERT_EQ(data.size() / c.Fmt.BlockAlign(),
              (226LL * FramesPerSector * c.Fmt.Rate + 44099) / 44100);
    const QByteArray file = File();
    EXPECT_EQ(file.size(), 44 + data.size());
    EXPECT_EQ(file.left(44), Header(c.Fmt, quint32(data.size())));
    EXPECT_TRUE(file.mid(44) == data) << "the samples differ from the track's";
}

INSTANTIATE_TEST_SUITE_P(
    Capture, WholeFiles,
    ::testing::Values(
        CaptureCase{
            "CDFormatStepped", {TBPS::_16, TChannels::Stereo, 44100}, SimClock::Mode::Stepped, 1},
        CaptureCase{
            "CDFormatPacedAt50", {TBPS::_16, TChannels::Stereo, 44100}, SimClock::Mode::Paced, 50},
        CaptureCase{"CDFormatPacedAt300",
                    {TBPS::_16, TChannels::Stereo, 44100},
                    SimClock::Mode::Paced,
                    300},
        CaptureCase{"EightBitMonoPacedAt100",
                    {TBPS::_8, TChannels::Mono, 44100},
                    SimClock::Mode::Paced,
                    100},
        CaptureCase{
            "Mono22050Stepped", {TBPS::_8, TChannels::Mono, 22050}, SimClock::Mode::Stepped, 1},
        CaptureCase{"Stereo11025PacedAt50",
                    {TBPS::_16, TChannels::Stereo, 11025},
                    SimClock::Mode::Paced,
                    50},
        CaptureCase{"Mono33075PacedAt200",
                    {TBPS::_16, TChannels::Mono, 33075},
                    SimClock::Mode::Paced,
                    200}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return info.param.Name; });

// The CD line carries the track's own samples: digital silence is audio, kept like any other,
// in the first capture of a session as in every one after it.
TEST_F(CaptureTest, DigitalSilenceIsRecordedWhole) {
    std::vector<char> samples(size_t(450) * DiscImage::SectorBytes, '\0');
    const std::vector<char> tail = Noise(150);
    std::copy(tail.begin(), tail.end(), samples.begin() + 150 * DiscImage::SectorBytes);
    // Track 1: two seconds of zeros, then two of noise. Track 2: silent throughout.
    LoadDisc({300, 150}, samples);
    const Format cd{TBPS::_16, TChannels::Stereo, 44100};
    Capture(1, cd, SimClock::Mode::Stepped);
    EXPECT_TRUE(File() == Header(cd, 300 * DiscImage::SectorBytes) + Track(1));
    Capture(2, cd, SimClock::Mode::Stepped);
    EXPECT_TRUE(File() == Header(cd, 150 * DiscImage::SectorBytes) + Track(2));
    // Eight-bit silence is 128.
    const Format low{TBPS::_8, TChannels::Mono, 22050};
    Capture(2, low, SimClock::Mode::Stepped);
    EXPECT_TRUE(File() == Header(low, 150 * FramesPerSector / 2) +
                              QByteArray(150 * FramesPerSector / 2, char(128)));
}

TEST_F(CaptureTest, EightBitMonoAtHalfTheRateHasItsLevel) {
    // Two seconds of a 441 Hz tone at about half of full scale, the same on both channels.
    const qint64 sectors = 150;
    std::vector<char> bytes(static_cast<size_t>(sectors) * DiscImage::SectorBytes);
    auto* samples = reinterpret_cast<qint16*>(bytes.data());
    for (qint64 i = 0; i < sectors * FramesPerSector; ++i) {
        const auto s =
            static_cast<qint16>(std::lround(16000 * std::sin(2 * M_PI * 441 * i / 44100.0)));
        samples[2 * i] = samples[2 * i + 1] = s;
    }
    LoadDisc({sectors}, bytes);
    Capture(1, {TBPS::_8, TChannels::Mono, 22050}, SimClock::Mode::Stepped);
    const QByteArray data = File().mid(44);
    EXPECT_EQ(data.size(), 2 * 22050);
    int high = 0, low = 255;
    for (char c : data) {
        high = std::max(high, int(quint8(c)));
        low = std::min(low, int(quint8(c)));
    }
    // 16000 of 32768 is 62.5 steps of 8-bit audio either side of 128.
    EXPECT_NEAR(high, 128 + 62, 3);
    EXPECT_NEAR(low, 128 - 63, 3);
}

} // namespace
