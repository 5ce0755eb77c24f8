#pragma once

// The events of a copy run as the command line reports them: the run's start, each track's
// start, progress and end, each file an output made or failed to make, the prompts of a
// cassette run, frames lost, each track's verification, and the run's end with its outcome.
// A front end of the run turns the engine's events into these; the reporter prints them.

#include <QByteArray>
#include <QString>
#include <optional>

#include "verify/AccurateRip.h"

namespace cli {

enum class EventKind {
    RunStarted,   // Message: the source
    TrackStarted, // Track, Message: its name; File: the file it records to, when one
    Progress,     // Track, Percent (0-100), Speed (times real time), SecondsLeft (of the track)
    TrackDone,    // Track; File: the file it recorded, when one
    FileDone,     // Track, File, Format ("wav", "flac", "opus", "vorbis", "mp3", "ra")
    FileFailed,   // Track, File, Format, Message: why
    Prompt,       // Message: what to do (start, turn or stop the tape)
    FramesLost,   // Track, Message: how much was lost
    Verified,     // Track, Verdict, Message: the copy log's words
    RunEnded,     // Outcome ("done", "aborted", "failed"), Message: why it failed; File: the log
};

struct Event {
    EventKind Kind = EventKind::RunStarted;
    int Track = 0; // from 1; 0 for none
    QString File;
    std::optional<double> Percent;
    std::optional<double> Speed;
    std::optional<double> SecondsLeft;
    QString Format;
    QString Verdict;
    QString Outcome;
    QString Message;
};

// "run-started", "track-started", "progress", "track-done", "file-done", "file-failed",
// "prompt", "frames-lost", "verified", "run-ended".
QString EventName(EventKind kind);

// The event as one line of JSON: {"event": name} and the fields of its kind, named "track",
// "file", "percent", "speed", "seconds_left", "format", "verdict", "outcome" and "message";
// a field that is not known (a number not set, a text left empty) is left out.
QByteArray EventJson(const Event& event);

// A verification's verdict as an event names it: "accurate", "mismatch", "not-in-database",
// "not-checked".
QString VerdictName(verify::ArVerdict::Kind kind);
// The verdict says the track did not verify: the run then ends with ExitNotVerified.
bool VerdictFails(const QString& verdict);

inline const QString OutcomeDone = QStringLiteral("done");
inline const QString OutcomeAborted = QStringLiteral("aborted");
inline const QString OutcomeFailed = QStringLiteral("failed");

} // namespace cli
