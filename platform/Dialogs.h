#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QPrinter;
class QWidget;

namespace platform {

enum class MessageKind { Error, Warning, Information, Confirmation };

// Modal dialogs. Every box has an OK button, but for a question's own choices (and a prompt's
// Abort beside its OK); while a box is open the event loop runs.
class Dialogs {
public:
    virtual ~Dialogs() = default;

    virtual void Message(MessageKind kind, const QString& text) = 0;

    // A message that something waits on, with OK and Abort: true for OK, false for Abort.
    // Closing the box without a button is OK, as it is for a message box: only the button
    // aborts.
    virtual bool Prompt(MessageKind kind, const QString& text) = 0;

    // A question with one button per choice (in Qt's "&Wait" form): the index of the button
    // pressed, or `escape` when the box is closed without one.
    virtual int Ask(MessageKind kind, const QString& text, const QStringList& choices,
                    int escape) = 0;

    // A list to choose one entry from: `rows` of cells under the headings `columns`, with
    // OK and Cancel. The index of the row chosen, or -1 when the box is cancelled.
    virtual int Choose(const QString& caption, const QString& prompt, const QStringList& columns,
                       const std::vector<QStringList>& rows) = 0;

    // The input box: true with `value` changed when the user pressed OK.
    virtual bool InputQuery(const QString& caption, const QString& prompt, QString& value) = 0;

    // A file to open: empty when cancelled. `filter` is in Qt's "Name (*.ext)" form.
    virtual QString OpenFile(const QString& title, const QString& folder,
                             const QString& filter) = 0;

    // A file to save to, starting at `path`: empty when cancelled.
    virtual QString SaveFile(const QString& title, const QString& path, const QString& filter) = 0;
    // The system's print dialog for `printer`: true when the user chose to print.
    virtual bool Print(QPrinter& printer) = 0;

    // Files to open, several at once where the dialog lets the user choose more than one:
    // empty when cancelled. A dialog of one file gives that one.
    virtual QStringList OpenFiles(const QString& title, const QString& folder,
                                  const QString& filter) {
        const QString file = OpenFile(title, folder, filter);
        return file.isEmpty() ? QStringList() : QStringList{file};
    }
    // A folder: empty when cancelled.
    virtual QString BrowseFolder(const QString& title, const QString& folder) = 0;

    // The application's error box for an error that reached a window command.
    virtual void ErrorBox(const QString& text) = 0;
};

} // namespace platform
