#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/Frame.h"
#include "app/Settings.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "common/ProgramFixture.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Panel.h"

namespace {

class WaveWindowTest : public ProgramTest {
protected:
    static TRecorder* Recorder() { return dmData->Wave->Recorder(); }
    void Store(const QString& name, const QString& value) {
        TSettingsGroup store;
        WriteText(SettingsSection, name, value);
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    }
};

TEST_F(WaveWindowTest, WithoutSettingsTheRecorderRecordsCdQualityIntoTheProgramsFolder) {
    StartProgram();
    EXPECT_EQ(Recorder()->SampleRate(), 44100);
    EXPECT_EQ(Recorder()->BitsPerSample(), TBPS::_16);
    EXPECT_EQ(Recorder()->Channels(), TChannels::Stereo);
    EXPECT_TRUE(frmWave->rb44->isChecked());
    EXPECT_TRUE(frmWave->rbStereo->isChecked());
    EXPECT_TRUE(frmWave->rb16->isChecked());
    EXPECT_EQ(frmWave->OutputFolder(), DefaultOutputFolder());
    EXPECT_EQ(frmWave->size(), QSize(360, 231));
    EXPECT_EQ(frmWave->minimumSize(), frmWave->maximumSize());
}

TEST_F(WaveWindowTest, TheStoredRateNumberChoosesTheRate) {
    struct Case {
        const char* stored;
        quint16 rate;
        QRadioButton* TfrmWave::*button;
    };
    const Case cases[] = {{"0", 11025, &TfrmWave::rb11}, {"1", 22050, &TfrmWave::rb22},
                          {"2", 33075, &TfrmWave::rb33}, {"3", 44100, &TfrmWave::rb44},
                          {"7", 44100, &TfrmWave::rb44}, {"-1", 44100, &TfrmWave::rb44}};
    for (const Case& c : cases) {
        Store(QStringLiteral("Wave Sampling Rate"), QString::fromLatin1(c.stored));
        StartProgram();
        EXPECT_EQ(Recorder()->SampleRate(), c.rate) << c.stored;
        EXPECT_TRUE((frmWave->*c.button)->isChecked()) << c.stored;
        EndProgram();
    }
}

TEST_F(WaveWindowTest, RadioButtonsWriteTheRecorderAndTheFormatIsRemembered) {
    StartProgram();
    frmMain->ToggleToolWindow(frmWave);
    Click(frmWave->rb22);
    Click(frmWave->rbMono);
    Click(frmWave->rb8);
    EXPECT_EQ(Recorder()->SampleRate(), 22050);
    EXPECT_EQ(Recorder()->Channels(), TChannels::Mono);
    EXPECT_EQ(Recorder()->BitsPerSample(), TBPS::_8);
    // The player follows the recorder.
    EXPECT_EQ(dmData->Wave->Player()->SampleRate(), 22050);
    EXPECT_TRUE(frmWave->rb22->isChecked());
    EXPECT_FALSE(frmWave->rb44->isChecked());
    frmWave->edOutput->setText(QStringLiteral("/music/CDs/"));
    Restart();
    EXPECT_EQ(Recorder()->SampleRate(), 22050);
    EXPECT_EQ(Recorder()->Channels(), TChannels::Mono);
    EXPECT_EQ(Recorder()->BitsPerSample(), TBPS::_8);
    EXPECT_TRUE(frmWave->rbMono->isChecked());
    EXPECT_TRUE(frmWave->rb8->isChecked());
    EXPECT_EQ(frmWave->OutputFolder(), QStringLiteral("/music/CDs/"));
}

// The image copy is off at first, a click turns it on, and it is kept as "Wave Image Copy";
// the window keeps its size with it.
TEST_F(WaveWindowTest, TheImageCopyChoiceIsKept) {
    StartProgram();
    frmMain->ToggleToolWindow(frmWave);
    EXPECT_FALSE(frmWave->ImageCopy());
    EXPECT_EQ(frmWave->size(), QSize(360, 231));
    const QRect box = frmWave->chkImageCopy->geometry();
    EXPECT_LE(box.right(), frmWave->btnHide->x()) << "beside the hide button";
    Click(frmWave->chkImageCopy);
    EXPECT_TRUE(frmWave->ImageCopy());
    Restart();
    EXPECT_TRUE(frmWave->ImageCopy());
    {
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, QStringLiteral("Wave Image Copy"), {}),
                  QStringLiteral("1"));
    }
}

TEST_F(WaveWindowTest, TheFolderButtonKeepsTheChosenPathAsItIs) {
    const QString folder = Folder() + QStringLiteral("/Mixed Case");
    ASSERT_TRUE(QDir().mkpath(folder));
    StartProgram();
    frmMain->ToggleToolWindow(frmWave);
    frmWave->edOutput->setText(folder + QLatin1Char('/'));
    auto& dialogs = Sim().SimDialog();
    int lowered = -1;
    dialogs.OnShow = [&](const platform::SimDialogs::Shown&) {
        lowered = Sim().SimTopmostWindows().Normalized;
    };
    dialogs.Script.push_back({true, Folder() + QStringLiteral("/Other Folder")});
    QTest::mouseClick(frmWave->btnBrowse, Qt::LeftButton);
    EXPECT_EQ(lowered, 1);
    EXPECT_EQ(Sim().SimTopmostWindows().Normalized, 0);
    EXPECT_EQ(dmData->dlgOutput->Directory(), Folder() + QStringLiteral("/Other Folder"));
    EXPECT_EQ(frmWave->OutputFolder(), Folder() + QStringLiteral("/Other Folder"));
    // Cancelled: the folder stays, without its trailing separator.
    frmWave->edOutput->setText(folder + QLatin1Char('/'));
    QTest::mouseClick(frmWave->btnBrowse, Qt::LeftButton);
    EXPECT_EQ(frmWave->OutputFolder(), folder);
    EXPECT_EQ(dmData->dlgOutput->Directory(), folder);
}

TEST_F(WaveWindowTest, TheWindowIsLaidOutAsDesigned) {
    StartProgram();
    frmMain->ToggleToolWindow(frmWave);
    EXPECT_EQ(frmWave->pnlFormat->ClientHeight(), 118);
    EXPECT_EQ(frmWave->pnlBottom->ClientHeight(), frmWave->btnHide->height() + 10);
    EXPECT_EQ(frmWave->btnHide->x() + frmWave->btnHide->width(), frmWave->ClientWidth() - 8);
    const int third = frmWave->ClientWidth() / 3;
    EXPECT_EQ(frmWave->pnlStereo->width(), third);
    EXPECT_EQ(frmWave->pnlSamples->width(), frmWave->ClientWidth() - 2 * third);
    // The edit hugs the folder button.
    EXPECT_EQ(frmWave->edOutput->x() + frmWave->edOutput->width(), frmWave->btnBrowse->x() - 2);
    EXPECT_TRUE(frmWave->edOutput->isEnabled());
    EXPECT_TRUE(frmWave->rb44->isEnabled());
}

} // namespace
