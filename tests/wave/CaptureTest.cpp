#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>

#include "cd/CompactDisc.h"
#include "common/SimFixture.h"
#include "platform/VirtualDrive.h"
#include "wave/Audio.h"

namespace {

using platform::DiscImage;

constexpr int FramesPerSector = 588;

// A capture from the CD line of the simulated machine: the virtual drive plays a track on the
// stepped clock while the recorder writes what the line carries.
class CaptureTest : public SimTest {
protected:
    void LoadDisc(const std::vector<qint64>& sectors, std::vector<char> samples) {
        FSamples = samples;
        Sim().Drive().Load(
            platform::CreateMemoryImage(sectors, std::move(samples), QStringLiteral("capture")));
    }

    // Plays `track` from start to end while the clock runs and the events are handled step by
    // step, then half a second more, and stops the capture.
    void Capture(int track, TBPS bits, TChannels channels, quint16 rate) {
        TAudio wave;
        TRecorder* recorder = wave.Recorder();
        recorder->SetBitsPerSample(bits);
        recorder->SetChannels(channels);
        recorder->SetSampleRate(rate);
        recorder->SetTriggered(true);
        TCompactDisc cd(nullptr);
        bool finished = false;
        cd.OnTrackFinish = [&](QObject*) { finished = true; };
        ASSERT_TRUE(recorder->Open()) << wave.LastError().toStdString();
        recorder->CreateWaveFile(Path());
        ASSERT_TRUE(recorder->Start()) << wave.LastError().toStdString();
        cd.Play(track);
        auto turn = [&] {
            QCoreApplication::processEvents();
            return finished;
        };
        ASSERT_TRUE(Sim().Clock().AdvanceUntil(turn, 120LL * 44100));
        Sim().Clock().AdvanceUntil(
            [] {
                QCoreApplication::processEvents();
                return false;
            },
            44100 / 2);
        ASSERT_TRUE(recorder->Stop());
        EXPECT_EQ(Sim().WaveInput().DroppedFrames(), 0);
    }

    QString Path() const { return FDir.filePath(QStringLiteral("capture.wav")); }
    QByteArray Data() const {
        QFile file(Path());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_GE(bytes.size(), 44);
        quint32 riff = 0, data = 0;
        std::memcpy(&riff, bytes.constData() + 4, 4);
        std::memcpy(&data, bytes.constData() + 40, 4);
        EXPECT_EQ(riff, quint32(bytes.size() - 8));
        EXPECT_EQ(data, quint32(bytes.size() - 44));
        return bytes.mid(44);
    }

    QTemporaryDir FDir;
    std::vector<char> FSamples;
};

std::vector<char> Noise(qint64 sectors) {
    std::vector<char> bytes(static_cast<size_t>(sectors) * DiscImage::SectorBytes);
    quint32 x = 99;
    for (char& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

TEST_F(CaptureTest, APlayedTrackIsInTheFileBitForBitAndWhole) {
    LoadDisc({75, 225, 75}, Noise(375));
    Capture(2, TBPS::_16, TChannels::Stereo, 44100);
    const QByteArray data = Data();
    const QByteArray track(FSamples.data() + 75 * DiscImage::SectorBytes,
                           225 * DiscImage::SectorBytes);
    const qsizetype at = data.indexOf(track);
    ASSERT_GE(at, 0) << "the track's samples are not in the file in one piece";
    // Only the silence the line carried before and after the play stands around them.
    const QByteArray before = data.left(at), after = data.mid(at + track.size());
    EXPECT_EQ(before.count('\0'), before.size());
    EXPECT_EQ(after.count('\0'), after.size());
    // Half a second of silence followed the track, and nothing was cut from it.
    EXPECT_GE(after.size(), 44100 / 2 * 4 - 8192 * 4);
}

TEST_F(CaptureTest, EightBitMonoAtHalfTheRateHasItsSizeAndLevel) {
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
    Capture(1, TBPS::_8, TChannels::Mono, 22050);
    const QByteArray data = Data();
    // Two seconds of the tone and half a second after it, in whole buffers and the last part.
    EXPECT_NEAR(data.size(), 2.5 * 22050, 8192);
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
