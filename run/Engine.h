#pragma once

// The run engine: it checks a plan and runs it, track by track. It plays the source (the disc
// of the CD device it was given, or the audio files as a disc of their own), fast or at the
// disc's pace, records each track to a wave file, hands the finished wave to the outputs that
// make files of it, lets the copy log prove each track, and reports everything as events. A
// front end (the control panel, a command) makes the plan, shows the events, answers the
// prompts and may abort at any time; the engine never opens a box.
//
// One engine lives as long as its front end: its outputs keep working behind a run (the
// encoders) and the next run takes up what they still have. GUI thread only, like the devices
// it drives.

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cd/CompactDisc.h"
#include "run/CopyRun.h"
#include "run/Event.h"
#include "run/Output.h"
#include "run/Plan.h"
#include "run/WorkFolders.h"

class TAudio;

namespace verify {
class TCopyVerifier;
}

namespace run {

class TEngine : public QObject, private THost {
    Q_OBJECT
public:
    // Records with `wave` (its recorder and input), plays `disc` for a run of the disc, and
    // has `verifier` (when there is one) prove the copies and keep the log. They outlive the
    // engine. The disc's notices of a play's end and progress reach the engine after whatever
    // handled them before.
    TEngine(TCompactDisc& disc, TAudio& wave, verify::TCopyVerifier* verifier,
            QObject* parent = nullptr);
    ~TEngine() override;

    TEngine(const TEngine&) = delete;
    TEngine& operator=(const TEngine&) = delete;

    // Takes an output; every run tells it of its course, in the order they were added: the
    // order in which their checks are made and their work is stopped at the end.
    template <class T> T* Add(std::unique_ptr<T> output) {
        T* added = output.get();
        added->SetHost(this);
        FOutputs.push_back(std::move(output));
        return added;
    }
    const std::vector<std::unique_ptr<TOutput>>& Outputs() const { return FOutputs; }

    // Where the events go, at once, while the engine waits.
    std::function<void(const TEvent&)> OnEvent;

    // Checks the plan and starts its run. False, with a Fault told, when a check fails: then
    // nothing has started. A run that has nothing to copy goes through its steps and ends.
    bool Start(const TPlan& plan);
    // The answer to the prompt the run waits on: OK, or Abort, which aborts the run.
    void Answer(bool ok);
    bool Prompting() const { return FPrompt != TPrompt::None; }
    // Stops the run as the abort button does: the track recording is cut short there and kept,
    // what works behind it finishes the file at work and takes up no other.
    void Abort();

    bool Running() const override { return FRunning; }
    const TPlan& Plan() const { return FPlan; }
    // The run's order and the entry it is at; past the end once it went through.
    const std::vector<int>& Order() const { return FPlan.Order; }
    int Index() const { return FIndex; }
    // "i of n" of the entry at work.
    QString ProgressText() const;
    // The run plays the audio files.
    bool FromFiles() const { return FFromFiles; }
    // The run reads as fast as the files take the audio.
    bool FastRun() const { return FFastRun; }
    // The device the run plays (or the next one would): the files' drive, or the disc.
    TCompactDisc& Player() const;
    // Where the waves are recorded: the wave folder, or a working folder for the encoders.
    QString RecordingFolder() const { return FRecordingFolder; }
    // The waves of the last run with their tracks, in the order they were made.
    const std::vector<std::pair<int, QString>>& FilesMade() const { return FFilesMade; }
    // What the captures of the last run lost for want of a free buffer (the program was busy),
    // and the files that lack it; what the capture of the track recorded last lost.
    qint64 FramesLost() const { return FFramesLost; }
    double SecondsLost() const { return FSecondsLost; }
    const QStringList& FilesLosing() const { return FFilesLosing; }
    qint64 LastCaptureFramesLost() const { return FLastCaptureLost; }
    // "frames lost: ..." as the windows show it; empty when nothing was lost.
    QString FramesLostText() const;
    // How the last run ended: empty while it goes through, "aborted", "failed: why".
    QString Outcome() const { return FOutcome; }
    // What the last run made and how its copies were checked.
    TRunSummary Summary() const;
    // An output still works behind the runs.
    bool BehindBusy() const override;
    // The file the first busy output works on; empty when none is busy or it names none.
    QString WorkingOn() const;

private:
    enum class TPrompt { None, Start, Marker };

