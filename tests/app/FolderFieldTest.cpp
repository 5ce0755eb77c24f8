#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/dmMain.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"
#include "widgets/Panel.h"

namespace {

class FolderFieldTest : public ProgramTest {};

// Every folder field of the program (and the RealAudio encoder's) takes a click anywhere in
// it, empty or not, and the typing that follows; the edit still ends at its "..." button.
TEST_F(FolderFieldTest, TheWholeFieldTakesTheClickAndTheKeyboard) {
    StartProgram();
    struct Case {
        const char* name;
        TProgramForm* window;
        QWidget* field;
        QLineEdit* edit;
        QPushButton* button;
        int gap;
    };
    const Case cases[] = {
        {"wave output", frmWave, frmWave->pnlField, frmWave->edOutput, frmWave->btnBrowse, 2},
        {"RealAudio output", frmRA, frmRA->pnlOutputBox, frmRA->edOutput, frmRA->btnOutput, 0},
        {"RealAudio encoder", frmRA, frmRA->pnlEncoderBox, frmRA->edEncoder, frmRA->btnEncoder, 0},
        {"compressed output", frmCompress, frmCompress->pnlOutputBox, frmCompress->edOutput,
         frmCompress->btnOutput, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.window->isVisible()) frmMain->ToggleToolWindow(c.window);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.window));
        const QString codec = frmRA->cbCodec->currentText();
        for (const QString& before : {QString(), QStringLiteral("/music/")}) {
            c.edit->setText(before);
            c.window->setFocus();
            ASSERT_NE(c.window->focusWidget(), c.edit);
            // Near the field's left end, far from the text that keeps to the button, on
            // whatever lies there.
            const QPoint at = c.field->mapTo(c.window, QPoint(6, c.field->height() / 2));
            QWidget* hit = c.window->childAt(at);
            ASSERT_NE(hit, nullptr);
            QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(c.window, at));
            ASSERT_EQ(c.window->focusWidget(), c.edit);
            const int cursor = c.edit->cursorPosition();
            QTest::keyClicks(c.window->focusWidget(), QStringLiteral("cds"));
            EXPECT_EQ(c.edit->text(), QString(before).insert(cursor, QStringLiteral("cds")));
            EXPECT_EQ(c.edit->geometry().right() + 1 + c.gap, c.button->x());
        }
        EXPECT_EQ(frmRA->cbCodec->currentText(), codec);
    }
}

} // namespace
