#include "platform/DialogsQt.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "widgets/ChooseBox.h"

namespace platform {

namespace {

QMessageBox::Icon IconOf(MessageKind kind) {
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    case MessageKind::Information:
        break;
    }
    return QMessageBox::Information;
}

// Boxes open over the window the user works in, so they appear where the user looks.
QWidget* Owner() {
    return QApplication::activeWindow();
}

class QtDialogs : public Dialogs {
public:
    void Message(MessageKind kind, const QString& text) override {
        QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text, QMessageBox::Ok,
                        Owner());
        // Texts may quote file names or error texts; never let them be read as markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }

    bool Prompt(MessageKind kind, const QString& text) override {
        QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text,
                        QMessageBox::Ok | QMessageBox::Abort, Owner());
        box.setTextFormat(Qt::PlainText);
        box.setDefaultButton(QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        return box.exec() != QMessageBox::Abort;
    }

    int Ask(MessageKind kind, const QString& text, const QStringList& choices,
            int escape) override {
        QMessageBox box(IconOf(kind), QApplication::applicationDisplayName(), text,
                        QMessageBox::NoButton, Owner());
        box.setTextFormat(Qt::PlainText);
        QList<QAbstractButton*> buttons;
        for (const QString& choice : choices)
            buttons << box.addButton(choice, QMessageBox::AcceptRole);
        if (escape >= 0 && escape < buttons.size()) {
            box.setEscapeButton(buttons[escape]);
            box.setDefaultButton(qobject_cast<QPushButton*>(buttons[escape]));
        }
        box.exec();
        const int chosen = static_cast<int>(buttons.indexOf(box.clickedButton()));
        return chosen < 0 ? escape : chosen;
    }

    int Choose(const QString& caption, const QString& prompt, const QStringList& columns,
               const std::vector<QStringList>& rows) override {
        widgets::TChooseBox box(caption, prompt, columns, rows);
        return box.Execute();
    }

    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override {
        QInputDialog dialog(Owner());
        dialog.setInputMode(QInputDialog::TextInput);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(value);
        if (dialog.exec() != QDialog::Accepted) return false;
        value = dialog.textValue();
        return true;
    }

    QString OpenFile(const QString& title, const QString& folder, const QString& filter) override {
        return QFileDialog::getOpenFileName(Owner(), title, folder, filter);
    }

    QString SaveFile(const QString& title, const QString& path, const QString& filter) override {
        return QFileDialog::getSaveFileName(Owner(), title, path, filter);
    }

    bool Print(QPrinter& printer) override {
        QPrintDialog dialog(&printer, Owner());
        return dialog.exec() == QDialog::Accepted;
    }

    QStringList OpenFiles(const QString& title, const QString& folder,
                          const QString& filter) override {
        return QFileDialog::getOpenFileNames(Owner(), title, folder, filter);
    }

    QString BrowseFolder(const QString& title, const QString& folder) override {
        return QFileDialog::getExistingDirectory(Owner(), title, folder);
    }

    void ErrorBox(const QString& text) override { Message(MessageKind::Error, text); }
};

} // namespace

std::unique_ptr<Dialogs> CreateQtDialogs() {
    return std::make_unique<QtDialogs>();
}

} // namespace platform
