#pragma once

// The arguments of a command: its options by their long names, and the rest. Usage errors
// come back as text for the command to print with its usage.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace cli {

struct TOption {
    QString Name;  // "drive" for --drive
    QChar Short;   // 'h' for -h; none when null
    QString Value; // what the value is called ("DEVICE"); empty for an option without one
    QString Help;  // one sentence for --help
};

struct ParsedArgs {
    // Each option given, by its long name, with its value (empty for one without); an option
    // given twice keeps the last value.
    std::map<QString, QString> Options;
    QStringList Positional;

    bool Has(const QString& name) const { return Options.count(name) > 0; }
    QString Value(const QString& name) const {
        const auto it = Options.find(name);
        return it == Options.end() ? QString() : it->second;
    }
};

// Reads `--name value`, `--name=value`, `-x value` and, for an option without a value,
// `--name` and `-x`; after "--" every argument is positional. A value is the next argument
// whatever it looks like (`--offset -6`). Nothing, with `error` saying what is wrong, for an
// unknown option, a missing value, a value given to an option without one, or an argument
// that is no option when the command takes none.
std::optional<ParsedArgs> ParseArgs(const QStringList& args, const std::vector<TOption>& options,
                                    bool takesPositional, QString* error);

// The options as --help lists them: one per line, their help aligned in a column and wrapped
// to 79 characters.
QString OptionsHelp(const std::vector<TOption>& options);

// `text` wrapped at blanks to lines of at most `width` characters (a longer word stands alone):
// it starts at column `start` of a line the caller began, and each further line is indented
// by `indent` blanks.
QString Wrap(const QString& text, int width, int indent = 0, int start = 0);

} // namespace cli
