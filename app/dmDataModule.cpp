#include "app/dmDataModule.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPixmap>
#include <QTimer>
#include <algorithm>

#include "app/DiscLookup.h"
#include "app/Email.h"
#include "app/Frame.h"
#include "app/Settings.h"
#include "app/Streamer.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "cd/dmCD.h"
#include "compressed/CompressJobs.h"
#include "compressed/dmCompress.h"
#include "discinfo/AlbumData.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "run/CopyRun.h"
#include "verify/CopyVerifier.h"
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
    // The module's components first, in their order with their designed values, then its
    // own creation.
    Email = new TEmail(this);
    Email->setObjectName(QStringLiteral("Email"));
    CD = new TCompactDisc(this);
    CD->SetProgressInterval(1000);
    CD->OnTrackFinish = [this](QObject* sender) { CDTrackFinish(sender); };
    CD->OnProgress = [this](QObject* sender) { CDProgress(sender); };
    CD->OnDoorChange = [this](QObject* sender, TLastDoorAction a) { CDDoorChange(sender, a); };
    QDB = std::make_unique<cd::TQDB>();
    FRA = std::make_unique<TRAEncoder>();
    RA = FRA.get();
    RA->Codec().SetRealPlayer5(false);
    RA->Codec().SetIndex(0);
    RA->Codec().SetTarget(0);
    RA->Codec().SetFormat(0);
    RA->Output().SetPerfectPlay(false);
    RA->Output().SetSelectiveRecord(false);
    RA->Source().SetDelete(false);
    RA->OnEncodeBegin = [this](const QString& m, int i) { RAEncodeBegin(m, i); };
    RA->OnEncodeEnd = [this](const QString& m, int i) { RAEncodeEnd(m, i); };
    RA->OnEncodeError = [this](const QString& m, int i) { RAEncodeError(m, i); };
    RA->OnWaveKept = [this](const QString& wave, const QString& reason) {
        QString kept = wave;
        KeepWave(kept);
        frmMain->Streamer->SetCaption(
            QStringLiteral("kept %1: %2")
                .arg(kept.mid(kept.lastIndexOf(QLatin1Char('/')) + 1), reason));
        frmMain->Streamer->SetFontColor(Qt::red);
        frmMain->Streamer->PlayOnce();
    };
    RA->OnEncodeStopped = [](const QString& wave, const QString& reason) {
        frmMain->Streamer->SetCaption(
            QStringLiteral("%1: %2; its wave file is kept")
                .arg(wave.mid(wave.lastIndexOf(QLatin1Char('/')) + 1), reason));
        frmMain->Streamer->SetFontColor(Qt::red);
        frmMain->Streamer->PlayOnce();
    };
    RA->OnIdle = [this] { EncoderIdle(); };
    FCompressor = std::make_unique<compressed::TCompressor>();
    Compressor = FCompressor.get();
    Compressor->setObjectName(QStringLiteral("Compressor"));
    Compressor->OnBegin = [this](int i, const compressed::TJob& job) { CompressBegin(i, job); };
    Compressor->OnEnd = [this](int i, const compressed::TJob& job, const compressed::TResult& r) {
        CompressEnd(i, job, r);
    };
    Compressor->OnAlbumDone = [this](int album) { CompressAlbumDone(album); };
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
    Lookup = new TDiscLookup(this);
    Lookup->setObjectName(QStringLiteral("Lookup"));
    Verifier = new verify::TCopyVerifier(platform::Platform::Get().Line(), this);
    Verifier->setObjectName(QStringLiteral("Verifier"));
    Verifier->OnVerified = [this](const QString&) {
        // A new run has said what it is about; the old one's answer keeps to its log. While
        // files are still made, the word at their end tells the answer; after it, the word
        // takes the answer unless other news has replaced it since.
        if (FRunning || RA->Status() == raEncoding || CompressBusy()) return;
        if (frmMain->Streamer->Caption() == FSummaryShown) ShowRunSummary(FSummaryHead);
    };

    TrackList.clear();
    widgets::SetCustomCursor(
        1, QCursor(QPixmap(QStringLiteral(":/pictures/crhand.png")), HandHotX, HandHotY));
    QDB->SetTempFolder(GetTempFolder());
    try {
        QDB->SetFileName(CatalogueFileName());
    } catch (const cd::EQDBError& e) {
        // The catalogue stays inactive for this run; the program goes on without it.
        platform::Platform::Get().Dialog().ErrorBox(e.Text());
    }
    FRunning = false;
    TSettingsGroup store;
    FDisableScreenSaver = ReadFlag(SettingsSection, QStringLiteral("Disable Screensaver"), true);
    Lookup->SetAutomatic(ReadFlag(SettingsSection, QStringLiteral("MusicBrainz Lookup"), true));
    FReadOffset = ReadNumber(SettingsSection, QStringLiteral("Read Offset"), 0);
    FFastCopy = ReadFlag(SettingsSection, QStringLiteral("Fast Copy"), true);
}

TdmData::~TdmData() {
    // The catalogue's close below lets pending events in: a late database answer must not
    // reach a module half taken down.
    Verifier->OnVerified = nullptr;
    // Waves that nothing is to encode any more are kept where the user finds them; a
    // compressor still at work lets go of its files first.
    if (RA->Status() != raEncoding) {
        FCompressor.reset();
        Compressor = nullptr;
        FWorkFolders.Settle();
    }
    try {
        QDB->SetFileName(QString());
    } catch (const cd::EQDBError&) {
        // Written through at every save point, so at most the last close's rewrite is lost.
    }
    {
        TSettingsGroup store;
        WriteFlag(SettingsSection, QStringLiteral("Disable Screensaver"), FDisableScreenSaver);
        WriteFlag(SettingsSection, QStringLiteral("MusicBrainz Lookup"), Lookup->Automatic());
        WriteNumber(SettingsSection, QStringLiteral("Read Offset"), FReadOffset);
        WriteFlag(SettingsSection, QStringLiteral("Fast Copy"), FFastCopy);
    }
    if (dmData == this) dmData = nullptr;
}

