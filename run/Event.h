#pragma once

// What the engine tells its front end of a run, as it happens: the run's own course, the
// files its outputs make behind it, and its faults. The engine never opens a box; a front end
// shows these (the control panel's labels, marquee and boxes; the command line's lines).

#include <QString>
#include <optional>

namespace run {

enum class TEventKind {
    // The run's course.
    Fault,        // Text: what is wrong, for the user (a box in the windows)
    Starting,     // the checks have passed: the run is about to begin
    RunStarted,   // the run is on; Text: its source in words
    Prompt,       // Text: what the user is to do first; the engine waits for Answer()
    Recording,    // the first track is about to start; Ok: the run copies fast
    TapeWait,     // the tape runs on in silence; Track: the next track, Seconds, Text: "leader"
                  // before the first track of a side, else "gap"
    TrackStarted, // Track, Name: its name ("Track n" for none), File: the wave it records to
                  // (or the name it has), Text: "i of n", Duration: its length as shown
    Progress,     // Track, Percent; Speed and SecondsLeft (of the track); Text: a fast run's
                  // pace as the windows show it
    FramesLost,   // Track, Frames: what its capture lost, Seconds of it; Text: the run's total
                  // as the windows show it ("frames lost: ...")
    TrackDone,    // Track, File: its wave (empty when nothing records)
    Stopping,     // the run is being stopped: by the user, or by a fault
    RunEnded,     // Outcome: "done", "aborted", "failed: why"; Ok: an output still works
                  // behind it; File: what it works on
    // The outputs' files, during the run and behind it.
    EncodeBegun,    // Output, Track, File: the file being made, Wave, Index and Count in its queue
    QueueGrew,      // Output, Index and Count: a file joined the queue while it works
    EncodeEnded,    // Output, Track, Ok, Index, Count; Wave; Kept: its wave was kept and said so;
                    // Stopped: an abort stopped the queue
    FileMade,       // Output, Track, File
    FileFailed,     // Output, Track, File: what was to be made, Text: why; Wave: where the track's
                    // wave is, Kept: it is kept for the user
    WaveKept,       // Output, Wave, Text: why a wave meant to go stays
    EncoderStopped, // Output, Wave, Text: why a hung encoder is stopped
    EncoderFault,   // Output, Text: an encoder cannot be started
    Settled,        // Output: the one that finished last; nothing works for the runs any more
};

struct TEvent {
    TEventKind Kind = TEventKind::Fault;
    // The output an event of the outputs comes from, by what it makes: "wav", "flac", "opus",
    // "vorbis", "mp3", "ra", "tape".
    QString Output;
    int Track = 0;
    QString Name;
    QString File;
    QString Wave;
    QString Text;
    QString Duration;
    QString Outcome;
    int Index = -1;
    int Count = 0;
    bool Ok = false;
    bool Kept = false;
    bool Stopped = false;
    qint64 Frames = 0;
    double Seconds = 0;
    std::optional<double> Percent;
    std::optional<double> Speed;
    std::optional<double> SecondsLeft;
};

} // namespace run
