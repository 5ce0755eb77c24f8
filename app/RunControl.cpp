// The control panel's part in a copy run: it makes the plan of the windows, has the engine run
// it, and shows what the engine tells of it (the progress view's labels, the marquee, the
// boxes); at the end of the program it asks about the encoders still at work.

#include <QCoreApplication>
#include <QTimer>

#include "app/DiscLookup.h"
#include "app/Frame.h"
#include "app/PlanOfWindows.h"
#include "app/Streamer.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "compressed/CompressedOutput.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "platform/Platform.h"
#include "realaudio/RealAudioOutput.h"
#include "realaudio/dmReal.h"
#include "run/Engine.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"

namespace {

// The tool windows that are visible follow the run's state, in this order.
void RefreshToolWindows() {
    for (TProgramForm* w : std::initializer_list<TProgramForm*>{frmCD, frmCass, frmRA, frmWave,
                                                                frmCompress, frmFiles})
        if (w && w->isVisible()) w->ApplyRunState();
}

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool IsRealAudio(const run::TEvent& e) {
    return e.Output == QLatin1String("ra");
}

const QString EndsWhenEncoded = QStringLiteral("; Corvelle ends when the encoder is done");

} // namespace

void TfrmMain::StartRun() {
    dmData->Engine->Start(PlanOfWindows());
    UpdateControlPanel();
}

void TfrmMain::AbortRun() {
    dmData->Engine->Abort();
}

void TfrmMain::FitCaption(widgets::TRotateLabel* label) {
    const int room = pnlProgress->width() - label->x() - 16;
    QString caption = label->Caption();
    while (room < label->width() && !caption.isEmpty()) {
        caption.chop(1);
        label->SetCaption(caption);
    }
}

