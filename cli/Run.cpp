/*
 * Carries out the two commands that copy audio: RunRip for a disc and RunConvert for a list of
 * files. Both install the platform, read the options and have PlanOf make a plan, which RunPlan
 * gives to a session of its own. TSession drives the engine on an event loop, translates its
 * events for the reporter and answers its prompts from standard input. CheckDone ends that loop
 * once the run has ended and neither the work behind it nor the database lookup is busy.
 * StoreNames puts a disc's names into the catalogue before the copying starts.
 */
#include "cli/Run.h"

#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <unistd.h>

#include "app/Frame.h"
#include "app/Settings.h"
#include "cassette/CassetteOutput.h"
#include "cd/CatalogueLock.h"
#include "cd/CompactDisc.h"
#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "cli/Args.h"
#include "cli/AudioFiles.h"
#include "cli/Commands.h"
#include "cli/Events.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/RunOptions.h"
#include "cli/Session.h"
#include "compressed/CompressedOutput.h"
#include "discinfo/AlbumData.h"
#include "platform/Platform.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/RealAudioOutput.h"
#include "run/Engine.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"
#include "wave/WaveOutput.h"

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;

// A box's text of the windows as one line of a terminal's.
QString Flat(const QString& text) {
    return QString(text).replace(u'\n', u' ').simplified();
}

QString LostText(const run::TEvent& e) {
    return u"%1 frames (%2 s)"_s.arg(e.Frames).arg(e.Seconds, 0, 'f', 2);
}

// One run of the engine on the command line: the program's components and outputs of its
// own, the reporter of its events, the prompts answered from standard input and Ctrl-C.
class TSession : public QObject {
public:
    // The members already take the platform's CD line while they are built, so InstallPlatform
    // must have succeeded before a session is made.
    TSession(const TCommand& command, OutputMode mode)
        : FCommand(command), FMode(mode), FReporter(
                                              mode, [](const QByteArray& b) { Out(b); },
                                              [](const QByteArray& b) { Err(b); }, TerminalWidth()),
          FDisc(nullptr), FVerifier(platform::Platform::Get().Line()) {
        // The command line's platform opens no sound card: what plays comes from the CD line.
        FWave.SetInput(&platform::Platform::Get().LineInput());
        FDisc.SetProgressInterval(1000);
        FEngine = std::make_unique<run::TEngine>(FDisc, FWave, &FVerifier);
        FEngine->Add(std::make_unique<realaudio::TRealAudioOutput>(FRA));
        FEngine->Add(std::make_unique<compressed::TCompressedOutput>());
        FEngine->Add(std::make_unique<wave::TWaveOutput>());
        FEngine->Add(std::make_unique<cassette::TCassetteOutput>());
        FEngine->OnEvent = [this](const run::TEvent& e) { Translate(e); };
        FVerifier.OnVerified = [this](const QString&) { CheckDone(); };
    }

    ~TSession() override {
        // The verifier outlives this body. Its callback leads to CheckDone, which uses the engine,
        // so it is taken away before the engine goes.
        FVerifier.OnVerified = nullptr;
        // Done by hand while all members still exist: FFaults and FEnded are declared after the
        // engine and would otherwise be destroyed before it, though its events write to them.
        FEngine.reset();
    }

