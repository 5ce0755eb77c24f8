#pragma once

// The commands of the command line: their options and what --help says of them.

#include <QString>
#include <vector>

#include "cli/Args.h"

namespace cli {

struct CommandSpec {
    QString Name;
    QStringList Synopsis; // the usage lines after "corvelle NAME"
    QString Summary;      // one line for the program's own help
    QString Description;  // a paragraph for the command's help
    std::vector<OptionSpec> Options;
    bool Positional = false;
    QString Notes; // a paragraph after the options; may be empty
};

// The commands that run today; rip and convert come with the run engine.
const std::vector<const CommandSpec*>& Commands();
const CommandSpec* FindCommand(const QString& name);

const CommandSpec& InfoCommand();
const CommandSpec& TapeCommand();
const CommandSpec& RipCommand();
const CommandSpec& ConvertCommand();

// "Usage: corvelle NAME ..." lines.
QString UsageText(const CommandSpec& command);
// A bad usage as standard error shows it: the problem, the usage and where help is.
QString UsageError(const CommandSpec& command, const QString& problem);
// The command's --help.
QString HelpText(const CommandSpec& command);
// `corvelle --help`.
QString ProgramHelp();
QString ProgramUsage();
// `corvelle --version`.
QString VersionText();

} // namespace cli
