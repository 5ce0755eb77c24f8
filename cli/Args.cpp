#include "cli/Args.h"

#include <algorithm>

namespace cli {

namespace {

const OptionSpec* ByName(const std::vector<OptionSpec>& specs, const QString& name) {
    for (const OptionSpec& spec : specs)
        if (spec.Name == name) return &spec;
    return nullptr;
}

const OptionSpec* ByShort(const std::vector<OptionSpec>& specs, QChar letter) {
    for (const OptionSpec& spec : specs)
        if (!spec.Short.isNull() && spec.Short == letter) return &spec;
    return nullptr;
}

std::optional<ParsedArgs> Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return std::nullopt;
}

} // namespace

std::optional<ParsedArgs> ParseArgs(const QStringList& args, const std::vector<OptionSpec>& specs,
                                    bool takesPositional, QString* error) {
    ParsedArgs parsed;
    bool options = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (options && arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        const bool isLong = options && arg.startsWith(QLatin1String("--"));
        const bool isShort = options && !isLong && arg.size() > 1 && arg[0] == QLatin1Char('-');
        if (!isLong && !isShort) {
            if (!takesPositional)
                return Fail(error, QStringLiteral("unexpected argument \"%1\"").arg(arg));
            parsed.Positional << arg;
            continue;
        }
        QString name;
        std::optional<QString> attached;
        const OptionSpec* spec = nullptr;
        if (isLong) {
            name = arg.mid(2);
            const qsizetype equals = name.indexOf(QLatin1Char('='));
            if (equals >= 0) {
                attached = name.mid(equals + 1);
                name.truncate(equals);
            }
            spec = ByName(specs, name);
            if (!spec) return Fail(error, QStringLiteral("unknown option --%1").arg(name));
        } else {
            spec = arg.size() == 2 ? ByShort(specs, arg[1]) : nullptr;
            if (!spec) return Fail(error, QStringLiteral("unknown option %1").arg(arg));
        }
        const QString shown = QStringLiteral("--") + spec->Name;
        if (spec->Value.isEmpty()) {
            if (attached) return Fail(error, QStringLiteral("%1 takes no value").arg(shown));
            parsed.Options[spec->Name] = QString();
            continue;
        }
        if (!attached) {
            if (i + 1 >= args.size())
                return Fail(error, QStringLiteral("%1 needs a value (%2)").arg(shown, spec->Value));
            attached = args[++i];
        }
        parsed.Options[spec->Name] = *attached;
    }
    return parsed;
}

QString Wrap(const QString& text, int width, int indent, int start) {
    QString out;
    int column = start;
    bool lineEmpty = true;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += int(word.size());
        lineEmpty = false;
    }
    return out;
}

QString OptionsHelp(const std::vector<OptionSpec>& specs) {
    std::vector<QString> heads;
    int widest = 0;
    for (const OptionSpec& spec : specs) {
        QString head = spec.Short.isNull() ? QStringLiteral("      ")
                                           : QStringLiteral("  -%1, ").arg(spec.Short);
        head += QStringLiteral("--") + spec.Name;
        if (!spec.Value.isEmpty()) head += QLatin1Char(' ') + spec.Value;
        widest = std::max(widest, int(head.size()));
        heads.push_back(head);
    }
    // Help begins two blanks after the longest head, but never past a third of the line.
    const int column = std::min(widest + 2, 30);
    QString out;
    for (size_t i = 0; i < specs.size(); ++i) {
        QString line = heads[i];
        if (line.size() + 2 > column)
            line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        else
            line += QString(column - line.size(), QLatin1Char(' '));
        out += line + Wrap(specs[i].Help, 79, column, column) + QLatin1Char('\n');
    }
    return out;
}

} // namespace cli
