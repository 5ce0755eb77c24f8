#include "platform/DialogsPrinted.h"

#include <cstdio>

namespace platform {

namespace {

void Print(const char* kind, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("[%s] %s\n", kind, line.toLocal8Bit().constData());
    std::fflush(stdout);
}

class PrintedDialogs : public Dialogs {
public:
    void Message(MessageKind kind, const QString& text) override {
        static const char* const kinds[] = {"error", "warning", "information", "confirmation"};
        Print(kinds[static_cast<int>(kind)], text);
    }
    int Ask(MessageKind, const QString& text, const QStringList& choices, int escape) override {
        QString answer = choices.value(escape);
        answer.remove(QLatin1Char('&'));
        Print("question", text + QStringLiteral(" -> ") + answer);
        return escape;
    }
    int Choose(const QString& caption, const QString& prompt, const QStringList&,
               const std::vector<QStringList>& rows) override {
        QStringList entries;
        for (const QStringList& row : rows)
            entries << row.join(QLatin1String(", "));
        Print("choose", caption + QStringLiteral(": ") + prompt + QLatin1Char(' ') +
                            entries.join(QLatin1String("; ")) + QStringLiteral(" -> none"));
        return -1;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString&) override {
        Print("input", caption + QStringLiteral(": ") + prompt);
        return false;
    }
    QString OpenFile(const QString& title, const QString&, const QString&) override {
        Print("open file", title);
        return {};
    }
    QString BrowseFolder(const QString& title, const QString&) override {
        Print("folder", title);
        return {};
    }
    void ErrorBox(const QString& text) override { Print("error", text); }
};

} // namespace

std::unique_ptr<Dialogs> CreatePrintedDialogs() {
    return std::make_unique<PrintedDialogs>();
}

} // namespace platform
