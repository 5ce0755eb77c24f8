#include "platform/DialogsTerminal.h"

#include <QStringList>
#include <optional>

namespace platform {

namespace {

class TerminalDialogs : public Dialogs {
public:
    TerminalDialogs(std::FILE* in, std::FILE* out, bool interactive)
        : FIn(in), FOut(out), FInteractive(interactive) {}

    void Message(MessageKind kind, const QString& text) override {
        static const char* const prefixes[] = {"error: ", "warning: ", "", ""};
        Say(QString::fromLatin1(prefixes[static_cast<int>(kind)]) + OneLine(text));
    }

    // Enter goes on; "a" (or "abort") aborts. With nobody at the terminal the run goes on.
    bool Prompt(MessageKind, const QString& text) override {
        Say(OneLine(text) + QStringLiteral(" [Enter: go on, a: abort]"));
        const std::optional<QString> line = ReadLine();
        if (!line) return true;
        const QString answer = line->trimmed().toLower();
        return answer != QLatin1String("a") && answer != QLatin1String("abort");
    }

    int Ask(MessageKind, const QString& text, const QStringList& choices, int escape) override {
        QStringList shown;
        for (int i = 0; i < choices.size(); ++i)
            shown << QStringLiteral("%1) %2").arg(i + 1).arg(Plain(choices[i]));
        Say(OneLine(text) + QStringLiteral(" [") + shown.join(QStringLiteral(", ")) +
            QLatin1Char(']'));
        for (;;) {
            const std::optional<QString> line = ReadLine();
            if (!line) {
                Say(QStringLiteral("-> ") + Plain(choices.value(escape)));
                return escape;
            }
            if (line->isEmpty() && !choices.isEmpty()) return 0;
            bool number = false;
            const int n = line->toInt(&number);
            if (number && n >= 1 && n <= choices.size()) return n - 1;
            for (int i = 0; i < choices.size(); ++i) {
                const qsizetype amp = choices[i].indexOf(QLatin1Char('&'));
                if (amp >= 0 && amp + 1 < choices[i].size() && line->size() == 1 &&
                    line->at(0).toLower() == choices[i][amp + 1].toLower())
                    return i;
            }
            Say(QStringLiteral("Type a number from 1 to %1.").arg(choices.size()));
        }
    }

    int Choose(const QString& caption, const QString& prompt, const QStringList& columns,
               const std::vector<QStringList>& rows) override {
        Say(caption + QStringLiteral(": ") + OneLine(prompt));
        Say(QStringLiteral("     ") + columns.join(QStringLiteral(" | ")));
        for (size_t i = 0; i < rows.size(); ++i)
            Say(QStringLiteral("%1) ").arg(i + 1, 3) + rows[i].join(QStringLiteral(" | ")));
        for (;;) {
            const std::optional<QString> line = ReadLine();
            if (!line || line->isEmpty()) {
                Say(QStringLiteral("-> none"));
                return -1;
            }
            bool number = false;
            const int n = line->toInt(&number);
            if (number && n >= 1 && size_t(n) <= rows.size()) return n - 1;
            Say(QStringLiteral("Type a number from 1 to %1, or nothing for none.")
                    .arg(rows.size()));
        }
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        Say(caption + QStringLiteral(": ") + OneLine(prompt) + QStringLiteral(" [") + value +
            QLatin1Char(']'));
        const std::optional<QString> line = ReadLine();
        if (!line) return false;
        if (!line->isEmpty()) value = *line;
        return true;
    }

    QString OpenFile(const QString& title, const QString&, const QString&) override {
        return AskPath(title);
    }
    QString SaveFile(const QString& title, const QString&, const QString&) override {
        return AskPath(title);
    }
    bool Print(QPrinter&) override {
        Say(QStringLiteral("Printing is done from the windows."));
        return false;
    }
    QString BrowseFolder(const QString& title, const QString&) override { return AskPath(title); }
    void ErrorBox(const QString& text) override { Say(QStringLiteral("error: ") + OneLine(text)); }

private:
    static QString OneLine(QString text) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        return text;
    }
    static QString Plain(QString choice) {
        choice.remove(QLatin1Char('&'));
        return choice;
    }

    void Say(const QString& line) {
        std::fprintf(FOut, "corvelle: %s\n", line.toLocal8Bit().constData());
        std::fflush(FOut);
    }

    QString AskPath(const QString& title) {
        Say(title + QStringLiteral(" (a path, or nothing to cancel)"));
        return ReadLine().value_or(QString());
    }

    // A line typed, without its line break; nothing when the program is not interactive or
    // the input has ended.
    std::optional<QString> ReadLine() {
        if (!FInteractive || !FIn) return std::nullopt;
        QByteArray line;
        for (int c = std::fgetc(FIn); c != '\n'; c = std::fgetc(FIn)) {
            if (c == EOF) {
                if (line.isEmpty()) return std::nullopt;
                break;
            }
            line.append(char(c));
        }
        if (line.endsWith('\r')) line.chop(1);
        return QString::fromLocal8Bit(line).trimmed();
    }

    std::FILE* FIn;
    std::FILE* FOut;
    bool FInteractive;
};

} // namespace

std::unique_ptr<Dialogs> CreateTerminalDialogs(std::FILE* in, std::FILE* out, bool interactive) {
    return std::make_unique<TerminalDialogs>(in, out, interactive);
}

} // namespace platform