    // For one call per session: FStarted, FDone and FEnded are not set back for a second.
    int Run(const run::TPlan& plan) {
        FPlan = plan;
        TInterrupt interrupt([this] { Interrupted(); });
        // What works behind the run tells when it is done; this only makes sure nothing that
        // ends without a word (a lookup cut off) leaves the command waiting.
        QTimer watch;
        watch.setInterval(200);
        connect(&watch, &QTimer::timeout, this, [this] { CheckDone(); });
        watch.start();
        if (!FEngine->Start(plan)) {
            // The plan's fault has been said; a script reads it as the run's end.
            Event ended;
            ended.Kind = EventKind::RunEnded;
            ended.Outcome = OutcomeFailed;
            // Faults told during Start were collected by Translate; the first stands for the
            // reason, and the text is empty when there was none.
            ended.Message = FFaults.value(0);
            // In the other modes Translate has already written the fault, and reporting the end
            // too would say it twice.
            if (FMode == OutputMode::Json) FReporter.Report(ended);
            return ExitFailed;
        }
        // Set only after Start has returned, so a CheckDone called by an event during it does
        // nothing. That is why it is called again on the next line.
        FStarted = true;
        CheckDone();
        // A run may be over already. Quitting a loop that is not yet running has no effect, so
        // entering it then would wait for an end that has passed.
        if (!FDone) FLoop.exec();
        return FReporter.ExitStatus();
    }

private:
    // Cases that break fill in `out` and share the report at the bottom; those that return have
    // dealt with their event themselves or have nothing to tell.
    void Translate(const run::TEvent& e) {
        using Kind = run::TEventKind;
        Event out;
        switch (e.Kind) {
        case Kind::Fault:
            // Kept as well as told, because Run needs the text when the engine does not start.
            FFaults << Flat(e.Text);
            Fault(FCommand, Flat(e.Text));
            return;
        case Kind::RunStarted:
            out.Kind = EventKind::RunStarted;
            out.Message = e.Text;
            break;
        case Kind::Prompt:
            out.Kind = EventKind::Prompt;
            // The engine words its prompts for a window, so the wording is fitted to a keyboard.
            // The hint on aborting is for a person and is left out of the JSON.
            out.Message = Flat(e.Text).replace(u"click OK"_s, u"press Enter"_s) +
                          (FMode == OutputMode::Json ? QString() : u" (a and Enter aborts)"_s);
            // Reported before Listen, so that the prompt is out before an answer is looked for,
            // even one typed ahead.
            FReporter.Report(out);
            Listen();
            return;
        case Kind::TrackStarted:
            out.Kind = EventKind::TrackStarted;
            out.Track = e.Track;
            out.Message = e.Name;
            // A file is named only when the plan records.
            if (FPlan.Records()) out.File = e.File;
            break;
        case Kind::Progress:
            // Without a percentage there is nothing reported, not even speed or time left.
            if (!e.Percent) return;
            out.Kind = EventKind::Progress;
            out.Track = e.Track;
            out.Percent = e.Percent;
            out.Speed = e.Speed;
            out.SecondsLeft = e.SecondsLeft;
            break;
        case Kind::FramesLost:
            out.Kind = EventKind::FramesLost;
            out.Track = e.Track;
            out.Message = LostText(e);
            break;
        case Kind::TrackDone:
            out.Kind = EventKind::TrackDone;
            out.Track = e.Track;
            out.File = e.File;
            break;
        case Kind::FileMade:
            out.Kind = EventKind::FileDone;
            out.Track = e.Track;
            out.File = e.File;
            out.Format = e.Output;
            break;
        case Kind::FileFailed:
            out.Kind = EventKind::FileFailed;
            out.Track = e.Track;
            // An output that failed may have no file to name; the wave's path is given in its
            // place.
            out.File = e.File.isEmpty() ? e.Wave : e.File;
            out.Format = e.Output;
            out.Message = e.Text;
            break;
        case Kind::RunEnded:
            // The outcome is only noted here. Files can still be made behind the run, and their
            // events have to reach the reporter before its RunEnded.
            FEnded = e.Outcome;
            CheckDone();
            return;
        case Kind::Settled:
            CheckDone();
            return;
        default:
            return;
        }
        FReporter.Report(out);
    }

