// What a fast copy costs beside the disk: a 74-minute disc image (BIN and CUE) copied track
// by track to wave files through the virtual drive and the recorder, as a files-only run
// copies it, and the same BIN file copied by `cp` in the same folder. Prints both times and
// their ratio. The folder is the current one unless CORVELLE_BENCH_DIR names another.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cd/CompactDisc.h"
#include "platform/DiscImage.h"
#include "platform/SimPlatform.h"
#include "wave/Audio.h"

namespace {

constexpr int Tracks = 18;
constexpr qint64 DiscSectors = 74 * 60 * 75;
constexpr int SectorBytes = platform::DiscImage::SectorBytes;

// The image: samples that differ everywhere, written a megabyte at a time.
bool WriteImage(const QString& folder) {
    QFile bin(folder + QStringLiteral("/disc.bin"));
    if (!bin.open(QIODevice::WriteOnly)) return false;
    std::vector<quint32> block(1 << 18);
    quint32 x = 2463534242u;
    for (qint64 left = DiscSectors * SectorBytes; left > 0;) {
        for (quint32& v : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            v = x;
        }
        const qint64 n = std::min<qint64>(left, qint64(block.size() * 4));
        if (bin.write(reinterpret_cast<const char*>(block.data()), n) != n) return false;
        left -= n;
    }
    QByteArray cue = "FILE \"disc.bin\" BINARY\n";
    for (int t = 0; t < Tracks; ++t) {
        const qint64 at = DiscSectors * t / Tracks;
        cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:%4\n")
                   .arg(t + 1, 2, 10, QLatin1Char('0'))
                   .arg(at / 75 / 60, 2, 10, QLatin1Char('0'))
                   .arg(at / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(at % 75, 2, 10, QLatin1Char('0'))
                   .toLatin1();
    }
    QFile sheet(folder + QStringLiteral("/disc.cue"));
    return sheet.open(QIODevice::WriteOnly) && sheet.write(cue) == cue.size();
}

double CpSeconds(const QString& folder) {
    const QString copy = folder + QStringLiteral("/copy.bin");
    QFile::remove(copy);
    QElapsedTimer wall;
    wall.start();
    const int status =
        QProcess::execute(QStringLiteral("cp"), {folder + QStringLiteral("/disc.bin"), copy});
    const double seconds = wall.nsecsElapsed() / 1e9;
    QFile::remove(copy);
    if (status != 0) qFatal("cp failed");
    return seconds;
}

// Every track to its wave file, one capture each, as a run records them; the frames lost.
double FastCopySeconds(const QString& folder, qint64& lost, qint64& bytes) {
    const QString out = folder + QStringLiteral("/out");
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    TCompactDisc cd(nullptr);
    cd.SetFastPlay(true);
    TAudio wave;
    TRecorder* r = wave.Recorder();
    r->SetBitsPerSample(TBPS::_16);
    r->SetChannels(TChannels::Stereo);
    r->SetSampleRate(44100);
    bool finished = false;
    cd.OnTrackFinish = [&](QObject*) { finished = true; };
    lost = 0;
    QElapsedTimer wall;
    wall.start();
    for (int n = 1; n <= cd.TotalTracks(); ++n) {
        if (!r->Open()) qFatal("open: %s", qPrintable(wave.LastError()));
        r->CreateWaveFile(out + QStringLiteral("/Track %1.wav").arg(n));
        if (!r->Start()) qFatal("start: %s", qPrintable(wave.LastError()));
        finished = false;
        cd.Play(n);
        while (!finished)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        r->Stop();
        r->Close();
        lost += r->FramesLost();
    }
    const double seconds = wall.nsecsElapsed() / 1e9;
    bytes = 0;
    for (const QFileInfo& file : QDir(out).entryInfoList(QDir::Files))
        bytes += file.size() - 44;
    QDir(out).removeRecursively();
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString base = qEnvironmentVariableIsEmpty("CORVELLE_BENCH_DIR")
                             ? QDir::currentPath()
                             : qEnvironmentVariable("CORVELLE_BENCH_DIR");
    QTemporaryDir dir(base + QStringLiteral("/bench-fastcopy-XXXXXX"));
    if (!dir.isValid() || !WriteImage(dir.path()))
        qFatal("cannot write the image in %s", qPrintable(base));
    auto& sim = platform::InstallSimPlatform(dir.path(), 1.0);
    QString error;
    auto disc = platform::OpenCueImage(dir.filePath(QStringLiteral("disc.cue")), &error);
    if (!disc) qFatal("%s", qPrintable(error));
    sim.Drive().Load(std::move(disc));

    // The best of three each, the BIN in the page cache for both.
    double cp = 1e9, fast = 1e9;
    qint64 lost = 0, bytes = 0;
    for (int round = 0; round < 3; ++round) {
        cp = std::min(cp, CpSeconds(dir.path()));
        fast = std::min(fast, FastCopySeconds(dir.path(), lost, bytes));
        if (lost != 0 || bytes != DiscSectors * SectorBytes)
            qFatal("the copy lost %lld frames, or holds %lld bytes of %lld",
                   static_cast<long long>(lost), static_cast<long long>(bytes),
                   static_cast<long long>(DiscSectors * SectorBytes));
    }
    const double audio = DiscSectors / 75.0;
    std::printf("74-minute image (%lld bytes, %d tracks) in %s\n",
                static_cast<long long>(DiscSectors * SectorBytes), Tracks,
                qPrintable(QDir::toNativeSeparators(base)));
    std::printf("  cp of the BIN file:        %.3f s\n", cp);
    std::printf("  fast copy to wave files:   %.3f s (%.0fx real time, frames lost: %lld)\n", fast,
                audio / fast, static_cast<long long>(lost));
    std::printf("  fast copy / cp:            %.2f (the aim: 3 or less)\n", fast / cp);
    platform::Platform::Uninstall();
    return 0;
}
