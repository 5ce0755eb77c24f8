// What the compressed output costs: 30 seconds of the disc maker's music (44100 Hz 16-bit
// stereo, as a run without wave output records it) encoded in each format at its default
// setting. Prints the CPU time per second of audio as a share of one core, for the encoder
// alone and for the whole job (tags, the FLAC check and the rename included), and the ratio
// to the command-line tool of the format encoding the same wave at the same setting. A tool
// that is not installed is skipped with a line saying so. Each figure is the median of five
// runs, so that a moment of a busy machine does not decide it.
//   bench-compress [folder]   (default: the system's temporary folder)

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "compressed/Encoder.h"
#include "compressed/Job.h"
#include "make-disc/DiscMaker.h"
#include "platform/DiscImage.h"
#include "wave/WaveFile.h"

extern char** environ;

namespace {

constexpr double AudioSeconds = 30;
constexpr int Runs = 5;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The wave of the benchmark: a synthesized disc's one track, written by the recorder's writer.
bool MakeWave(const QString& folder, const QString& wave) {
    QString error;
    const QString cue = folder + QStringLiteral("/bench.cue");
    if (!discmaker::WriteSynthesizedDisc(cue, {AudioSeconds}, 2024, {}, &error)) {
        std::fprintf(stderr, "bench-compress: %s\n", qPrintable(error));
        return false;
    }
    const auto disc = platform::OpenCueImage(cue, &error);
    if (!disc) {
        std::fprintf(stderr, "bench-compress: %s\n", qPrintable(error));
        return false;
    }
    const platform::ImageTrack& track = disc->Tracks().front();
    QByteArray samples(track.Sectors * platform::DiscImage::SectorBytes, '\0');
    if (!disc->Read(track.Start, track.Sectors, samples.data(), &error)) return false;
    TWaveFormatEx format;
    format.Channels = 2;
    format.SamplesPerSec = 44100;
    format.BitsPerSample = 16;
    format.BlockAlign = 4;
    format.AvgBytesPerSec = 44100 * 4;
    TWaveFile file(wave, format);
    return file.Append(samples.constData(), size_t(samples.size())) && file.Finalise();
}

// CPU seconds of the encoder alone: the wave's samples, read beforehand, into a file.
double EncoderSeconds(compressed::TFormat format, const QByteArray& samples, const QString& out) {
    const qint64 frames = samples.size() / 4;
    compressed::TPcm pcm;
    pcm.Frames = frames;
    const double start = CpuSeconds();
    auto encoder = compressed::CreateFileEncoder(format);
    QString error;
    bool ok = encoder->Open(out, pcm, compressed::DefaultQuality(format), &error);
    const auto* data = reinterpret_cast<const qint16*>(samples.constData());
    for (qint64 at = 0; ok && at < frames; at += 4096)
        ok = encoder->Write(data + at * 2, std::min<qint64>(4096, frames - at), &error);
    ok = ok && encoder->Finish(&error);
    const double seconds = CpuSeconds() - start;
    if (!ok) std::fprintf(stderr, "bench-compress: %s\n", qPrintable(error));
    return ok ? seconds : -1;
}

// CPU seconds of a whole job, as the queue's worker runs it.
double JobSeconds(compressed::TFormat format, const QString& wave, const QString& out) {
    compressed::TJob job;
    job.Wave = wave;
    job.Target = out;
    job.Format = format;
    job.Quality = compressed::DefaultQuality(format);
    job.ReplayGain = true;
    job.Tags.Title = QStringLiteral("Benchmark");
    job.Tags.Track = 1;
    const std::atomic<bool> cancel{false};
    const double start = CpuSeconds();
    const compressed::TResult result = compressed::RunJob(job, cancel, nullptr);
    const double seconds = CpuSeconds() - start;
    if (!result.Ok) std::fprintf(stderr, "bench-compress: %s\n", qPrintable(result.Reason));
    return result.Ok ? seconds : -1;
}

// CPU seconds (user and system) of a tool run with `arguments`, as its own process; -1 when
// it did not run or failed.
double ToolSeconds(const QString& program, const QStringList& arguments) {
    std::vector<QByteArray> bytes{QFile::encodeName(program)};
    for (const QString& a : arguments)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR) return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    const auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

struct Tool {
    const char* Name;
    QStringList Arguments; // with IN and OUT for the files
};

Tool ToolFor(compressed::TFormat format) {
    using compressed::TFormat;
    switch (format) {
    case TFormat::Flac:
        return {"flac",
                {QStringLiteral("-5"), QStringLiteral("-s"), QStringLiteral("-f"),
                 QStringLiteral("-o"), QStringLiteral("OUT"), QStringLiteral("IN")}};
    case TFormat::Opus:
        return {"opusenc",
                {QStringLiteral("--bitrate"), QStringLiteral("160"), QStringLiteral("--quiet"),
                 QStringLiteral("IN"), QStringLiteral("OUT")}};
    case TFormat::Vorbis:
        return {"oggenc",
                {QStringLiteral("-q"), QStringLiteral("6"), QStringLiteral("-Q"),
                 QStringLiteral("-o"), QStringLiteral("OUT"), QStringLiteral("IN")}};
    case TFormat::Mp3:
        return {"lame",
                {QStringLiteral("-V"), QStringLiteral("2"), QStringLiteral("--quiet"),
                 QStringLiteral("IN"), QStringLiteral("OUT")}};
    }
    return {};
}

} // namespace

