#include "cli/Tape.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <QFileInfo>

#include "app/Settings.h"
#include "cassette/BestFit.h"
#include "cli/Args.h"
#include "cli/AudioFiles.h"
#include "cli/Commands.h"
#include "cli/DiscFacts.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Reporter.h"
#include "cli/Run.h"
#include "cli/Session.h"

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

QJsonArray ItemsJson(const cassette::TPlanList& list, const std::vector<qint64>& lengths) {
    QJsonArray items;
    for (const cassette::TPlanItem& item : list) {
        const qint64 ms = item.Track >= 1 && size_t(item.Track) <= lengths.size()
                              ? lengths[size_t(item.Track - 1)]
                              : 0;
        items.append(QJsonObject{{u"track"_s, item.Track},
                                 {u"name"_s, item.Text},
                                 {u"ms"_s, double(ms)},
                                 {u"length"_s, cassette::FormatTotal(ms)}});
    }
    return items;
}

} // namespace

std::optional<int> SideMinutesOf(const QString& text) {
    QString total = text.trimmed();
    if (total.startsWith(u'C', Qt::CaseInsensitive)) total = total.mid(1);
    // A tape's length is its two sides': an odd total rounds down, as the planner's prompt does.
    return cassette::SideFromTotalAnswer(total);
}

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
    return s;
}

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
    }
    return s;
}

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
    return tape;
}

QString TapeText(const TTapePlan& tape) {
    const TTapeSettings& s = tape.Settings;
    QStringList lines;
    lines << u"Tape: %1 (%2 a side), %3, gap %4 s, leader %5 s"_s.arg(
        tape.Card.Tape, cassette::FormatTotal(cassette::SideCapacity(s.SideMinutes)),
        FitText(s.Fit), QString::number(s.Spacing.Gap), QString::number(s.Spacing.Leader));
    if (!tape.Card.Title.isEmpty()) lines << u"Title: "_s + tape.Card.Title;
    auto list = [&](const cassette::TPlanList& items) {
        for (const cassette::TPlanItem& item : items) {
            const qint64 ms = item.Track >= 1 && size_t(item.Track) <= tape.Lengths.size()
                                  ? tape.Lengths[size_t(item.Track - 1)]
                                  : 0;
            lines << u"  %1  %2  %3"_s.arg(item.Track, 3)
                         .arg(cassette::FormatTotal(ms), 7)
                         .arg(item.Text);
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

QByteArray TapeJson(const TTapePlan& tape, const QString& jcard) {
    const TTapeSettings& s = tape.Settings;
    QJsonObject o{{u"tape"_s, tape.Card.Tape},          {u"side_minutes"_s, s.SideMinutes},
                  {u"fit"_s, cassette::FitName(s.Fit)}, {u"gap"_s, s.Spacing.Gap},
                  {u"leader"_s, s.Spacing.Leader},      {u"title"_s, tape.Card.Title}};
    QJsonArray sides;
    for (int side = 0; side < 2; ++side)
        sides.append(
            QJsonObject{{u"side"_s, SideName(side)},
                        {u"tracks"_s, ItemsJson(tape.Plan.Lists[size_t(side)], tape.Lengths)},
                        {u"total_ms"_s, double(tape.Distribution.Totals[size_t(side)])},
                        {u"free_ms"_s, double(tape.Distribution.Free[size_t(side)])}});
    o[u"sides"_s] = sides;
    o[u"unplaced"_s] = ItemsJson(tape.Plan.Lists[2], tape.Lengths);
    o[u"jcard"_s] = jcard.isEmpty() ? QJsonValue() : QJsonValue(jcard);
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString CheckTape(const ParsedArgs& args) {
    if (QString problem = OneSource(args, {u"drive"_s, u"image"_s}, true); !problem.isEmpty())
        return problem;
    QString problem;
    if (!TapeSettingsOf(args, TTapeSettings(), &problem)) return problem;
    if (args.Has(u"jcard"_s) && args.Value(u"jcard"_s).isEmpty()) return u"--jcard needs a file"_s;
    return CheckRelease(args);
}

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
    if (files) {
        const std::vector<files::FileRow> rows = RowsOfArguments(args.Positional);
        for (const files::FileRow& row : rows)
            if (!row.Readable()) Fault(command, u"passed over %1: %2"_s.arg(row.Path, row.Problem));
        playable = PlayableRows(rows);
        for (const files::FileRow& row : playable) {
            names << row.Name;
            lengths.push_back(row.Ms());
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
        if (!args.Has(u"title"_s)) title = AlbumTitleOf(facts->Names.Album);
        if (!facts->ReleaseProblem.isEmpty()) {
            Fault(command, facts->ReleaseProblem);
            status = ExitFailed;
        }
    }
    const TTapePlan tape = PlanTape(names, lengths, *settings, title);
    QString jcard;
    if (args.Has(u"jcard"_s)) {
        jcard = QFileInfo(args.Value(u"jcard"_s)).absoluteFilePath();
        if (!cassette::WriteJCardPdf(tape.Card, jcard)) {
            Fault(command, u"The J-card cannot be written to %1."_s.arg(jcard));
            jcard.clear();
            status = ExitFailed;
        }
    }
    const bool json = args.Has(u"json"_s);
    if (!args.Has(u"play"_s)) {
        if (json)
            Out(TapeJson(tape, jcard));
        else
            Out(TapeText(tape) + (jcard.isEmpty() ? QString() : u"J-card: "_s + jcard + u'\n'));
        return status;
    }
    // The tape recorded: its events are the output, after the plan for a person to read.
    const OutputMode mode = ChooseOutputMode(json, false, OutIsTerminal());
    if (!json) Out(TapeText(tape) + (jcard.isEmpty() ? QString() : u"J-card: "_s + jcard + u'\n'));
    if (status != ExitDone) return status;
    if (facts) StoreNames(command, *facts, mode);
    return RunPlan(command, PlayPlan(tape, names, playable, facts), mode);
}

run::TPlan PlayPlan(const TTapePlan& tape, const QStringList& names,
                    const std::vector<files::FileRow>& files,
                    const std::optional<TDiscFacts>& facts) {
    run::TPlan plan;
    plan.Source = files.empty() ? run::TPlan::TSource::Disc : run::TPlan::TSource::Files;
    plan.Files = files;
    plan.Names = names;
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