    // The run is over once nothing works for it any more and the database has answered.
    void CheckDone() {
        // Called from the engine's events, the verifier, the timer and Ctrl-C, in no fixed order.
        // FDone makes the end count once, and an empty FEnded means that the run itself still goes
        // on.
        if (FDone || !FStarted || FEnded.isEmpty()) return;
        if (FEngine->Running() || FEngine->BehindBusy() || FVerifier.LookupBusy()) return;
        // Set before the reports below, so that a call made in the meantime returns at once.
        FDone = true;
        // What the database said of each track copied whole from the disc.
        const bool asked = !FVerifier.Log().Lookup.startsWith(u"not asked"_s);
        // The verdicts go out before RunEnded, because the reporter makes its summary and counts
        // its mismatches from what it has had by then. Files have no verdicts from the database
        // and are passed over.
        if (FPlan.Source == run::TPlan::TSource::Disc && asked)
            for (const verify::LogTrack& track : FVerifier.Log().Tracks) {
                // A track without checksums, or one not copied to its end, has nothing that could
                // be compared.
                if (!track.Sums || !track.Complete) continue;
                Event verified;
                verified.Kind = EventKind::Verified;
                verified.Track = track.Track;
                verified.Verdict = VerdictName(track.Verdict.Result);
                verified.Message = track.Verdict.Text();
                FReporter.Report(verified);
            }
        Event ended;
        ended.Kind = EventKind::RunEnded;
        ended.File = FVerifier.LogPath();
        if (FEnded == u"done"_s) {
            ended.Outcome = OutcomeDone;
        } else if (FEnded == u"aborted"_s) {
            ended.Outcome = OutcomeAborted;
        } else {
            ended.Outcome = OutcomeFailed;
            // What follows the first colon is the reason: "failed: no disc" gives "no disc".
            // Without a colon indexOf gives -1, the cut starts at 0 and the whole text is kept.
            ended.Message = FEnded.mid(FEnded.indexOf(u':') + 1).trimmed();
        }
        FReporter.Report(ended);
        FLoop.quit();
    }

    // Ctrl-C: the run is aborted as the abort button does; after it, what works behind it
    // finishes the file at work and takes up no other.
    void Interrupted() {
        if (FEngine->Running()) {
            FEngine->Abort();
            return;
        }
        // The run is over but files may still be in the making, so the outputs are asked to stop
        // after the one at hand. CheckDone follows in case nothing was at work.
        for (const auto& output : FEngine->Outputs())
            output->StopAfterCurrent();
        CheckDone();
    }

    // The prompt is answered by a line of standard input: Enter goes on, "a" aborts. Lines
    // typed ahead answer the prompts to come; when the input ends, nobody is there to go on.
    void Listen() {
        // The notifier is made at the first prompt, so a run that never asks leaves standard input
        // unread. Once the input has ended it is not made again.
        if (!FInput && !FInputEnded) {
            FInput = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
            connect(FInput, &QSocketNotifier::activated, this, [this] { ReadInput(); });
        }
        if (FInput) FInput->setEnabled(true);
        // Listen is called from inside an engine event, so the answer waits for the next turn of
        // the event loop. The call is needed even without new input: a line may be waiting in
        // FTyped, or the input may have ended, and then no notifier would fire.
        QTimer::singleShot(0, this, [this] { AnswerFromInput(); });
    }

    void ReadInput() {
        char bytes[512];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        // An interrupted read or one with nothing to give is not the end of the input; the
        // notifier will call again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            // At its end the input stays readable for good, so a notifier left in place would fire
            // without pause.
            FInputEnded = true;
            delete FInput;
            FInput = nullptr;
        } else {
            FTyped.append(bytes, n);
        }
        AnswerFromInput();
    }

    void AnswerFromInput() {
        // No prompt is open, so reading is paused until Listen turns it on again. What was typed
        // stays in FTyped for the next prompt.
        if (!FEngine->Prompting()) {
            if (FInput) FInput->setEnabled(false);
            return;
        }
        // Only a whole line is an answer. An "a" without its line break waits for the rest, and if
        // the input ends there, the run is aborted as for no answer.
        const qsizetype end = FTyped.indexOf('\n');
        if (end < 0 && !FInputEnded) return;
        if (end < 0) {
            Fault(FCommand, u"no answer on standard input: the run is aborted"_s);
            FEngine->Answer(false);
            return;
        }
        const QString line = QString::fromLocal8Bit(FTyped.left(end)).trimmed().toLower();
        // One line is used up per prompt: two line breaks typed together answer this prompt and
        // the one after it.
        FTyped.remove(0, end + 1);
        if (FInput) FInput->setEnabled(false);
        // Case and surrounding spaces are gone by now, so " A " aborts. An empty line, or any
        // other word, goes on.
        FEngine->Answer(line != u"a"_s && line != u"abort"_s);
    }

    // Held by reference, so the command has to outlive the session.
    const TCommand& FCommand;
    OutputMode FMode;
    TReporter FReporter;
    run::TPlan FPlan;
    QEventLoop FLoop;
    // The components of the run, before the engine that uses them.
    TCompactDisc FDisc;
    TAudio FWave;
    verify::TCopyVerifier FVerifier;
    TRAEncoder FRA;
    std::unique_ptr<run::TEngine> FEngine;
    QStringList FFaults;
    bool FStarted = false;
    bool FDone = false;
    QString FEnded; // the engine's outcome, once the run has ended
    // Null before the first prompt and again after the input has ended.
    QSocketNotifier* FInput = nullptr;
    bool FInputEnded = false;
    // Bytes read but not yet used as an answer; may end in the middle of a line.
    QByteArray FTyped;
};

