#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include "platform/DialogsQt.h"
#include "widgets/ChooseBox.h"
#include "widgets/MarsCaption.h"

namespace {

// Acts on the next modal dialog as the user would, once it is up. A dialog that the action
// leaves open is rejected after a generous bound, so a failing test ends instead of hanging.
void WhenModal(std::function<void(QWidget*)> act) {
    auto* timer = new QTimer;
    auto* waited = new QElapsedTimer;
    waited->start();
    QObject::connect(timer, &QTimer::timeout, [timer, waited, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            act(modal);
            if (QApplication::activeModalWidget() == modal) {
                ADD_FAILURE() << "the dialog is still open";
                if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            }
        } else if (waited->elapsed() < 30000) {
            return;
        } else {
            timer->stop();
            ADD_FAILURE() << "no dialog came up";
        }
        timer->deleteLater();
        delete waited;
    });
    timer->start(10);
}

class QtDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        QApplication::setApplicationDisplayName(QStringLiteral("Corvelle"));
        FDialogs = platform::CreateQtDialogs();
    }
    std::unique_ptr<platform::Dialogs> FDialogs;
};

TEST_F(QtDialogs, MessageBoxesHaveTheKindsIconAndOneOkButton) {
    using platform::MessageKind;
    const std::pair<MessageKind, QMessageBox::Icon> kinds[] = {
        {MessageKind::Error, QMessageBox::Critical},
        {MessageKind::Warning, QMessageBox::Warning},
        {MessageKind::Information, QMessageBox::Information},
        {MessageKind::Confirmation, QMessageBox::Question},
    };
    for (const auto& [kind, icon] : kinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        bool seen = false;
        WhenModal([&, icon = icon](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            seen = true;
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Corvelle"));
            EXPECT_EQ(box->icon(), icon);
            EXPECT_EQ(box->text(), QStringLiteral("Please start recording on\n<b>side one</b>"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            ASSERT_EQ(box->buttons().size(), 1);
            EXPECT_EQ(box->standardButton(box->buttons().front()), QMessageBox::Ok);
            QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        });
        FDialogs->Message(kind, QStringLiteral("Please start recording on\n<b>side one</b>"));
        EXPECT_TRUE(seen);
    }
}

// A prompt that a run waits on: OK goes on, Abort aborts, and a box closed with Escape goes
// on as a message box does.
TEST_F(QtDialogs, APromptAnswersOkUnlessAbortIsPressed) {
    const std::pair<QMessageBox::StandardButton, bool> cases[] = {
        {QMessageBox::Ok, true}, {QMessageBox::Abort, false}, {QMessageBox::NoButton, true}};
    for (const auto& [press, answer] : cases) {
        SCOPED_TRACE(int(press));
        WhenModal([&, press = press](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Corvelle"));
            EXPECT_EQ(box->icon(), QMessageBox::Information);
            EXPECT_EQ(box->text(), QStringLiteral("Please stop your cassette\n<b>now</b>"));
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok | QMessageBox::Abort);
            EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Ok));
            if (press == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(box->button(press), Qt::LeftButton);
        });
        EXPECT_EQ(FDialogs->Prompt(platform::MessageKind::Information,
                                   QStringLiteral("Please stop your cassette\n<b>now</b>")),
                  answer);
    }
}

TEST_F(QtDialogs, ErrorBoxIsAnErrorMessage) {
    bool seen = false;
    WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_TRUE(box);
        seen = true;
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), QStringLiteral("Cannot open the drive"));
        box->accept();
    });
    FDialogs->ErrorBox(QStringLiteral("Cannot open the drive"));
    EXPECT_TRUE(seen);
}

TEST_F(QtDialogs, AQuestionAnswersTheButtonPressedOrItsEscapeChoice) {
    const QStringList choices{QStringLiteral("&Wait"), QStringLiteral("&Stop")};
    // "Stop" pressed; then the box closed with Escape.
    const std::pair<bool, int> cases[] = {{true, 1}, {false, 0}};
    for (const auto& [press, answer] : cases) {
        SCOPED_TRACE(press);
        WhenModal([&, press = press](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_TRUE(box);
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            ASSERT_EQ(box->buttons().size(), 2);
            EXPECT_EQ(box->defaultButton()->text(), QStringLiteral("&Wait"));
            QAbstractButton* stop = nullptr;
            for (QAbstractButton* b : box->buttons())
                if (b->text() == QStringLiteral("&Stop")) stop = b;
            ASSERT_TRUE(stop);
            if (press)
                QTest::mouseClick(stop, Qt::LeftButton);
            else
                QTest::keyClick(box, Qt::Key_Escape);
        });
        EXPECT_EQ(FDialogs->Ask(platform::MessageKind::Confirmation,
                                QStringLiteral("The encoder is still encoding"), choices, 0),
                  answer);
    }
}