void TdmData::BrowseOutputFolder(QLineEdit* edit) {
    const bool was = SuspendStayOnTop(frmMain);
    QString folder = edit->text();
    if (!folder.trimmed().isEmpty() && folder.endsWith(QLatin1Char('/')) &&
        folder != QLatin1String("/")) {
        folder.chop(1);
        edit->setText(folder);
    }
    if (QFileInfo(folder).isDir()) dlgOutput->SetDirectory(folder);
    // The chosen path is kept as it is: on a case-sensitive file system another case would
    // name another folder.
    if (dlgOutput->Execute()) edit->setText(dlgOutput->Directory());
    RestoreStayOnTop(frmMain, was);
}

bool TdmData::FromFiles() const {
    return frmMain && frmMain->cbSrcFiles->isChecked() && frmFiles;
}

bool TdmData::SourceReady() const {
    if (FromFiles()) return !frmFiles->RunRows().empty();
    const TCDStatus s = CD->Status();
    return s == csReady || s == csPlaying || s == csPaused;
}

QStringList TdmData::SourceNames() const {
    QStringList names;
    if (!FromFiles() && !FRunFromFiles) return GridNames();
    if (!frmFiles) return names;
    for (const files::FileRow& row : frmFiles->RunRows())
        names << row.Name;
    return names;
}

std::vector<qint64> TdmData::SourceLengths() const {
    std::vector<qint64> lengths;
    if (FromFiles()) {
        for (const files::FileRow& row : frmFiles->RunRows())
            lengths.push_back(row.Ms());
    } else {
        for (const TTrackLength& l : CD->TrackLengths())
            lengths.push_back(l.Ms);
    }
    return lengths;
}

QString TdmData::SourceTrackName(int track) const {
    if (FRunFromFiles) return frmFiles ? frmFiles->TrackName(track) : QString();
    return frmCD ? frmCD->TrackName(track) : QString();
}

bool TdmData::LoadFilesDisc() {
    FRunFromFiles = false;
    // The files as they are now: one deleted since it was listed is passed over, and the
    // tape is planned without it.
    if (frmFiles->Recheck() && frmCass) frmCass->Rebuild();
    const std::vector<files::FileRow> rows = frmFiles->RunRows();
    if (rows.empty()) {
        platform::Platform::Get().Dialog().Message(
            platform::MessageKind::Error,
            QStringLiteral("The audio files window lists no file that can be played.\nPlease "
                           "add files before continuing."));
        return false;
    }
    platform::DiscDrive& drive = platform::Platform::Get().FilesDrive();
    delete FilesCD;
    FilesCD = nullptr;
    drive.Load(files::MakeFilesImage(rows));
    FilesCD = new TCompactDisc(this, drive);
    FilesCD->setObjectName(QStringLiteral("FilesCD"));
    FilesCD->SetProgressInterval(1000);
    FilesCD->OnTrackFinish = [this](QObject* sender) { CDTrackFinish(sender); };
    FilesCD->OnProgress = [this](QObject* sender) { CDProgress(sender); };
    FRunFromFiles = true;
    return true;
}

QStringList TdmData::GridNames() const {
    QStringList names;
    if (FRunFromFiles) return SourceNames();
    if (!frmCD) return names;
    for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
        names << frmCD->TrackName(row);
    return names;
}

bool TdmData::AllTracksWanted() {
    const TCDStatus s = Player()->Status();
    return ::AllTracksWanted(s == csReady || s == csPlaying || s == csPaused, GridNames());
}

// --- cassette output ---
namespace {

// The prompts of a cassette run, with the stay-on-top windows lowered; the run waits on them.
// Each has Abort beside OK, which aborts the run as the abort button does. False when the
// run goes no further.
bool CassettePrompt(const QString& text) {
    const bool was = SuspendStayOnTop(frmMain);
    const bool ok =
        platform::Platform::Get().Dialog().Prompt(platform::MessageKind::Information, text);
    RestoreStayOnTop(frmMain, was);
    if (!ok && dmData->Running()) frmMain->ClickHandler(2);
    return ok && dmData->Running();
}

// A cassette run: side one, its marker, side two, its marker, then the unplaced tracks when
// files are made too; the user starts the tape first.
bool BuildCassetteTrackList(std::vector<int>& trackList) {
    if (!frmMain->cbDestCass->isChecked() || !frmCass) return false;
    const bool files = frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked() ||
                       frmMain->cbDestCompressed->isChecked();
    trackList = cassette::CassetteTrackList(frmCass->Plan(), files);
    // The panel shows the run while the user starts the tape.
    frmMain->UpdateControlPanel();
    CassettePrompt(QStringLiteral("Please start recording on     \nside one of your cassette     "
                                  "\nthen click OK."));
    return true;
}

// Steps over the side markers at index, prompting as each asks. An empty side two gets no
// prompt to record it: nothing would go onto it. After side two the prompt to stop the tape
// comes before the tracks that follow it, or, when none do, as the last word of the run (the
// deck would record silence on). False when a prompt's Abort ended the run.
bool PassCassetteMarkers(const std::vector<int>& trackList, int& index) {
    const int size = static_cast<int>(trackList.size());
    while (index < size && trackList[index] < 0) {
        const bool last = index + 1 == size;
        bool goOn = true;
        if (trackList[index] == -1) {
            if (!last && trackList[index + 1] >= 0)
                goOn = CassettePrompt(QStringLiteral(
                    "Please start recording on     \nside two of your cassette     \nthen click "
                    "OK to restart     \nCorvelle."));
        } else if (!last) {
            goOn = CassettePrompt(QStringLiteral("Please stop your cassette     \nthen click OK to "
                                                 "encode     \nthe remaining tracks.     "));
        } else {
            goOn = CassettePrompt(QStringLiteral("Please stop your cassette     \nthen click OK."));
        }
        if (!goOn) return false;
        ++index;
    }
    return true;
}

} // namespace
// --- end cassette output ---

