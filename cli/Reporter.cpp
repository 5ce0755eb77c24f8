/*
 * Turns the events of one run into output and, at its end, into a summary and an exit status.
 * Report is the way in: it keeps the live track and the counters up to date and passes texts to
 * Line and Fault, which decide by the mode whether and where they are written. The counters run in
 * all modes, JSON and quiet included, because ExitStatus depends on them. RunEnded has to come
 * last, since the summary is made from what was counted before it.
 */
#include "cli/Reporter.h"

#include <QStringList>
#include <cmath>

#include "cli/ExitStatus.h"

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;

// Clears the terminal's line and puts the cursor at its start.
const QString ClearLine = u"\r\x1b[K"_s;

QString TrackHead(int track) {
    return u"%1"_s.arg(track, 4);
}

} // namespace

OutputMode ChooseOutputMode(bool json, bool quiet, bool outIsTerminal) {
    if (json) return OutputMode::Json;
    if (quiet) return OutputMode::Quiet;
    return outIsTerminal ? OutputMode::Terminal : OutputMode::Plain;
}

QString ClockText(double seconds) {
    // Rounding comes before the split into units, so 3599.6 becomes 3600 and reads "1:00:00", not
    // "59:60". A negative time reads "0:00".
    const qint64 s = std::max<qint64>(0, qint64(std::llround(seconds)));
    if (s >= 3600)
        return u"%1:%2:%3"_s.arg(s / 3600)
            .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    return u"%1:%2"_s.arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// A width below 20 is raised to 20, which keeps the sums in LiveText from starting with next to
// nothing.
TReporter::TReporter(OutputMode mode, Sink out, Sink err, int width)
    : FMode(mode), FOut(std::move(out)), FErr(std::move(err)), FWidth(std::max(width, 20)) {}

QString TReporter::LiveText() const {
    if (!FLive) return {};
    const QString head = TrackHead(FLive->Track) + u"  "_s;
    const QString tail = FLive->State.isEmpty() ? QString() : u"  "_s + FLive->State;
    // One column short of the width: a line that fills it wraps on some terminals.
    const qsizetype room = FWidth - 1 - head.size() - tail.size();
    // The name gives way, never the number or the state. At width 80, head "   3  " and tail "
    // done" take 6 each and leave 67: a name of 70 characters is cut to 66 and an ellipsis.
    QString name = FLive->Name;
    if (room <= 1)
        name.clear();
    else if (name.size() > room)
        name = name.left(room - 1).trimmed() + u"\u2026"_s;
    return head + name + tail;
}

void TReporter::DrawLive() {
    if (FMode != OutputMode::Terminal || !FLive) return;
    FOut((ClearLine + LiveText()).toUtf8());
    FLiveDrawn = true;
}

// In JSON and quiet mode nothing is written, but the live track is still cleared, so the next one
// starts afresh.
void TReporter::EndLive(const QString& state) {
    if (!FLive) return;
    FLive->State = state;
    if (FMode == OutputMode::Terminal)
        FOut((ClearLine + LiveText() + u'\n').toUtf8());
    else if (FMode == OutputMode::Plain)
        FOut((LiveText() + u'\n').toUtf8());
    FLive.reset();
    FLiveDrawn = false;
}

void TReporter::Line(const QString& text) {
    if (FMode == OutputMode::Json || FMode == OutputMode::Quiet) return;
    // The new text overwrites the live line, which is then drawn again beneath it.
    if (FMode == OutputMode::Terminal && FLiveDrawn) {
        FOut((ClearLine + text + u'\n').toUtf8());
        DrawLive();
        return;
    }
    FOut((text + u'\n').toUtf8());
}

void TReporter::Fault(const QString& text) {
    if (FMode == OutputMode::Json) return;
    if (FMode == OutputMode::Terminal && FLiveDrawn) {
        // The live line is on standard output and the fault goes to standard error, so the line is
        // wiped first; otherwise the fault would be written onto its end.
        FOut(ClearLine.toUtf8());
        FErr((text + u'\n').toUtf8());
        DrawLive();
        return;
    }
    FErr((text + u'\n').toUtf8());
}

void TReporter::Report(const Event& e) {
    // The event is written whole here. The switch then only keeps the state, as Line, Fault and
    // the drawing write nothing in this mode.
    if (FMode == OutputMode::Json) FOut(EventJson(e));
    switch (e.Kind) {
    case EventKind::RunStarted:
        Line(u"Copying "_s + e.Message);
        break;
    case EventKind::TrackStarted:
        // A track that never reported its end is closed with the last state it showed, not with
        // "done".
        if (FLive) EndLive(FLive->State);
        FLive = Live{e.Track, e.Message.isEmpty() ? u"Track %1"_s.arg(e.Track) : e.Message, {}};
        if (FMode == OutputMode::Terminal) DrawLive();
        break;
    case EventKind::Progress: {
        // Progress of a track other than the live one is dropped.
        if (!FLive || FLive->Track != e.Track) break;
        QStringList parts;
        // Rounded down, so 99.9 shows as 99% and 100% is not shown early.
        if (e.Percent) parts << u"%1%"_s.arg(int(std::floor(*e.Percent)), 3);
        if (e.Speed) parts << u"%1\u00d7"_s.arg(*e.Speed, 0, 'f', 1);
        if (e.SecondsLeft) parts << ClockText(*e.SecondsLeft) + u" left"_s;
        FLive->State = parts.join(u"  "_s);
        DrawLive();
        break;
    }
    case EventKind::TrackDone:
        if (FLive && FLive->Track == e.Track) EndLive(u"done"_s);
        break;
    case EventKind::FileDone:
        ++FFiles;
        Line(u"      %1  %2"_s.arg(e.Format, -4).arg(e.File));
        break;
    case EventKind::FileFailed:
        ++FFailedFiles;
        Fault(u"      %1  %2 NOT made: %3"_s.arg(e.Format, -4).arg(e.File, e.Message));
        break;
    case EventKind::Prompt:
        // A prompt has to be seen even in quiet mode, because the run waits for its answer.
        if (FMode == OutputMode::Quiet)
            FErr((e.Message + u'\n').toUtf8());
        else
            Line(u">>> "_s + e.Message);
        break;
    case EventKind::FramesLost:
        Fault(TrackHead(e.Track) + u"  frames lost: "_s + e.Message);
        break;
    case EventKind::Verified:
        ++FVerified;
        if (e.Verdict == u"accurate"_s) ++FAccurate;
        if (e.Verdict == u"not-in-database"_s) ++FNotInDatabase;
        if (e.Verdict == u"not-checked"_s) ++FNotChecked;
        if (VerdictFails(e.Verdict)) {
            ++FMismatch;
            Fault(TrackHead(e.Track) + u"  "_s + e.Message);
        } else {
            Line(TrackHead(e.Track) + u"  "_s + e.Message);
        }
        break;
    case EventKind::RunEnded:
        // A run that ended otherwise than done leaves its outcome on the unfinished track's line.
        if (FLive) EndLive(e.Outcome == OutcomeDone ? FLive->State : e.Outcome);
        FOutcome = e.Outcome;
        FSummary = MakeSummary(e);
        if (e.Outcome == OutcomeDone)
            Line(FSummary);
        else
            Fault(FSummary);
        break;
    }
}

QString TReporter::MakeSummary(const Event& end) const {
    QString head = end.Outcome == OutcomeDone      ? u"Done"_s
                   : end.Outcome == OutcomeAborted ? u"Aborted"_s
                                                   : u"Failed"_s;
    if (end.Outcome == OutcomeFailed && !end.Message.isEmpty())
        head += u" ("_s + end.Message + u')';
    QStringList parts;
    parts << (FFiles == 1 ? u"1 file"_s : u"%1 files"_s.arg(FFiles));
    // Joined to the first part, giving "2 files, 1 not made".
    if (FFailedFiles > 0) parts.back() += u", %1 not made"_s.arg(FFailedFiles);
    // Tracks the database could not be asked about (offline) are no tracks it judged.
    if (const int judged = FVerified - FNotChecked; judged > 0) {
        // With 5 tracks reported, 1 of them not checked and 3 accurate, this says "3 of 4".
        QString verified = u"%1 of %2 tracks accurately ripped"_s.arg(FAccurate).arg(judged);
        if (FMismatch > 0) verified += u", %1 NOT matching"_s.arg(FMismatch);
        if (FNotInDatabase > 0) verified += u", %1 not in the database"_s.arg(FNotInDatabase);
        parts << verified;
    }
    if (FNotChecked > 0)
        parts << (FNotChecked == 1 ? u"1 track not checked"_s
                                   : u"%1 tracks not checked"_s.arg(FNotChecked));
    QString text = head + u": "_s + parts.join(u", "_s);
    if (!end.File.isEmpty()) text += u"; copy log: "_s + end.File;
    return text;
}

int TReporter::ExitStatus() const {
    // Without an outcome the run never reached its end, and that counts as failed.
    if (!FOutcome || *FOutcome != OutcomeDone) return ExitFailed;
    return FMismatch > 0 ? ExitNotVerified : ExitDone;
}

} // namespace cli
