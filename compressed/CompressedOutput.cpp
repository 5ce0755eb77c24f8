#include "compressed/CompressedOutput.h"

#include <QFileInfo>

#include "app/Frame.h"
#include "app/Settings.h"
#include "compressed/CompressJobs.h"

namespace compressed {

namespace {

int TrackOf(const std::vector<TCompressedOutput::TFile>& files, int file) {
    return file >= 0 && size_t(file) < files.size() ? files[size_t(file)].Track : 0;
}

} // namespace

QString KindName(TFormat format) {
    static const char* const kinds[] = {"FLAC", "Opus", "Ogg Vorbis", "MP3"};
    return QLatin1String(kinds[int(format)]);
}

run::TCompressedPlan StoredCompressedPlan() {
    TSettingsGroup store;
    run::TCompressedPlan plan;
    TFormat format;
    if (FormatFromName(ReadText(SettingsSection, QStringLiteral("Compressed Format"),
                                FormatName(TFormat::Flac))
                           .trimmed()
                           .toLower(),
                       format))
        plan.Format = format;
    plan.Quality = ReadNumber(SettingsSection, QStringLiteral("Compressed Quality"),
                              plan.Format ? DefaultQuality(*plan.Format) : 0);
    plan.Folder =
        ReadText(SettingsSection, QStringLiteral("Compressed Output"), DefaultOutputFolder());
    plan.Pattern =
        ReadText(SettingsSection, QStringLiteral("Compressed Pattern"), DefaultPattern());
    plan.ReplayGain = ReadFlag(SettingsSection, QStringLiteral("ReplayGain"), true);
    return plan;
}

TCompressedOutput::TCompressedOutput() : FCompressor(std::make_unique<TCompressor>()) {
    FCompressor->setObjectName(QStringLiteral("Compressor"));
    FCompressor->OnBegin = [this](int index, const TJob& job) { Begun(index, job); };
    FCompressor->OnEnd = [this](int index, const TJob& job, const TResult& result) {
        Ended(index, job, result);
    };
    FCompressor->OnAlbumDone = [this](int) {
        if (FHost) FHost->OutputIdle(QStringLiteral("compressed"));
    };
}

TCompressedOutput::~TCompressedOutput() = default;

QString TCompressedOutput::Kind(const run::TPlan& plan) const {
    return plan.Compressed && plan.Compressed->Format ? FormatName(*plan.Compressed->Format)
                                                      : QStringLiteral("compressed");
}

QString TCompressedOutput::Check(const run::TPlan& plan) {
    const run::TCompressedPlan& p = *plan.Compressed;
    if (!QFileInfo(p.Folder).isDir())
        return QStringLiteral("The destination folder selected in the Compressed files window\nis "
                              "not valid. Please enter a valid destination before\ncontinuing.");
    if (!p.Format || !ValidQuality(*p.Format, p.Quality))
        return QStringLiteral("The format selected in the Compressed files window\ncannot be used. "
                              "Please choose a format and its quality\nbefore continuing.");
    return {};
}

void TCompressedOutput::RunStarting(const run::TPlan& plan) {
    if (plan.Compressed && FCompressor) FCompressor->SetWorkers(plan.Compressed->Jobs);
    FFiles.clear();
    // Jobs the last run left in the queue are still made, but are no files of this run.
    for (TQueued& queued : FQueued)
        queued.File = -1;
    FUsedTargets.clear();
    FAborted = false;
    ++FAlbum;
    FAlbumHasJobs = false;
}

std::optional<int> TCompressedOutput::WaveTurn(const run::TPlan& plan) const {
    // Encoded in the program itself: first of the encoders to read a wave.
    return InPlan(plan) ? std::optional<int>(0) : std::nullopt;
}

void TCompressedOutput::TakeWave(const run::TPlan& plan, const run::TWave& wave) {
    if (!FCompressor) return;
    const run::TCompressedPlan& p = *plan.Compressed;
    TJob job;
    job.Wave = wave.Path;
    job.Format = *p.Format;
    job.Quality = p.Quality;
    const QString name = plan.Name(wave.Track);
    if (plan.Source == run::TPlan::TSource::Files) {
        // Files carry their names in the list, and the disc's album is not theirs; they are
        // numbered as the files of this run, whatever rows were left out.
        const QString path = wave.Track >= 1 && size_t(wave.Track) <= plan.Files.size()
                                 ? plan.Files[size_t(wave.Track - 1)].Path
                                 : QString();
        job.Tags = FileTrackTags(wave.Number, wave.Total, name, path);
    } else {
        job.Tags = TrackTags(wave.Track, name, plan.Album, plan.TotalTracks);
    }
    job.Target = CompressedTarget(p.Pattern, job.Tags, job.Format, p.Folder, FUsedTargets);
    job.ReplayGain = p.ReplayGain;
    // The wave goes once its file is made when it serves this output alone; a wave the user
    // keeps, or one the RealAudio encoder reads next, stays.
    job.DeleteWave = wave.Delete;
    job.Album = FAlbum;
    FAlbumHasJobs = true;
    FFiles.push_back({wave.Track, job, false, {}});
    const bool busy = FCompressor->Busy();
    const int index = FCompressor->Add(job);
    if (index >= 0) {
        // The queue counts from 0 again once it was empty.
        FQueued.resize(size_t(index));
        FQueued.push_back({int(FFiles.size()) - 1, wave, job.Target, false});
    }
    if (busy) {
        run::TEvent e;
        e.Kind = run::TEventKind::QueueGrew;
        e.Output = FormatName(job.Format);
        e.Index = FCompressor->Index();
        e.Count = FCompressor->Count();
        FHost->Report(e);
    }
}

void TCompressedOutput::Begun(int index, const TJob& job) {
    if (!FHost) return;
    run::TEvent e;
    e.Kind = run::TEventKind::EncodeBegun;
    e.Output = FormatName(job.Format);
    e.Track = index >= 0 && size_t(index) < FQueued.size()
                  ? TrackOf(FFiles, FQueued[size_t(index)].File)
                  : 0;
    e.File = job.Target;
    e.Wave = job.Wave;
    e.Index = index;
    e.Count = FCompressor->Count();
    FHost->Report(e);
}

void TCompressedOutput::Ended(int index, const TJob& job, const TResult& result) {
    const bool known = index >= 0 && size_t(index) < FQueued.size();
    if (known) FQueued[size_t(index)].Ended = true;
    const int file = known ? FQueued[size_t(index)].File : -1;
    if (file >= 0 && size_t(file) < FFiles.size()) {
        FFiles[size_t(file)].Ended = true;
        FFiles[size_t(file)].Result = result;
    }
    if (!FHost) return;
    const run::TWave wave = known ? FQueued[size_t(index)].Wave : run::TWave();
    const QString kind = FormatName(job.Format);
    run::TEvent ended;
    ended.Kind = run::TEventKind::EncodeEnded;
    ended.Output = kind;
    ended.Track = TrackOf(FFiles, file);
    ended.Ok = result.Ok;
    ended.Index = index;
    ended.Count = FCompressor->Count();
    ended.Wave = job.Wave;
    FHost->Report(ended);
    // A wave that served this output alone comes out of the working folder when its file
    // could not be made; one the RealAudio encoder reads next stays for it.
    QString kept = job.Wave;
    run::TEvent told;
    told.Output = kind;
    told.Track = ended.Track;
    if (result.Ok) {
        told.Kind = run::TEventKind::FileMade;
        told.File = result.Target;
    } else {
        if (job.DeleteWave) kept = FHost->KeepWave(kept);
        told.Kind = run::TEventKind::FileFailed;
        told.File = job.Target;
        told.Text = result.Reason;
        told.Wave = kept;
        told.Kept = job.DeleteWave || wave.PassOn;
    }
    FHost->Report(told);
    // The next output gets the wave now, and deletes it only when this file was made too.
    if (wave.PassOn && file >= 0) FHost->WaveDone(wave, result.Ok);
    // A wave that only served this output is gone: the copy log names what the track became,
    // or why it did not.
    if (result.Ok && job.DeleteWave) FHost->FileReplaced(job.Wave, result.Target);
    if (!result.Ok && file >= 0) FHost->FileFailed(kept, job.Target, result.Reason);
    FHost->OutputIdle(kind);
}

void TCompressedOutput::Abort() {
    FAborted = true;
    if (Busy()) FCompressor->Stop();
}

void TCompressedOutput::RunEnded(const run::TPlan& plan, bool) {
    // An aborted run's files are not the album: they get no album gain.
    if (!FAborted && FAlbumHasJobs && plan.Compressed && plan.Compressed->ReplayGain && FCompressor)
        FCompressor->EndAlbum(FAlbum);
    FAlbumHasJobs = false;
}

std::optional<TRunSummary::TFiles> TCompressedOutput::Files(const run::TPlan& plan) const {
    if (FFiles.empty() || !plan.Compressed) return std::nullopt;
    TRunSummary::TFiles files{KindName(FFiles.front().Job.Format), plan.Compressed->Folder, 0,
                              int(FFiles.size())};
    for (const TFile& file : FFiles)
        files.Made += file.Ended && file.Result.Ok ? 1 : 0;
    return files;
}

bool TCompressedOutput::Busy() const {
    return FCompressor && FCompressor->Busy();
}

QString TCompressedOutput::WorkingOn() const {
    if (!FCompressor) return {};
    const int index = FCompressor->Index();
    return index >= 0 && size_t(index) < FQueued.size() ? FQueued[size_t(index)].Target : QString();
}

QStringList TCompressedOutput::WavesInUse() const {
    QStringList waves;
    for (const TQueued& queued : FQueued)
        if (!queued.Ended) waves << queued.Wave.Path;
    return waves;
}

bool TCompressedOutput::StopAfterCurrent() {
    if (FCompressor) FCompressor->Stop();
    return !Busy();
}

void TCompressedOutput::Abandon() {
    FCompressor.reset();
}

} // namespace compressed
