#include "app/dmDataModule.h"

#include <QCursor>
#include <QPixmap>

#include "app/Settings.h"
#include "cd/CompactDisc.h"
#include "cd/dmCD.h"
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
    // The disc in the drive changed: the player shows the new one, the old one's names are
    // kept, and a run cannot go on without its disc.
    CD->OnDoorChange = [this](QObject*, TLastDoorAction action) {
        if ((action == daClosed || action == daArrived) && frmCD) frmCD->FillGrid();
        if (action == daOpened || action == daRemoved) {
            if (frmCD) frmCD->StoreNamesInCatalogue();
            if (Running()) AbortRun();
        }
    };
    CD->OnProgress = [](QObject*) {
        if (frmCD && frmCD->isVisible()) frmCD->ShowProgress();
    };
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
