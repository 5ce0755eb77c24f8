#include "run/Engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>

#include "app/Frame.h"
#include "platform/Platform.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"

namespace run {

namespace {

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsReady(TCDStatus s) {
    return s == csReady || s == csPlaying || s == csPaused;
}

} // namespace

QString LogFolderOf(const TPlan& plan) {
    return plan.Wave         ? plan.Wave->Folder
           : plan.RealAudio  ? plan.RealAudio->Folder
           : plan.Compressed ? plan.Compressed->Folder
                             : QString();
}

TEngine::TEngine(TCompactDisc& disc, TAudio& wave, verify::TCopyVerifier* verifier, QObject* parent)
    : QObject(parent), FDisc(disc), FWave(wave), FVerifier(verifier) {
    setObjectName(QStringLiteral("Engine"));
    FDiscFinishBefore = disc.OnTrackFinish;
    FDiscProgressBefore = disc.OnProgress;
    disc.OnTrackFinish = [this](QObject* sender) {
        if (FDiscFinishBefore) FDiscFinishBefore(sender);
        if (!FFromFiles) PlayEnded();
    };
    disc.OnProgress = [this](QObject* sender) {
        if (FDiscProgressBefore) FDiscProgressBefore(sender);
        if (!FFromFiles) Progress();
    };
    // The recorder tells this from inside its own buffer handling: the run fails once it is
    // out of it.
    FWave.OnWriteError = [this](QObject*) {
        QTimer::singleShot(0, this, [this] {
            if (FRunning) FailRun(FWave.LastError());
        });
    };
}

TEngine::~TEngine() {
    FDisc.OnTrackFinish = FDiscFinishBefore;
    FDisc.OnProgress = FDiscProgressBefore;
    FWave.OnWriteError = nullptr;
    // What still works lets go of its files first; waves that nothing is to encode any more
    // are then kept where the user finds them. An outside encoder still at work keeps its.
    for (const auto& output : FOutputs)
        output->Abandon();
    if (!BehindBusy()) FWorkFolders.Settle();
    FOutputs.clear();
}

TCompactDisc& TEngine::Player() const {
    return FFromFiles && FFilesCD ? *FFilesCD : FDisc;
}

void TEngine::Emit(TEvent event) {
    if (OnEvent) OnEvent(event);
}

void TEngine::Report(const TEvent& event) {
    Emit(event);
}

void TEngine::Fault(const QString& text) {
    TEvent e;
    e.Kind = TEventKind::Fault;
    e.Text = text;
    Emit(e);
}

void TEngine::Ask(TPrompt prompt, const QString& text) {
    FPrompt = prompt;
    TEvent e;
    e.Kind = TEventKind::Prompt;
    e.Output = QStringLiteral("tape");
    e.Text = text;
    // The answer may come at once, from inside the event: nothing is done here after it.
    Emit(e);
}

bool TEngine::SourceReady() {
    return IsReady(Player().Status());
}

// --- the course of a run ---

bool TEngine::Start(const TPlan& plan) {
    if (FRunning) return false;
    // Each output says what is wrong with its part of the plan, in its order; then the
    // engine's own steps that can refuse the run.
    for (const auto& output : FOutputs) {
        if (!output->InPlan(plan)) continue;
        const QString problem = output->Check(plan);
        if (!problem.isEmpty()) {
            Fault(problem);
            return false;
        }
    }
    if (!ChooseRecordingFolder(plan)) return false;
    if (plan.Source == TPlan::TSource::Files) {
        if (!LoadFilesDisc(plan)) {
            SettleWorkFolders(); // a working folder made for nothing goes
            return false;
        }
    } else {
        FFromFiles = false;
        // The run still goes through its steps and ends at once; the user is told why it
        // copies nothing.
        if (!SourceReady())
            Fault(QStringLiteral("There is no disc in the CD drive, so nothing is copied.\n"
                                 "Please insert a disc before continuing."));
    }
    // From here on the plan is the run's: what works behind the last run no longer belongs
    // to it.
    FPlan = plan;
    // The files play into the CD line, and their run records it, whatever the wave input is.
    FInputBefore = FWave.InputOverride();
    if (FFromFiles) FWave.SetInput(&platform::Platform::Get().LineInput());
    FFramesLost = 0;
    FSecondsLost = 0;
    FFilesLosing.clear();
    TEvent starting;
    starting.Kind = TEventKind::Starting;
    Emit(starting);

    for (const auto& output : FOutputs)
        output->RunStarting(FPlan);
    HoldScreenSaver(FPlan);
    TRecorder* recorder = FWave.Recorder();
    if (!FPlan.Wave) {
        // The waves only serve the encoders: CD audio. The recorder's own format comes back
        // when the run ends.
        FShownFormat =
            TWaveFormat{recorder->BitsPerSample(), recorder->Channels(), recorder->SampleRate()};
        recorder->SetBitsPerSample(TBPS::_16);
        recorder->SetChannels(TChannels::Stereo);
        recorder->SetSampleRate(44100);
    } else {
        recorder->SetBitsPerSample(FPlan.Wave->Format.Bits);
        recorder->SetChannels(FPlan.Wave->Format.Channels);
        recorder->SetSampleRate(FPlan.Wave->Format.Rate);
    }
    // A Windows encoder, or a drive that takes Windows' names only (a USB stick, a share)
    // where the waves or the files named after them go: the waves' names follow Windows'
    // rules.
    FWindowsNames = WindowsNamesIn(FRecordingFolder);
    for (const auto& output : FOutputs)
        FWindowsNames = FWindowsNames || (output->InPlan(FPlan) && output->WindowsNames(FPlan));

    FOutcome.clear();
    FAborted = false;
    FRunning = true;
    FIndex = 0;
    FUsedNames.clear();
    FFilesMade.clear();
    FTapeWaitIndex = -1;
    ++FRunNumber;
    TEvent started;
    started.Kind = TEventKind::RunStarted;
    const platform::CDAudioDevice* device = Player().Device();
    started.Text = FFromFiles ? QStringLiteral("audio files")
                   : device   ? device->SourceText()
                              : QStringLiteral("CD drive");
    Emit(started);
    if (!FRunning) return true;

    // A tape is started by the user before anything plays; without a disc there is nothing
    // to put on it, and no prompt.
    if (SourceReady()) {
        for (const auto& output : FOutputs) {
            const QString prompt = output->InPlan(FPlan) ? output->StartPrompt(FPlan) : QString();
            if (prompt.isEmpty()) continue;
            Ask(TPrompt::Start, prompt);
            return true;
        }
    }
    Begin();
    return true;
}

void TEngine::Answer(bool ok) {
    const TPrompt prompt = FPrompt;
    if (prompt == TPrompt::None) return;
    FPrompt = TPrompt::None;
    if (!FRunning) return;
    if (!ok) {
        Abort();
        return;
    }
    if (prompt == TPrompt::Start) {
        Begin();
    } else {
        ++FIndex;
        RecordNextTrack();
    }
}

void TEngine::Begin() {
    BeginVerifiedRun();
    // Files alone are copied as fast as the disc is read; a tape records in real time, and a
    // sound card's input (the drive's analog out) only ever hears the disc play.
    FFastRun = FPlan.Fast && !FPlan.Cassette && FWave.Input().IsCDLine();
    Player().SetFastPlay(FFastRun);
    if (FFastRun) {
        qint64 runMs = 0;
        for (int n : FPlan.Order)
            runMs += TrackMs(n);
        FRunDoneMs = 0;
        FRunClock.start();
        FPace.Begin(runMs, 0);
    }
    TEvent recording;
    recording.Kind = TEventKind::Recording;
    recording.Ok = FFastRun;
    Emit(recording);
    // Waves still waiting for an encoder are not to be recorded over.
    const QString folder = QDir(FRecordingFolder).absolutePath();
    for (const auto& output : FOutputs)
        for (const QString& wave : output->WavesInUse())
            if (QFileInfo(wave).absolutePath() == folder)
                FUsedNames.insert(QFileInfo(wave).fileName());
    RecordNextTrack();
}

bool TEngine::ChooseRecordingFolder(const TPlan& plan) {
    // The waves belong to the wave folder, else to the folder of the files made of them.
    const QString output = plan.Wave         ? plan.Wave->Folder
                           : plan.RealAudio  ? plan.RealAudio->Folder
                           : plan.Compressed ? plan.Compressed->Folder
                                             : QString();
    FRecordingFolder = output;
    // Without wave output the waves only serve the encoders: they are made apart, so that
    // they take the place of no file of the user's and go without taking one along.
    if (plan.Wave || !(plan.RealAudio || plan.Compressed)) return true;
    QString error;
    FRecordingFolder = FWorkFolders.For(output, &error);
    if (!FRecordingFolder.isEmpty()) return true;
    Fault(QStringLiteral("The wave files of this run cannot be made in\n%1:\n%2.")
              .arg(output, error));
    return false;
}

bool TEngine::LoadFilesDisc(const TPlan& plan) {
    FFromFiles = false;
    if (plan.Files.empty()) {
        Fault(QStringLiteral("The audio files window lists no file that can be played.\nPlease "
                             "add files before continuing."));
        return false;
    }
    platform::DiscDrive& drive = platform::Platform::Get().FilesDrive();
    FFilesCD.reset();
    drive.Load(files::MakeFilesImage(plan.Files));
    FFilesCD = std::make_unique<TCompactDisc>(nullptr, drive);
    FFilesCD->setObjectName(QStringLiteral("FilesCD"));
    FFilesCD->SetProgressInterval(1000);
    FFilesCD->OnTrackFinish = [this](QObject*) {
        if (FFromFiles) PlayEnded();
    };
    FFilesCD->OnProgress = [this](QObject*) {
        if (FFromFiles) Progress();
    };
    FFromFiles = true;
    return true;
}

void TEngine::BeginVerifiedRun() {
    platform::CDAudioDevice* device = Player().Device();
    if (device && !FFromFiles) device->SetReadOffset(FPlan.ReadOffset);
    if (!FVerifier) return;
    platform::DiscToc toc;
    if (!Player().TableOfContents(toc)) toc = platform::DiscToc();
    const QString source = FFromFiles ? QStringLiteral("audio files")
                           : device   ? device->SourceText()
                                      : QString();
    FVerifier->BeginRun(FPlan.LogFolder, source.isEmpty() ? QStringLiteral("CD drive") : source,
                        toc, FWave.Input().IsCDLine(), !FFromFiles);
}

void TEngine::RecordNextTrack() {
    const int size = int(FPlan.Order.size());
    // The markers of a tape's sides: each may ask the user something first.
    while (FIndex < size && FPlan.Order[size_t(FIndex)] < 0) {
        for (const auto& output : FOutputs) {
            const QString prompt =
                output->InPlan(FPlan) ? output->MarkerPrompt(FPlan, FIndex) : QString();
            if (prompt.isEmpty()) continue;
            Ask(TPrompt::Marker, prompt);
            return;
        }
        ++FIndex;
    }
    if (!FRunning) return;
    if (FIndex >= size) {
        Finish();
        return;
    }
    // The leader after a prompt, the gap between two tracks of a side: the tape records
    // silence while nothing plays.
    TTapeWait wait;
    for (const auto& output : FOutputs)
        if (output->InPlan(FPlan)) {
            const TTapeWait asked = output->WaitBefore(FPlan, FIndex);
            if (asked.Ms > wait.Ms) wait = asked;
        }
    if (wait.Ms > 0 && FTapeWaitIndex != FIndex) {
        FTapeWaitIndex = FIndex;
        const quint64 run = FRunNumber;
        TEvent e;
        e.Kind = TEventKind::TapeWait;
        e.Output = QStringLiteral("tape");
        e.Track = FPlan.Order[size_t(FIndex)];
        e.Seconds = wait.Ms / 1000;
        e.Text = wait.Leader ? QStringLiteral("leader") : QStringLiteral("gap");
        Emit(e);
        platform::Platform::Get().After(wait.Ms, this, [this, run] {
            if (FRunning && run == FRunNumber) RecordNextTrack();
        });
        return;
    }

    const int n = FPlan.Order[size_t(FIndex)];
    const bool record = FPlan.Records();
    QString path;
    if (record) {
        if (!StartRecording(n, path)) return;
        FCurrentWave = path;
        FFilesMade.emplace_back(n, path);
    } else {
        path = JoinPath(FRecordingFolder, SafeFileName(FPlan.Name(n), FWindowsNames));
    }
    for (const auto& output : FOutputs)
        output->TrackStarting(FPlan, n, record ? path : QString());
    TEvent e;
    e.Kind = TEventKind::TrackStarted;
    e.Track = n;
    e.Name = FPlan.Name(n).trimmed().isEmpty() ? QStringLiteral("Track %1").arg(n) : FPlan.Name(n);
    e.File = path;
    e.Text = ProgressText();
    const auto& lengths = Player().TrackLengths();
    e.Duration = n >= 1 && n <= int(lengths.size()) ? lengths[size_t(n - 1)].Text : QString();
    Emit(e);
    if (record) {
        if (FVerifier) FVerifier->TrackStarting(n, path);
        const platform::CDAudioDevice* device = Player().Device();
        const platform::CDAudioDevice::ReadCounts reads =
            device ? device->ReadStats() : platform::CDAudioDevice::ReadCounts();
        FReReadsAtTrack = reads.ReReads;
        FCorrectedAtTrack = reads.Corrected;
    }
    try {
        Player().Play(n);
    } catch (const EMCIDeviceError& e) {
        FailRun(e.Text());
        return;
    }
    // The time left is the new track's from its first frame, not the last one's end.
    ShowPace();
    QCoreApplication::processEvents();
}

bool TEngine::StartRecording(int track, QString& path) {
    TRecorder* recorder = FWave.Recorder();
    if (!recorder->Open()) {
        FailRun(FWave.LastError());
        return false;
    }
    // The track's name, made safe and unique in this run; when the system refuses that file
    // (too long a name, say), the track is recorded as "Track n" instead.
    const QString name = SafeFileName(FPlan.Name(track), FWindowsNames);
    const QString fallback = QStringLiteral("Track %1.wav").arg(track);
    QString file =
        UnusedFileName(name.isEmpty() ? fallback : name + QStringLiteral(".wav"), FUsedNames);
    for (bool retried = name.isEmpty();;) {
        path = JoinPath(FRecordingFolder, file);
        try {
            recorder->CreateWaveFile(path);
            break;
        } catch (const EFCreateError& e) {
            FUsedNames.remove(file);
            if (!retried) {
                retried = true;
                file = UnusedFileName(fallback, FUsedNames);
                continue;
            }
            recorder->Stop();
            recorder->Close();
            FailRun(e.Reason().isEmpty() ? e.Message()
                                         : QStringLiteral("%1 (%2)").arg(e.Message(), e.Reason()));
            return false;
        }
    }
    if (!recorder->Start()) {
        FailRun(FWave.LastError());
        return false;
    }
    return true;
}

void TEngine::PlayEnded() {
    if (!FRunning || FIndex >= int(FPlan.Order.size())) return;
    const int track = FPlan.Order[size_t(FIndex)];
    // A disc that can no longer be read ends the run as the abort button does; the file
    // recorded so far is kept, and the user is told it is cut short.
    TCompactDisc& player = Player();
    if (player.PlayFailed()) {
        QString message = QStringLiteral("Track %1 could not be read to its end:\n%2.\n")
                              .arg(track)
                              .arg(player.PlayFailure());
        message += FPlan.Records()
                       ? QStringLiteral("The run was stopped; \"%1\" is cut short there.")
                             .arg(NameOf(FCurrentWave))
                       : QStringLiteral("The run was stopped.");
        FailRun(message);
        return;
    }
    const bool record = FPlan.Records();
    if (record) StopRecorder();
    if (FFastRun) FRunDoneMs += TrackMs(track);
    TEvent done;
    done.Kind = TEventKind::TrackDone;
    done.Track = track;
    done.File = record ? FCurrentWave : QString();
    Emit(done);
    if (record) HandOver(track, FCurrentWave);
    QCoreApplication::processEvents();
    // A write failure found while the file was finished ends the run.
    if (!FRunning) return;
    ++FIndex;
    RecordNextTrack();
}

void TEngine::Progress() {
    if (!FRunning || FIndex >= int(FPlan.Order.size())) return;
    TEvent e;
    e.Kind = TEventKind::Progress;
    e.Track = FPlan.Order[size_t(FIndex)];
    TCompactDisc& player = Player();
    e.Percent = player.PositionPC();
    const qint64 trackMs = TrackMs(e.Track);
    const qint64 played = std::clamp<qint64>(player.PositionMS(), 0, trackMs);
    if (FFastRun) {
        const qint64 wallMs = FRunClock.elapsed();
        e.Ok = true;
        e.Text = FPace.Text(FRunDoneMs + played, trackMs - played, wallMs);
        if (FRunDoneMs + played > 0 && wallMs > 0) {
            e.Speed = double(FRunDoneMs + played) / double(wallMs);
            e.SecondsLeft = double(trackMs - played) / *e.Speed / 1000.0;
        }
    } else {
        e.SecondsLeft = double(trackMs - played) / 1000.0;
    }
    Emit(e);
}

void TEngine::ShowPace() {
    if (!FFastRun || !FRunning || FIndex >= int(FPlan.Order.size())) return;
    TEvent e;
    e.Kind = TEventKind::Progress;
    e.Track = FPlan.Order[size_t(FIndex)];
    const qint64 trackMs = TrackMs(e.Track);
    const qint64 played = std::clamp<qint64>(Player().PositionMS(), 0, trackMs);
    e.Ok = true;
    e.Text = FPace.Text(FRunDoneMs + played, trackMs - played, FRunClock.elapsed());
    Emit(e);
}

qint64 TEngine::TrackMs(int track) const {
    const auto& lengths = Player().TrackLengths();
    return track >= 1 && track <= int(lengths.size()) ? lengths[size_t(track - 1)].Ms : 0;
}

void TEngine::StopRecorder() {
    TRecorder* recorder = FWave.Recorder();
    // Only a capture that ran has lost anything; a second stop counts it no more.
    const bool capturing = recorder->IsOpen();
    recorder->Stop();
    recorder->Close();
    const qint64 lost = capturing ? recorder->FramesLost() : 0;
    if (capturing) FLastCaptureLost = lost;
    // A capture that stopped itself (a write failed on a full disk) has a track in the log
    // all the same, with what its file holds.
    if (FVerifier) {
        const platform::CDAudioDevice* device = Player().Device();
        const platform::CDAudioDevice::ReadCounts reads =
            device ? device->ReadStats() : platform::CDAudioDevice::ReadCounts();
        FVerifier->TrackDone(recorder->FramesLost(),
                             {reads.ReReads - FReReadsAtTrack, reads.Corrected - FCorrectedAtTrack},
                             recorder->FileCDFrames());
    }
    if (lost <= 0) return;
    const double seconds = double(lost) / std::max<int>(1, recorder->SampleRate());
    FFramesLost += lost;
    FSecondsLost += seconds;
    FFilesLosing << NameOf(FCurrentWave);
    TEvent e;
    e.Kind = TEventKind::FramesLost;
    e.Track = FIndex < int(FPlan.Order.size()) ? FPlan.Order[size_t(FIndex)] : 0;
    e.File = FCurrentWave;
    e.Frames = lost;
    e.Seconds = seconds;
    e.Text = FramesLostText();
    Emit(e);
}

QString TEngine::FramesLostText() const {
    if (FFramesLost <= 0) return {};
    const QString where = FFilesLosing.size() == 1
                              ? FFilesLosing.front()
                              : QStringLiteral("%1 files").arg(FFilesLosing.size());
    return QStringLiteral("frames lost: %1 (%2 s) in %3")
        .arg(FFramesLost)
        .arg(FSecondsLost, 0, 'f', 2)
        .arg(where);
}

std::vector<TOutput*> TEngine::WaveTakers() const {
    std::vector<std::pair<int, TOutput*>> takers;
    for (const auto& output : FOutputs)
        if (const std::optional<int> turn = output->WaveTurn(FPlan))
            takers.emplace_back(*turn, output.get());
    std::stable_sort(takers.begin(), takers.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TOutput*> out;
    for (const auto& taker : takers)
        out.push_back(taker.second);
    return out;
}

void TEngine::HandOver(int track, const QString& wave) {
    const std::vector<TOutput*> takers = WaveTakers();
    if (takers.empty()) return;
    TWave w;
    w.Track = track;
    w.Number = int(std::count_if(FPlan.Order.begin(), FPlan.Order.begin() + FIndex + 1,
                                 [](int n) { return n >= 0; }));
    w.Total =
        int(std::count_if(FPlan.Order.begin(), FPlan.Order.end(), [](int n) { return n >= 0; }));
    w.Path = wave;
    w.Run = FRunNumber;
    if (FPlan.Wave) {
        // The wave is a file of the user's: every output reads it, none deletes it.
        for (TOutput* taker : takers)
            taker->TakeWave(FPlan, w);
        return;
    }
    // It serves the encoders alone: they take it one after another, the last deletes it.
    w.PassOn = takers.size() > 1;
    w.Delete = !w.PassOn;
    takers.front()->TakeWave(FPlan, w);
}

void TEngine::WaveDone(const TWave& wave, bool delete_) {
    // An aborted run's waves go no further, nor do those of a run before the last.
    if (wave.Run != FRunNumber || FAborted) return;
    const std::vector<TOutput*> takers = WaveTakers();
    const size_t next = size_t(wave.Step) + 1;
    if (next >= takers.size()) return;
    TWave w = wave;
    w.Step = int(next);
    w.PassOn = next + 1 < takers.size();
    w.Delete = delete_ && !w.PassOn;
    takers[next]->TakeWave(FPlan, w);
}

void TEngine::Abort() {
    if (!FRunning) return;
    TEvent stopping;
    stopping.Kind = TEventKind::Stopping;
    Emit(stopping);
    FRunning = false;
    FPrompt = TPrompt::None;
    if (FOutcome.isEmpty()) FOutcome = QStringLiteral("aborted");
    TCompactDisc& player = Player();
    const TCDStatus s = player.Status();
    if (s == csPlaying || s == csPaused) player.Stop();
    StopRecorder();
    // The file at work behind the run is finished whole; the jobs behind it are dropped,
    // their waves kept.
    FAborted = true;
    for (const auto& output : FOutputs)
        output->Abort();
    Finish();
}

void TEngine::FailRun(const QString& message) {
    if (FRunning) {
        FOutcome = QStringLiteral("failed: ") +
                   QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        Abort();
    }
    Fault(message);
}

void TEngine::Finish() {
    FRunning = false;
    FPrompt = TPrompt::None;
    if (FVerifier) FVerifier->EndRun(FOutcome.isEmpty() ? QStringLiteral("done") : FOutcome);
    FFastRun = false;
    Player().SetFastPlay(false);
    FFromFiles = false;
    FWave.SetInput(FInputBefore);
    if (const std::optional<TWaveFormat> format = FShownFormat) {
        TRecorder* recorder = FWave.Recorder();
        recorder->SetBitsPerSample(format->Bits);
        recorder->SetChannels(format->Channels);
        recorder->SetSampleRate(format->Rate);
        FShownFormat.reset();
    }
    for (const auto& output : FOutputs)
        output->RunEnded(FPlan, FAborted);
    const bool busy = BehindBusy();
    if (!busy) ReleaseScreenSaver();
    // Waves no encoder is to take any more are out where the user finds them before anything
    // says they are kept.
    SettleWorkFolders();
    TEvent ended;
    ended.Kind = TEventKind::RunEnded;
    ended.Outcome = FOutcome.isEmpty() ? QStringLiteral("done") : FOutcome;
    ended.Ok = busy;
    ended.File = WorkingOn();
    ended.Text = Summary().Text();
    Emit(ended);
}

// --- behind the run ---

bool TEngine::BehindBusy() const {
    return std::any_of(FOutputs.begin(), FOutputs.end(),
                       [](const auto& output) { return output->Busy(); });
}

QString TEngine::WorkingOn() const {
    for (const auto& output : FOutputs)
        if (output->Busy()) return output->WorkingOn();
    return {};
}

void TEngine::OutputIdle(const QString& output) {
    if (FRunning || BehindBusy()) return;
    ReleaseScreenSaver();
    SettleWorkFolders();
    TEvent e;
    e.Kind = TEventKind::Settled;
    e.Output = output;
    e.Text = Summary().Text();
    Emit(e);
}

bool TEngine::InWorkFolder(const QString& wave) const {
    return FWorkFolders.Holds(wave);
}

QString TEngine::KeepWave(const QString& wave) {
    const QString kept = FWorkFolders.Surface(wave);
    if (kept != wave && FVerifier) FVerifier->FileReplaced(wave, kept);
    return kept;
}

void TEngine::FileReplaced(const QString& wave, const QString& file) {
    if (FVerifier) FVerifier->FileReplaced(wave, file);
}

void TEngine::FileFailed(const QString& wave, const QString& file, const QString& reason) {
    if (FVerifier) FVerifier->FileFailed(wave, file, reason);
}

void TEngine::SettleWorkFolders() {
    if (FRunning || BehindBusy()) return;
    for (const auto& [was, now] : FWorkFolders.Settle())
        if (FVerifier) FVerifier->FileReplaced(was, now);
}

void TEngine::HoldScreenSaver(const TPlan& plan) {
    // While the last run's files are encoded the saver is still off by our hand.
    if (FSaverOff || !plan.DisableScreenSaver) return;
    platform::ScreenSaver& saver = platform::Platform::Get().Saver();
    if (!saver.IsActive()) return;
    saver.SetActive(false);
    FSaverOff = true;
}

void TEngine::ReleaseScreenSaver() {
    if (!FSaverOff) return;
    FSaverOff = false;
    platform::Platform::Get().Saver().SetActive(true);
}

// --- what the run made ---

QString TEngine::ProgressText() const {
    return ::ProgressText(FPlan.Order, FIndex);
}

TRunSummary TEngine::Summary() const {
    TRunSummary summary;
    summary.Outcome = FOutcome;
    summary.Lost = FramesLostText();
    if (FVerifier && !FVerifier->LogPath().isEmpty())
        summary.Verified =
            VerificationText(FVerifier->Log(), FVerifier->LookupBusy(), summary.Mismatch);
    for (const auto& output : FOutputs)
        summary.TapeTracks += output->TapeTracks(FPlan, FIndex);
    // In the order the waves go through the outputs: the wave files first.
    for (TOutput* output : WaveTakers())
        if (const std::optional<TRunSummary::TFiles> files = output->Files(FPlan))
            summary.Files.push_back(*files);
    return summary;
}

} // namespace run
