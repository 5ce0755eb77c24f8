#include "platform/DialogsPrinted.h"

#include <cstdio>

namespace platform {

namespace {

void Say(const char* kind, const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::printf("[%s] %s\n", kind, line.toLocal8Bit().constData());
    std::fflush(stdout);
}

class PrintedDialogs : public Dialogs {
public:
    void Message(MessageKind kind, const QString& text) override {
        static const char* const kinds[] = {"error", "warning", "information", "confirmation"};
        Say(kinds[static_cast<int>(kind)], text);
    }
    // The demo goes on: a prompt is answered OK.
    bool Prompt(MessageKind kind, const QString& text) override {
        Message(kind, text);
        return true;
    }
    int Ask(MessageKind, const QString& text, const QStringList& choices, int escape) override {
        QString answer = choices.value(escape);
        answer.remove(QLatin1Char('&'));
        Say("question", text + QStringLiteral(" -> ") + answer);
        return escape;
    }
    int Choose(const QString& caption, const QString& prompt, const QStringList&,
               const std::vector<QStringList>& rows) override {
        QStringList entries;
        for (const QStringList& row : rows)
            entries << row.join(QLatin1String(", "));
        Say("choose", caption + QStringLiteral(": ") + prompt + QLatin1Char(' ') +
                          entries.join(QLatin1String("; ")) + QStringLiteral(" -> none"));
        return -1;
    }
    bool InputQuery(const QString& caption, const QString& prompt, QString&) override {
        Say("input", caption + QStringLiteral(": ") + prompt);
        return false;
    }
    QString OpenFile(const QString& title, const QString&, const QString&) override {
        Say("open file", title);
        return {};
    }
    QString SaveFile(const QString& title, const QString&, const QString&) override {
        Say("save file", title);
        return {};
    }
    bool Print(QPrinter&) override {
        Say("print", QStringLiteral("the system's print dialog"));
        return false;
    }
    QString BrowseFolder(const QString& title, const QString&) override {
        Say("folder", title);
        return {};
    }
    void ErrorBox(const QString& text) override { Say("error", text); }
};

} // namespace

std::unique_ptr<Dialogs> CreatePrintedDialogs() {
    return std::make_unique<PrintedDialogs>();
}

} // namespace platform
