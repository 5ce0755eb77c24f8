// The output of a run on the command line, fed the events a run reports: JSON lines with each
// event's fields, one line per track updated in place on a terminal, plain lines elsewhere,
// faults only when quiet; the exit status the events come to; and Ctrl-C.

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

#include "cli/Events.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/Reporter.h"

using namespace Qt::Literals::StringLiterals;

// Lets a failed comparison show the text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
using cli::Event;
using cli::EventKind;

namespace {

Event Started(int track, const QString& name) {
    Event e;
    e.Kind = EventKind::TrackStarted;
    e.Track = track;
    e.Message = name;
    return e;
}
Event Progress(int track, double percent, double speed, double left) {
    Event e;
    e.Kind = EventKind::Progress;
    e.Track = track;
    e.Percent = percent;
    e.Speed = speed;
    e.SecondsLeft = left;
    return e;
}
Event Of(EventKind kind, int track = 0) {
    Event e;
    e.Kind = kind;
    e.Track = track;
    return e;
}
Event File(int track, const QString& file, const QString& format) {
    Event e = Of(EventKind::FileDone, track);
    e.File = file;
    e.Format = format;
    return e;
}
Event Verified(int track, verify::ArVerdict::Kind kind, const QString& words) {
    Event e = Of(EventKind::Verified, track);
    e.Verdict = cli::VerdictName(kind);
    e.Message = words;
    return e;
}
Event Ended(const QString& outcome, const QString& log = {}, const QString& why = {}) {
    Event e = Of(EventKind::RunEnded);
    e.Outcome = outcome;
    e.File = log;
    e.Message = why;
    return e;
}

// A run of two tracks: the second does not match.
std::vector<Event> TwoTracks(const QString& outcome) {
    Event source = Of(EventKind::RunStarted);
    source.Message = u"disc image /discs/a.cue"_s;
    Event lost = Of(EventKind::FramesLost, 2);
    lost.Message = u"12 frames"_s;
    return {source,
            Started(1, u"Intro"_s),
            Progress(1, 41.27, 12.43, 20.4),
            Of(EventKind::TrackDone, 1),
            File(1, u"/out/01 Intro.flac"_s, u"flac"_s),
            Started(2, u"Outro"_s),
            lost,
            Verified(1, verify::ArVerdict::Kind::Accurate, u"accurately ripped (confidence 5)"_s),
            Of(EventKind::TrackDone, 2),
            Verified(2, verify::ArVerdict::Kind::Mismatch, u"does NOT match (3 other copies)"_s),
            Ended(outcome, u"/out/Corvelle.log"_s)};
}

struct Captured {
    QByteArray Out, Err;
    cli::TReporter Reporter;
    Captured(cli::OutputMode mode, int width = 80)
        : Reporter(
              mode, [this](const QByteArray& b) { Out += b; },
              [this](const QByteArray& b) { Err += b; }, width) {}
};

TEST(RunOutput, EveryEventIsALineOfJsonWithItsFields) {
    Captured c(cli::OutputMode::Json);
    for (const Event& e : TwoTracks(cli::OutcomeDone))
        c.Reporter.Report(e);
    EXPECT_TRUE(c.Err.isEmpty());
    const QList<QByteArray> lines = c.Out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 11);
    std::vector<QJsonObject> objects;
    for (const QByteArray& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        objects.push_back(doc.object());
    }
    const QStringList names = {u"run-started"_s, u"track-started"_s, u"progress"_s,
                               u"track-done"_s,  u"file-done"_s,     u"track-started"_s,
                               u"frames-lost"_s, u"verified"_s,      u"track-done"_s,
                               u"verified"_s,    u"run-ended"_s};
    for (size_t i = 0; i < objects.size(); ++i)
        EXPECT_EQ(objects[i][u"event"_s].toString(), names[qsizetype(i)]);
    EXPECT_EQ(objects[0], (QJsonObject{{u"event"_s, u"run-started"_s},
                                       {u"message"_s, u"disc image /discs/a.cue"_s}}));
    EXPECT_EQ(objects[1],
              (QJsonObject{
                  {u"event"_s, u"track-started"_s}, {u"track"_s, 1}, {u"message"_s, u"Intro"_s}}));
    EXPECT_EQ(objects[2], (QJsonObject{{u"event"_s, u"progress"_s},
                                       {u"track"_s, 1},
                                       {u"percent"_s, 41.3},
                                       {u"speed"_s, 12.4},
                                       {u"seconds_left"_s, 20.4}}));
    EXPECT_EQ(objects[4], (QJsonObject{{u"event"_s, u"file-done"_s},
                                       {u"track"_s, 1},
                                       {u"file"_s, u"/out/01 Intro.flac"_s},
                                       {u"format"_s, u"flac"_s}}));
    EXPECT_EQ(objects[9][u"verdict"_s].toString(), u"mismatch"_s);
    EXPECT_EQ(objects[10], (QJsonObject{{u"event"_s, u"run-ended"_s},
                                        {u"outcome"_s, u"done"_s},
                                        {u"file"_s, u"/out/Corvelle.log"_s}}));
    // Fields a kind does not have stay out even when set.
    Event prompt = Of(EventKind::Prompt, 4);
    prompt.Message = u"Turn the tape over."_s;
    prompt.Percent = 50;
    EXPECT_EQ(cli::EventJson(prompt),
              QByteArray(R"({"event":"prompt","message":"Turn the tape over."})"
                         "\n"));
}