void TfrmMain::RunEvent(const run::TEvent& e) {
    run::TEngine& engine = *dmData->Engine;
    const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
    const QColor grey = widgets::SystemColor(widgets::SysColor::BtnShadow);
    using Kind = run::TEventKind;
    switch (e.Kind) {
    case Kind::Fault:
        platform::Platform::Get().Dialog().Message(platform::MessageKind::Error, e.Text);
        break;
    case Kind::Starting:
        if (frmCD) frmCD->StoreNamesInCatalogue();
        lblRecordingTrack->SetCaption(QString());
        lblRecordingStats->SetCaption(QString());
        lblProgress->SetCaption(QString());
        lblFramesLost->SetCaption(QString());
        lblFramesLost->hide();
        if (engine.BehindBusy()) {
            lblEncodingTrack->SetFontColor(text);
        } else {
            // The last run's "waiting for the next file" is no news of this one.
            lblEncodingTrack->SetCaption(QString());
            lblEncodingStats->SetCaption(QString());
        }
        // A message of the last run ("stopping ... please wait") is no news of this one.
        Streamer->SetCaption(QString());
        Streamer->SetActive(false);
        FEncodeError.clear();
        FEncodeErrorTold = false;
        FEndWhenEncoded = false;
        ProgressView();
        QCoreApplication::processEvents();
        break;
    case Kind::RunStarted:
        RefreshToolWindows();
        // The panel shows the run while the user starts the tape.
        UpdateControlPanel();
        break;
    case Kind::Prompt: {
        // The run waits on it; Abort beside OK aborts the run as the abort button does.
        const bool was = SuspendStayOnTop(this);
        const bool ok =
            platform::Platform::Get().Dialog().Prompt(platform::MessageKind::Information, e.Text);
        RestoreStayOnTop(this, was);
        engine.Answer(ok);
        break;
    }
    case Kind::Recording:
        lblSpeed->SetCaption(QString());
        lblSpeed->setVisible(e.Ok);
        break;
    case Kind::TapeWait:
        lblRecordingStats->SetFontColor(text);
        lblRecordingStats->SetCaption(QStringLiteral("%1 of %2 s before track %3")
                                          .arg(e.Text)
                                          .arg(int(e.Seconds))
                                          .arg(e.Track));
        break;
    case Kind::TrackStarted:
        lblRecordingTrack->SetFontColor(text);
        lblRecordingStats->SetFontColor(text);
        lblRecordingTrack->SetCaption(NameOf(e.File));
        FitCaption(lblRecordingTrack);
        lblRecordingStats->SetCaption(
            QStringLiteral("track %1   [%2]   duration %3").arg(e.Track).arg(e.Text, e.Duration));
        break;
    case Kind::Progress:
        if (e.Percent && pnlProgress->isVisible())
            lblProgress->SetCaption(QStringLiteral("%1%").arg(int(*e.Percent)));
        if (e.Ok) lblSpeed->SetCaption(e.Text);
        break;
    case Kind::FramesLost:
        lblFramesLost->SetCaption(e.Text);
        lblFramesLost->show();
        // The loss is news; the pace shares its place.
        lblSpeed->hide();
        break;
    case Kind::TrackDone:
        lblRecordingTrack->SetFontColor(grey);
        lblRecordingStats->SetFontColor(grey);
        lblProgress->SetCaption(QStringLiteral("0%"));
        break;
    case Kind::Stopping:
        Streamer->SetCaption(QStringLiteral("stopping ... please wait"));
        Streamer->SetFontColor(Qt::red);
        Streamer->PlayOnce();
        QCoreApplication::processEvents();
        break;
    case Kind::RunEnded: {
        SetupView();
        lblSpeed->hide();
        if (e.Ok) {
            // A run that lost audio says so; one that lost none says nothing of it. The
            // screen saver comes back when the encoders are done.
            const QString lost = engine.FramesLostText();
            Streamer->SetCaption((lost.isEmpty() ? QString() : lost + QStringLiteral("   ")) +
                                 QStringLiteral("encoding ") +
                                 (e.File.isEmpty() ? QStringLiteral("the album gain") : e.File));
            Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
            Streamer->SetActive(true);
        } else {
            // The run's word: what it made and how it was checked ("stopping ... please
            // wait" is over). While files are still made, their end says it.
            ShowRunSummary();
        }
        RefreshToolWindows();
        UpdateControlPanel();
        // An encoder that could not be started during the run is told now, when the box
        // holds nothing up.
        FEncodeErrorTold = false;
        if (!FEncodeError.isEmpty()) {
            const QString message = FEncodeError;
            FEncodeError.clear();
            ShowEncodeError(message);
        }
        dmData->Lookup->RunEnded();
        break;
    }
    case Kind::EncodeBegun: {
        const QString name = NameOf(IsRealAudio(e) ? e.Wave : e.File);
        if (pnlProgress->isVisible()) {
            lblEncodingTrack->SetFontColor(text);
            lblEncodingStats->SetFontColor(text);
            lblEncodingTrack->SetCaption(name);
            FitCaption(lblEncodingTrack);
            lblEncodingStats->SetCaption(
                QStringLiteral("file %1 of %2").arg(e.Index + 1).arg(e.Count));
        } else if (!engine.Running()) {
            // After the run, as the run's end said it: RealAudio names the wave, the
            // compressed files their whole path.
            Streamer->SetCaption(QStringLiteral("encoding ") + (IsRealAudio(e) ? name : e.File) +
                                 (FEndWhenEncoded ? EndsWhenEncoded : QString()));
            Streamer->Restart();
        }
        break;
    }
    case Kind::QueueGrew:
        lblEncodingStats->SetCaption(QStringLiteral("file %1 of %2").arg(e.Index + 1).arg(e.Count));
        break;
    case Kind::EncodeEnded: {
        lblEncodingTrack->SetFontColor(grey);
        const bool last = e.Index >= e.Count - 1;
        if (!IsRealAudio(e)) {
            lblEncodingStats->SetCaption(!e.Ok ? QStringLiteral("not encoded")
                                         : last && engine.Running()
                                             ? QStringLiteral("waiting for the next file")
                                             : QString());
            break;
        }
        lblEncodingStats->SetCaption(
            last && engine.Running() ? QStringLiteral("waiting for the next file") : QString());
        if (engine.Running() || !(last || e.Stopped)) break;
        // Compressed files still to come: their end says when all is done.
        if (dmData->CompressedOut->Busy()) break;
        // The marquee says "complete" only of a file that was made; a wave kept has said why.
        if (last && e.Ok) {
            ShowRunSummary(QStringLiteral("encoding complete"));
        } else if (!last) {
            // Stopped by an abort: the word tells the files that were not made.
            ShowRunSummary();
        } else if (!e.Kept) {
            Streamer->SetCaption(QStringLiteral("encoding ended: no RealAudio file was made of ") +
                                 NameOf(e.Wave));
            Streamer->SetFontColor(Qt::red);
            Streamer->PlayOnce();
        }
        break;
    }
    case Kind::FileMade:
        break;
    case Kind::FileFailed:
        // The RealAudio encoder tells of its files in its own words (a wave kept, an
        // encoder that cannot start).
        if (IsRealAudio(e)) break;
        FLastFailure = e.Kept ? QStringLiteral("kept %1: %2").arg(NameOf(e.Wave), e.Text)
                              : QStringLiteral("%1 not made: %2").arg(NameOf(e.File), e.Text);
        Streamer->SetCaption(FLastFailure);
        Streamer->SetFontColor(Qt::red);
        Streamer->PlayOnce();
        break;
    case Kind::WaveKept:
        Streamer->SetCaption(QStringLiteral("kept %1: %2").arg(NameOf(e.Wave), e.Text));
        Streamer->SetFontColor(Qt::red);
        Streamer->PlayOnce();
        break;
    case Kind::EncoderStopped:
        Streamer->SetCaption(
            QStringLiteral("%1: %2; its wave file is kept").arg(NameOf(e.Wave), e.Text));
        Streamer->SetFontColor(Qt::red);
        Streamer->PlayOnce();
        break;
    case Kind::EncoderFault:
        if (pnlProgress->isVisible()) {
            lblEncodingTrack->SetFontColor(grey);
            lblEncodingStats->SetCaption(QStringLiteral("not encoded"));
        }
        // Once a run: every track after the first would only say it again.
        if (FEncodeErrorTold) break;
        FEncodeErrorTold = engine.Running();
        Streamer->SetCaption(e.Text);
        Streamer->SetFontColor(Qt::red);
        Streamer->PlayOnce();
        // A box now would hold the run up at this track; it comes when the run is over.
        if (engine.Running()) {
            FEncodeError = e.Text;
            break;
        }
        QTimer::singleShot(0, this, [this, message = e.Text] { ShowEncodeError(message); });
        break;
    case Kind::Settled:
        if (!IsRealAudio(e)) ShowCompressedWord();
        // Out of the encoder's own handling first.
        if (FEndWhenEncoded) QTimer::singleShot(0, this, [this] { close(); });
        break;
    }
}

