#pragma once

// The commands that run the engine: `corvelle rip` copies a disc, `corvelle convert` the
// audio files given, and `corvelle tape --play` plays a tape's tracks in real time. The
// command makes the plan from its options over the stored settings, runs it with the
// program's own outputs, reports its events through the reporter, answers the prompts from
// standard input, and aborts at Ctrl-C as the abort button does.

#include <QString>

#include "cli/DiscFacts.h"
#include "cli/Reporter.h"
#include "run/Plan.h"

namespace cli {

struct ParsedArgs;
struct TCommand;

// A usage problem of the arguments, as far as they tell without the settings; empty when
// there is none.
QString CheckRip(const ParsedArgs& args);
QString CheckConvert(const ParsedArgs& args);
// Runs the command; the process's exit status.
int RunRip(const ParsedArgs& args);
int RunConvert(const ParsedArgs& args);

// Runs the plan to its end and what works behind it (the encoders, the AccurateRip lookup);
// the exit status its events come to. The platform is installed.
int RunPlan(const TCommand& command, const run::TPlan& plan, OutputMode mode);

// The disc's names and album stored in the catalogue as the windows store them when a run
// starts: names that came from the disc's text or MusicBrainz, or blank ones for a disc the
// catalogue does not know, and album data it has none of. Nothing while the windows run,
// which keep the catalogue: then the command says so, as it says a failure to store.
void StoreNames(const TCommand& command, const TDiscFacts& facts, OutputMode mode);

// A line for the user that is no event of the run: standard output, standard error with
// --json (whose standard output is JSON alone), nothing with --quiet.
void Note(OutputMode mode, const QString& text);

} // namespace cli
