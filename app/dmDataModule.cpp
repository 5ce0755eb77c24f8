#include "app/dmDataModule.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QPixmap>
#include <QTimer>

#include "app/CopyRun.h"
#include "app/Frame.h"
#include "app/Settings.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "platform/Platform.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/BrowseFolder.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/Screen.h"
#include "widgets/SortGrid.h"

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
    CD->OnTrackFinish = [this](QObject* sender) { CDTrackFinish(sender); };
    CD->OnProgress = [this](QObject* sender) { CDProgress(sender); };
    CD->OnDoorChange = [this](QObject* sender, TLastDoorAction a) { CDDoorChange(sender, a); };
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
    Wave->OnWriteError = [this](QObject*) { RecorderWriteFailed(); };

    TrackList.clear();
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

QStringList TdmData::GridNames() const {
    QStringList names;
    if (!frmCD) return names;
    for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
        names << frmCD->TrackName(row);
    return names;
}

bool TdmData::AllTracksWanted() {
    const TCDStatus s = CD->Status();
    return ::AllTracksWanted(s == csReady || s == csPlaying || s == csPaused, GridNames());
}

// --- cassette output ---
namespace {

// The prompts of a cassette run, with the stay-on-top windows lowered; the run waits on them.
void CassettePrompt(const QString& text) {
    const bool was = SuspendStayOnTop(frmMain);
    platform::Platform::Get().Dialog().Message(platform::MessageKind::Information, text);
    RestoreStayOnTop(frmMain, was);
}

// A cassette run: side one, its marker, side two, its marker, then the unplaced tracks when
// files are made too; the user starts the tape first.
bool BuildCassetteTrackList(std::vector<int>& trackList) {
    if (!frmMain->cbDestCass->isChecked() || !frmCass) return false;
    const bool files = frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked();
    trackList = cassette::CassetteTrackList(frmCass->Plan(), files);
    CassettePrompt(QStringLiteral("Please start recording on     \nside one of your cassette     "
                                  "\nthen click OK."));
    return true;
}

// Steps over the side markers at index, prompting as each asks. An empty side two gets no
// prompt to record it: nothing would go onto it. After side two the prompt to stop the tape
// comes only when tracks follow. True when markers were passed.
bool PassCassetteMarkers(const std::vector<int>& trackList, int& index) {
    const int size = static_cast<int>(trackList.size());
    const int start = index;
    while (index < size && trackList[index] < 0) {
        const bool last = index + 1 == size;
        if (trackList[index] == -1) {
            if (!last && trackList[index + 1] >= 0)
                CassettePrompt(QStringLiteral(
                    "Please start recording on     \nside two of your cassette     \nthen click "
                    "OK to restart     \nCorvelle."));
        } else if (!last) {
            CassettePrompt(QStringLiteral("Please stop your cassette     \nthen click OK to "
                                          "encode     \nthe remaining tracks.     "));
        }
        ++index;
    }
    return index != start;
}

} // namespace
// --- end cassette output ---

void TdmData::BuildTrackList() {
    const TCDStatus s = CD->Status();
    const bool ready = s == csReady || s == csPlaying || s == csPaused;
    FUsedNames.clear();
    FilesMade.clear();
    if (BuildCassetteTrackList(TrackList)) return; // cassette output
    TrackList = WantedTracks(ready, GridNames(), ready ? CD->TotalTracks() : 0);
}

QString TdmData::ProgressText() const {
    return ::ProgressText(TrackList, TrackIndex);
}

void TdmData::FitCaption(widgets::TRotateLabel* label) {
    const int room = frmMain->pnlProgress->width() - label->x() - 16;
    QString caption = label->Caption();
    while (room < label->width() && !caption.isEmpty()) {
        caption.chop(1);
        label->SetCaption(caption);
    }
}