void TfrmMain::ShowCompressedWord() {
    const std::vector<compressed::TCompressedOutput::TFile>& files =
        dmData->CompressedOut->RunFiles();
    const auto notMade = std::count_if(files.begin(), files.end(), [](const auto& file) {
        return !file.Ended || !file.Result.Ok;
    });
    // The last file's failure says why in its own words; files an abort dropped are counted.
    const bool lastFailed = !files.empty() && files.back().Ended && !files.back().Result.Ok;
    if (!lastFailed && notMade == 0) {
        ShowRunSummary(QStringLiteral("encoding complete"));
        return;
    }
    Streamer->SetCaption(
        lastFailed ? FLastFailure
                   : QStringLiteral("encoding ended: %1 of %2 files not made, their waves kept")
                         .arg(notMade)
                         .arg(files.size()));
    Streamer->SetFontColor(Qt::red);
    Streamer->PlayOnce();
}

void TfrmMain::ShowRunSummary(const QString& head) {
    // An answer that comes while the program ends finds the engine gone.
    if (!dmData || !dmData->Engine) return;
    const TRunSummary summary = dmData->Engine->Summary();
    FSummaryHead = head;
    FSummaryShown = head.isEmpty() ? summary.Text() : head + QStringLiteral(": ") + summary.Text();
    Streamer->SetCaption(FSummaryShown);
    Streamer->SetFontColor(summary.Fault() ? QColor(Qt::red)
                                           : widgets::SystemColor(widgets::SysColor::WindowText));
    Streamer->PlayOnce();
}