void TdmData::BuildTrackList() {
    const TCDStatus s = Player()->Status();
    const bool ready = s == csReady || s == csPlaying || s == csPaused;
    FUsedNames.clear();
    FilesMade.clear();
    FTapeWaitIndex = -1;
    ++FRunNumber;
    // Without a disc there is nothing to put on a tape either: no prompt for it.
    if (ready && BuildCassetteTrackList(TrackList)) return; // cassette output
    TrackList = WantedTracks(ready, GridNames(), ready ? Player()->TotalTracks() : 0);
}

void TdmData::BeginRunPace(bool fast) {
    FFastRun = fast;
    Player()->SetFastPlay(fast);
    frmMain->lblSpeed->SetCaption(QString());
    frmMain->lblSpeed->setVisible(fast);
    if (!fast) return;
    const auto& lengths = Player()->TrackLengths();
    qint64 runMs = 0;
    for (int n : TrackList)
        if (n >= 1 && n <= static_cast<int>(lengths.size())) runMs += lengths[n - 1].Ms;
    FRunDoneMs = 0;
    FRunClock.start();
    FPace.Begin(runMs, 0);
}

void TdmData::EndRunPace() {
    FFastRun = false;
    Player()->SetFastPlay(false);
    frmMain->lblSpeed->hide();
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
    if (!PassCassetteMarkers(TrackList, TrackIndex) || !FRunning) return;
    if (TrackIndex >= static_cast<int>(TrackList.size())) {
        frmMain->FinishRun();
        return;
    }
    // The leader after a prompt, the gap between two tracks of a side: the tape records
    // silence while nothing plays.
    const int wait = frmMain->cbDestCass->isChecked() && frmCass
                         ? cassette::TapeWaitMs(TrackList, TrackIndex, frmCass->Spacing())
                         : 0;
    if (wait > 0 && FTapeWaitIndex != TrackIndex) {
        FTapeWaitIndex = TrackIndex;
        const int run = FRunNumber;
        const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
        frmMain->lblRecordingStats->SetFontColor(text);
        frmMain->lblRecordingStats->SetCaption(
            QStringLiteral("%1 of %2 s before track %3")
                .arg(cassette::IsFirstOfSide(TrackList, TrackIndex) ? QStringLiteral("leader")
                                                                    : QStringLiteral("gap"))
                .arg(wait / 1000)
                .arg(TrackList[TrackIndex]));
        platform::Platform::Get().After(wait, this, [this, run] {
            if (FRunning && run == FRunNumber) RecordNextTrack();
        });
        return;
    }
    const int n = TrackList[TrackIndex];
    const QString folder = FRecordingFolder;

    const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
    frmMain->lblRecordingTrack->SetFontColor(text);
    frmMain->lblRecordingStats->SetFontColor(text);
    const bool record = frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked() ||
                        frmMain->cbDestCompressed->isChecked();
    QString path;
    if (record) {
        if (!StartRecording(n, folder, path)) return;
        CurrentWaveFile = path;
        FilesMade.emplace_back(n, path);
    } else {
        path = JoinPath(folder, SafeFileName(SourceTrackName(n), FWindowsNames));
    }
    frmMain->lblRecordingTrack->SetCaption(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    FitCaption(frmMain->lblRecordingTrack);
    const auto& lengths = Player()->TrackLengths();
    const QString duration =
        n >= 1 && n <= static_cast<int>(lengths.size()) ? lengths[n - 1].Text : QString();
    frmMain->lblRecordingStats->SetCaption(
        QStringLiteral("track %1   [%2]   duration %3").arg(n).arg(ProgressText()).arg(duration));
    if (record) {
        Verifier->TrackStarting(n, path);
        const platform::CDAudioDevice::ReadCounts reads = ReadCountsNow();
        FReReadsAtTrack = reads.ReReads;
        FCorrectedAtTrack = reads.Corrected;
    }
    try {
        Player()->Play(n);
    } catch (const EMCIDeviceError& e) {
        FailRun(e.Text());
        return;
    }
    // The time left is the new track's from its first frame, not the last one's end.
    ShowPace();
    QCoreApplication::processEvents();
}

QString TdmData::WaveOutputFolder() const {
    return frmMain->cbDestWave->isChecked() ? frmWave->OutputFolder()
           : frmMain->cbDestRA->isChecked() ? frmRA->OutputFolder()
                                            : frmCompress->OutputFolder();
}

bool TdmData::ChooseRecordingFolder() {
    const QString output = WaveOutputFolder();
    FRecordingFolder = output;
    // Without wave output the waves only serve the encoders: they are made apart, so that
    // they take the place of no file of the user's and go without taking one along.
    if (frmMain->cbDestWave->isChecked() ||
        !(frmMain->cbDestRA->isChecked() || frmMain->cbDestCompressed->isChecked()))
        return true;
    QString error;
    FRecordingFolder = FWorkFolders.For(output, &error);
    if (!FRecordingFolder.isEmpty()) return true;
    platform::Platform::Get().Dialog().Message(
        platform::MessageKind::Error,
        QStringLiteral("The wave files of this run cannot be made in\n%1:\n%2.")
            .arg(output, error));
    return false;
}

void TdmData::SettleWorkFolders() {
    if (FRunning || RA->Status() == raEncoding || CompressBusy()) return;
    for (const auto& [was, now] : FWorkFolders.Settle())
        Verifier->FileReplaced(was, now);
}

void TdmData::KeepWave(QString& wave) {
    const QString kept = FWorkFolders.Surface(wave);
    if (kept == wave) return;
    Verifier->FileReplaced(wave, kept);
    wave = kept;
}

platform::CDAudioDevice::ReadCounts TdmData::ReadCountsNow() const {
    const platform::CDAudioDevice* device = Player()->Device();
    return device ? device->ReadStats() : platform::CDAudioDevice::ReadCounts();
}

void TdmData::BeginVerifiedRun() {
    RunOutcome.clear();
    platform::CDAudioDevice* device = Player()->Device();
    if (device && !FRunFromFiles) device->SetReadOffset(FReadOffset);
    // Beside the files: the wave folder, else the folder of the run's other files, where
    // its waves are made; a cassette alone makes no file to keep a log beside.
    const QString folder = frmMain->cbDestWave->isChecked()         ? frmWave->OutputFolder()
                           : frmMain->cbDestRA->isChecked()         ? frmRA->OutputFolder()
                           : frmMain->cbDestCompressed->isChecked() ? frmCompress->OutputFolder()
                                                                    : QString();
    platform::DiscToc toc;
    if (!Player()->TableOfContents(toc)) toc = platform::DiscToc();
    const QString source = FRunFromFiles ? QStringLiteral("audio files")
                           : device      ? device->SourceText()
                                         : QString();
    Verifier->BeginRun(folder, source.isEmpty() ? QStringLiteral("CD drive") : source, toc,
                       Wave->Input().IsCDLine(), !FRunFromFiles);
}

bool TdmData::StartRecording(int track, const QString& folder, QString& path) {
    TRecorder* recorder = Wave->Recorder();
    if (!recorder->Open()) {
        FailRun(Wave->LastError());
        return false;
    }
    // The track's name, made safe and unique in this run; when the system refuses that file
    // (too long a name, say), the track is recorded as "Track n" instead.
    const QString name = SafeFileName(SourceTrackName(track), FWindowsNames);
    const QString fallback = QStringLiteral("Track %1.wav").arg(track);
    QString file =
        UnusedFileName(name.isEmpty() ? fallback : name + QStringLiteral(".wav"), FUsedNames);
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
    if (FRunning) {
        RunOutcome = QStringLiteral("failed: ") +
                     QString(message).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
        frmMain->ClickHandler(2);
    }
    platform::Platform::Get().Dialog().Message(platform::MessageKind::Error, message);
}

void TdmData::RecorderWriteFailed() {
    // The recorder tells this from inside its own buffer handling: abort once it is done.
    QTimer::singleShot(0, this, [this] {
        if (FRunning) FailRun(Wave->LastError());
    });
}

void TdmData::StopRecorder() {
    TRecorder* recorder = Wave->Recorder();
    // Only a capture that ran has lost anything; a second stop counts it no more.
    const bool capturing = recorder->IsOpen();
    recorder->Stop();
    recorder->Close();
    const qint64 lost = capturing ? recorder->FramesLost() : 0;
    if (capturing) LastCaptureFramesLost = lost;
    // A capture that stopped itself (a write failed on a full disk) has a track in the log
    // all the same, with what its file holds.
    const platform::CDAudioDevice::ReadCounts reads = ReadCountsNow();
    Verifier->TrackDone(recorder->FramesLost(),
                        {reads.ReReads - FReReadsAtTrack, reads.Corrected - FCorrectedAtTrack},
                        recorder->FileCDFrames());
    if (lost <= 0) return;
    FramesLost += lost;
    SecondsLost += double(lost) / std::max<int>(1, recorder->SampleRate());
    FilesLosing << CurrentWaveFile.mid(CurrentWaveFile.lastIndexOf(QLatin1Char('/')) + 1);
    frmMain->lblFramesLost->SetCaption(FramesLostText());
    frmMain->lblFramesLost->show();
    // The loss is news; the pace shares its place.
    frmMain->lblSpeed->hide();
}

QString TdmData::FramesLostText() const {
    if (FramesLost <= 0) return {};
    const QString where = FilesLosing.size() == 1
                              ? FilesLosing.front()
                              : QStringLiteral("%1 files").arg(FilesLosing.size());
    return QStringLiteral("frames lost: %1 (%2 s) in %3")
        .arg(FramesLost)
        .arg(SecondsLost, 0, 'f', 2)
        .arg(where);
}

TRunSummary TdmData::RunSummaryNow() const {
    TRunSummary summary;
    summary.Outcome = RunOutcome;
    summary.Lost = FramesLostText();
    summary.Verified =
        Verifier->LogPath().isEmpty()
            ? QString()
            : VerificationText(Verifier->Log(), Verifier->LookupBusy(), summary.Mismatch);
    for (size_t i = 0; i < TrackList.size() && int(i) < TrackIndex && TrackList[i] != -2; ++i)
        if (TrackList[i] >= 0 && frmMain->cbDestCass->isChecked()) ++summary.TapeTracks;
    if (frmMain->cbDestWave->isChecked())
        summary.Files.push_back({QStringLiteral("wave"), frmWave->OutputFolder(),
                                 int(FilesMade.size()), int(FilesMade.size())});
    if (!CompressedFiles.empty()) {
        static const char* const kinds[] = {"FLAC", "Opus", "Ogg Vorbis", "MP3"};
        TRunSummary::TFiles files{QLatin1String(kinds[int(CompressedFiles.front().Job.Format)]),
                                  frmCompress->OutputFolder(), 0, int(CompressedFiles.size())};
        for (const TCompressedFile& file : CompressedFiles)
            files.Made += file.Ended && file.Result.Ok ? 1 : 0;
        summary.Files.push_back(files);
    }
    if (!FRunRealAudio.isEmpty()) {
        TRunSummary::TFiles files{QStringLiteral("RealAudio"), frmRA->OutputFolder(), 0,
                                  int(FRunRealAudio.size())};
        for (int i = 0; i < RA->Source().Count(); ++i) {
            const TSource::TFile& file = RA->Source().File(i);
            if (FRunRealAudio.contains(file.Wave) && file.Encoded && !file.Result.isEmpty())
                ++files.Made;
        }
        summary.Files.push_back(files);
    }
    return summary;
}

void TdmData::ShowRunSummary(const QString& head) {
    // An answer that comes while the program ends finds the windows gone.
    if (!frmMain || !frmWave || !frmRA || !frmCompress) return;
    const TRunSummary summary = RunSummaryNow();
    FSummaryHead = head;
    FSummaryShown = head.isEmpty() ? summary.Text() : head + QStringLiteral(": ") + summary.Text();
    frmMain->Streamer->SetCaption(FSummaryShown);
    frmMain->Streamer->SetFontColor(
        summary.Fault() ? QColor(Qt::red) : widgets::SystemColor(widgets::SysColor::WindowText));
    frmMain->Streamer->PlayOnce();
}

void TdmData::CDTrackFinish(QObject*) {
    if (frmCD) frmCD->UpdateControls();
    if (!FRunning) return;
    // A disc that can no longer be read ends the run as the abort button does; the file
    // recorded so far is kept, and the user is told it is cut short.
    TCompactDisc* player = Player();
    if (player->PlayFailed()) {
        const int track = TrackList[TrackIndex];
        const bool recording = frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked() ||
                               frmMain->cbDestCompressed->isChecked();
        const QString file = CurrentWaveFile.mid(CurrentWaveFile.lastIndexOf(QLatin1Char('/')) + 1);
        QString message = QStringLiteral("Track %1 could not be read to its end:\n%2.\n")
                              .arg(track)
                              .arg(player->PlayFailure());
        message += recording
                       ? QStringLiteral("The run was stopped; \"%1\" is cut short there.").arg(file)
                       : QStringLiteral("The run was stopped.");
        FailRun(message);
        return;
    }
    if (frmMain->cbDestWave->isChecked() || frmMain->cbDestRA->isChecked() ||
        frmMain->cbDestCompressed->isChecked())
        StopRecorder();
    // --- compressed output ---
    if (frmMain->cbDestCompressed->isChecked())
        QueueCompressed(TrackList[TrackIndex], CurrentWaveFile);
    // --- end compressed output ---
    if (FFastRun) {
        const int n = TrackList[TrackIndex];
        const auto& lengths = Player()->TrackLengths();
        if (n >= 1 && n <= static_cast<int>(lengths.size())) FRunDoneMs += lengths[n - 1].Ms;
    }
    // --- RealAudio ---
    if (frmMain->cbDestRA->isChecked() && !FChainToRA)
        QueueRealAudio(CurrentWaveFile, RA->Source().Delete());
    // --- end RealAudio ---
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

// --- RealAudio ---
void TdmData::QueueRealAudio(const QString& wave, bool deleteWave) {
    FRunRealAudio << wave;
    const bool shared = RA->Source().Delete();
    RA->Source().SetDelete(deleteWave);
    RA->Source().Add(wave);
    RA->Source().SetDelete(shared);
    RA->Source().File(RA->Source().Count() - 1).Working = FWorkFolders.Holds(wave);
    if (RA->Status() == raEncoding)
        frmMain->lblEncodingStats->SetCaption(QStringLiteral("file %1 of %2")
                                                  .arg(RA->Source().Index() + 1)
                                                  .arg(RA->Source().Count()));
    else
        RA->Encode(RA->Source().Index() + 1);
}

void TdmData::RAEncodeBegin(const QString& strMsg, int Index) {
    const QString name = strMsg.mid(strMsg.lastIndexOf(QLatin1Char('/')) + 1);
    if (frmMain->pnlProgress->isVisible()) {
        const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
        frmMain->lblEncodingTrack->SetFontColor(text);
        frmMain->lblEncodingStats->SetFontColor(text);
        frmMain->lblEncodingTrack->SetCaption(name);
        FitCaption(frmMain->lblEncodingTrack);
        frmMain->lblEncodingStats->SetCaption(
            QStringLiteral("file %1 of %2").arg(Index + 1).arg(RA->Source().Count()));
    } else if (!FRunning) {
        frmMain->Streamer->SetCaption(
            QStringLiteral("encoding ") + name +
            (FEndWhenEncoded ? QStringLiteral("; Corvelle ends when the encoder is done")
                             : QString()));
        frmMain->Streamer->Restart();
    }
}

void TdmData::RAEncodeError(const QString& strMsg, int) {
    if (frmMain->pnlProgress->isVisible()) {
        frmMain->lblEncodingTrack->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
        frmMain->lblEncodingStats->SetCaption(QStringLiteral("not encoded"));
    }
    // Once a run: every track after the first would only say it again.
    if (FEncodeErrorTold) return;
    FEncodeErrorTold = FRunning;
    frmMain->Streamer->SetCaption(strMsg);
    frmMain->Streamer->SetFontColor(Qt::red);
    frmMain->Streamer->PlayOnce();
    // A box now would hold the run up at this track; it comes when the run is over.
    if (FRunning) {
        FEncodeError = strMsg;
        return;
    }
    QTimer::singleShot(0, this, [this, strMsg] { ShowEncodeError(strMsg); });
}

void TdmData::ShowEncodeError(const QString& message) {
    const bool was = SuspendStayOnTop(frmMain);
    platform::Platform::Get().Dialog().Message(
        platform::MessageKind::Error,
        message + QStringLiteral(".\nThe wave files it was to encode are kept."));
    RestoreStayOnTop(frmMain, was);
}

void TdmData::RunStarting() {
    FRunRealAudio.clear();
    FEncodeError.clear();
    FEncodeErrorTold = false;
    FEndWhenEncoded = false;
}

void TdmData::RunEnded() {
    FEncodeErrorTold = false;
    if (FEncodeError.isEmpty()) return;
    const QString message = FEncodeError;
    FEncodeError.clear();
    ShowEncodeError(message);
}

bool TdmData::EncoderLetsEnd() {
    if (RA->Status() != raEncoding) return CompressLetsEnd();
    const QString wave = RA->Source().List().value(RA->Source().Index());
    const bool was = SuspendStayOnTop(frmMain);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("The encoder is still encoding ") +
            wave.mid(wave.lastIndexOf(QLatin1Char('/')) + 1) +
            QStringLiteral(".\nWait until it is done, or stop it now? A stopped encoder's "
                           "wave file is kept."),
        {QStringLiteral("&Wait"), QStringLiteral("&Stop")}, 0);
    RestoreStayOnTop(frmMain, was);
    // It may have finished while the question was open.
    if (RA->Status() != raEncoding) return CompressLetsEnd();
    if (answer == 1) {
        RA->StopNow();
        return !CompressBusy() || StopCompressing();
    }
    FEndWhenEncoded = true;
    frmMain->Streamer->SetCaption(QStringLiteral("encoding ") +
                                  wave.mid(wave.lastIndexOf(QLatin1Char('/')) + 1) +
                                  QStringLiteral("; Corvelle ends when the encoder is done"));
    frmMain->Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    frmMain->Streamer->SetActive(true);
    return false;
}

void TdmData::EncoderIdle() {
    SettleWorkFolders();
    if (!FEndWhenEncoded || FRunning || RA->Status() == raEncoding || CompressBusy()) return;
    // Out of the encoder's own handling first.
    QTimer::singleShot(0, frmMain, [window = frmMain] { window->close(); });
}

void TdmData::RAEncodeEnd(const QString& strMsg, int Index) {
    frmMain->lblEncodingTrack->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    const bool last = RA->Source().Index() == RA->Source().Count() - 1;
    frmMain->lblEncodingStats->SetCaption(
        last && FRunning ? QStringLiteral("waiting for the next file") : QString());
    if (FRunning || !(last || EncodeStopped)) return;
    // Compressed files still to come: their end says when all is done.
    if (CompressBusy()) {
        EncodeStopped = false;
        return;
    }
    // The marquee says "complete" only of a file that was made; a wave kept has said why.
    const TSource::TFile& file = RA->Source().File(Index);
    const bool made = file.Encoded && !file.Result.isEmpty();
    if (last && made) {
        ShowRunSummary(QStringLiteral("encoding complete"));
    } else if (!last) {
        // Stopped by an abort: the word tells the files that were not made.
        ShowRunSummary();
    } else if (!file.Kept) {
        frmMain->Streamer->SetCaption(
            QStringLiteral("encoding ended: no RealAudio file was made of ") +
            strMsg.mid(strMsg.lastIndexOf(QLatin1Char('/')) + 1));
        frmMain->Streamer->SetFontColor(Qt::red);
        frmMain->Streamer->PlayOnce();
    }
    EncodeStopped = false;
    if (ScreenSaverWasActive && DisableScreenSaver())
        platform::Platform::Get().Saver().SetActive(true);
}
// --- end RealAudio ---

// --- compressed output ---
namespace {

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TdmData::CompressRunStarting() {
    CompressedFiles.clear();
    // Jobs the last run left in the queue are still made, but are no files of this run.
    for (TQueued& queued : FQueued)
        queued.File = -1;
    FUsedTargets.clear();
    FRunAborted = false;
    ++FAlbum;
    FAlbumHasJobs = false;
    FChainToRA = frmMain->cbDestCompressed->isChecked() && frmMain->cbDestRA->isChecked() &&
                 !frmMain->cbDestWave->isChecked();
}

void TdmData::KeepQueuedWaves(const QString& folder) {
    for (const TQueued& queued : FQueued)
        if (!queued.Ended && QFileInfo(queued.Wave).absolutePath() == folder)
            FUsedNames.insert(QFileInfo(queued.Wave).fileName());
}

void TdmData::CompressRunEnded() {
    // An aborted run's files are not the album: they get no album gain.
    if (!FRunAborted && FAlbumHasJobs && frmCompress->ReplayGain()) Compressor->EndAlbum(FAlbum);
    FAlbumHasJobs = false;
}

void TdmData::QueueCompressed(int track, const QString& wave) {
    compressed::TJob job;
    job.Wave = wave;
    job.Format = *frmCompress->Format();
    job.Quality = frmCompress->Quality();
    if (FRunFromFiles) {
        // Files carry their names in the list, and the disc's album is not theirs; they are
        // numbered as the files of this run, whatever rows were left out.
        const auto count = [this](size_t end) {
            return int(std::count_if(TrackList.begin(), TrackList.begin() + qsizetype(end),
                                     [](int n) { return n >= 0; }));
        };
        job.Tags = FileTrackTags(count(size_t(TrackIndex) + 1), count(TrackList.size()),
                                 SourceTrackName(track), frmFiles->TrackPath(track));
    } else {
        job.Tags =
            TrackTags(track, SourceTrackName(track), frmCD->Album(), Player()->TotalTracks());
    }
    job.Target = CompressedTarget(frmCompress->Pattern(), job.Tags, job.Format,
                                  frmCompress->OutputFolder(), FUsedTargets);
    job.ReplayGain = frmCompress->ReplayGain();
    // The wave only serves this queue: it goes once its file is made. With wave output it
    // stays, and a RealAudio encoder that shares it deletes it itself.
    job.DeleteWave = !frmMain->cbDestWave->isChecked() && !FChainToRA;
    job.Album = FAlbum;
    FAlbumHasJobs = true;
    CompressedFiles.push_back({track, job, false, {}});
    const bool busy = Compressor->Busy();
    const int index = Compressor->Add(job);
    if (index >= 0) {
        // The queue counts from 0 again once it was empty.
        FQueued.resize(size_t(index));
        FQueued.push_back({int(CompressedFiles.size()) - 1, wave, job.Target, false});
    }
    if (busy)
        frmMain->lblEncodingStats->SetCaption(
            QStringLiteral("file %1 of %2").arg(Compressor->Index() + 1).arg(Compressor->Count()));
}

void TdmData::CompressBegin(int index, const compressed::TJob& job) {
    const QString name = NameOf(job.Target);
    if (frmMain->pnlProgress->isVisible()) {
        const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
        frmMain->lblEncodingTrack->SetFontColor(text);
        frmMain->lblEncodingStats->SetFontColor(text);
        frmMain->lblEncodingTrack->SetCaption(name);
        FitCaption(frmMain->lblEncodingTrack);
        frmMain->lblEncodingStats->SetCaption(
            QStringLiteral("file %1 of %2").arg(index + 1).arg(Compressor->Count()));
    } else if (!FRunning) {
        // After the run, as the run's end said it: the whole path of the file at work.
        frmMain->Streamer->SetCaption(
            QStringLiteral("encoding ") + job.Target +
            (FEndWhenEncoded ? QStringLiteral("; Corvelle ends when the encoder is done")
                             : QString()));
        frmMain->Streamer->Restart();
    }
}

void TdmData::CompressEnd(int index, const compressed::TJob& job,
                          const compressed::TResult& result) {
    const bool known = index >= 0 && size_t(index) < FQueued.size();
    if (known) FQueued[size_t(index)].Ended = true;
    const int file = known ? FQueued[size_t(index)].File : -1;
    if (file >= 0 && size_t(file) < CompressedFiles.size()) {
        CompressedFiles[size_t(file)].Ended = true;
        CompressedFiles[size_t(file)].Result = result;
    }
    frmMain->lblEncodingTrack->SetFontColor(widgets::SystemColor(widgets::SysColor::BtnShadow));
    const bool last = index >= Compressor->Count() - 1;
    frmMain->lblEncodingStats->SetCaption(!result.Ok ? QStringLiteral("not encoded")
                                          : last && FRunning
                                              ? QStringLiteral("waiting for the next file")
                                              : QString());
    // Nothing else is to be made of a wave that served this queue alone: a failure brings it
    // out of the working folder.
    QString wave = job.Wave;
    if (!result.Ok) {
        // The wave stays whenever its file could not be made; where it only served the
        // queue, the user is told where it is.
        const bool kept = job.DeleteWave || FChainToRA;
        if (job.DeleteWave) KeepWave(wave);
        FLastFailure =
            kept ? QStringLiteral("kept %1: %2").arg(NameOf(wave), result.Reason)
                 : QStringLiteral("%1 not made: %2").arg(NameOf(job.Target), result.Reason);
        frmMain->Streamer->SetCaption(FLastFailure);
        frmMain->Streamer->SetFontColor(Qt::red);
        frmMain->Streamer->PlayOnce();
    }
    // The RealAudio encoder of this run gets the wave now, and deletes it only when the
    // compressed file was made as well.
    if (FChainToRA && file >= 0 && !FRunAborted) QueueRealAudio(job.Wave, result.Ok);
    // A wave that only served the queue is gone: the copy log names what the track became,
    // or why it did not.
    if (result.Ok && job.DeleteWave) Verifier->FileReplaced(job.Wave, result.Target);
    if (!result.Ok && file >= 0) Verifier->FileFailed(wave, job.Target, result.Reason);
    CompressSettled();
}

void TdmData::CompressAlbumDone(int) {
    CompressSettled();
}

void TdmData::CompressSettled() {
    if (FRunning || RA->Status() == raEncoding || CompressBusy()) return;
    const auto notMade =
        std::count_if(CompressedFiles.begin(), CompressedFiles.end(),
                      [](const TCompressedFile& file) { return !file.Ended || !file.Result.Ok; });
    // The last file's failure says why in its own words; files an abort dropped are counted.
    const bool lastFailed = !CompressedFiles.empty() && CompressedFiles.back().Ended &&
                            !CompressedFiles.back().Result.Ok;
    if (!lastFailed && notMade == 0) {
        ShowRunSummary(QStringLiteral("encoding complete"));
    } else {
        frmMain->Streamer->SetCaption(
            lastFailed ? FLastFailure
                       : QStringLiteral("encoding ended: %1 of %2 files not made, their waves kept")
                             .arg(notMade)
                             .arg(CompressedFiles.size()));
        frmMain->Streamer->SetFontColor(Qt::red);
        frmMain->Streamer->PlayOnce();
    }
    if (ScreenSaverWasActive && DisableScreenSaver())
        platform::Platform::Get().Saver().SetActive(true);
    EncoderIdle();
}

QString TdmData::CompressingFile() const {
    const int index = Compressor->Index();
    return index >= 0 && size_t(index) < FQueued.size() ? FQueued[size_t(index)].Target : QString();
}

bool TdmData::CompressLetsEnd() {
    if (!CompressBusy()) return true;
    const QString file = NameOf(CompressingFile());
    const bool was = SuspendStayOnTop(frmMain);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("Corvelle is still making compressed files") +
            (file.isEmpty() ? QString() : QStringLiteral(" (now ") + file + QLatin1Char(')')) +
            QStringLiteral(".\nWait until they are done, or stop after the file at work? The "
                           "wave files of those not made are kept."),
        {QStringLiteral("&Wait"), QStringLiteral("&Stop")}, 0);
    RestoreStayOnTop(frmMain, was);
    if (!CompressBusy()) return true;
    if (answer == 1) return StopCompressing();
    FEndWhenEncoded = true;
    frmMain->Streamer->SetCaption(QStringLiteral("encoding ") + file +
                                  QStringLiteral("; Corvelle ends when the encoder is done"));
    frmMain->Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    frmMain->Streamer->SetActive(true);
    return false;
}
bool TdmData::StopCompressing() {
    Compressor->Stop();
    if (!CompressBusy()) return true;
    // Ending now would abandon the file at work: the program ends once it is whole.
    FEndWhenEncoded = true;
    frmMain->Streamer->SetCaption(QStringLiteral("finishing ") + NameOf(CompressingFile()) +
                                  QStringLiteral("; Corvelle ends when it is done"));
    frmMain->Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    frmMain->Streamer->SetActive(true);
    return false;
}
// --- end compressed output ---

void TdmData::CDProgress(QObject*) {
    if (!FRunFromFiles && frmCD && frmCD->isVisible()) frmCD->ShowProgress();
    if (frmMain->pnlProgress->isVisible())
        frmMain->lblProgress->SetCaption(QStringLiteral("%1%").arg(Player()->PositionPC()));
    ShowPace();
}

void TdmData::ShowPace() {
    if (!FFastRun || !FRunning || TrackIndex >= static_cast<int>(TrackList.size())) return;
    const int n = TrackList[TrackIndex];
    const auto& lengths = Player()->TrackLengths();
    const qint64 trackMs = n >= 1 && n <= static_cast<int>(lengths.size()) ? lengths[n - 1].Ms : 0;
    const qint64 played = std::clamp<qint64>(Player()->PositionMS(), 0, trackMs);
    frmMain->lblSpeed->SetCaption(
        FPace.Text(FRunDoneMs + played, trackMs - played, FRunClock.elapsed()));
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
        Lookup->Cancel();
        if (frmCD) frmCD->StoreNamesInCatalogue();
        // A run from the files goes on whatever the CD drive does.
        if (FRunning && !FRunFromFiles) frmMain->ClickHandler(2);
        // The disc has gone, and its tracks with it; its names wait in the catalogue.
        if (frmCD && (!FRunning || FRunFromFiles)) frmCD->FillGrid();
        break;
    default:
        break;
    }
}

