#include "cli/Args.h"

#include <algorithm>

namespace cli {

namespace {

const TOption* ByName(const std::vector<TOption>& options, const QString& name) {
    for (const TOption& option : options)
        if (option.Name == name) return &option;
    return nullptr;
}

const TOption* ByShort(const std::vector<TOption>& options, QChar letter) {
    for (const TOption& option : options)
        if (!option.Short.isNull() && option.Short == letter) return &option;
    return nullptr;
}

std::optional<ParsedArgs> Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return std::nullopt;
}

} // namespace

std::optional<ParsedArgs> ParseArgs(const QStringList& args, const std::vector<TOption>& options,
                                    bool takesPositional, QString* error) {
    ParsedArgs parsed;
    bool readingOptions = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (readingOptions && arg == QLatin1String("--")) {
            readingOptions = false;
            continue;
        }
        const bool isLong = readingOptions && arg.startsWith(QLatin1String("--"));
        const bool isShort =
            readingOptions && !isLong && arg.size() > 1 && arg[0] == QLatin1Char('-');
        if (!isLong && !isShort) {
            if (!takesPositional)
                return Fail(error, QStringLiteral("unexpected argument \"%1\"").arg(arg));
            parsed.Positional << arg;
            continue;
        }
        QString name;
        std::optional<QString> attached;
        const TOption* option = nullptr;
        if (isLong) {
            name = arg.mid(2);
            const qsizetype equals = name.indexOf(QLatin1Char('='));
            if (equals >= 0) {
                attached = name.mid(equals + 1);
                name.truncate(equals);
            }
            option = ByName(options, name);
            if (!option) return Fail(error, QStringLiteral("unknown option --%1").arg(name));
        } else {
            option = arg.size() == 2 ? ByShort(options, arg[1]) : nullptr;
            if (!option) return Fail(error, QStringLiteral("unknown option %1").arg(arg));
        }
        const QString shown = QStringLiteral("--") + option->Name;
        if (option->Value.isEmpty()) {
            if (attached) return Fail(error, QStringLiteral("%1 takes no value").arg(shown));
            parsed.Options[option->Name] = QString();
            continue;
        }
        if (!attached) {
            if (i + 1 >= args.size())
                return Fail(error,
                            QStringLiteral("%1 needs a value (%2)").arg(shown, option->Value));
            attached = args[++i];
        }
        parsed.Options[option->Name] = *attached;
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

QString OptionsHelp(const std::vector<TOption>& options) {
    std::vector<QString> heads;
    int widest = 0;
    for (const TOption& option : options) {
        QString head = option.Short.isNull() ? QStringLiteral("      ")
                                             : QStringLiteral("  -%1, ").arg(option.Short);
        head += QStringLiteral("--") + option.Name;
        if (!option.Value.isEmpty()) head += QLatin1Char(' ') + option.Value;
        widest = std::max(widest, int(head.size()));
        heads.push_back(head);
    }
    // Help begins two blanks after the longest head, but never past a third of the line.
    const int column = std::min(widest + 2, 30);
    QString out;
    for (size_t i = 0; i < options.size(); ++i) {
        QString line = heads[i];
        if (line.size() + 2 > column)
            line += QLatin1Char('\n') + QString(column, QLatin1Char(' '));
        else
            line += QString(column - line.size(), QLatin1Char(' '));
        out += line + Wrap(options[i].Help, 79, column, column) + QLatin1Char('\n');
    }
    return out;
}

} // namespace cli
