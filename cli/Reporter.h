#pragma once

// The command line's output of a run: on a terminal one line per track that updates in place
// (percentage, speed, time left) and a summary at the end; plain lines when the output is no
// terminal; only faults with --quiet; with --json nothing but one JSON object per event on
// standard output. Faults go to standard error, but as JSON.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

#include "cli/Events.h"

namespace cli {

enum class OutputMode { Terminal, Plain, Json, Quiet };

// JSON or quiet when asked (JSON first), else in place on a terminal and plain lines elsewhere.
OutputMode ChooseOutputMode(bool json, bool quiet, bool outIsTerminal);

class TReporter {
public:
    using Sink = std::function<void(const QByteArray&)>;

    // `width`: the terminal's, so that a line updated in place never wraps.
    TReporter(OutputMode mode, Sink out, Sink err, int width = 80);

    void Report(const Event& event);

    // What the process ends with: ExitDone for a run that ended done, ExitNotVerified when a
    // track of it did not verify, ExitFailed for one aborted, failed or never ended.
    int ExitStatus() const;
    // The last line, as the end of a run gives it: "Done: 5 files, 5 of 5 tracks accurately
    // ripped; copy log: PATH". Empty before the run's end.
    QString Summary() const { return FSummary; }

private:
    struct Live {
        int Track = 0;
        QString Name;
        QString State; // "41%  12.4×  0:20 left"
    };

    void Line(const QString& text);  // a line of its own above the live one
    void Fault(const QString& text); // a fault: standard error, above the live one
    void DrawLive();
    void EndLive(const QString& state); // the live line's last state, and a line break
    QString LiveText() const;
    QString MakeSummary(const Event& end) const;

    OutputMode FMode;
    Sink FOut, FErr;
    int FWidth;
    std::optional<Live> FLive;
    bool FLiveDrawn = false;
    int FFiles = 0;
    int FFailedFiles = 0;
    int FVerified = 0, FAccurate = 0, FMismatch = 0, FNotInDatabase = 0, FNotChecked = 0;
    std::optional<QString> FOutcome;
    QString FSummary;
};

// Seconds as a person reads a time left: "0:20", "12:05", "1:02:03".
QString ClockText(double seconds);

} // namespace cli