QString TdmData::CatalogueFileName() {
    const QString path = CataloguePath();
    // The user's data folder is made for it; a folder beside the program is there.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return path;
}

QString TdmData::DiscKey() const {
    const TCDStatus s = CD->Status();
    if (s != csReady && s != csPlaying && s != csPaused) return {};
    std::vector<TTrackLength> lengths = CD->TrackLengths();
    const int total = CD->TotalTracks();
    if (total >= 0 && size_t(total) < lengths.size()) lengths.resize(size_t(total));
    return DiscKeyOf(lengths);
}

void TdmData::SetGridKey(const QString& key) {
    FGridKey = key;
    FGridLoadFailed = false;
}

bool TdmData::HasDiscNames(const QString& key) {
    return !QDB->FileName().isEmpty() && QDB->ItemCount() > 0 &&
           QDB->Find(EncodeAnsi(key).left(255));
}

std::optional<QByteArray> TdmData::ReadCatalogueItem(const QString& key) {
    if (QDB->FileName().isEmpty() || QDB->ItemCount() == 0) return std::nullopt;
    if (!QDB->Find(EncodeAnsi(key).left(255))) return std::nullopt;
    QByteArray item;
    try {
        QBuffer buffer(&item);
        buffer.open(QIODevice::ReadWrite);
        QDB->GetItem(buffer);
    } catch (const cd::EQDBError&) {
        return std::nullopt;
    }
    return item;
}