// The files of each output in --output, made when it is not there yet; else where the
// windows keep them.
QString FolderOf(const TRunOptions& o, const QString& stored) {
    // Made absolute, so the plan does not depend on the folder the process is in later.
    return o.Output.isEmpty() ? stored : QFileInfo(o.Output).absoluteFilePath();
}

// The plan of `o` for a source of `names` (names[n - 1] is track n's): every track, or those
// of --tracks; nothing, with `problem`, when --tracks names one the source does not have.
std::optional<run::TPlan> PlanOf(const TRunOptions& o, run::TPlan plan, QString* problem) {
    const int total = int(plan.Names.size());
    plan.TotalTracks = total;
    // Checked before any folder is made, so a wrong number leaves nothing behind. With tracks 3
    // and 12 asked of a disc of 10, the message names 12.
    for (int n : o.Tracks)
        if (n > total) {
            *problem = u"--tracks: there is no track %1; the %2 has %3"_s.arg(n).arg(
                plan.Source == run::TPlan::TSource::Files ? u"list"_s : u"disc"_s,
                total == 1 ? u"1 track"_s : u"%1 tracks"_s.arg(total));
            return std::nullopt;
        }
    if (o.Tracks.empty())
        for (int n = 1; n <= total; ++n)
            plan.Order.push_back(n);
    else
        plan.Order = o.Tracks;
    if (o.Outputs.Wave) {
        plan.Wave = wave::StoredWavePlan();
        plan.Wave->Folder = FolderOf(o, plan.Wave->Folder);
    }
    if (o.Outputs.Compressed) {
        // Starts from the stored settings and lays the options over them. Format, quality and jobs
        // are taken as the options have them, while an empty pattern leaves the stored one in
        // force.
        run::TCompressedPlan compressed = compressed::StoredCompressedPlan();
        compressed.Format = o.Outputs.Compressed;
        compressed.Quality = o.Quality;
        if (!o.Pattern.isEmpty()) compressed.Pattern = o.Pattern;
        compressed.Folder = FolderOf(o, compressed.Folder);
        compressed.Jobs = o.Jobs;
        plan.Compressed = compressed;
    }
    if (o.Outputs.RealAudio) {
        plan.RealAudio = realaudio::StoredRealAudioPlan();
        plan.RealAudio->Folder = FolderOf(o, plan.RealAudio->Folder);
    }
    plan.Fast = !o.RealTime;
    plan.ReadOffset = o.ReadOffset;
    // Worked out from the plan itself, so it comes after the outputs and their folders are filled
    // in.
    plan.LogFolder = run::LogFolderOf(plan);
    // Only a folder given with --output is made here; the stored folders are left alone.
    if (!o.Output.isEmpty()) QDir().mkpath(QFileInfo(o.Output).absoluteFilePath());
    return plan;
}

OutputMode ModeOf(const TRunOptions& o) {
    return ChooseOutputMode(o.Json, o.Quiet, OutIsTerminal());
}

// The options as the settings have them; a usage error is said, with the usage.
std::optional<TRunOptions> OptionsOf(const TCommand& command, const ParsedArgs& args) {
    QString problem;
    std::optional<TRunOptions> options = RunOptionsOf(command, args, StoredRunDefaults(), &problem);
    if (!options) Err(UsageError(command, problem));
    return options;
}

