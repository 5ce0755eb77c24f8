#pragma once

// The commands of the command line: their options and what --help says of them.

#include <QString>
#include <vector>

#include "cli/Args.h"

namespace cli {

struct TCommand {
    QString Name;
    QStringList Synopsis; // the usage lines after "corvelle NAME"
    QString Summary;      // one line for the program's own help
    QString Description;  // a paragraph for the command's help
    std::vector<TOption> Options;
    bool Positional = false;
    QString Notes; // a paragraph after the options; may be empty
};

// The commands, in the order the program's help lists them.
const std::vector<const TCommand*>& Commands();
const TCommand* FindCommand(const QString& name);

const TCommand& InfoCommand();
const TCommand& TapeCommand();
const TCommand& RipCommand();
const TCommand& ConvertCommand();

// "Usage: corvelle NAME ..." lines.
QString UsageText(const TCommand& command);
// A bad usage as standard error shows it: the problem, the usage and where help is.
QString UsageError(const TCommand& command, const QString& problem);
// The command's --help.
QString HelpText(const TCommand& command);
// `corvelle --help`.
QString ProgramHelp();
QString ProgramUsage();
// `corvelle --version`.
QString VersionText();

} // namespace cli
