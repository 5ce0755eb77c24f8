// What a capture costs: CD line audio at 44100 Hz 16-bit stereo through the recorder into a
// wave file, on the simulated machine. Prints the CPU time per second of audio (with the cost
// of the simulated drive and clock taken off), the highest time scale at which the paced
// clock loses no frame while the disc plays, and the time a plain loop of 32 KiB writes takes for
// the same bytes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "cd/CompactDisc.h"
#include "platform/SimPlatform.h"
#include "wave/Audio.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Capture {
    TAudio Wave;
    explicit Capture(const QString& path) {
        TRecorder* r = Wave.Recorder();
        r->SetBitsPerSample(TBPS::_16);
        r->SetChannels(TChannels::Stereo);
        r->SetSampleRate(44100);
        r->SetTriggered(true);
        if (!r->Open()) qFatal("open: %s", qPrintable(Wave.LastError()));
        r->CreateWaveFile(path);
        if (!r->Start()) qFatal("start: %s", qPrintable(Wave.LastError()));
    }
    ~Capture() { Wave.Recorder()->Stop(); }
};

// CPU seconds for `seconds` of audio on the stepped clock, the events handled every step.
double SteppedRun(platform::SimPlatform& sim, qint64 seconds) {
    const double start = CpuSeconds();
    sim.Clock().AdvanceUntil(
        [] {
            QCoreApplication::processEvents();
            return false;
        },
        seconds * 44100);
    return CpuSeconds() - start;
}

// True when `wallMs` of wall time at `scale`, the disc playing, lose no frame; `achieved` is
// the speed the clock reached (it lags rather than run ahead of what the program takes).
bool PacedRunKeepsUp(platform::SimPlatform& sim, TCompactDisc& cd, const QString& path,
                     double scale, int wallMs, double& achieved) {
    sim.SetTimeScale(scale);
    qint64 lost = 0;
    {
        Capture capture(path);
        cd.Play(1);
        const qint64 frames = sim.Clock().Frames();
        QElapsedTimer wall;
        wall.start();
        sim.Clock().SetMode(platform::SimClock::Mode::Paced);
        QEventLoop loop;
        QTimer::singleShot(wallMs, &loop, &QEventLoop::quit);
        loop.exec();
        sim.Clock().SetMode(platform::SimClock::Mode::Stepped);
        achieved = (sim.Clock().Frames() - frames) / 44100.0 / (wall.nsecsElapsed() / 1e9);
        cd.Stop();
        capture.Wave.Recorder()->Stop();
        lost = capture.Wave.Recorder()->FramesLost();
    }
    return lost == 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    auto& sim = platform::InstallSimPlatform(dir.path(), 1.0);
    const QString path = dir.filePath(QStringLiteral("bench.wav"));
    constexpr qint64 Seconds = 600;

    // Ten minutes of a disc playing into the line, without and then with a capture.
    const qint64 sectors = Seconds * 75;
    std::vector<char> samples(static_cast<size_t>(sectors) * platform::DiscImage::SectorBytes);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<char>(i * 7 + (i >> 11));
    sim.Drive().Load(platform::CreateMemoryImage({sectors}, samples, QStringLiteral("bench")));
    TCompactDisc cd(nullptr);
    cd.Play(1);
    const double baseline = SteppedRun(sim, Seconds);
    double captured = 0;
    qint64 bytes = 0;
    qint64 lost = 0;
    {
        // A capture takes the plays that begin after it has started.
        Capture capture(path);
        cd.Play(1);
        captured = SteppedRun(sim, Seconds);
        cd.Stop();
        capture.Wave.Recorder()->Stop();
        lost = capture.Wave.Recorder()->FramesLost();
    }
    bytes = QFile(path).size() - 44;
    const double perSecond = (captured - baseline) / Seconds;
    std::printf("capture: %.3f ms of CPU per second of audio (%.3f %% of one core); "
                "drive and clock alone %.3f ms\n",
                perSecond * 1e3, perSecond * 100, baseline / Seconds * 1e3);
    std::printf("frames lost, stepped: %lld\n", static_cast<long long>(lost));

    // The highest scale the paced clock keeps up with, two seconds of wall time each.
    double best = 0;
    for (double scale : {10.0, 25.0, 50.0, 100.0, 150.0, 200.0, 300.0, 500.0, 1000.0}) {
        double achieved = 0;
        const bool kept = PacedRunKeepsUp(sim, cd, path, scale, 2000, achieved);
        std::printf("  scale %gx: ran at %.0fx, %s\n", scale, achieved,
                    kept ? "no frame dropped" : "frames dropped");
        if (!kept) break;
        best = std::max(best, std::min(scale, achieved));
    }
    std::printf("highest speed without a dropped frame: %.0fx\n", best);

    // The same bytes written by a plain loop of 32 KiB writes.
    QFile plain(dir.filePath(QStringLiteral("plain.raw")));
    if (!plain.open(QIODevice::WriteOnly)) qFatal("plain file");
    std::vector<char> block(32768, 1);
    QElapsedTimer wall;
    const double cpu = CpuSeconds();
    wall.start();
    for (qint64 left = bytes; left > 0; left -= qint64(block.size()))
        plain.write(block.data(), std::min<qint64>(left, qint64(block.size())));
    plain.close();
    std::printf("plain loop of 32 KiB writes, %lld bytes: %.3f ms CPU, %.3f ms wall "
                "(%.4f ms CPU per second of audio)\n",
                static_cast<long long>(bytes), (CpuSeconds() - cpu) * 1e3,
                wall.nsecsElapsed() / 1e6, (CpuSeconds() - cpu) / Seconds * 1e3);
    platform::Platform::Uninstall();
    return 0;
}