TEST(RunOutput, ExitStatusOfTheRun) {
    struct Case {
        std::vector<Event> events;
        int status;
    };
    const Case cases[] = {
        {TwoTracks(cli::OutcomeDone), cli::ExitNotVerified},
        {{Started(1, u"a"_s), Of(EventKind::TrackDone, 1),
          Verified(1, verify::ArVerdict::Kind::NotInDatabase, u"not in the database"_s),
          Ended(cli::OutcomeDone)},
         cli::ExitDone},
        {TwoTracks(cli::OutcomeAborted), cli::ExitFailed},
        {{Started(1, u"a"_s), Ended(cli::OutcomeFailed, {}, u"the disc cannot be read"_s)},
         cli::ExitFailed},
        {{Started(1, u"a"_s)}, cli::ExitFailed}, // it never said it ended
    };
    for (const Case& c : cases) {
        Captured out(cli::OutputMode::Quiet);
        for (const Event& e : c.events)
            out.Reporter.Report(e);
        EXPECT_EQ(out.Reporter.ExitStatus(), c.status);
    }
}

TEST(RunOutput, ATerminalSeesOneLinePerTrackUpdatedInPlace) {
    Captured c(cli::OutputMode::Terminal, 40);
    for (const Event& e : TwoTracks(cli::OutcomeDone))
        c.Reporter.Report(e);
    const QString out = QString::fromUtf8(c.Out);
    const QString clear = u"\r\x1b[K"_s;
    // The track's line is drawn, then redrawn with its progress, then ended.
    EXPECT_TRUE(out.contains(clear + u"   1  Intro"_s + clear +
                             u"   1  Intro   41%  12.4\u00d7  0:20 left"_s + clear +
                             u"   1  Intro  done\n"_s))
        << out.toStdString();
    // A line that comes while a track records goes above its line, which is drawn again.
    EXPECT_TRUE(out.contains(clear + u"   2  Outro"_s + clear)) << out.toStdString();
    EXPECT_TRUE(out.contains(u"      flac  /out/01 Intro.flac\n"_s));
    EXPECT_TRUE(
        out.contains(u"   1  accurately ripped (confidence 5)\n"_s + clear + u"   2  Outro"_s));
    // No line drawn in place is as wide as the terminal, where it would wrap.
    for (const QString& drawn : out.split(clear))
        EXPECT_LT(drawn.section(u'\n', 0, 0).size(), 40) << drawn.toStdString();
    // Faults go to standard error.
    const QString err = QString::fromUtf8(c.Err);
    EXPECT_TRUE(err.contains(u"   2  frames lost: 12 frames\n"_s));
    EXPECT_TRUE(err.contains(u"   2  does NOT match (3 other copies)\n"_s));
    EXPECT_EQ(c.Reporter.Summary(),
              u"Done: 1 file, 1 of 2 tracks accurately ripped, 1 NOT matching; copy log: "
              u"/out/Corvelle.log"_s);
    EXPECT_TRUE(out.endsWith(c.Reporter.Summary() + u'\n'));

    Captured narrow(cli::OutputMode::Terminal, 40);
    narrow.Reporter.Report(Started(7, u"A rather long name for a track of a disc"_s));
    narrow.Reporter.Report(Progress(7, 99, 1, 1));
    EXPECT_TRUE(QString::fromUtf8(narrow.Out)
                    .endsWith(u"   7  A rather\u2026   99%  1.0\u00d7  0:01 left"_s))
        << narrow.Out.toStdString();
}

