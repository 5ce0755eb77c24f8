#include "app/dmDataModule.h"

#include <QCursor>
#include <QPixmap>

#include "app/Settings.h"
#include "cd/CompactDisc.h"
#include "wave/Audio.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Screen.h"

TdmData* dmData = nullptr;

namespace {
// The hand's finger tip in the cursor picture.
constexpr int HandHotX = 10;
constexpr int HandHotY = 1;
} // namespace

TdmData::TdmData() {
    dmData = this;
    setObjectName(QStringLiteral("dmData"));
    // The module's components first, with their designed values, then its own creation.
    CD = new TCompactDisc(this);
    CD->SetProgressInterval(1000);
    dlgOutput = new widgets::TBrowseFolder(this);
    dlgOutput->setObjectName(QStringLiteral("dlgOutput"));
    dlgOutput->SetTitle(QStringLiteral("Choose the output folder"));
    Wave = new TAudio(this);
    Wave->setObjectName(QStringLiteral("Wave"));
    Wave->Recorder()->SetBitsPerSample(TBPS::_16);
    Wave->Recorder()->SetChannels(TChannels::Stereo);
    Wave->Recorder()->SetSampleRate(44100);
    Wave->Recorder()->SetTrigLevel(0);
    Wave->Recorder()->SetTriggered(false);
    widgets::SetCustomCursor(
        1, QCursor(QPixmap(QStringLiteral(":/pictures/crhand.png")), HandHotX, HandHotY));
    FRunning = false;
    TSettingsGroup store;
    FDisableScreenSaver = ReadFlag(SettingsSection, QStringLiteral("Disable Screensaver"), true);
}

TdmData::~TdmData() {
    {
        TSettingsGroup store;
        WriteFlag(SettingsSection, QStringLiteral("Disable Screensaver"), FDisableScreenSaver);
    }
    if (dmData == this) dmData = nullptr;
}
