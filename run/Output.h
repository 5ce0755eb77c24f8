#pragma once

// An output of the run: what it makes of each track (wave files, compressed files, RealAudio
// files, a tape), in its own folder. The engine tells every output of the course of every
// run, in this order: Check (before anything starts), RunStarting, then per track
// TrackStarting and, for a recorded track, TakeWave, then RunEnded; Abort comes before
// RunEnded when the run is stopped. An output that is not in the plan hears all the same: an
// encoder keeps working through what earlier runs queued. The checksums and the copy log are
// no output; the engine tells them itself.
//
// All of it runs on the thread of the engine. An output tells the run what it does through its
// host, never through a window.

#include <QString>
#include <QStringList>
#include <optional>

#include "run/CopyRun.h"
#include "run/Event.h"
#include "run/Plan.h"

namespace run {

// A recorded track's wave, handed to the outputs that make files of it.
struct TWave {
    int Track = 0;  // the source's track number
    int Number = 0; // the run's n-th track, from 1 (the files of a run are numbered so)
    int Total = 0;  // the tracks of the run
    QString Path;
    // The wave serves the encoders alone: the output that takes it last deletes it once its
    // file is made (a wave whose file could not be made stays, for the user).
    bool Delete = false;
    // Another output takes the wave after this one: it is passed on with WaveDone once its
    // file is made or has failed, and deleted by the last.
    bool PassOn = false;
    int Step = 0;    // its place among the outputs it goes through
    quint64 Run = 0; // the run it belongs to
};

// The run as its outputs see it: the engine.
class THost {
public:
    virtual ~THost() = default;
    virtual void Report(const TEvent& event) = 0;
    // A run is under way.
    virtual bool Running() const = 0;
    // The run that started last, which waves are passed on for.
    virtual quint64 RunNumber() const = 0;
    // Some output still works behind the runs.
    virtual bool BehindBusy() const = 0;
    // The wave is done with by an output that passes it on: the next takes it, and deletes it
    // when `delete_` (the file of this one was made). Nothing when the run was aborted since.
    virtual void WaveDone(const TWave& wave, bool delete_) = 0;
    // The output has nothing more to do for now: when none has and no run is on, the runs
    // are settled.
    virtual void OutputIdle(const QString& output) = 0;
    // Is the wave in a working folder of the engine's (a run without wave files)?
    virtual bool InWorkFolder(const QString& wave) const = 0;
    // A wave that nothing is to encode any more, kept for the user: out of its working folder
    // into the output folder; the copy log follows it. Its path now.
    virtual QString KeepWave(const QString& wave) = 0;
    // The copy log names the file a wave became, or why it did not become it.
    virtual void FileReplaced(const QString& wave, const QString& file) = 0;
    virtual void FileFailed(const QString& wave, const QString& file, const QString& reason) = 0;
};

// A wait before a track: the tape runs on while nothing plays.
struct TTapeWait {
    int Ms = 0;
    bool Leader = false; // before the first track of a side; else a gap between two
};

class TOutput {
public:
    virtual ~TOutput() = default;

    // The engine it works for, from when the engine takes it.
    void SetHost(THost* host) { FHost = host; }

    // What it makes, as events name it: "wav", the compressed format's name, "ra", "tape".
    virtual QString Kind(const TPlan& plan) const = 0;
    // The plan asks for what this output makes.
    virtual bool InPlan(const TPlan& plan) const = 0;
    // What is wrong with its part of the plan, in the words the windows have always shown;
    // empty when nothing is. Asked only of an output in the plan.
    virtual QString Check(const TPlan&) { return {}; }
    // Its files take Windows' names (a Windows encoder, a drive that takes no others).
    virtual bool WindowsNames(const TPlan&) const { return false; }

    // The run begins.
    virtual void RunStarting(const TPlan&) {}
    // What the user is asked before the run begins; empty for nothing.
    virtual QString StartPrompt(const TPlan&) const { return {}; }
    // What the user is asked at entry `index` of the run's order, a marker (negative); empty
    // for nothing.
    virtual QString MarkerPrompt(const TPlan&, int /*index*/) const { return {}; }
    // How long the run waits before it plays the entry at `index`.
    virtual TTapeWait WaitBefore(const TPlan&, int /*index*/) const { return {}; }
    // A track starts to play, recorded to `wave` (empty when nothing records).
    virtual void TrackStarting(const TPlan&, int /*track*/, const QString& /*wave*/) {}
    // Whether it makes files of the recorded waves, and its turn among those that do: waves
    // that serve the encoders alone go from one to the next, the lowest turn first.
    virtual std::optional<int> WaveTurn(const TPlan&) const { return std::nullopt; }
    // A recorded track's wave, or one the output before it is done with.
    virtual void TakeWave(const TPlan&, const TWave&) {}
    // The run is being stopped: what works for it stops after the file at work.
    virtual void Abort() {}
    // The run has ended; `aborted` when it did not go through.
    virtual void RunEnded(const TPlan&, bool /*aborted*/) {}

    // What it made of the run, for the run's summary; nothing when it made no files.
    virtual std::optional<TRunSummary::TFiles> Files(const TPlan&) const { return std::nullopt; }
    // The tracks it put on tape, for the summary.
    virtual int TapeTracks(const TPlan&, int /*index*/) const { return 0; }

    // Behind the run: it still works on files the runs gave it, which the program is to wait
    // for or stop at its end.
    virtual bool Busy() const { return false; }
    // The file it works on now; empty when none.
    virtual QString WorkingOn() const { return {}; }
    // The waves it has still to read: a new recording must not take their names.
    virtual QStringList WavesInUse() const { return {}; }
    // Nothing more is taken up after the file at work, which is finished; false while it is
    // still being finished.
    virtual bool StopAfterCurrent() { return true; }
    // The file at work is abandoned now (its wave kept), and nothing more is taken up.
    virtual void StopNow() {}
    // The program ends: whatever still works lets go of its files.
    virtual void Abandon() {}

protected:
    THost* FHost = nullptr;
};

} // namespace run
