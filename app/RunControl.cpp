// The control panel's commands that start, abort and end a copy run.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "app/DiscLookup.h"
#include "app/Streamer.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/RotateLabel.h"

namespace {

// The tool windows that are visible follow the run's state, in this order.
void RefreshToolWindows() {
    for (TProgramForm* w : std::initializer_list<TProgramForm*>{frmCD, frmCass, frmRA, frmWave,
                                                                frmCompress, frmFiles})
        if (w && w->isVisible()) w->ApplyRunState();
}

} // namespace

void TfrmMain::StartRun() {
    // --- RealAudio ---
    if (cbDestRA->isChecked() && !QFileInfo(frmRA->OutputFolder()).isDir()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The destination folder selected in the RealAudio window\nis not "
                           "valid. Please enter a valid destination before\ncontining."));
        return;
    }
    if (cbDestRA->isChecked() && !dmData->RA->Usable()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The encoder selected in the RealAudio window\ncannot be used. "
                           "Please choose an encoder and its codec\nbefore continuing."));
        return;
    }
    // --- end RealAudio ---
    // --- compressed output ---
    if (cbDestCompressed->isChecked() && !QFileInfo(frmCompress->OutputFolder()).isDir()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The destination folder selected in the Compressed files window\nis "
                           "not valid. Please enter a valid destination before\ncontinuing."));
        return;
    }
    if (cbDestCompressed->isChecked() && !frmCompress->Usable()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The format selected in the Compressed files window\ncannot be used. "
                           "Please choose a format and its quality\nbefore continuing."));
        return;
    }
    // --- end compressed output ---
    if (cbDestWave->isChecked() && !QFileInfo(frmWave->OutputFolder()).isDir()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The destination folder selected in the Wave Audio window\nis not "
                           "valid. Please enter a valid destination before\ncontining."));
        return;
    }
    if (!dmData->ChooseRecordingFolder()) return;
    // The files' disc goes into their drive, or the run plays the CD.
    if (dmData->FromFiles()) {
        if (!dmData->LoadFilesDisc()) {
            dmData->SettleWorkFolders(); // a working folder made for nothing goes
            return;
        }
    } else {
        dmData->FRunFromFiles = false;
        // The run still goes through its steps and ends at once, as it always has; the user
        // is told why it copies nothing.
        if (!dmData->SourceReady())
            platform::Platform::Get().Dialog().Message(
                platform::MessageKind::Error,
                QStringLiteral("There is no disc in the CD drive, so nothing is copied.\n"
                               "Please insert a disc before continuing."));
    }
    // The files play into the CD line, and their run records it, whatever the wave input is.
    dmData->Wave->SetInput(dmData->FRunFromFiles ? &platform::Platform::Get().LineInput()
                                                 : nullptr);
    frmCD->StoreNamesInCatalogue();
    lblRecordingTrack->SetCaption(QString());
    lblRecordingStats->SetCaption(QString());
    lblProgress->SetCaption(QString());
    dmData->FramesLost = 0;
    dmData->SecondsLost = 0;
    dmData->FilesLosing.clear();
    lblFramesLost->SetCaption(QString());
    lblFramesLost->hide();
    // --- RealAudio ---
    TRAEncoder* ra = dmData->RA;
    if (ra->Status() == raEncoding || dmData->CompressBusy()) {
        lblEncodingTrack->SetFontColor(widgets::SystemColor(widgets::SysColor::WindowText));
    } else {
        // The last run's "waiting for the next file" is no news of this one.
        lblEncodingTrack->SetCaption(QString());
        lblEncodingStats->SetCaption(QString());
    }
    // --- end RealAudio ---
    // A message of the last run ("stopping ... please wait") is no news of this one.
    Streamer->SetCaption(QString());
    Streamer->SetActive(false);
    ProgressView();
    QCoreApplication::processEvents();
    // --- RealAudio ---
    // The file being encoded and those queued behind it stay; the finished ones go.
    if (ra->Status() == raEncoding) {
        const int done = ra->Source().Index();
        if (done > 0) {
            ra->Source().RemoveFirst(done);
            ra->Source().SetIndex(0);
        }
        // An aborted run stopped the queue; this run's files are to be encoded after it.
        ra->ClearStop();
    } else {
        ra->Source().SetList({});
        ra->Source().SetIndex(-1);
    }
    dmData->EncodeStopped = false;
    // While the last run's files are encoded the saver is still off by our hand: keep what
    // it was before that run, so that it comes back when the encoding is done.
    const bool saverHeld =
        (ra->Status() == raEncoding || dmData->CompressBusy()) && dmData->ScreenSaverWasActive;
    // --- end RealAudio ---
    if (dmData->DisableScreenSaver() && !saverHeld) {
        platform::ScreenSaver& saver = platform::Platform::Get().Saver();
        dmData->ScreenSaverWasActive = saver.IsActive();
        if (dmData->ScreenSaverWasActive) saver.SetActive(false);
    }
    // --- RealAudio ---
    if (cbDestWave->isChecked()) {
        ra->Source().SetDelete(false);
    } else {
        // The waves only serve the encoders: CD quality, deleted once encoded. The wave
        // window's format comes back when the run ends.
        TRecorder* recorder = dmData->Wave->Recorder();
        dmData->FShownFormat = TdmData::TWaveFormat{recorder->BitsPerSample(), recorder->Channels(),
                                                    recorder->SampleRate()};
        recorder->SetBitsPerSample(TBPS::_16);
        recorder->SetChannels(TChannels::Stereo);
        recorder->SetSampleRate(44100);
        ra->Source().SetDelete(true);
    }
    // A Windows encoder, or a drive that takes Windows' names only (a USB stick, a share)
    // where the waves or the RealAudio files named after them go: the waves' names follow
    // Windows' rules.
    dmData->FWindowsNames = (cbDestRA->isChecked() &&
                             (ra->HandsToWindows() || WindowsNamesIn(frmRA->OutputFolder()))) ||
                            WindowsNamesIn(dmData->RecordingFolder());
    dmData->RunStarting();
    // --- end RealAudio ---
    dmData->CompressRunStarting(); // compressed output
    dmData->RunOutcome.clear();
    dmData->SetRunning(true);
    dmData->TrackIndex = 0;
    RefreshToolWindows();
    dmData->BuildTrackList();
    // A cassette run aborted at its first prompt starts nothing.
    if (!dmData->Running()) {
        UpdateControlPanel();
        return;
    }
    dmData->BeginVerifiedRun();
    // Files still waiting for an encoder are not to be recorded over.
    const QString folder = QDir(dmData->RecordingFolder()).absolutePath();
    // Files alone are copied as fast as the disc is read; a tape records in real time, and
    // a sound card's input (the drive's analog out) only ever hears the disc play.
    dmData->BeginRunPace(dmData->FastCopy() && !cbDestCass->isChecked() &&
                         dmData->Wave->Input().IsCDLine());
    // --- RealAudio ---
    for (const QString& queued : ra->Source().List())
        if (QFileInfo(queued).absolutePath() == folder)
            dmData->FUsedNames.insert(QFileInfo(queued).fileName());
    // --- end RealAudio ---
    dmData->KeepQueuedWaves(folder); // compressed output
    dmData->RecordNextTrack();
    UpdateControlPanel();
}