void TdmData::RecordNextTrack() {
    // Cassette output: a run aborted while a prompt was up goes no further.
    if (PassCassetteMarkers(TrackList, TrackIndex) && !FRunning) return;
    if (TrackIndex >= static_cast<int>(TrackList.size())) {
        frmMain->FinishRun();
        return;
    }
    const int n = TrackList[TrackIndex];
    const QString folder = frmWave->OutputFolder();

    const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
    frmMain->lblRecordingTrack->SetFontColor(text);
    frmMain->lblRecordingStats->SetFontColor(text);
    const bool record = frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked();
    QString path;
    if (record) {
        if (!StartRecording(n, folder, path)) return;
        CurrentWaveFile = path;
        FilesMade.emplace_back(n, path);
    } else {
        path = JoinPath(folder, SafeFileName(frmCD->TrackName(n)));
    }
    frmMain->lblRecordingTrack->SetCaption(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    FitCaption(frmMain->lblRecordingTrack);
    const auto& lengths = CD->TrackLengths();
    const QString duration =
        n >= 1 && n <= static_cast<int>(lengths.size()) ? lengths[n - 1].Text : QString();
    frmMain->lblRecordingStats->SetCaption(
        QStringLiteral("track %1   [%2]   duration %3").arg(n).arg(ProgressText()).arg(duration));
    try {
        CD->Play(n);
    } catch (const EMCIDeviceError& e) {
        FailRun(e.Text());
        return;
    }
    QCoreApplication::processEvents();
}

bool TdmData::StartRecording(int track, const QString& folder, QString& path) {
    TRecorder* recorder = Wave->Recorder();
    if (!recorder->Open()) {
        FailRun(Wave->LastError());
        return false;
    }
    // The track's name, made safe and unique in this run; when the system refuses that file
    // (too long a name, say), the track is recorded as "Track n" instead.
    const QString name = frmCD->TrackName(track);
    const QString fallback = QStringLiteral("Track %1.wav").arg(track);
    QString file = UnusedFileName(
        name.isEmpty() ? fallback : SafeFileName(name) + QStringLiteral(".wav"), FUsedNames);
    for (bool retried = name.isEmpty();;) {
        path = JoinPath(folder, file);
        try {
            recorder->CreateWaveFile(path);
            break;
        } catch (const EFCreateError& e) {
            FUsedNames.remove(file);
            if (!retried) {
                retried = true;
                file = UnusedFileName(fallback, FUsedNames);
                continue;
            }
            recorder->Stop();
            recorder->Close();
            FailRun(e.Reason().isEmpty() ? e.Message()
                                         : QStringLiteral("%1 (%2)").arg(e.Message(), e.Reason()));
            return false;
        }
    }
    if (!recorder->Start()) {
        FailRun(Wave->LastError());
        return false;
    }
    return true;
}

void TdmData::FailRun(const QString& message) {
    if (FRunning) frmMain->ClickHandler(2);
    platform::Platform::Get().Dialog().Message(platform::MessageKind::Error, message);
}

void TdmData::RecorderWriteFailed() {
    // The recorder tells this from inside its own buffer handling: abort once it is done.
    QTimer::singleShot(0, this, [this] {
        if (FRunning) FailRun(Wave->LastError());
    });
}

void TdmData::CDTrackFinish(QObject*) {
    if (frmCD) frmCD->UpdateControls();
    if (!FRunning) return;
    if (frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked()) {
        Wave->Recorder()->Stop();
        Wave->Recorder()->Close();
    }
    const QColor grey = widgets::SystemColor(widgets::SysColor::BtnShadow);
    frmMain->lblRecordingTrack->SetFontColor(grey);
    frmMain->lblRecordingStats->SetFontColor(grey);
    frmMain->lblProgress->SetCaption(QStringLiteral("0%"));
    QCoreApplication::processEvents();
    // A write failure found while the file was finished ends the run.
    if (!FRunning) return;
    ++TrackIndex;
    RecordNextTrack();
}

void TdmData::CDProgress(QObject*) {
    if (frmCD && frmCD->isVisible()) frmCD->ShowProgress();
    if (frmMain->pnlProgress->isVisible())
        frmMain->lblProgress->SetCaption(QStringLiteral("%1%").arg(CD->PositionPC()));
}

void TdmData::CDDoorChange(QObject*, TLastDoorAction action) {
    switch (action) {
    case daClosed:
    case daArrived:
        if (frmCD) frmCD->FillGrid();
        if (frmCass) frmCass->Rebuild(); // cassette output
        break;
    case daOpened:
    case daRemoved:
        if (frmCD) frmCD->StoreNamesInCatalogue();
        if (FRunning) frmMain->ClickHandler(2);
        break;
    default:
        break;
    }
}