    // THost
    void Report(const TEvent& event) override;
    quint64 RunNumber() const override { return FRunNumber; }
    void WaveDone(const TWave& wave, bool delete_) override;
    void OutputIdle(const QString& output) override;
    bool InWorkFolder(const QString& wave) const override;
    QString KeepWave(const QString& wave) override;
    void FileReplaced(const QString& wave, const QString& file) override;
    void FileFailed(const QString& wave, const QString& file, const QString& reason) override;

    void Emit(TEvent event);
    void Fault(const QString& text);
    void Ask(TPrompt prompt, const QString& text);
    // The steps of a run, in order.
    bool ChooseRecordingFolder(const TPlan& plan);
    bool LoadFilesDisc(const TPlan& plan);
    bool SourceReady();
    void Begin();
    void BeginVerifiedRun();
    void RecordNextTrack();
    bool StartRecording(int track, QString& path);
    void PlayEnded();
    void Progress();
    void StopRecorder();
    void HandOver(int track, const QString& wave);
    void Finish();
    // Aborts the run as the abort button does, and tells the user what went wrong.
    void FailRun(const QString& message);
    // The outputs that make files of the waves, in their turn.
    std::vector<TOutput*> WaveTakers() const;
    qint64 TrackMs(int track) const;
    void ShowPace();
    // Nothing needs the waves in the working folders any more: those left go out into their
    // output folders.
    void SettleWorkFolders();
    void HoldScreenSaver(const TPlan& plan);
    void ReleaseScreenSaver();

    TCompactDisc& FDisc;
    TAudio& FWave;
    verify::TCopyVerifier* FVerifier;
    std::vector<std::unique_ptr<TOutput>> FOutputs;
    std::function<void(QObject*)> FDiscFinishBefore, FDiscProgressBefore;
    std::unique_ptr<TCompactDisc> FFilesCD;

    TPlan FPlan;
    bool FRunning = false;
    bool FAborted = false;
    bool FFromFiles = false;
    int FIndex = 0;
    TPrompt FPrompt = TPrompt::None;
    // Counts the runs, so that a wait that outlives its run starts nothing.
    quint64 FRunNumber = 0;
    // The entry whose tape wait is under way or over.
    int FTapeWaitIndex = -1;
    QString FOutcome;
    QString FRecordingFolder;
    TWorkFolders FWorkFolders;
    bool FWindowsNames = false;
    // File names used so far in this run.
    QSet<QString> FUsedNames;
    QString FCurrentWave;
    std::vector<std::pair<int, QString>> FFilesMade;
    qint64 FFramesLost = 0;
    double FSecondsLost = 0;
    QStringList FFilesLosing;
    qint64 FLastCaptureLost = 0;
    // The drive's read counts when the current track began.
    qint64 FReReadsAtTrack = 0;
    qint64 FCorrectedAtTrack = 0;
    // The recorder's format before a run without wave files recorded CD audio in its place,
    // and the input it had before a run of the files recorded the CD line.
    std::optional<TWaveFormat> FShownFormat;
    platform::WaveIn* FInputBefore = nullptr;
    bool FFastRun = false;
    TCopyPace FPace;
    QElapsedTimer FRunClock;
    qint64 FRunDoneMs = 0; // audio of the tracks a fast run has finished
    // The screen saver was on, and a run turned it off: it comes back once nothing works for
    // the runs any more.
    bool FSaverOff = false;
};

} // namespace run
