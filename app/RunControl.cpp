// The control panel's commands that start, abort and end a copy run.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/Streamer.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "platform/Platform.h"
#include "realaudio/dmReal.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/RotateLabel.h"

namespace {

// The tool windows that are visible follow the run's state, in this order.
void RefreshToolWindows() {
    for (TProgramForm* w : std::initializer_list<TProgramForm*>{frmCD, frmCass, frmRA, frmWave})
        if (w && w->isVisible()) w->ApplyRunState();
}

} // namespace

void TfrmMain::StartRun() {
    if (cbDestWave->isChecked() && !QFileInfo(frmWave->OutputFolder()).isDir()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The destination folder selected in the Wave Audio window\nis not "
                           "valid. Please enter a valid destination before\ncontining."));
        return;
    }
    frmCD->StoreNamesInCatalogue();
    lblRecordingTrack->SetCaption(QString());
    lblRecordingStats->SetCaption(QString());
    lblProgress->SetCaption(QString());
    lblEncodingTrack->SetCaption(QString());
    ProgressView();
    QCoreApplication::processEvents();
    if (dmData->DisableScreenSaver()) {
        platform::ScreenSaver& saver = platform::Platform::Get().Saver();
        dmData->ScreenSaverWasActive = saver.IsActive();
        if (dmData->ScreenSaverWasActive) saver.SetActive(false);
    }
    dmData->SetRunning(true);
    dmData->TrackIndex = 0;
    RefreshToolWindows();
    dmData->BuildTrackList();
    dmData->RecordNextTrack();
    UpdateControlPanel();
}

void TfrmMain::AbortRun() {
    Streamer->SetCaption(QStringLiteral("stopping ... please wait"));
    Streamer->SetFontColor(Qt::red);
    Streamer->PlayOnce();
    QCoreApplication::processEvents();
    dmData->SetRunning(false);
    const TCDStatus s = dmData->CD->Status();
    if (s == csPlaying || s == csPaused) dmData->CD->Stop();
    dmData->Wave->Recorder()->Stop();
    dmData->Wave->Recorder()->Close();
    FinishRun();
}

void TfrmMain::FinishRun() {
    SetupView();
    dmData->SetRunning(false);
    if (dmData->ScreenSaverWasActive && dmData->DisableScreenSaver())
        platform::Platform::Get().Saver().SetActive(true);
    RefreshToolWindows();
    UpdateControlPanel();
}