QString ReleaseLine(const discinfo::Release& r) {
    QString line = u"  %1  %2 \u2013 %3"_s.arg(r.Id, discinfo::CleanName(r.Artist),
                                               discinfo::CleanName(r.Title));
    if (r.Year > 0) line += u" (%1)"_s.arg(r.Year);
    return line;
}

} // namespace

// With JSON the text goes to standard error, so that standard output holds nothing but the
// objects.
void Note(OutputMode mode, const QString& text) {
    if (mode == OutputMode::Quiet) return;
    if (mode == OutputMode::Json)
        Err(text + u'\n');
    else
        Out(text + u'\n');
}

int RunPlan(const TCommand& command, const run::TPlan& plan, OutputMode mode) {
    TSession session(command, mode);
    return session.Run(plan);
}

void StoreNames(const TCommand& command, const TDiscFacts& facts, OutputMode mode) {
    using State = TCatalogueFacts::TState;
    const TCatalogueFacts& catalogue = facts.Catalogue;
    // An item that would not load stays as the user left it, as in the windows.
    if (catalogue.State == State::Unreadable || catalogue.State == State::Unfit) return;
    // Filled up with empty names to the titles' length before comparing: a stored "A", "B" equals
    // the titles "A", "B", "", and nothing is written for a difference that is none.
    QStringList stored = catalogue.Names;
    while (stored.size() < facts.Names.Titles.size())
        stored << QString();
    // Names are written when the catalogue has none for the disc or has others than those found.
    // An album already stored is left as it is; one is added only where there is none.
    const bool names = catalogue.State != State::Names || stored != facts.Names.Titles;
    const bool album = !catalogue.Album && !facts.Names.Album.Empty();
    if (!names && !album) return;
    const QString path = CataloguePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString why;
    bool windows = false;
    // Held until the function returns, so it covers the reading, the change and the save.
    const std::unique_ptr<TCatalogueLock> lock =
        TCatalogueLock::Take(path, TCatalogueLock::TFor::Command, &why, &windows);
    // Not getting the lock costs only the storing: the reason is noted and the caller goes on to
    // the copy.
    if (!lock) {
        Note(mode, windows ? u"Corvelle's windows are open, and keep the catalogue: the disc's "
                             u"names are not stored in it."_s
                           : u"The disc's names are not stored in the catalogue: %1."_s.arg(why));
        return;
    }
    // A catalogue that cannot be written is told as a fault but not returned, so the disc is
    // copied all the same.
    try {
        cd::TQDB db;
        db.SetTempFolder(GetTempFolder());
        db.SetFileName(path);
        auto write = [&db](const QString& key, QByteArray item) {
            QBuffer buffer(&item);
            buffer.open(QIODevice::ReadOnly);
            // The cut to 255 bytes is made once and used for both the search and the adding, so a
            // long key is found again under the same bytes.
            const QByteArray k = EncodeAnsi(key).left(255);
            // An empty catalogue is not searched. ChangeItem is given no key, so it depends on the
            // Find just before it.
            if (db.ItemCount() > 0 && db.Find(k))
                db.ChangeItem(buffer);
            else
                db.AddItem(buffer, k);
        };
        if (names) write(facts.Key, NamesItem(facts.Names.Titles));
        if (album) write(AlbumKeyOf(facts.Key), discinfo::AlbumItem(facts.Names.Album));
        db.Save();
        db.SetFileName(QString());
    } catch (const cd::EQDBError& e) {
        Fault(command, u"The disc's names cannot be stored in the catalogue: "_s + e.Text());
    }
}

QString CheckRip(const ParsedArgs& args) {
    // Without the settings yet: an output the control panel may have ticked stands in.
    TRunDefaults some;
    some.ToWave = true;
    QString problem;
    // Only the problem matters here and the options are dropped; RunRip reads them again, then
    // with the stored defaults.
    RunOptionsOf(RipCommand(), args, some, &problem);
    return problem;
}

