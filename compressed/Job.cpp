#include "compressed/Job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compressed/Encoder.h"
#include "compressed/Tags.h"

namespace compressed {
namespace {

constexpr qint64 BlockFrames = 4096;

struct TSndfileClose {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using TSndfile = std::unique_ptr<SNDFILE, TSndfileClose>;

TSndfile OpenSound(const QString& path, SF_INFO& info) {
    info = SF_INFO{};
    return TSndfile(sf_open(QFile::encodeName(path).constData(), SFM_READ, &info));
}

TResult Failed(const QString& reason) {
    TResult result;
    result.Reason = reason;
    return result;
}

// Puts a whole file in place of `target` for good: its bytes reach the disk before the
// rename, and the rename with its folder after.
bool Settle(const QString& partial, const QString& target, QString* error) {
    const QByteArray from = QFile::encodeName(partial);
    const QByteArray to = QFile::encodeName(target);
    const int fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    int failure = flushed ? 0 : errno;
    if (fd >= 0) ::close(fd);
    if (flushed && ::rename(from.constData(), to.constData()) != 0) failure = errno;
    if (failure != 0) {
        if (error) *error = QStringLiteral("cannot put the file in place: ") + SystemError(failure);
        return false;
    }
    // Some file systems refuse to flush a folder; the file is in place either way.
    const QByteArray folder = QFile::encodeName(QFileInfo(target).path());
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

QString PartialPath(const QString& target) {
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

bool IsPartialName(const QString& name) {
    if (!name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".part"))) return false;
    const QString target = name.sliced(1, name.size() - 6);
    for (TFormat format : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
        const QString extension = Extension(format);
        if (target.size() > extension.size() && target.endsWith(extension)) return true;
    }
    return false;
}

void SweepPartials(const QString& folder, int depth, const std::atomic<bool>& cancel) {
    const QByteArray path = QFile::encodeName(folder);
    DIR* dir = ::opendir(path.constData());
    if (!dir) return;
    const time_t stale = ::time(nullptr) - StalePartialSeconds;
    std::vector<QString> folders;
    while (const dirent* entry = ::readdir(dir)) {
        if (cancel) break;
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..")) continue;
        const QByteArray full = path + '/' + entry->d_name;
        struct stat st {};
        if (::lstat(full.constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth > 0 && !name.startsWith(QLatin1Char('.'))) folders.push_back(name);
        } else if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_mtime < stale &&
                   IsPartialName(name)) {
            ::unlink(full.constData());
        }
    }
    ::closedir(dir);
    for (const QString& sub : folders) {
        if (cancel) return;
        SweepPartials(folder + QLatin1Char('/') + sub, depth - 1, cancel);
    }
}

TPartialSweep::TPartialSweep(const QString& folder, int depth)
    : FThread([this, folder, depth] {
          SweepPartials(folder, depth, FCancel);
          FDone = true;
      }) {}

TPartialSweep::~TPartialSweep() {
    FCancel = true;
    FThread.join();
}

bool SameSamples(const QString& encoded, const QString& wave, QString* error) {
    const auto fail = [&](const QString& text) {
        if (error) *error = text;
        return false;
    };
    SF_INFO a, b;
    const TSndfile decoded = OpenSound(encoded, a);
    if (!decoded) return fail(QStringLiteral("its file does not decode"));
    const TSndfile recorded = OpenSound(wave, b);
    if (!recorded) return fail(QStringLiteral("cannot read the wave file"));
    if (a.channels != b.channels || a.samplerate != b.samplerate)
        return fail(QStringLiteral("its file decodes to another format"));
    if (a.frames != b.frames) return fail(QStringLiteral("its file decodes to another length"));
    std::vector<short> x(size_t(BlockFrames * a.channels)), y(x.size());
    for (sf_count_t left = a.frames; left > 0;) {
        const sf_count_t want = std::min<sf_count_t>(left, BlockFrames);
        if (sf_readf_short(decoded.get(), x.data(), want) != want)
            return fail(QStringLiteral("its file does not decode to the end"));
        if (sf_readf_short(recorded.get(), y.data(), want) != want)
            return fail(QStringLiteral("cannot read the wave file"));
        if (std::memcmp(x.data(), y.data(), size_t(want * a.channels) * sizeof(short)) != 0)
            return fail(QStringLiteral("its file does not decode to the recorded samples"));
        left -= want;
    }
    return true;
}

TResult RunJob(const TJob& job, const std::atomic<bool>& cancel,
               std::optional<TLoudness>* loudness) {
    SF_INFO info;
    const TSndfile wave = OpenSound(job.Wave, info);
    if (!wave) return Failed(QStringLiteral("cannot read the wave file"));
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if ((info.format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV ||
        (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_U8) || info.channels < 1 ||
        info.channels > 2 || info.samplerate <= 0)
        return Failed(
            QStringLiteral("the wave file is not 8- or 16-bit PCM in one or two channels"));
    TPcm pcm;
    pcm.Rate = info.samplerate;
    pcm.Channels = info.channels;
    pcm.Bits = subtype == SF_FORMAT_PCM_U8 ? 8 : 16;
    pcm.Frames = info.frames;
    // A capture that never heard its track leaves a bare header. No format makes a useful
    // file of nothing, and libopusenc aborts the program when drained without audio.
    if (pcm.Frames <= 0) return Failed(QStringLiteral("the wave file holds no audio"));

    const QFileInfo target(job.Target);
    if (!QDir().mkpath(target.path()))
        return Failed(QStringLiteral("cannot make the folder ") + target.path());
    const QString partial = PartialPath(job.Target);
    // Whatever ends the job early, no partial file stays behind.
    struct TRemove {
        const QString& Path;
        bool Keep = false;
        ~TRemove() {
            if (!Keep) QFile::remove(Path);
        }
    } remove{partial};

    QString error;
    std::unique_ptr<TFileEncoder> encoder = CreateFileEncoder(job.Format);
    if (!encoder || !encoder->Open(partial, pcm, job.Quality, &error)) return Failed(error);

    std::optional<TLoudness> measured;
    if (job.ReplayGain) {
        measured.emplace(pcm.Rate, pcm.Channels);
        if (!measured->Valid()) return Failed(QStringLiteral("cannot measure the loudness"));
    }
    const auto& hook = WorkerHooks().Block;
    std::vector<qint16> block(size_t(BlockFrames * pcm.Channels));
    qint64 done = 0;
    while (done < pcm.Frames) {
        if (cancel) return Failed(QStringLiteral("encoding was stopped"));
        const sf_count_t want = std::min<sf_count_t>(pcm.Frames - done, BlockFrames);
        const sf_count_t got = sf_readf_short(wave.get(), block.data(), want);
        if (got != want) return Failed(QStringLiteral("cannot read the wave file to its end"));
        if (measured) measured->Add(block.data(), got);
        if (hook) hook(job, block.data(), got, cancel);
        if (!encoder->Write(block.data(), got, &error)) return Failed(error);
        done += got;
    }
    if (!encoder->Finish(&error)) return Failed(error);
    encoder.reset();

    std::optional<TGain> gain;
    if (measured && std::isfinite(measured->Lufs()))
        gain = TGain{measured->Lufs(), measured->Peak()};
    if (!WriteTags(partial, job.Format, job.Tags, gain, &error)) return Failed(error);
    if (job.Format == TFormat::Flac && !SameSamples(partial, job.Wave, &error))
        return Failed(error);
    if (!Settle(partial, job.Target, &error)) return Failed(error);
    remove.Keep = true;

    if (job.DeleteWave) QFile::remove(job.Wave);
    if (loudness) *loudness = std::move(measured);
    TResult result;
    result.Ok = true;
    result.Target = job.Target;
    result.Seconds = double(pcm.Frames) / double(pcm.Rate);
    return result;
}

void WriteAlbum(const std::vector<TAlbumTrack>& tracks, const std::atomic<bool>& cancel) {
    std::vector<const TLoudness*> heard;
    double peak = 0;
    for (const TAlbumTrack& track : tracks) {
        if (std::isfinite(track.Loudness.Lufs())) heard.push_back(&track.Loudness);
        peak = std::max(peak, track.Loudness.Peak());
    }
    const double lufs = TLoudness::Lufs(heard);
    if (!std::isfinite(lufs)) return;
    const TGain gain{lufs, peak};
    for (const TAlbumTrack& track : tracks) {
        if (cancel) return;
        // The file stays whole under its name throughout: the copy is tagged, then takes
        // its place. One that cannot be updated keeps its track gain alone.
        const QString partial = PartialPath(track.Target);
        QFile::remove(partial);
        QString error;
        if (!QFile::copy(track.Target, partial) ||
            !WriteAlbumGain(partial, track.Format, gain, &error) ||
            !Settle(partial, track.Target, &error))
            QFile::remove(partial);
    }
}

} // namespace compressed