void TfrmMain::RunVerified() {
    // While files are still made, the word at their end tells the answer; after it, the word
    // takes the answer unless other news has replaced it since.
    if (!dmData || !dmData->Engine) return;
    if (dmData->Engine->Running() || dmData->Engine->BehindBusy()) return;
    if (Streamer->Caption() == FSummaryShown) ShowRunSummary(FSummaryHead);
}

void TfrmMain::ShowEncodeError(const QString& message) {
    const bool was = SuspendStayOnTop(this);
    platform::Platform::Get().Dialog().Message(
        platform::MessageKind::Error,
        message + QStringLiteral(".\nThe wave files it was to encode are kept."));
    RestoreStayOnTop(this, was);
}

bool TfrmMain::EncoderLetsEnd() {
    realaudio::TRealAudioOutput& ra = *dmData->RealAudioOut;
    if (!ra.Busy()) return CompressLetsEnd();
    const QString wave = NameOf(ra.WorkingOn());
    const bool was = SuspendStayOnTop(this);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("The encoder is still encoding ") + wave +
            QStringLiteral(".\nWait until it is done, or stop it now? A stopped encoder's "
                           "wave file is kept."),
        {QStringLiteral("&Wait"), QStringLiteral("&Stop")}, 0);
    RestoreStayOnTop(this, was);
    // It may have finished while the question was open.
    if (!ra.Busy()) return CompressLetsEnd();
    if (answer == 1) {
        ra.StopNow();
        return !dmData->CompressedOut->Busy() || StopCompressing();
    }
    FEndWhenEncoded = true;
    Streamer->SetCaption(QStringLiteral("encoding ") + wave + EndsWhenEncoded);
    Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    Streamer->SetActive(true);
    return false;
}

bool TfrmMain::CompressLetsEnd() {
    compressed::TCompressedOutput& compressed = *dmData->CompressedOut;
    if (!compressed.Busy()) return true;
    const QString file = NameOf(compressed.WorkingOn());
    const bool was = SuspendStayOnTop(this);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("Corvelle is still making compressed files") +
            (file.isEmpty() ? QString() : QStringLiteral(" (now ") + file + QLatin1Char(')')) +
            QStringLiteral(".\nWait until they are done, or stop after the file at work? The "
                           "wave files of those not made are kept."),
        {QStringLiteral("&Wait"), QStringLiteral("&Stop")}, 0);
    RestoreStayOnTop(this, was);
    if (!compressed.Busy()) return true;
    if (answer == 1) return StopCompressing();
    FEndWhenEncoded = true;
    Streamer->SetCaption(QStringLiteral("encoding ") + file + EndsWhenEncoded);
    Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    Streamer->SetActive(true);
    return false;
}

bool TfrmMain::StopCompressing() {
    compressed::TCompressedOutput& compressed = *dmData->CompressedOut;
    if (compressed.StopAfterCurrent()) return true;
    // Ending now would abandon the file at work: the program ends once it is whole.
    FEndWhenEncoded = true;
    Streamer->SetCaption(QStringLiteral("finishing ") + NameOf(compressed.WorkingOn()) +
                         QStringLiteral("; Corvelle ends when it is done"));
    Streamer->SetFontColor(widgets::SystemColor(widgets::SysColor::ActiveCaption));
    Streamer->SetActive(true);
    return false;
}