// Works as CheckRip does, with an output standing in so that having none ticked is not taken for a
// usage problem yet.
QString CheckConvert(const ParsedArgs& args) {
    TRunDefaults some;
    some.ToWave = true;
    QString problem;
    RunOptionsOf(ConvertCommand(), args, some, &problem);
    return problem;
}

int RunRip(const ParsedArgs& args) {
    const TCommand& command = RipCommand();
    QString path;
    const platform::CommandLineSetup::Disc from = DiscOf(args, path);
    // Comes before the options, because those are filled in from the stored settings.
    if (!InstallPlatform(command, args, from, path)) return ExitFailed;
    const std::optional<TRunOptions> o = OptionsOf(command, args);
    if (!o) return ExitUsage;
    const OutputMode mode = ModeOf(*o);

    // The disc's names as the windows find them; a lookup is waited for.
    TFactsRequest request;
    {
        TSettingsGroup store;
        // Both the option and the stored setting have to allow the lookup. The block closes the
        // settings group before the disc is read.
        request.Lookup =
            o->Lookup && ReadFlag(SettingsSection, QStringLiteral("MusicBrainz Lookup"), true);
    }
    request.Release = o->Release;
    if (IsDrive(from)) request.WaitForDiscMs = DriveReadyMs;
    QString error;
    const std::optional<TDiscFacts> facts = GatherDiscFacts(request, &error);
    if (!facts) {
        Fault(command, error);
        return ExitFailed;
    }
    // A release that was asked for but cannot be taken stops the command here, before any name is
    // stored or any track copied.
    if (!facts->ReleaseProblem.isEmpty()) {
        Fault(command, facts->ReleaseProblem);
        return ExitFailed;
    }
    const auto& releases = facts->Lookup.Releases;
    // With one release there was no choice, so the list is shown only when there are several and
    // one of them was taken.
    if (releases.size() > 1 && facts->Release >= 0) {
        QStringList lines{u"MusicBrainz knows %1 releases of this disc:"_s.arg(releases.size())};
        for (const discinfo::Release& r : releases)
            lines << ReleaseLine(r);
        lines << (o->Release.isEmpty()
                      ? u"The names are the first one's; --release MBID takes another's."_s
                      : u"The names are those of %1."_s.arg(o->Release));
        Note(mode, lines.join(u'\n'));
    }

    run::TPlan plan;
    plan.Source = run::TPlan::TSource::Disc;
    plan.Names = facts->Names.Titles;
    plan.Album = facts->Names.Album;
    QString problem;
    const std::optional<run::TPlan> made = PlanOf(*o, plan, &problem);
    if (!made) {
        Err(UsageError(command, problem));
        return ExitUsage;
    }
    // Comes after the plan has been made, so a wrong --tracks ends the command with the catalogue
    // untouched.
    StoreNames(command, *facts, mode);
    return RunPlan(command, *made, mode);
}

int RunConvert(const ParsedArgs& args) {
    const TCommand& command = ConvertCommand();
    if (!InstallPlatform(command, args, platform::CommandLineSetup::Disc::None)) return ExitFailed;
    const std::optional<TRunOptions> o = OptionsOf(command, args);
    if (!o) return ExitUsage;
    const OutputMode mode = ModeOf(*o);
    const std::vector<files::FileRow> rows = RowsOfArguments(o->Files);
    // An unreadable file is named and passed over; it does not stop the others.
    for (const files::FileRow& row : rows)
        if (!row.Readable()) Fault(command, u"passed over %1: %2"_s.arg(row.Path, row.Problem));
    run::TPlan plan;
    plan.Source = run::TPlan::TSource::Files;
    plan.Files = PlayableRows(rows);
    if (plan.Files.empty()) {
        Fault(command, u"There is no audio file to convert."_s);
        return ExitFailed;
    }
    // The names come from the files that remain, not from the arguments, and --tracks counts them:
    // if the second of three files is left out, track 2 is the third.
    for (const files::FileRow& row : plan.Files)
        plan.Names << row.Name;
    QString problem;
    const std::optional<run::TPlan> made = PlanOf(*o, plan, &problem);
    if (!made) {
        Err(UsageError(command, problem));
        return ExitUsage;
    }
    return RunPlan(command, *made, mode);
}

} // namespace cli