// The list to choose from is a box of the program's own look: its caption bar, the prompt,
// the rows under their headings. OK takes the selected row, a double click the row clicked,
// Escape and the close box none.
TEST_F(QtDialogs, AListAnswersTheRowChosenOrNone) {
    const QStringList columns{QStringLiteral("Artist"), QStringLiteral("Title"),
                              QStringLiteral("Year")};
    const std::vector<QStringList> rows{
        {QStringLiteral("Band"), QStringLiteral("<b>Alpha</b>"), QStringLiteral("1998")},
        {QStringLiteral("Band"), QStringLiteral("Beta"), QString()},
        {QStringLiteral("Other"), QStringLiteral("Gamma"), QStringLiteral("2001")}};
    const struct {
        const char* what;
        std::function<void(widgets::TChooseBox*)> act;
        int answer;
    } cases[] = {
        {"OK on the first row, selected at first",
         [](widgets::TChooseBox* box) { QTest::mouseClick(box->btnOk, Qt::LeftButton); }, 0},
        {"a row selected, then OK",
         [](widgets::TChooseBox* box) {
             QTreeWidget* list = box->lstRows;
             const QRect row = list->visualItemRect(list->topLevelItem(2));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
             QTest::mouseClick(box->btnOk, Qt::LeftButton);
         },
         2},
        {"a double click on a row",
         [](widgets::TChooseBox* box) {
             QTreeWidget* list = box->lstRows;
             const QRect row = list->visualItemRect(list->topLevelItem(1));
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
         },
         1},
        {"Return on the row below the first",
         [](widgets::TChooseBox* box) {
             QTest::keyClick(box->lstRows, Qt::Key_Down);
             QTest::keyClick(box->lstRows, Qt::Key_Return);
         },
         1},
        {"Cancel",
         [](widgets::TChooseBox* box) { QTest::mouseClick(box->btnCancel, Qt::LeftButton); }, -1},
        {"Escape", [](widgets::TChooseBox* box) { QTest::keyClick(box->lstRows, Qt::Key_Escape); },
         -1},
        {"the close box",
         [](widgets::TChooseBox* box) {
             widgets::TMarsCaption* bar = box->CaptionBar();
             QTest::mouseClick(bar, Qt::LeftButton, {}, bar->CloseBoxRect().center());
         },
         -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool seen = false;
        WhenModal([&](QWidget* w) {
            auto* box = qobject_cast<widgets::TChooseBox*>(w);
            ASSERT_TRUE(box);
            seen = true;
            EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
            ASSERT_TRUE(box->CaptionBar());
            EXPECT_EQ(box->CaptionBar()->Caption(), QStringLiteral(" MusicBrainz"));
            EXPECT_EQ(box->lblPrompt->text(), QStringLiteral("Which one is yours?"));
            QTreeWidget* list = box->lstRows;
            ASSERT_EQ(list->topLevelItemCount(), 3);
            ASSERT_EQ(list->columnCount(), 3);
            EXPECT_EQ(list->headerItem()->text(2), QStringLiteral("Year"));
            EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("<b>Alpha</b>"));
            EXPECT_EQ(list->topLevelItem(2)->text(0), QStringLiteral("Other"));
            // every column shows its text whole
            for (int col = 0; col < 3; ++col)
                EXPECT_GE(list->columnWidth(col),
                          list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(col)))
                    << col;
            if (const QByteArray keep = qgetenv("CORVELLE_SHOTS"); !keep.isEmpty())
                box->grab().save(QString::fromLocal8Bit(keep) + QStringLiteral("/ChooseBox.png"));
            c.act(box);
        });
        EXPECT_EQ(FDialogs->Choose(QStringLiteral("MusicBrainz"),
                                   QStringLiteral("Which one is yours?"), columns, rows),
                  c.answer);
        EXPECT_TRUE(seen);
    }
}

TEST_F(QtDialogs, InputQueryChangesTheValueOnlyOnOk) {
    QString value = QStringLiteral("90");
    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Cassette Length"));
        EXPECT_EQ(dialog->labelText(), QStringLiteral("Enter the total length of your cassette"));
        auto* edit = dialog->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("90"));
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("150"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    EXPECT_TRUE(FDialogs->InputQuery(QStringLiteral("Cassette Length"),
                                     QStringLiteral("Enter the total length of your cassette"),
                                     value));
    EXPECT_EQ(value, QStringLiteral("150"));

    WhenModal([](QWidget* w) {
        auto* edit = w->findChild<QLineEdit*>();
        ASSERT_TRUE(edit);
        QTest::keyClicks(edit, QStringLiteral("7"));
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    EXPECT_FALSE(
        FDialogs->InputQuery(QStringLiteral("Cassette Length"), QStringLiteral("?"), value));
    EXPECT_EQ(value, QStringLiteral("150"));
}

TEST_F(QtDialogs, FileAndFolderDialogsStartWhereAskedAndAnswerThePath) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile encoder(dir.filePath(QStringLiteral("rvencode.exe")));
    ASSERT_TRUE(encoder.open(QIODevice::WriteOnly));
    encoder.close();

    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Locate RealAudio encoder"));
        EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
        EXPECT_EQ(dialog->nameFilters().value(0),
                  QStringLiteral("RealAudio encoders (encoder.exe rvencode.exe)"));
        dialog->selectFile(encoder.fileName());
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(FDialogs->OpenFile(
                  QStringLiteral("Locate RealAudio encoder"), dir.path(),
                  QStringLiteral("RealAudio encoders (encoder.exe rvencode.exe);;All files (*)")),
              encoder.fileName());

    WhenModal([](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        dialog->reject();
    });
    EXPECT_EQ(FDialogs->OpenFile(QStringLiteral("Open"), dir.path(), QString()), QString());

    WhenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Output folder"));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->directory().absolutePath(), dir.path());
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(FDialogs->BrowseFolder(QStringLiteral("Output folder"), dir.path()), dir.path());
}

} // namespace