void TdmData::WriteCatalogueItem(const QString& key, QByteArray item) {
    if (QDB->FileName().isEmpty()) return;
    try {
        QBuffer buffer(&item);
        buffer.open(QIODevice::ReadOnly);
        const QByteArray k = EncodeAnsi(key).left(255);
        if (QDB->ItemCount() > 0 && QDB->Find(k))
            QDB->ChangeItem(buffer);
        else
            QDB->AddItem(buffer, k);
        // Written through now, so that a crash later loses none of it.
        QDB->Save();
    } catch (const cd::EQDBError&) {
        // A catalogue that cannot take the item leaves it where it came from.
    }
}

bool TdmData::LoadDiscNames(const QString& key, widgets::TSortGrid* grid) {
    const bool ok = [&] {
        const std::optional<QByteArray> item = ReadCatalogueItem(key);
        if (!item) return false;
        const QStringList lines = SplitNames(*item);
        const int total = CD->TotalTracks();
        const std::vector<TTrackLength>& lengths = CD->TrackLengths();
        grid->SetRowCount(total + 1);
        for (int i = 0; i < lines.size(); ++i) {
            if (i >= total) return false;
            grid->SetCells(0, i + 1, QString::number(i + 1) + QLatin1Char(' '));
            const QString length = size_t(i) < lengths.size() ? lengths[size_t(i)].Text : QString();
            grid->SetCells(1, i + 1, length + QLatin1Char(' '));
            grid->SetCells(2, i + 1, lines[i]);
        }
        return true;
    }();
    if (key == FGridKey) FGridLoadFailed = !ok;
    return ok;
}

void TdmData::SaveDiscNames(const QString& key, widgets::TSortGrid* grid) {
    if (key.isEmpty() || !grid) return;
    QStringList names;
    bool allEmpty = true;
    for (int row = 1; row < grid->RowCount(); ++row) {
        names << grid->Cells(2, row);
        allEmpty = allEmpty && names.back().isEmpty();
    }
    if (key == FGridKey && FGridLoadFailed && allEmpty) return;
    WriteCatalogueItem(key, NamesItem(names));
}

std::optional<discinfo::AlbumData> TdmData::LoadAlbumData(const QString& key) {
    if (key.isEmpty()) return std::nullopt;
    const std::optional<QByteArray> item = ReadCatalogueItem(AlbumKeyOf(key));
    if (!item) return std::nullopt;
    return discinfo::ParseAlbumItem(*item);
}

void TdmData::SaveAlbumData(const QString& key, const discinfo::AlbumData& album) {
    if (key.isEmpty() || album.Empty()) return;
    WriteCatalogueItem(AlbumKeyOf(key), discinfo::AlbumItem(album));
}