int main(int argc, char** argv) {
    using compressed::TFormat;
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/bench-compress-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench-compress: cannot make a folder in %s\n", qPrintable(base));
        return 1;
    }
    const QString wave = dir.filePath(QStringLiteral("music.wav"));
    if (!MakeWave(dir.path(), wave)) return 1;
    QFile file(wave);
    if (!file.open(QIODevice::ReadOnly)) return 1;
    const QByteArray samples = file.readAll().mid(WaveHeaderSize);

    std::printf("%.0f s of 44100 Hz 16-bit stereo music; CPU time per second of audio, as a "
                "share of one core (median of %d runs)\n",
                AudioSeconds, Runs);
    for (TFormat format : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
        const QString name = compressed::FormatName(format);
        const QString out = dir.filePath(QStringLiteral("out") + compressed::Extension(format));
        std::vector<double> encoder, job, tool;
        const Tool t = ToolFor(format);
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(t.Name));
        QStringList arguments;
        for (const QString& a : t.Arguments)
            arguments << (a == u"IN"    ? wave
                          : a == u"OUT" ? dir.filePath(QStringLiteral("tool.out"))
                                        : a);
        for (int run = 0; run < Runs; ++run) {
            encoder.push_back(EncoderSeconds(format, samples, out));
            job.push_back(JobSeconds(format, wave, out));
            if (!program.isEmpty()) tool.push_back(ToolSeconds(program, arguments));
        }
        const double e = Median(encoder), j = Median(job);
        if (e < 0 || j < 0) return 1;
        std::printf("%-7s %-5s encoder %6.2f %%  whole job %6.2f %%  %5.1f KiB/s", qPrintable(name),
                    qPrintable(QString::number(compressed::DefaultQuality(format))),
                    100 * e / AudioSeconds, 100 * j / AudioSeconds,
                    double(QFileInfo(out).size()) / 1024 / AudioSeconds);
        if (program.isEmpty()) {
            std::printf("  (%s is not installed: no comparison)\n", t.Name);
            continue;
        }
        const double c = Median(tool);
        if (c <= 0) {
            std::printf("  (%s failed: no comparison)\n", t.Name);
            continue;
        }
        std::printf("  %s %6.2f %%  encoder/%s %.2f  job/%s %.2f\n", t.Name, 100 * c / AudioSeconds,
                    t.Name, e / c, t.Name, j / c);
    }
    return 0;
}