void TfrmMain::AbortRun() {
    Streamer->SetCaption(QStringLiteral("stopping ... please wait"));
    Streamer->SetFontColor(Qt::red);
    Streamer->PlayOnce();
    QCoreApplication::processEvents();
    dmData->SetRunning(false);
    if (dmData->RunOutcome.isEmpty()) dmData->RunOutcome = QStringLiteral("aborted");
    TCompactDisc* player = dmData->Player();
    const TCDStatus s = player->Status();
    if (s == csPlaying || s == csPaused) player->Stop();
    dmData->StopRecorder();
    // --- RealAudio ---
    if (dmData->RA->Status() == raEncoding) {
        dmData->RA->Stop();
        dmData->EncodeStopped = true;
    }
    // --- end RealAudio ---
    // --- compressed output ---
    // The file at work is finished whole; the jobs behind it are dropped, their waves kept.
    dmData->FRunAborted = true;
    if (dmData->Compressor->Busy()) dmData->Compressor->Stop();
    // --- end compressed output ---
    FinishRun();
}

void TfrmMain::FinishRun() {
    SetupView();
    dmData->SetRunning(false);
    dmData->Verifier->EndRun(dmData->RunOutcome.isEmpty() ? QStringLiteral("done")
                                                          : dmData->RunOutcome);
    dmData->EndRunPace();
    dmData->FRunFromFiles = false;
    dmData->Wave->SetInput(nullptr);
    if (const auto format = dmData->FShownFormat) {
        TRecorder* recorder = dmData->Wave->Recorder();
        recorder->SetBitsPerSample(format->Bits);
        recorder->SetChannels(format->Channels);
        recorder->SetSampleRate(format->Rate);
        dmData->FShownFormat.reset();
    }
    dmData->CompressRunEnded(); // compressed output
    // --- RealAudio ---
    const bool encoding = dmData->RA->Status() == raEncoding || dmData->CompressBusy();
    // A run that lost audio says so; one that lost none says nothing of it.
    const QString lost = dmData->FramesLostText();
    if (encoding) {
        // The screen saver comes back when the encoders are done.
        TSource& source = dmData->RA->Source();
        const QString compressing = dmData->CompressingFile();
        const QString file = dmData->RA->Status() == raEncoding
                                 ? source.List().value(source.Index())
                             : compressing.isEmpty() ? QStringLiteral("the album gain")
                                                     : compressing;
        Streamer->SetCaption((lost.isEmpty() ? QString() : lost + QStringLiteral("   ")) +
                             QStringLiteral("encoding ") + file);
        Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
        Streamer->SetActive(true);
    }
    // --- end RealAudio ---
    // The run's word: what it made and how it was checked ("stopping ... please wait" is
    // over). While files are still made, their end says it.
    if (!encoding) dmData->ShowRunSummary();
    if (!encoding && dmData->ScreenSaverWasActive && dmData->DisableScreenSaver())
        platform::Platform::Get().Saver().SetActive(true);
    RefreshToolWindows();
    UpdateControlPanel();
    // Waves no encoder is to take any more are out where the user finds them before a box
    // says they are kept.
    dmData->SettleWorkFolders();
    // --- RealAudio ---
    dmData->RunEnded();
    // --- end RealAudio ---
    dmData->Lookup->RunEnded();
}
