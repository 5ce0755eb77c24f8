/*
 * Drives the encoder window frmRA through simulated clicks and typing, then compares its controls
 * with the state of the driver that RA() returns. Tests that need an encoder first create empty
 * files with Make(), because recognition here rests on which files exist and not on their
 * contents. StartProgram() has to run before frmRA, frmMain or dmData is used, and
 * ToggleToolWindow() brings the window up for tests that click, type or measure. Answers for file
 * and folder dialogs are queued in the simulator before the click that opens them.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "common/ProgramFixture.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

class RAWindowTest : public ProgramTest {
protected:
    // Looked up through dmData on each call instead of being kept in a reference, so checks made
    // after Restart() read the driver of the restarted program.
    static TRAEncoder& RA() { return *dmData->RA; }
    // Aims 8 pixels from the left edge at mid-height. A check box reacts only over its indicator
    // and label, so a click at the centre of a wide one could miss.
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    }
    // Creates missing parent folders first, since opening a file for writing does not. The QFile
    // destructor closes the empty file on return.
    QString Make(const QString& name) {
        const QString path = Folder() + u'/' + name;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        return path;
    }
    // Asks whether the control would show if frmRA were shown, so the answer depends on the
    // control's own state and not on the window being open.
    static bool Shows(QWidget* w) { return w->isVisibleTo(frmRA); }
};

} // namespace

TEST_F(RAWindowTest, AFirstStartHasTheDesignedDefaults) {
    StartProgram();
    EXPECT_EQ(frmRA->cbTarget->currentText(), S("LAN/T1 - High"));
    EXPECT_EQ(frmRA->cbFormat->currentText(), S("Stereo Music"));
    EXPECT_TRUE(frmRA->chkCompatible->isChecked());
    EXPECT_FALSE(frmRA->chkPerfectPlay->isChecked());
    EXPECT_FALSE(frmRA->chkSelectiveRecord->isChecked());
    EXPECT_EQ(RA().Status(), raNotReady);
    EXPECT_EQ(frmRA->cbCodec->count(), 0);
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(frmRA->minimumSize(), frmRA->maximumSize());
}

TEST_F(RAWindowTest, TheWindowIsAsWideAsItsControlsNeed) {
    StartProgram();
    frmMain->ToggleToolWindow(frmRA);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frmRA));
    // Every box and list that reaches across ends 16 pixels short of its panel's edge, and
    // the panel fills the window but for a frame of 4 pixels on each side.
    for (QWidget* w :
         std::initializer_list<QWidget*>{frmRA->pnlEncoderBox, frmRA->cbCodec, frmRA->cbFormat,
                                         frmRA->pnlOutputBox, frmRA->edTitle, frmRA->edCopyright}) {
        // Maps the point just past the last pixel column, so with a width of 340 each right edge
        // must come out at 320.
        const int right = w->mapTo(frmRA, QPoint(w->width(), 0)).x();
        EXPECT_EQ(frmRA->width(), right + 16 + 4) << w->objectName().toStdString();
    }
    EXPECT_EQ(frmRA->width(), 340);
    EXPECT_EQ(frmRA->size(), frmRA->maximumSize());
}

TEST_F(RAWindowTest, TheEncoderGenerationDecidesWhichListsShow) {
    const QString beta2 = Make(S("g2/realenc.exe"));
    Make(S("g2/rmbatch.exe"));
    // Deliberately left without an rvbatch.exe in its folder, unlike the G2 encoder, which gets
    // its rmbatch.exe.
    const QString v51 = Make(S("v51/rvencode.exe"));
    StartProgram();
    frmMain->ToggleToolWindow(frmRA);
    auto& dialogs = Sim().SimDialog();
    dialogs.Script.push_back({true, beta2});
    Click(frmRA->btnEncoder);
    EXPECT_EQ(dialogs.Log.back().Kind, S("open"));
    EXPECT_EQ(frmRA->edEncoder->text(), beta2);
    EXPECT_EQ(RA().Encoder().Version(), S("G2 beta 2"));
    EXPECT_FALSE(Shows(frmRA->cbCodec));
    EXPECT_FALSE(Shows(frmRA->lblCodec));
    EXPECT_TRUE(Shows(frmRA->cbTarget));
    EXPECT_TRUE(Shows(frmRA->cbFormat));
    EXPECT_TRUE(Shows(frmRA->chkCompatible));
    EXPECT_TRUE(Shows(frmRA->chkPerfectPlay));
    // Typed in: recognition on every keystroke.
    frmRA->edEncoder->clear();
    QTest::keyClicks(frmRA->edEncoder, v51);
    EXPECT_EQ(frmRA->cbCodec->count(), 17);
    EXPECT_TRUE(Shows(frmRA->cbCodec));
    EXPECT_FALSE(Shows(frmRA->cbTarget));
    EXPECT_FALSE(Shows(frmRA->chkCompatible));
    EXPECT_EQ(RA().Encoder().Path(), QString()); // no rvbatch.exe beside it
    // The edit hugs the "..." button.
    EXPECT_EQ(frmRA->edEncoder->geometry().right() + 1, frmRA->btnEncoder->x());
}

TEST_F(RAWindowTest, ListsWriteTheDriverAndTheTwelveSettingsComeBack) {
    const QString encoder = Make(S("enc/rvencode.exe"));
    Make(S("enc/rvbatch.exe"));
    StartProgram();
    frmMain->ToggleToolWindow(frmRA);
    // The encoder must be set before a codec is chosen: the codec list starts empty, and selecting
    // index 4 in an empty list would have no effect.
    frmRA->edEncoder->setText(encoder);
    frmRA->cbCodec->setCurrentIndex(4);
    EXPECT_EQ(RA().Codec().Code(), S("28_8 0"));
    frmRA->cbTarget->setCurrentIndex(1);
    frmRA->cbFormat->setCurrentIndex(2);
    Click(frmRA->chkPerfectPlay);
    Click(frmRA->chkSelectiveRecord);
    // This box starts checked, so the click clears it, while the two clicks before it set boxes
    // that start unchecked.
    Click(frmRA->chkCompatible);
    EXPECT_TRUE(RA().Output().PerfectPlay());
    EXPECT_FALSE(RA().Codec().RealPlayer5());
    QTest::keyClicks(frmRA->edTitle, S("title"));
    QTest::keyClicks(frmRA->edAuthor, S("Me"));
    QTest::keyClicks(frmRA->edCopyright, S("(c)"));
    frmRA->edOutput->setText(Folder());
    EXPECT_EQ(RA().Output().Title(), S("title"));
    EXPECT_EQ(RA().Codec().Target(), 1);
    Click(frmRA->btnHide);
    EXPECT_FALSE(frmRA->isVisible());
    Restart(); // the control panel's close stores them
    {
        TSettingsGroup store;
        // The codec is stored by its display name, not its index; after the restart that name must
        // lead back to index 4.
        EXPECT_EQ(ReadText(SettingsSection, S("RA Codec"), QString()), S("15.2 Kbps Voice"));
        EXPECT_EQ(ReadText(SettingsSection, S("SelectiveRecord"), QString()), S("1"));
    }
    EXPECT_EQ(RA().Encoder().Version(), S("5.1"));
    EXPECT_EQ(RA().Codec().Index(), 4);
    EXPECT_EQ(frmRA->cbCodec->currentText(), S("15.2 Kbps Voice"));
    EXPECT_EQ(frmRA->cbTarget->currentIndex(), 1);
    EXPECT_EQ(frmRA->cbFormat->currentIndex(), 2);
    EXPECT_TRUE(frmRA->chkPerfectPlay->isChecked());
    EXPECT_TRUE(frmRA->chkSelectiveRecord->isChecked());
    EXPECT_FALSE(frmRA->chkCompatible->isChecked());
    EXPECT_EQ(frmRA->edTitle->text(), S("title"));
    EXPECT_EQ(RA().Output().Author(), S("Me"));
    EXPECT_EQ(RA().Output().Copyright(), S("(c)"));
    EXPECT_EQ(RA().Output().Path(), Folder());
    EXPECT_EQ(RA().Status(), raReady);
}

TEST_F(RAWindowTest, TheOutputFolderDialogStartsTrimmedAndKeepsTheCase) {
    const QString folder = Folder() + S("/Mixed Case");
    ASSERT_TRUE(QDir().mkpath(folder));
    StartProgram();
    frmMain->ToggleToolWindow(frmRA);
    // The trailing slash is the part to be trimmed; the capitals and the space in the folder name
    // must survive.
    frmRA->edOutput->setText(folder + u'/');
    auto& dialogs = Sim().SimDialog();
    dialogs.Script.push_back({true, Folder() + S("/Other Folder")});
    Click(frmRA->btnOutput);
    EXPECT_EQ(frmRA->OutputFolder(), Folder() + S("/Other Folder"));
    EXPECT_EQ(RA().Output().Path(), Folder() + S("/Other Folder"));
    frmRA->edOutput->setText(folder + u'/');
    // The single scripted answer was used up by the first click, so this dialog has none left.
    Click(frmRA->btnOutput); // cancelled
    EXPECT_EQ(frmRA->OutputFolder(), folder);
    EXPECT_EQ(dmData->dlgOutput->Directory(), folder);
}

TEST_F(RAWindowTest, TheBoxesAreDrawnInTheInfoColourAndTheLabelsInShadow) {
    StartProgram();
    frmMain->ToggleToolWindow(frmRA);
    frmRA->edEncoder->setText(S("x"));
    const QImage image = frmRA->grab().toImage();
    // Left of the short path, inside the sunken box.
    const QPoint inBox = frmRA->pnlEncoderBox->mapTo(frmRA, QPoint(6, 12));
    EXPECT_EQ(image.pixelColor(inBox), widgets::SystemColor(widgets::SysColor::InfoBk));
    // The "Codec" label's darkest (antialiased) text pixel is near the shadow grey, not black.
    const QRect label(frmRA->lblCodec->mapTo(frmRA, QPoint(0, 0)), frmRA->lblCodec->size());
    // Starts at the lightest grey and keeps the minimum over the label's rectangle. The loops
    // include bottom() and right() because QRect counts those as its last row and column.
    // Antialiasing may keep thin strokes from reaching the full shadow colour, hence the tolerance
    // of 16 grey levels.
    int darkest = 255;
    for (int y = label.top(); y <= label.bottom(); ++y)
        for (int x = label.left(); x <= label.right(); ++x)
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
    EXPECT_NEAR(darkest, qGray(widgets::SystemColor(widgets::SysColor::BtnShadow).rgb()), 16);
}
