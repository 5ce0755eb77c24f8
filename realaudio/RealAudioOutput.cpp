/*
 * Feeds the wave files of a run to the outside RealAudio encoder and turns the encoder's callbacks
 * into run events for the host. A run passes through Check, which loads the plan into the encoder,
 * then RunStarting, which prepares the queue, then TakeWave once per wave. The encoder and its
 * queue can outlive a run, so FRunWaves records which queued waves belong to the current one, and
 * with which track. The free functions carry the settings between a plan, the encoder and the
 * stored settings.
 */
#include "realaudio/RealAudioOutput.h"

#include <QFileInfo>
#include <algorithm>

#include "app/Settings.h"

namespace realaudio {

void ApplyRealAudioPlan(TRAEncoder& encoder, const run::TRealAudioPlan& plan) {
    // Setting the path makes the encoder recognise its generation again, so an unchanged path is
    // left alone.
    if (encoder.Encoder().Path() != plan.Encoder) encoder.Encoder().SetPath(plan.Encoder);
    TCodec& codec = encoder.Codec();
    if (codec.Name() != plan.Codec) codec.SetIndex(codec.IndexOfName(plan.Codec));
    codec.SetTarget(plan.Target);
    codec.SetFormat(plan.Format);
    codec.SetRealPlayer5(plan.RealPlayer5);
    TOutput& output = encoder.Output();
    output.SetPath(plan.Folder);
    output.SetTitle(plan.Title);
    output.SetAuthor(plan.Author);
    output.SetCopyright(plan.Copyright);
    output.SetPerfectPlay(plan.PerfectPlay);
    output.SetSelectiveRecord(plan.SelectiveRecord);
}

// The inverse of ApplyRealAudioPlan: a field added to one belongs in the other too, or it is lost
// on the way through a plan.
run::TRealAudioPlan RealAudioPlanOf(TRAEncoder& encoder) {
    run::TRealAudioPlan plan;
    plan.Folder = encoder.Output().Path();
    plan.Encoder = encoder.Encoder().Path();
    plan.Codec = encoder.Codec().Name();
    plan.Target = encoder.Codec().Target();
    plan.Format = encoder.Codec().Format();
    plan.RealPlayer5 = encoder.Codec().RealPlayer5();
    plan.Title = encoder.Output().Title();
    plan.Author = encoder.Output().Author();
    plan.Copyright = encoder.Output().Copyright();
    plan.PerfectPlay = encoder.Output().PerfectPlay();
    plan.SelectiveRecord = encoder.Output().SelectiveRecord();
    return plan;
}

run::TRealAudioPlan StoredRealAudioPlan() {
    TSettingsGroup store;
    run::TRealAudioPlan plan;
    plan.Encoder = ReadText(SettingsSection, QStringLiteral("RA Encoder"), QString());
    plan.Codec = ReadText(SettingsSection, QStringLiteral("RA Codec"), QString());
    plan.Target = ReadNumber(SettingsSection, QStringLiteral("RA Target"), 5);
    plan.Format = ReadNumber(SettingsSection, QStringLiteral("RA Format"), 3);
    plan.RealPlayer5 = ReadFlag(SettingsSection, QStringLiteral("RA Compatibility"), true);
    plan.Title = ReadText(SettingsSection, QStringLiteral("RA Title"), QString());
    plan.Author = ReadText(SettingsSection, QStringLiteral("RA Author"), QString());
    plan.Copyright = ReadText(SettingsSection, QStringLiteral("RA Copyright"), QString());
    plan.Folder = ReadText(SettingsSection, QStringLiteral("RA Output"), QString());
    plan.PerfectPlay = ReadFlag(SettingsSection, QStringLiteral("RA PerfectPlay"), false);
    // This key has no "RA " prefix, unlike the others; changing it would lose the choice users
    // have already stored.
    plan.SelectiveRecord = ReadFlag(SettingsSection, QStringLiteral("SelectiveRecord"), false);
    return plan;
}

// The callbacks capture this object, and the destructor takes them out again. Events go through
// report, which marks them as "ra" and drops them while no host is set.
TRealAudioOutput::TRealAudioOutput(TRAEncoder& encoder) : FEncoder(encoder) {
    const QString kind = QStringLiteral("ra");
    auto report = [this](run::TEvent e) {
        e.Output = QStringLiteral("ra");
        if (FHost) FHost->Report(e);
    };
    FEncoder.OnEncodeBegin = [this, report](const QString& wave, int index) {
        run::TEvent e;
        e.Kind = run::TEventKind::EncodeBegun;
        e.Track = TrackOf(wave);
        e.File = wave;
        e.Wave = wave;
        e.Index = index;
        e.Count = FEncoder.Source().Count();
        report(e);
    };
    FEncoder.OnEncodeEnd = [this, report](const QString& wave, int index) {
        const TSource::TFile& file = FEncoder.Source().File(index);
        // Success of the encoder alone is not enough: without a plausible result file the wave is
        // reported as FileFailed.
        const bool made = file.Encoded && !file.Result.isEmpty();
        const bool last = FEncoder.Source().Index() == FEncoder.Source().Count() - 1;
        run::TEvent told;
        told.Track = TrackOf(wave);
        told.Wave = wave;
        if (made) {
            told.Kind = run::TEventKind::FileMade;
            told.File = file.Result;
        } else {
            told.Kind = run::TEventKind::FileFailed;
            // Names the first place where the file was looked for; value(0) gives an empty string
            // when there is none.
            told.File = file.Made.value(0);
            told.Text = file.KeptReason.isEmpty() ? QStringLiteral("no RealAudio file was made")
                                                  : file.KeptReason;
            told.Kept = file.Kept;
        }
        report(told);
        run::TEvent e;
        e.Kind = run::TEventKind::EncodeEnded;
        e.Track = told.Track;
        e.Ok = made;
        e.Index = index;
        e.Count = FEncoder.Source().Count();
        e.Wave = wave;
        e.Kept = file.Kept;
        // Read before the flag is cleared below, so the file that was running at an Abort still
        // ends with Stopped set.
        e.Stopped = FStopped;
        report(e);
        // What an abort stopped is told: a run that follows starts afresh.
        if (FHost && !FHost->Running() && (last || FStopped)) FStopped = false;
    };
    // The callback's text is the error message here, not a wave path, so the wave is found through
    // the queue's index. An index outside the queue gives an empty path. Two events follow: one
    // for the failed file, one for the encoder itself.
    FEncoder.OnEncodeError = [this, report](const QString& message, int) {
        const int index = FEncoder.Source().Index();
        const QString wave = FEncoder.Source().List().value(index);
        run::TEvent failed;
        failed.Kind = run::TEventKind::FileFailed;
        failed.Track = TrackOf(wave);
        failed.Wave = wave;
        failed.Text = message;
        report(failed);
        run::TEvent e;
        e.Kind = run::TEventKind::EncoderFault;
        e.Text = message;
        report(e);
    };
    FEncoder.OnWaveKept = [this, report](const QString& wave, const QString& reason) {
        run::TEvent e;
        e.Kind = run::TEventKind::WaveKept;
        // The event names the path KeepWave returns, which may differ from the one the encoder
        // knew.
        e.Wave = FHost ? FHost->KeepWave(wave) : wave;
        e.Text = reason;
        report(e);
    };
    FEncoder.OnEncodeStopped = [report](const QString& wave, const QString& reason) {
        run::TEvent e;
        e.Kind = run::TEventKind::EncoderStopped;
        e.Wave = wave;
        e.Text = reason;
        report(e);
    };
    FEncoder.OnIdle = [this, kind] {
        if (FHost) FHost->OutputIdle(kind);
    };
}

// The encoder is only referenced and may go on running, so callbacks left in place would reach
// into a destroyed object.
TRealAudioOutput::~TRealAudioOutput() {
    FEncoder.OnEncodeBegin = nullptr;
    FEncoder.OnEncodeEnd = nullptr;
    FEncoder.OnEncodeError = nullptr;
    FEncoder.OnWaveKept = nullptr;
    FEncoder.OnEncodeStopped = nullptr;
    FEncoder.OnIdle = nullptr;
}

// Searches from the newest entry, so a path taken twice gives its latest track: with a.wav as 1,
// b.wav as 2 and a.wav again as 3, a.wav gives 3. A wave left over from an earlier run gives 0.
int TRealAudioOutput::TrackOf(const QString& wave) const {
    const auto it = std::find_if(FRunWaves.rbegin(), FRunWaves.rend(),
                                 [&](const auto& entry) { return entry.first == wave; });
    return it == FRunWaves.rend() ? 0 : it->second;
}

// Returns an empty string when the run may start. The plan is applied first because Usable judges
// the encoder's current settings, so they stay changed even when the check refuses. The plan must
// have its RealAudio part.
QString TRealAudioOutput::Check(const run::TPlan& plan) {
    ApplyRealAudioPlan(FEncoder, *plan.RealAudio);
    if (!QFileInfo(plan.RealAudio->Folder).isDir())
        return QStringLiteral("The destination folder selected in the RealAudio window\nis not "
                              "valid. Please enter a valid destination before\ncontining.");
    if (!FEncoder.Usable())
        return QStringLiteral("The encoder selected in the RealAudio window\ncannot be used. "
                              "Please choose an encoder and its codec\nbefore continuing.");
    return {};
}

bool TRealAudioOutput::WindowsNames(const run::TPlan& plan) const {
    return FEncoder.HandsToWindows() || WindowsNamesIn(plan.RealAudio->Folder);
}

void TRealAudioOutput::RunStarting(const run::TPlan& plan) {
    TSource& source = FEncoder.Source();
    // The file being encoded and those queued behind it stay; the finished ones go.
    if (FEncoder.Status() == raEncoding) {
        // The index equals the number of finished files ahead of the running one. With five files
        // and index 2, entries 0 and 1 go, and the running file becomes entry 0 of three.
        const int done = source.Index();
        if (done > 0) {
            source.RemoveFirst(done);
            source.SetIndex(0);
        }
        // An aborted run stopped the queue; this run's files are to be encoded after it.
        FEncoder.ClearStop();
    } else {
        source.SetList({});
        // From -1, the first TakeWave asks for file 0.
        source.SetIndex(-1);
    }
    FStopped = false;
    // Without wave files the waves only serve the encoders: deleted once encoded.
    source.SetDelete(!plan.Wave);
    FRunWaves.clear();
}

std::optional<int> TRealAudioOutput::WaveTurn(const run::TPlan& plan) const {
    // The outside encoder reads a wave after the program's own.
    return InPlan(plan) ? std::optional<int>(1) : std::nullopt;
}

void TRealAudioOutput::TakeWave(const run::TPlan&, const run::TWave& wave) {
    // Recorded before Encode is called below, because the begin event looks up the track here.
    FRunWaves.emplace_back(wave.Path, wave.Track);
    TSource& source = FEncoder.Source();
    // The queue copies the delete choice when a file is added, so this wave's own choice is set
    // just for the Add and the run's choice is put back afterwards.
    const bool shared = source.Delete();
    source.SetDelete(wave.Delete);
    source.Add(wave.Path);
    source.SetDelete(shared);
    source.File(source.Count() - 1).Working = FHost->InWorkFolder(wave.Path);
    // A running encoder reaches the new file through the queue, so only the longer count is
    // reported. Otherwise the file after the current index is started. A host must be set by now.
    if (FEncoder.Status() == raEncoding) {
        run::TEvent e;
        e.Kind = run::TEventKind::QueueGrew;
        e.Output = QStringLiteral("ra");
        e.Index = source.Index();
        e.Count = source.Count();
        FHost->Report(e);
    } else {
        FEncoder.Encode(source.Index() + 1);
    }
}

// Does nothing when no file is being encoded, so the stopped mark is not left behind for files
// that come later.
void TRealAudioOutput::Abort() {
    if (FEncoder.Status() != raEncoding) return;
    FEncoder.Stop();
    FStopped = true;
}

// Gives nothing when the run handed over no waves. The total counts the waves taken, while Made
// counts only those with a result: three waves with one failure give 2 of 3. Files of earlier runs
// still in the queue are passed over.
std::optional<TRunSummary::TFiles> TRealAudioOutput::Files(const run::TPlan& plan) const {
    if (FRunWaves.empty() || !plan.RealAudio) return std::nullopt;
    TRunSummary::TFiles files{QStringLiteral("RealAudio"), plan.RealAudio->Folder, 0,
                              int(FRunWaves.size())};
    TSource& source = FEncoder.Source();
    for (int i = 0; i < source.Count(); ++i) {
        const TSource::TFile& file = source.File(i);
        const bool ofRun = std::any_of(FRunWaves.begin(), FRunWaves.end(),
                                       [&](const auto& entry) { return entry.first == file.Wave; });
        if (ofRun && file.Encoded && !file.Result.isEmpty()) ++files.Made;
    }
    return files;
}

// Empty when the index points at no file, such as -1 for an empty queue.
QString TRealAudioOutput::WorkingOn() const {
    return FEncoder.Source().List().value(FEncoder.Source().Index());
}

// True means there is nothing to wait for. Unlike Abort, this leaves FStopped alone, so the
// running file's end is not reported as stopped on its account.
bool TRealAudioOutput::StopAfterCurrent() {
    FEncoder.Stop();
    return !Busy();
}

} // namespace realaudio
