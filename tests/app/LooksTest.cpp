#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/DiscImage.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

namespace {

// How the windows answer the pointer: label commands light up under it, buttons that can be
// pressed show the program's hand, and abort keeps its own picture while it can be pressed.
class LooksTest : public ProgramTest {
protected:
    void LoadDisc() {
        std::vector<char> samples(size_t(2 * 10 * platform::DiscImage::SectorBytes), 0);
        Sim().Drive().Load(platform::CreateMemoryImage({10, 10}, samples, QStringLiteral("disc")));
    }
    static int Pixels(QWidget* w, const QColor& colour) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour) ++n;
        return n;
    }
    // Pixels of a text in the active caption's dark blue, smoothed edges included: blue well
    // above red, which none of the greys and whites of the raised style have.
    static int BluePixels(QWidget* w) {
        const QImage image = w->grab().toImage();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.blue() - c.red() > 40) ++n;
            }
        return n;
    }
    static bool ShowsTheHand(const QWidget* w) {
        const QCursor hand = widgets::CustomCursor(1);
        return w->cursor().shape() == Qt::BitmapCursor && w->cursor().hotSpot() == hand.hotSpot();
    }
};

// Each label command, in the raised style of the design, takes the active caption's colour
// while the pointer is over it and gives it back when the pointer leaves; a disabled one
// stays as it is.
TEST_F(LooksTest, LabelCommandsLightUnderThePointer) {
    LoadDisc();
    StartProgram();
    ASSERT_TRUE(QTest::qWaitFor([] { return frmCD->gridCD->RowCount() == 3; }, 5000));
    ASSERT_EQ(widgets::SystemColor(widgets::SysColor::ActiveCaption), QColor(0, 0, 128));
    struct Case {
        const char* name;
        widgets::TRotateLabel* label;
        bool lights;
    };
    const Case cases[] = {
        {"play", frmCD->lblPlay, true},
        {"open", frmCD->lblOpen, true},
        {"look up", frmCD->lblLookUp, true},
        {"C60", frmCass->lbl60, true},
        {"best fit", frmCass->lblBest, true},
        {"gap", frmCass->lblGap, true},
        {"J-card", frmCass->lblJCard, true},
        {"save PDF", frmJCard->lblSave, true},
        {"add files", frmFiles->lblAdd, true},
        {"next, while nothing plays", frmCD->lblNext, false},
        {"remove, with no file", frmFiles->lblRemove, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One window at a time: the offscreen screen has no room for them side by side.
        QWidget* window = c.label->window();
        for (QWidget* w : std::initializer_list<QWidget*>{frmCD, frmCass, frmJCard, frmFiles})
            if (w != window) w->hide();
        if (window == frmJCard)
            frmJCard->ShowCard();
        else if (!window->isVisible())
            frmMain->ToggleToolWindow(static_cast<TProgramForm*>(window));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_EQ(c.label->isEnabled(), c.lights);
        QWidget* beside = c.label->parentWidget();
        QTest::mouseMove(beside, QPoint(1, 1));
        ASSERT_FALSE(c.label->underMouse());
        EXPECT_EQ(BluePixels(c.label), 0);
        EXPECT_EQ(c.label->TextStyle(), c.lights ? widgets::tsRaised : widgets::tsNone);
        QTest::mouseMove(c.label, c.label->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.label->underMouse(); }));
        EXPECT_EQ(BluePixels(c.label) > 20, c.lights);
        EXPECT_EQ(c.label->TextStyle(), c.lights ? widgets::tsRaised : widgets::tsNone);
        QTest::mouseMove(beside, QPoint(1, 1));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !c.label->underMouse(); }));
        EXPECT_EQ(BluePixels(c.label), 0);
    }
}

// The hide buttons of the windows without label commands show the hand as the others do; a
// button that cannot be pressed shows none.
TEST_F(LooksTest, ButtonsThatCanBePressedShowTheHand) {
    StartProgram();
    for (TProgramForm* w : std::initializer_list<TProgramForm*>{frmWave, frmRA, frmCompress})
        frmMain->ToggleToolWindow(w);
    struct Case {
        const char* name;
        TTransButton* button;
    };
    const Case cases[] = {{"wave", frmWave->btnHide},
                          {"RealAudio", frmRA->btnHide},
                          {"compressed", frmCompress->btnHide},
                          {"exit", frmMain->btnExit}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(c.button->window()));
        QTest::mouseMove(c.button, QPoint(c.button->width() / 2, c.button->height() / 2));
        ASSERT_TRUE(QTest::qWaitFor([&] { return c.button->Hot(); }));
        EXPECT_TRUE(ShowsTheHand(c.button));
    }
    ASSERT_FALSE(frmMain->btnStart->Enabled());
    QTest::mouseMove(frmMain->btnStart, QPoint(20, 10));
    EXPECT_FALSE(ShowsTheHand(frmMain->btnStart));
}

// Abort shows its red square while a run can be aborted, also with the pointer elsewhere,
// where the other buttons show their pictures in grey.
TEST_F(LooksTest, AbortShowsItsOwnPictureDuringARun) {
    LoadDisc();
    StartProgram();
    // On the clock, so that the run is still on while its button is looked at.
    PlayAtTheDiscsPace();
    frmWave->edOutput->setText(Folder());
    QTest::mouseClick(frmMain->cbDestWave, Qt::LeftButton);
    ASSERT_TRUE(frmMain->btnStart->Enabled());
    QTest::mouseClick(frmMain->btnStart, Qt::LeftButton);
    ASSERT_TRUE(dmData->Running());
    ASSERT_TRUE(frmMain->btnAbort->Enabled());
    QTest::mouseMove(frmMain->pnlBottom, QPoint(1, 1));
    ASSERT_FALSE(frmMain->btnAbort->Hot());
    const QImage picture = frmMain->btnAbort->NormalGlyph();
    const QColor red = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    ASSERT_GT(red.red(), 2 * red.green());
    EXPECT_GT(Pixels(frmMain->btnAbort, red), 20);
    QTest::mouseClick(frmMain->btnAbort, Qt::LeftButton);
    EXPECT_FALSE(dmData->Running());
}

} // namespace
