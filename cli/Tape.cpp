/*
 * Plans a cassette from a disc or from audio files and prints the plan as text or JSON. RunTape
 * drives it: it installs the platform, gathers names and lengths, and has PlanTape lay them out in
 * one TTapePlan, which the later steps fill in and the printers read. MeasureTape adds the gains,
 * the rendering adds the paths of the side files, and the J-card is written from the card made
 * with the plan. Tracks are numbered from 1, so track n has its length at index n - 1. With --play
 * the plan ends as a run::TPlan handed to RunPlan.
 */
#include "cli/Tape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <functional>

#include "app/Settings.h"
#include "app/SoundOutput.h"
#include "cassette/BestFit.h"
#include "cassette/SideRender.h"
#include "cassette/Tone.h"
#include "cassette/TrackSource.h"
#include "cli/Args.h"
#include "cli/AudioFiles.h"
#include "cli/Commands.h"
#include "cli/DiscFacts.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Reporter.h"
#include "cli/Run.h"
#include "cli/Session.h"
#include "files/AudioDecoder.h"
#include "files/FileList.h"
#include "platform/Platform.h"
#include "platform/SectorSource.h"

namespace cli {

namespace {

using namespace Qt::Literals::StringLiterals;

QString SideName(int side) {
    return side == 0 ? u"A"_s : u"B"_s;
}

QString Tracks(size_t count) {
    return count == 1 ? u"1 track"_s : u"%1 tracks"_s.arg(count);
}

QString FitText(cassette::TFit fit) {
    return fit == cassette::TFit::Best ? u"best fit"_s : u"list order"_s;
}

// `tape` supplies what the list itself lacks: the length and, once there is one, the gain. A Track
// outside 1 to Lengths.size() gives 0 ms instead of reading past the vector: with 12 lengths,
// track 12 reads index 11 and track 13 gives 0.
QJsonArray ItemsJson(const cassette::TPlanList& list, const TTapePlan& tape) {
    QJsonArray items;
    for (const cassette::TPlanItem& item : list) {
        const qint64 ms = item.Track >= 1 && size_t(item.Track) <= tape.Lengths.size()
                              ? tape.Lengths[size_t(item.Track - 1)]
                              : 0;
        QJsonObject o{{u"track"_s, item.Track},
                      {u"name"_s, item.Text},
                      {u"ms"_s, double(ms)},
                      {u"length"_s, cassette::FormatTotal(ms)}};
        // The two gain keys appear only for a track that has an entry in Gains, so a reader must
        // take them as optional. An unmeasured tape has an empty map, and none of its items
        // carries them.
        if (const auto gain = tape.Gains.find(item.Track); gain != tape.Gains.end()) {
            // Rounds to two decimals: -3.14159 dB becomes -314.159, then -314, then -3.14.
            o[u"gain_db"_s] = std::round(gain->second.Db * 100) / 100;
            o[u"held"_s] = gain->second.Held;
        }
        items.append(o);
    }
    return items;
}

QString LevelText(const TTapeSettings& s) {
    if (s.Level == cassette::TLevelMode::Off)
        return u"Level: off, leader tone %1 s"_s.arg(s.ToneSeconds);
    return u"Level: %1 to %2 LUFS, leader tone %3 s"_s.arg(cassette::LevelModeName(s.Level))
        .arg(s.Target)
        .arg(s.ToneSeconds);
}

// The device --device names: by its name as listed, or without its card number, letter case
// ignored; nothing when no listed device has it.
std::optional<platform::SoundDevice> DeviceNamed(const std::vector<platform::SoundDevice>& devices,
                                                 const QString& name) {
    // The whole list is searched for the full name before any shortened one is tried. Of two
    // devices that differ only in their card number, the full name thus picks the one meant, while
    // the second loop takes whichever is listed first.
    for (const platform::SoundDevice& d : devices)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0) return d;
    for (const platform::SoundDevice& d : devices)
        if (platform::StableDeviceName(d.Name).compare(platform::StableDeviceName(name),
                                                       Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

// The sound output of the command: --device, else the one the windows chose. False, said,
// when --device names none there is.
bool ChooseDevice(const TCommand& command, const ParsedArgs& args) {
    platform::SoundDevices& sound = platform::Platform::Get().Sound();
    {
        TSettingsGroup store;
        sound.Choose(ReadSoundChoice());
    }
    if (!args.Has(u"device"_s)) return true;
    const std::vector<platform::SoundDevice> devices = sound.List();
    const std::optional<platform::SoundDevice> device =
        DeviceNamed(devices, args.Value(u"device"_s));
    if (!device) {
        QStringList names;
        for (const platform::SoundDevice& d : devices)
            names << u"\"%1\" (%2)"_s.arg(d.Name, d.HostApi);
        Fault(command, u"There is no sound output \"%1\"; %2."_s.arg(
                           args.Value(u"device"_s),
                           names.isEmpty() ? u"there is none at all"_s
                                           : u"the outputs are "_s + names.join(u", "_s)));
        return false;
    }
    sound.Choose(platform::ChoiceOf(*device));
    return true;
}

// The calibration tone until Enter.
void PlayTone(const TCommand& command, int target) {
    platform::SoundDevices& sound = platform::Platform::Get().Sound();
    // Connected before the output is created, so that a fallback told while it opens or starts
    // still reaches standard error.
    QObject::connect(&sound, &platform::SoundDevices::FellBack,
                     [&command](const QString& message) { Fault(command, message); });
    const platform::SoundChoice choice = sound.Choice();
    cassette::TTonePlayer tone(sound.CreateOutput());
    tone.Play(target);
    QCoreApplication::processEvents();
    Err(u"Playing the calibration tone, 1 kHz at %1 LUFS, to %2: set the deck's record level "
        u"so that its meter shows its reference mark. Press Enter to stop.\n"_s.arg(target)
            .arg(choice.IsDefault() ? u"the default sound output"_s
                                    : u"\"%1\" (%2)"_s.arg(choice.Name, choice.HostApi)));
    // Characters before the newline are read and dropped. End of input stops the tone as well, so
    // with standard input empty or closed it ends at once instead of waiting forever.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
    tone.Stop();
}

} // namespace

std::optional<int> SideMinutesOf(const QString& text) {
    QString total = text.trimmed();
    // Only one leading C is dropped, so "C90", "c90" and "90" all ask for 90 minutes in total and
    // give 45 a side.
    if (total.startsWith(u'C', Qt::CaseInsensitive)) total = total.mid(1);
    // A tape's length is its two sides': an odd total rounds down, as the planner's prompt does.
    return cassette::SideFromTotalAnswer(total);
}

// Every number read goes through one of the cassette Valid functions before it is used, and the
// leader is settled before the tone, whose limit it is. The one TSettingsGroup stays alive across
// all the reads.
TTapeSettings StoredTapeSettings() {
    TTapeSettings s;
    TSettingsGroup store;
    s.SideMinutes = cassette::ValidSideMinutes(
        ReadNumber(SettingsSection, u"Cassette Side"_s, cassette::DefaultSideMinutes));
    s.Fit = cassette::FitFromName(
        ReadText(SettingsSection, u"Cassette Fit"_s, cassette::FitName(cassette::TFit::Order)));
    s.Spacing.Gap =
        cassette::ValidGap(ReadNumber(SettingsSection, u"Cassette Gap"_s, cassette::DefaultGap));
    s.Spacing.Leader = cassette::ValidLeader(
        ReadNumber(SettingsSection, u"Cassette Leader"_s, cassette::DefaultLeader));
    // A stored name that is no level mode gives nothing here, and the default mode takes its
    // place; --level on the command line refuses such a name instead.
    s.Level =
        cassette::LevelModeFromName(ReadText(SettingsSection, u"Cassette Loudness"_s,
                                             cassette::LevelModeName(cassette::DefaultLevelMode)))
            .value_or(cassette::DefaultLevelMode);
    s.Target = cassette::ValidTarget(
        ReadNumber(SettingsSection, u"Cassette Target"_s, cassette::DefaultTarget));
    s.ToneSeconds = ReadNumber(SettingsSection, u"Cassette Tone"_s, 0);
    s.ToneSeconds = cassette::ValidToneSeconds(s.ToneSeconds, s.Spacing.Leader);
    return s;
}

// Works on a copy of `stored` and returns at the first bad option, so a caller gets either all the
// options applied or nothing. Options not given keep their stored value. `problem` may be null
// when the caller has no use for the words. --leader is handled before --leader-tone, whose upper
// limit it sets.
std::optional<TTapeSettings> TapeSettingsOf(const ParsedArgs& args, const TTapeSettings& stored,
                                            QString* problem) {
    TTapeSettings s = stored;
    auto fail = [problem](const QString& why) -> std::optional<TTapeSettings> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    if (args.Has(u"length"_s)) {
        const std::optional<int> side = SideMinutesOf(args.Value(u"length"_s));
        if (!side)
            return fail(
                u"--length: \"%1\" is no tape (C60, C90, C120, or minutes from 2 to 1200)"_s.arg(
                    args.Value(u"length"_s)));
        s.SideMinutes = *side;
    }
    if (args.Has(u"fit"_s)) {
        const QString fit = args.Value(u"fit"_s).trimmed().toLower();
        // Tested here because FitFromName returns a plain TFit and has no way to say that a name
        // is unknown.
        if (fit != u"order"_s && fit != u"best"_s)
            return fail(u"--fit: \"%1\" is neither order nor best"_s.arg(args.Value(u"fit"_s)));
        s.Fit = cassette::FitFromName(fit);
    }
    if (args.Has(u"gap"_s)) {
        const std::optional<int> gap =
            cassette::SecondsFromAnswer(args.Value(u"gap"_s), cassette::MaxGap);
        if (!gap)
            return fail(u"--gap: \"%1\" is not a whole number of seconds from 0 to %2"_s.arg(
                args.Value(u"gap"_s), QString::number(cassette::MaxGap)));
        s.Spacing.Gap = *gap;
    }
    if (args.Has(u"leader"_s)) {
        const std::optional<int> leader =
            cassette::SecondsFromAnswer(args.Value(u"leader"_s), cassette::MaxLeader);
        if (!leader)
            return fail(u"--leader: \"%1\" is not a whole number of seconds from 0 to %2"_s.arg(
                args.Value(u"leader"_s), QString::number(cassette::MaxLeader)));
        s.Spacing.Leader = *leader;
        // The stored tone stays inside a shorter leader.
        s.ToneSeconds = cassette::ValidToneSeconds(s.ToneSeconds, s.Spacing.Leader);
    }
    if (args.Has(u"level"_s)) {
        const std::optional<cassette::TLevelMode> level =
            cassette::LevelModeFromName(args.Value(u"level"_s));
        if (!level)
            return fail(
                u"--level: \"%1\" is none of off, track and album"_s.arg(args.Value(u"level"_s)));
        s.Level = *level;
    }
    if (args.Has(u"target"_s)) {
        const std::optional<int> target = cassette::TargetFromAnswer(args.Value(u"target"_s));
        if (!target)
            return fail(u"--target: \"%1\" is not a whole number of LUFS from %2 to %3"_s.arg(
                args.Value(u"target"_s), QString::number(cassette::MinTarget),
                QString::number(cassette::MaxTarget)));
        s.Target = *target;
    }
    // The limit is the leader in force after --leader. With --leader 5, a --leader-tone of 8 is
    // refused, while a stored tone of 8 was fitted to the 5 seconds without complaint.
    if (args.Has(u"leader-tone"_s)) {
        const std::optional<int> tone =
            cassette::SecondsFromAnswer(args.Value(u"leader-tone"_s), s.Spacing.Leader);
        if (!tone)
            return fail(
                u"--leader-tone: \"%1\" is not a whole number of seconds from 0 to the leader's %2"_s
                    .arg(args.Value(u"leader-tone"_s), QString::number(s.Spacing.Leader)));
        s.ToneSeconds = *tone;
    }
    return s;
}

// `names` and `lengths` must be in the same track order, as both go by track number. Synchronise
// puts the names into the plan, then the fit shares the tracks out between its lists. The J-card
// is made only after that, because it is built from the plan as it then stands.
TTapePlan PlanTape(const QStringList& names, const std::vector<qint64>& lengths,
                   const TTapeSettings& settings, const QString& title) {
    TTapePlan tape;
    tape.Settings = settings;
    tape.Lengths = lengths;
    cassette::Synchronise(tape.Plan, true, names);
    const auto result =
        settings.Fit == cassette::TFit::Best
            ? cassette::BestFit(tape.Plan, lengths, settings.SideMinutes, settings.Spacing)
            : cassette::Distribute(tape.Plan, lengths, settings.SideMinutes, settings.Spacing);
    if (result) tape.Distribution = *result;
    tape.Card = cassette::MakeJCard(tape.Plan, lengths, title, settings.SideMinutes);
    if (settings.Level == cassette::TLevelMode::Off) {
        // Nothing to measure: every track plays as it is.
        tape.Gains = cassette::TapeGains(tape.Plan, {}, {}, settings.Level, settings.Target);
        // Keeps RunTape from opening and reading the source just to find gains; with the level
        // off, even --target does not start a measurement.
        tape.Measured = true;
    }
    return tape;
}

void MeasureTape(TTapePlan& tape, cassette::TTrackSource& source, const cassette::TAlbums& albums,
                 QStringList* problems) {
    std::map<int, cassette::TTrackLoudness> measured;
    for (int track : cassette::TapeTracks(tape.Plan)) {
        std::optional<cassette::TTrackLoudness> loudness = cassette::MeasureTrack(source, track);
        if (!loudness) continue;
        if (!loudness->Failure.isEmpty() && problems)
            *problems << u"track %1 could not be measured: %2"_s.arg(track).arg(loudness->Failure);
        // A failed measurement is kept in the map as well as reported, so TapeGains sees it; only
        // a track with no result at all is left out.
        measured[track] = std::move(*loudness);
    }
    tape.Gains =
        cassette::TapeGains(tape.Plan, measured, albums, tape.Settings.Level, tape.Settings.Target);
    tape.Measured = true;
}

QString TapeText(const TTapePlan& tape) {
    const TTapeSettings& s = tape.Settings;
    QStringList lines;
    lines << u"Tape: %1 (%2 a side), %3, gap %4 s, leader %5 s"_s.arg(
        tape.Card.Tape, cassette::FormatTotal(cassette::SideCapacity(s.SideMinutes)),
        FitText(s.Fit), QString::number(s.Spacing.Gap), QString::number(s.Spacing.Leader));
    lines << LevelText(s);
    if (!tape.Card.Title.isEmpty()) lines << u"Title: "_s + tape.Card.Title;
    auto list = [&](const cassette::TPlanList& items) {
        for (const cassette::TPlanItem& item : items) {
            const qint64 ms = item.Track >= 1 && size_t(item.Track) <= tape.Lengths.size()
                                  ? tape.Lengths[size_t(item.Track - 1)]
                                  : 0;
            QString gain;
            const bool levelled = tape.Measured && s.Level != cassette::TLevelMode::Off;
            // The column is 16 characters wide with or without the peak mark, as long as the
            // gain's text fits its 9: 5 more for the mark or its blanks, and 2 after it, so the
            // names line up.
            if (const auto g = tape.Gains.find(item.Track); levelled && g != tape.Gains.end())
                gain = u"%1%2  "_s.arg(cassette::GainText(g->second.Db), 9)
                           .arg(g->second.Held ? u" peak"_s : u"     "_s);
            // The name goes in with the last arg call, so a "%1" inside a title is printed as it
            // is and not taken for a place to fill.
            lines << u"  %1  %2  %3%4"_s.arg(item.Track, 3)
                         .arg(cassette::FormatTotal(ms), 7)
                         .arg(gain, item.Text);
        }
    };
    for (int side = 0; side < 2; ++side) {
        const cassette::TPlanList& items = tape.Plan.Lists[size_t(side)];
        lines << u"Side %1: %2, %3, %4 free"_s.arg(
            SideName(side), Tracks(items.size()),
            cassette::FormatTotal(tape.Distribution.Totals[size_t(side)]),
            cassette::FormatTotal(tape.Distribution.Free[size_t(side)]));
        list(items);
    }
    const cassette::TPlanList& unplaced = tape.Plan.Lists[2];
    if (unplaced.empty()) {
        lines << u"Not on the tape: none"_s;
    } else {
        lines << u"Not on the tape: %1, %2"_s.arg(
            Tracks(unplaced.size()), cassette::FormatTotal(tape.Distribution.Totals[2]));
        list(unplaced);
    }
    return lines.join(u'\n') + u'\n';
}

// One object on one line, ended by a newline. The top-level keys are the same in each case:
// `jcard` is null when there is no card to name, and `side_files` is an empty array when no side
// was rendered.
QByteArray TapeJson(const TTapePlan& tape, const QString& jcard) {
    const TTapeSettings& s = tape.Settings;
    QJsonObject o{{u"tape"_s, tape.Card.Tape},
                  {u"side_minutes"_s, s.SideMinutes},
                  {u"fit"_s, cassette::FitName(s.Fit)},
                  {u"gap"_s, s.Spacing.Gap},
                  {u"leader"_s, s.Spacing.Leader},
                  {u"title"_s, tape.Card.Title},
                  {u"level"_s, cassette::LevelModeName(s.Level)},
                  {u"target"_s, s.Target},
                  {u"leader_tone"_s, s.ToneSeconds}};
    QJsonArray sides;
    for (int side = 0; side < 2; ++side)
        sides.append(QJsonObject{{u"side"_s, SideName(side)},
                                 {u"tracks"_s, ItemsJson(tape.Plan.Lists[size_t(side)], tape)},
                                 {u"total_ms"_s, double(tape.Distribution.Totals[size_t(side)])},
                                 {u"free_ms"_s, double(tape.Distribution.Free[size_t(side)])}});
    o[u"sides"_s] = sides;
    o[u"unplaced"_s] = ItemsJson(tape.Plan.Lists[2], tape);
    o[u"jcard"_s] = jcard.isEmpty() ? QJsonValue() : QJsonValue(jcard);
    o[u"side_files"_s] = QJsonArray::fromStringList(tape.Sides);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString CheckTape(const ParsedArgs& args) {
    if (QString problem = OneSource(args, {u"drive"_s, u"image"_s}, true); !problem.isEmpty())
        return problem;
    QString problem;
    if (!TapeSettingsOf(args, TTapeSettings(), &problem)) return problem;
    if (args.Has(u"jcard"_s) && args.Value(u"jcard"_s).isEmpty()) return u"--jcard needs a file"_s;
    if (args.Has(u"sides-to"_s) && args.Value(u"sides-to"_s).isEmpty())
        return u"--sides-to needs a folder"_s;
    if (args.Has(u"device"_s) && args.Value(u"device"_s).trimmed().isEmpty())
        return u"--device needs the name of a sound output"_s;
    return CheckRelease(args);
}

namespace {

// The plan for a person to read, with the J-card and the side files written.
QString PlanText(const TTapePlan& tape, const QString& jcard) {
    return TapeText(tape) + (jcard.isEmpty() ? QString() : u"J-card: "_s + jcard + u'\n') +
           (tape.Sides.isEmpty() ? QString() : u"Sides: "_s + tape.Sides.join(u", "_s) + u'\n');
}

} // namespace

// Runs in a fixed order: the platform first, because the settings, the disc and the sound output
// are reached through it; then the source, the plan, the tone, the loudness, the side files, the
// J-card, the output and, with --play, the recording. Some faults end the command with ExitFailed
// at once. Others only set `status`, so that the remaining files are still made while the process
// still ends as failed.
int RunTape(const ParsedArgs& args) {
    const TCommand& command = TapeCommand();
    const bool files = !args.Positional.isEmpty();
    QString path;
    const platform::CommandLineSetup::Disc from =
        files ? platform::CommandLineSetup::Disc::None : DiscOf(args, path);
    // A tape recorded from audio files hears them on the sound card, as in the windows.
    if (!InstallPlatform(command, args, from, path, args.Has(u"play"_s))) return ExitFailed;
    const std::optional<TTapeSettings> settings =
        TapeSettingsOf(args, StoredTapeSettings(), nullptr);
    QStringList names;
    std::vector<qint64> lengths;
    QString title = args.Value(u"title"_s);
    int status = ExitDone;
    std::vector<files::FileRow> playable;
    std::optional<TDiscFacts> facts;
    // Where the tracks' audio is read from, for their loudness and the side files.
    std::function<std::unique_ptr<cassette::TTrackSource>()> openSource;
    cassette::TAlbums albums;
    if (files) {
        const std::vector<files::FileRow> rows = RowsOfArguments(args.Positional);
        // A file that cannot be read is passed over without touching `status`: the command can
        // still end as done if at least one file is playable.
        for (const files::FileRow& row : rows)
            if (!row.Readable()) Fault(command, u"passed over %1: %2"_s.arg(row.Path, row.Problem));
        playable = PlayableRows(rows);
        for (const files::FileRow& row : playable) {
            names << row.Name;
            lengths.push_back(row.Ms());
        }
        openSource = [playable] {
            return cassette::ImageTrackSource(files::MakeFilesImage(playable));
        };
        // Albums are keyed by track number, so row 0 is filed under track 1. The numbers must
        // follow `playable`, the list the names and lengths were taken from.
        for (size_t i = 0; i < playable.size(); ++i) {
            const files::FileTags tags = files::ReadFileTags(playable[i].Path);
            albums[int(i) + 1] = cassette::AlbumKey(tags.Album, tags.AlbumArtist);
        }
        if (lengths.empty()) {
            Fault(command, u"There is no audio file to plan."_s);
            return ExitFailed;
        }
    } else {
        TFactsRequest request;
        {
            TSettingsGroup store;
            // The disc is named as the windows name it: MusicBrainz only when the option is on.
            request.Lookup = !args.Has(u"no-lookup"_s) &&
                             ReadFlag(SettingsSection, u"MusicBrainz Lookup"_s, true);
        }
        request.Release = args.Value(u"release"_s);
        if (IsDrive(from)) request.WaitForDiscMs = DriveReadyMs;
        QString error;
        facts = GatherDiscFacts(request, &error);
        if (!facts) {
            Fault(command, error);
            return ExitFailed;
        }
        names = facts->Names.Titles;
        for (const TTrackLength& length : facts->Lengths)
            lengths.push_back(length.Ms);
        const platform::DiscToc toc = facts->Toc;
        // The reader is opened when the function is called, not here, so a plan that is only
        // printed opens none for its audio. A null reader is passed on as a null source, which
        // both callers test for.
        openSource = [toc]() -> std::unique_ptr<cassette::TTrackSource> {
            std::unique_ptr<platform::SectorSource> reader =
                platform::Platform::Get().CD().OpenSectorReader();
            if (!reader) return nullptr;
            return cassette::DiscTrackSource(std::move(reader), toc);
        };
        // A disc is one album.
        for (int track = 1; track <= int(lengths.size()); ++track)
            albums[track] = u"disc"_s;
        // A --title given wins over the album's even when it is empty, which leaves the title
        // blank.
        if (!args.Has(u"title"_s)) title = AlbumTitleOf(facts->Names.Album);
        if (!facts->ReleaseProblem.isEmpty()) {
            Fault(command, facts->ReleaseProblem);
            status = ExitFailed;
        }
    }
    TTapePlan tape = PlanTape(names, lengths, *settings, title);
    // Comes after the plan because the tone is played at the plan's target loudness. The command
    // goes on with the rest once Enter is pressed.
    if (args.Has(u"tone"_s)) {
        if (!ChooseDevice(command, args)) return ExitFailed;
        PlayTone(command, tape.Settings.Target);
    }
    // The gains are measured when the sides are rendered, or when the level is asked for.
    const bool render = args.Has(u"sides-to"_s);
    // --level or --target starts the measuring even when no sides are rendered, so that the
    // printed plan can show the gains. Without these and --sides-to, the plan is printed without
    // reading the audio.
    if (!tape.Measured && (render || args.Has(u"level"_s) || args.Has(u"target"_s))) {
        // This source is destroyed at the end of the block, before the rendering below opens
        // another; the audio is thus read twice when both are done.
        std::unique_ptr<cassette::TTrackSource> source = openSource();
        if (!source) {
            Fault(command, u"The tracks cannot be read to measure their loudness."_s);
            return ExitFailed;
        }
        QStringList problems;
        MeasureTape(tape, *source, albums, &problems);
        for (const QString& problem : problems)
            Fault(command, problem);
        if (!problems.isEmpty()) status = ExitFailed;
    }
    if (render) {
        const QString folder = QFileInfo(args.Value(u"sides-to"_s)).absoluteFilePath();
        std::unique_ptr<cassette::TTrackSource> source = openSource();
        // The folder is not tried when there is no source, so none is made for tracks that cannot
        // be read. mkpath also succeeds when the folder is there already.
        if (!source || !QDir().mkpath(folder)) {
            Fault(command, source ? u"The folder %1 cannot be made."_s.arg(folder)
                                  : u"The tracks cannot be read to render the sides."_s);
            return ExitFailed;
        }
        const cassette::TTapeSound sound{tape.Settings.Spacing, tape.Settings.ToneSeconds,
                                         tape.Settings.Target};
        const cassette::TRenderResult result = cassette::RenderSides(
            tape.Plan, *source,
            [&tape](int track) {
                // A track without a gain entry goes through at 0 dB, a factor of 1, so it is
                // neither raised nor lowered.
                const auto gain = tape.Gains.find(track);
                return cassette::TGainStage(gain == tape.Gains.end() ? 0.0 : gain->second.Db);
            },
            sound, folder);
        tape.Sides = result.Files;
        if (!result.Error.isEmpty()) {
            Fault(command, u"The sides could not be written: "_s + result.Error);
            status = ExitFailed;
        }
    }
    QString jcard;
    if (args.Has(u"jcard"_s)) {
        jcard = QFileInfo(args.Value(u"jcard"_s)).absoluteFilePath();
        if (!cassette::WriteJCardPdf(tape.Card, jcard)) {
            Fault(command, u"The J-card cannot be written to %1."_s.arg(jcard));
            // An empty path is how the printers know that there is no card.
            jcard.clear();
            status = ExitFailed;
        }
    }
    const bool json = args.Has(u"json"_s);
    if (!args.Has(u"play"_s)) {
        if (json)
            Out(TapeJson(tape, jcard));
        else
            Out(PlanText(tape, jcard));
        return status;
    }
    // The tape recorded: its events are the output, after the plan for a person to read.
    const OutputMode mode = ChooseOutputMode(json, false, OutIsTerminal());
    if (!json) Out(PlanText(tape, jcard));
    // An earlier fault ends the command here, before the names are stored or a tape is started.
    if (status != ExitDone) return status;
    if (facts) StoreNames(command, *facts, mode);
    return RunPlan(command, PlayPlan(tape, names, playable, facts), mode);
}

// Needs the platform installed, since it takes the read offset from the settings. Only the lists
// and the spacing of the tape are handed over; its gains and tone seconds are not put into the
// run.
run::TPlan PlayPlan(const TTapePlan& tape, const QStringList& names,
                    const std::vector<files::FileRow>& files,
                    const std::optional<TDiscFacts>& facts) {
    run::TPlan plan;
    // An empty `files` means a disc. RunTape does not get here with audio files and an empty list,
    // as it ends with a fault before.
    plan.Source = files.empty() ? run::TPlan::TSource::Disc : run::TPlan::TSource::Files;
    plan.Files = files;
    plan.Names = names;
    // Counts the source's tracks, those not on the tape included: with 12 names, 2 of them
    // unplaced, it is still 12. What is played is set by Order.
    plan.TotalTracks = int(names.size());
    if (facts) plan.Album = facts->Names.Album;
    plan.Cassette = run::TCassettePlan{tape.Plan, tape.Settings.Spacing};
    plan.Order = cassette::CassetteTrackList(tape.Plan, false);
    // A tape records in real time; nothing is made to keep a log beside.
    plan.Fast = false;
    TSettingsGroup store;
    plan.ReadOffset = ReadNumber(SettingsSection, u"Read Offset"_s, 0);
    return plan;
}

} // namespace cli