TEST(RunOutput, PlainLinesAndQuiet) {
    Captured plain(cli::OutputMode::Plain);
    for (const Event& e : TwoTracks(cli::OutcomeAborted))
        plain.Reporter.Report(e);
    EXPECT_EQ(QString::fromUtf8(plain.Out), u"Copying disc image /discs/a.cue\n"
                                            u"   1  Intro  done\n"
                                            u"      flac  /out/01 Intro.flac\n"
                                            u"   1  accurately ripped (confidence 5)\n"
                                            u"   2  Outro  done\n"_s);
    EXPECT_EQ(QString::fromUtf8(plain.Err),
              u"   2  frames lost: 12 frames\n"
              u"   2  does NOT match (3 other copies)\n"
              u"Aborted: 1 file, 1 of 2 tracks accurately ripped, 1 NOT matching; copy log: "
              u"/out/Corvelle.log\n"_s);

    Captured quiet(cli::OutputMode::Quiet);
    for (const Event& e : TwoTracks(cli::OutcomeDone))
        quiet.Reporter.Report(e);
    EXPECT_TRUE(quiet.Out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(quiet.Err), u"   2  frames lost: 12 frames\n"
                                            u"   2  does NOT match (3 other copies)\n"_s);

    EXPECT_EQ(cli::ChooseOutputMode(true, true, true), cli::OutputMode::Json);
    EXPECT_EQ(cli::ChooseOutputMode(false, true, true), cli::OutputMode::Quiet);
    EXPECT_EQ(cli::ChooseOutputMode(false, false, true), cli::OutputMode::Terminal);
    EXPECT_EQ(cli::ChooseOutputMode(false, false, false), cli::OutputMode::Plain);
    EXPECT_EQ(cli::ClockText(3723.4), u"1:02:03"_s);
    EXPECT_EQ(cli::ClockText(-2), u"0:00"_s);
}

TEST(RunOutput, TheFirstCtrlCAbortsTheSecondEndsAtOnce) {
    int aborts = 0;
    {
        cli::TInterrupt interrupt([&] { ++aborts; });
        EXPECT_FALSE(interrupt.Interrupted());
        ASSERT_EQ(std::raise(SIGINT), 0);
        EXPECT_TRUE(interrupt.Interrupted());
        // The abort comes on the event loop, not in the signal handler.
        EXPECT_EQ(aborts, 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return aborts == 1; }, 5000));
    }
    // Put back: a new one counts afresh, and its second press ends the process.
    EXPECT_EXIT(
        {
            cli::TInterrupt again([] {});
            std::raise(SIGINT);
            std::raise(SIGINT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(cli::ExitFailed), "stopped");
}

} // namespace
