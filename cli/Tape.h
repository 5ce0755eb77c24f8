#pragma once

// `corvelle tape`: the cassette plan of a disc or of audio files, printed, and its J-card.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

#include "cassette/CassPlan.h"
#include "cassette/JCard.h"
#include "cassette/TapeLevel.h"
#include "cli/DiscFacts.h"
#include "files/FileList.h"
#include "run/Plan.h"

namespace cassette {
class TTrackSource;
}

namespace cli {

struct ParsedArgs;

// A tape as --length names it: "C90" (letter case ignored) or its whole length in minutes,
// as minutes a side; nothing when it names no tape of 2 to 1200 minutes.
std::optional<int> SideMinutesOf(const QString& text);

struct TTapeSettings {
    int SideMinutes = cassette::DefaultSideMinutes;
    cassette::TFit Fit = cassette::TFit::Order;
    cassette::TTapeSpacing Spacing{cassette::DefaultGap, cassette::DefaultLeader};
    // The tape's sound: its level and target, and the seconds of tone the leader begins with.
    cassette::TLevelMode Level = cassette::DefaultLevelMode;
    int Target = cassette::DefaultTarget;
    int ToneSeconds = 0;
};

// The planner's stored settings, as its window reads them.
TTapeSettings StoredTapeSettings();

// The stored settings with the options given over them; nothing, with `problem` in words for
// a usage error, when one of them is not a value it can take.
std::optional<TTapeSettings> TapeSettingsOf(const ParsedArgs& args, const TTapeSettings& stored,
                                            QString* problem);

struct TTapePlan {
    TTapeSettings Settings;
    cassette::TPlan Plan;
    cassette::TDistribution Distribution;
    std::vector<qint64> Lengths; // lengths[n - 1] is track n's
    cassette::TJCard Card;
    // The gains of the tracks on the tape, once they have been measured.
    bool Measured = false;
    std::map<int, cassette::TTrackGain> Gains;
    QStringList Sides; // the side files written
};

// Measures the tracks on the tape from `source` and gives the plan their gains; the tracks of
// one album share its gain (`albums`). Each track that cannot be read is said in `problems`.
void MeasureTape(TTapePlan& tape, cassette::TTrackSource& source, const cassette::TAlbums& albums,
                 QStringList* problems);

// The plan the planner makes of a source whose tracks have `names` (names[n - 1] for track n;
// a source whose names are all empty is planned whole as "Track n") and `lengths`, under the
// J-card title `title`.
TTapePlan PlanTape(const QStringList& names, const std::vector<qint64>& lengths,
                   const TTapeSettings& settings, const QString& title);

QString TapeText(const TTapePlan& plan);
QByteArray TapeJson(const TTapePlan& plan, const QString& jcard);

// The run of --play: the plan's tracks played to the tape in real time, side one, then side
// two, with the prompts to start, turn and stop it. `names` and `files` are the source's
// (no files for a disc), `facts` the disc's.
run::TPlan PlayPlan(const TTapePlan& tape, const QStringList& names,
                    const std::vector<files::FileRow>& files,
                    const std::optional<TDiscFacts>& facts);

// A usage problem of the arguments; empty when there is none.
QString CheckTape(const ParsedArgs& args);
// Runs the command; the process's exit status.
int RunTape(const ParsedArgs& args);

} // namespace cli
