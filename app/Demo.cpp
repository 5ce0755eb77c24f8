#include "app/Demo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>

#include "app/DemoCheck.h"
#include "app/DiscLookup.h"
#include "app/Frame.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cassette/dmJCard.h"
#include "cd/dmCD.h"
#include "compressed/CompressedOutput.h"
#include "compressed/dmCompress.h"
#include "files/FileList.h"
#include "files/dmFiles.h"
#include "platform/CDSelect.h"
#include "platform/DiscImage.h"
#include "platform/Network.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "run/Engine.h"
#include "verify/CopyVerifier.h"
#include "wave/dmWave.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// A press and a release in the middle of a control, as the mouse gives them.
void Click(QWidget* control) {
    const QPointF at(control->width() / 2.0, control->height() / 2.0);
    const QPointF global = control->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

void Say(const QString& line) {
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QString FormatText(const demo::WaveContents& wave) {
    return u"%1 Hz %2-bit %3"_s.arg(QString::number(wave.SampleRate),
                                    QString::number(wave.BitsPerSample),
                                    wave.Channels == 2 ? u"stereo"_s : u"mono"_s);
}

// A lossy file may be this much longer or shorter than its track: the codec's padding.
constexpr double LossyLengthTolerance = 0.1;

constexpr qint64 MostRunMs = 30 * 60 * 1000;
// Watch ticks (50 ms each) with neither a run nor an encoder at work before the demo ends.
constexpr int IdleTicksToEnd = 20;
// A lookup ends at the network's timeout; this much more is slack for the event loop.
constexpr qint64 WaitBeyondTimeoutMs = 2000;

} // namespace

TDemo::TDemo() {
    FWatch.setInterval(50);
    connect(&FWatch, &QTimer::timeout, this, [this] { Watch(); });
}

bool TDemo::Wanted() {
    return !qEnvironmentVariableIsEmpty("CORVELLE_DEMO");
}

void TDemo::Start() {
    QTimer::singleShot(0, this, [this] { Prepare(); });
}

void TDemo::Prepare() {
    FOut = qEnvironmentVariable("CORVELLE_OUT");
    if (FOut.isEmpty()) FOut = QDir::current().filePath(u"demo-output"_s);
    FOut = QDir(FOut).absolutePath();
    QDir().mkpath(FOut);
    const QString files = qEnvironmentVariable("CORVELLE_FILES");
    if (!files.isEmpty()) {
        // A folder, or a playlist of files (its names kept): the audio files source plays them.
        std::vector<files::PlaylistEntry> entries;
        if (QFileInfo(files).isDir()) {
            for (const QString& path : files::AudioFilesOf(files))
                entries.push_back({path});
        } else {
            QString why;
            entries = files::ReadPlaylistFile(files, &why);
            if (!why.isEmpty()) Say(u"CORVELLE_FILES: %1 cannot be read: %2"_s.arg(files, why));
        }
        frmFiles->ShowForThisStart(entries);
        frmFiles->FinishMeasuring();
        if (!frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcFiles);
        if (!frmFiles->isVisible()) Click(frmMain->btnSrcFiles);
        Say(u"Corvelle demo: %1 audio files, %2 of them playable"_s.arg(
            QString::number(frmFiles->RowCount()), QString::number(frmFiles->RunRows().size())));
        for (const files::FileRow& row : frmFiles->Rows())
            if (!row.Readable())
                Say(u"%1  passed over: %2"_s.arg(
                    files::IsStreamPath(row.Path) ? row.Path : FileName(row.Path), row.Problem));
    } else {
        if (frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcCD);
        Say(u"Corvelle demo: %1 tracks in the drive"_s.arg(
            QString::number(dmData->CD->TotalTracks())));
        if (!frmCD->isVisible()) Click(frmMain->btnSrcCD);
    }
    // CORVELLE_COMPRESS adds compressed files of that format, in CORVELLE_OUT by the default
    // pattern.
    const QString compress = qEnvironmentVariable("CORVELLE_COMPRESS").trimmed().toLower();
    if (!compress.isEmpty()) {
        compressed::TFormat format;
        if (!compressed::FormatFromName(compress, format)) {
            Say(u"CORVELLE_COMPRESS names no format: %1 (flac, opus, vorbis or mp3)"_s.arg(
                compress));
            Finish();
            return;
        }
        if (!frmMain->cbDestCompressed->isChecked()) Click(frmMain->cbDestCompressed);
        frmCompress->cbFormat->setCurrentIndex(frmCompress->cbFormat->findData(int(format)));
        frmCompress->cbQuality->setCurrentIndex(
            frmCompress->cbQuality->findData(compressed::DefaultQuality(format)));
        frmCompress->edOutput->setText(FOut);
        frmCompress->edPattern->setText(u"{albumartist}/{album}/{track:02} {title}"_s);
    }
    // The outputs the stored settings choose; wave files when they choose none.
    if (!frmMain->cbDestWave->isChecked() && !frmMain->cbDestRA->isChecked() &&
        !frmMain->cbDestCass->isChecked() && !frmMain->cbDestCompressed->isChecked())
        Click(frmMain->cbDestWave);
    if (frmMain->cbDestWave->isChecked()) {
        if (!frmWave->isVisible()) Click(frmMain->btnDestWave);
        frmWave->edOutput->setText(FOut);
        Say(u"wave files to %1"_s.arg(FOut));
    }
    if (frmMain->cbDestRA->isChecked()) {
        if (!frmRA->isVisible()) Click(frmMain->btnDestRA);
        Say(u"RealAudio files to %1 by the %2 encoder"_s.arg(frmRA->OutputFolder(),
                                                             dmData->RA->Encoder().Version()));
    }
    if (frmMain->cbDestCompressed->isChecked()) {
        if (!frmCompress->isVisible()) Click(frmMain->btnDestCompressed);
        Say(u"%1 files to %2"_s.arg(frmCompress->cbFormat->currentText(),
                                    frmCompress->OutputFolder()));
    }
    if (frmMain->cbDestCass->isChecked()) {
        if (!frmCass->isVisible()) Click(frmMain->btnDestCass);
        Say(u"cassette: the planned tracks are played, the prompts answered"_s);
    } else if (!dmData->FastCopy()) {
        // Files alone are copied fast, whatever the stored option says.
        FFastCopyWasOff = true;
        frmMain->mmOptionsFastCopy->trigger();
    }
    // A lookup of the disc's names under way is waited for, so that the run has them; it
    // ends by itself at the network's timeout, which is real time.
    FLookupWait.start();
    if (NamesAwaited()) Say(u"waiting for MusicBrainz"_s);
    WaitForNames();
}

void TDemo::WaitForNames() {
    const qint64 most = platform::WebTimeoutMs() + WaitBeyondTimeoutMs;
    if (NamesAwaited() && FLookupWait.elapsed() < most) {
        QTimer::singleShot(20, this, [this] { WaitForNames(); });
        return;
    }
    SayWhereNamesCameFrom();
    PressStart();
}

bool TDemo::NamesAwaited() const {
    // The files carry their own names: the disc in the drive is not what the run plays.
    return dmData->Lookup->Busy() && !frmMain->cbSrcFiles->isChecked();
}

void TDemo::SayWhereNamesCameFrom() {
    if (frmMain->cbSrcFiles->isChecked()) {
        Say(u"names from the files' tags, else their file names"_s);
        return;
    }
    switch (frmCD->NamesFrom()) {
    case TNamesFrom::Catalogue:
        Say(u"names from the catalogue"_s);
        return;
    case TNamesFrom::DiscText:
        Say(u"names from the disc's CD-Text"_s);
        return;
    case TNamesFrom::MusicBrainz:
        Say(dmData->Lookup->Note());
        return;
    case TNamesFrom::Nothing:
        break;
    }
    const QString note = dmData->Lookup->Note();
    Say(note.isEmpty() ? u"no names"_s : u"no names (%1)"_s.arg(note));
}

void TDemo::SayPlan() {
    frmJCard->ShowCard();
    // A disc without an album gets a title typed, as a user would.
    if (frmJCard->edTitle->text().isEmpty()) {
        frmJCard->edTitle->setText(u"Corvelle demo"_s);
        emit frmJCard->edTitle->textEdited(frmJCard->edTitle->text());
    }
    const cassette::TJCard card = frmJCard->Card();
    const cassette::TTapeSpacing spacing = frmCass->Spacing();
    Say(u"cassette plan for \"%1\", %2, gap %3 s, leader %4 s, %5:"_s.arg(
        card.Title, card.Tape, QString::number(spacing.Gap), QString::number(spacing.Leader),
        frmCass->Fit() == cassette::TFit::Best ? u"best fit"_s : u"list order"_s));
    for (int side = 0; side < 2; ++side) {
        for (const cassette::TJCardTrack& track : card.Sides[size_t(side)])
            Say(u"  side %1  %2  %3"_s.arg(side == 0 ? u"A"_s : u"B"_s, track.Name,
                                           cassette::FormatTotal(track.Ms)));
        Say(u"  side %1 total %2"_s.arg(side == 0 ? u"A"_s : u"B"_s,
                                        cassette::FormatTotal(card.Totals[size_t(side)])));
    }
    for (const cassette::TPlanItem& item : frmCass->Plan().Lists[2])
        Say(u"  unplaced  %1"_s.arg(item.Text));
    const QString pdf = QDir(FOut).filePath(u"J-card.pdf"_s);
    FJCardFailed = !frmJCard->SaveTo(pdf);
    Say(FJCardFailed ? u"The J-card could not be written."_s : u"J-card: "_s + pdf);
}

void TDemo::PressStart() {
    if (frmMain->cbDestCass->isChecked()) SayPlan();
    Click(frmMain->btnStart);
    if (!dmData->Running()) {
        Say(u"The run did not start."_s);
        Finish();
        return;
    }
    if (dmData->Engine->FastRun())
        Say(frmMain->cbSrcFiles->isChecked()
                ? u"fast copy: the audio files are decoded as fast as the run takes them"_s
                : u"fast copy: the disc is read as fast as the files take it"_s);
    FStartedMs = QDateTime::currentMSecsSinceEpoch();
    FWatch.start();
}

void TDemo::Watch() {
    // The encoder may still work through the queue after the run, and between two files it
    // is idle for a moment: the demo ends only after a second with nothing at work.
    // The AccurateRip lookup after the run ends by itself at the network's timeout.
    const bool busy =
        dmData->Running() || dmData->Engine->BehindBusy() || dmData->Verifier->LookupBusy();
    FIdleTicks = busy ? 0 : FIdleTicks + 1;
    const bool late = QDateTime::currentMSecsSinceEpoch() - FStartedMs >= MostRunMs;
    const bool encoders = frmMain->cbDestRA->isChecked() || frmMain->cbDestCompressed->isChecked();
    if (!late && (busy || (encoders && FIdleTicks < IdleTicksToEnd))) return;
    FWatch.stop();
    if (dmData->Running()) {
        Say(u"The run took too long; aborting it."_s);
        Click(frmMain->btnAbort);
    }
    Finish();
}

void TDemo::Finish() {
    SavePictures();
    FStatus = CheckFiles() && !FJCardFailed ? 0 : 1;
    const QString log = dmData->Verifier->LogPath();
    if (!log.isEmpty()) Say(u"copy log: "_s + log);
    if (FFastCopyWasOff && dmData->FastCopy()) frmMain->mmOptionsFastCopy->trigger();
    Click(frmMain->btnExit);
}

void TDemo::SavePictures() {
    const QString folder = QDir(FOut).filePath(u"windows"_s);
    QDir().mkpath(folder);
    for (QWidget* w : std::initializer_list<QWidget*>{frmMain, frmCD, frmWave, frmRA, frmCass,
                                                      frmCompress, frmJCard, frmFiles}) {
        if (w == frmJCard && !frmJCard->isVisible()) continue;
        const QString file = QDir(folder).filePath(w->objectName() + u".png"_s);
        if (w->grab().save(file)) Say(u"picture: "_s + file);
    }
}

bool TDemo::CheckFiles() {
    const bool wave = frmMain->cbDestWave->isChecked();
    const bool realAudio = frmMain->cbDestRA->isChecked();
    const bool compress = frmMain->cbDestCompressed->isChecked();
    const bool recorded = wave || realAudio || compress;
    const std::vector<int>& list = dmData->Engine->Order();
    // Side markers of a cassette run are no tracks.
    const int tracks = int(std::count_if(list.begin(), list.end(), [](int n) { return n >= 0; }));
    const bool completed = !list.empty() && dmData->Engine->Index() >= int(list.size());
    bool ok = completed && tracks > 0;
    if (!completed) Say(u"The run did not go through to its end."_s);
    if (frmMain->cbDestCass->isChecked()) {
        // The tape's tracks come before the end of side two; those after it only go to files.
        const auto sideTwoEnd = std::find(list.begin(), list.end(), -2);
        const auto taped = std::count_if(list.begin(), sideTwoEnd, [](int n) { return n >= 0; });
        Say(u"%1 tracks played for the cassette."_s.arg(QString::number(taped)));
    }

    const auto& made = dmData->Engine->FilesMade();
    if (recorded && int(made.size()) != tracks) ok = false;
    QString disc = qEnvironmentVariable("CORVELLE_DISC");
    if (disc.isEmpty()) disc = platform::DemoDiscPath();
    QString error;
    const bool fromFiles = frmMain->cbSrcFiles->isChecked();
    // Files are compared with their disc as the run played it: decoded and converted.
    std::unique_ptr<platform::DiscImage> image =
        !(wave || compress)                         ? nullptr
        : fromFiles                                 ? files::MakeFilesImage(frmFiles->RunRows())
        : dmData->CD->HasDrive() && !disc.isEmpty() ? platform::OpenCueImage(disc, &error)
                                                    : nullptr;
    // The disc's samples of a track; empty when they cannot be had.
    auto trackSamples = [&](int track, QString& verdict) {
        QByteArray samples;
        if (!image || track < 1 || track > int(image->Tracks().size())) return samples;
        const platform::ImageTrack& t = image->Tracks()[size_t(track - 1)];
        samples.resize(t.Sectors * platform::DiscImage::SectorBytes);
        if (!image->Read(t.Start, t.Sectors, samples.data(), &error)) {
            verdict = u"the disc image cannot be read: "_s + error;
            samples.clear();
        }
        return samples;
    };
    if (wave) {
        int good = 0;
        for (const auto& [track, path] : made) {
            QFile file(path);
            const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
            QString problem;
            const std::optional<demo::WaveContents> contents = demo::ReadWave(bytes, &problem);
            if (!contents) {
                Say(u"%1  %2"_s.arg(FileName(path), problem));
                continue;
            }
            QString verdict = u"no disc image to compare with"_s;
            bool match = !image;
            const QByteArray samples = trackSamples(track, verdict);
            if (!samples.isEmpty()) {
                const QString difference = demo::CompareWithDisc(*contents, samples);
                match = difference.isEmpty();
                const QString of = fromFiles ? u"the source file"_s : u"the disc"_s;
                verdict = match ? (contents->IsCDFormat() ? u"samples match "_s + of
                                                          : u"matches "_s + of + u" converted"_s)
                                : u"DIFFERS from "_s + of + u": "_s + difference;
            }
            Say(u"%1  %2 s  %3  %4"_s.arg(FileName(path),
                                          QString::number(contents->Seconds(), 'f', 2),
                                          FormatText(*contents), verdict));
            if (match) ++good;
        }
        Say(u"%1 of %2 tracks copied and matching."_s.arg(QString::number(good),
                                                          QString::number(tracks)));
        ok = ok && good == tracks;
    }
    if (realAudio) {
        int rmade = 0;
        for (const auto& entry : made) {
            const QString name = QFileInfo(entry.second).completeBaseName() + u".rm"_s;
            const QFileInfo rm(JoinPath(dmData->RA->Output().Path(), name));
            const bool there = rm.isFile() && rm.size() > 0;
            Say(there ? u"%1  %2 bytes"_s.arg(name, QString::number(rm.size()))
                      : u"%1  not made"_s.arg(name));
            if (there) ++rmade;
        }
        Say(u"%1 of %2 RealAudio files made."_s.arg(QString::number(rmade),
                                                    QString::number(tracks)));
        ok = ok && rmade == tracks;
    }
    if (compress) ok = CheckCompressedFiles(tracks, trackSamples, fromFiles) && ok;
    return ok;
}

bool TDemo::CheckCompressedFiles(int tracks,
                                 const std::function<QByteArray(int track, QString& why)>& disc,
                                 bool fromFiles) {
    const QString of = fromFiles ? u"the source file"_s : u"the disc"_s;
    const QString folder = QDir::cleanPath(frmCompress->OutputFolder());
    int good = 0, flac = 0, flacMatching = 0;
    const auto& compressedFiles = dmData->CompressedOut->RunFiles();
    for (const compressed::TCompressedOutput::TFile& file : compressedFiles) {
        const bool made = file.Ended && file.Result.Ok;
        const QString target = made ? file.Result.Target : file.Job.Target;
        QString shown = target;
        if (shown.startsWith(folder + u'/')) shown = shown.mid(folder.size() + 1);
        const QString format = compressed::FormatName(file.Job.Format);
        const bool lossless = file.Job.Format == compressed::TFormat::Flac;
        if (lossless) ++flac;
        if (!made) {
            Say(u"%1  %2  not made: %3"_s.arg(shown, format,
                                              file.Ended ? file.Result.Reason : u"not encoded"_s));
            continue;
        }
        QString problem;
        const std::optional<demo::CompressedContents> contents =
            demo::ReadCompressed(target, &problem);
        if (!contents) {
            Say(u"%1  %2  cannot be decoded: %3"_s.arg(shown, format, problem));
            continue;
        }
        QString why;
        const QByteArray samples = disc(file.Track, why);
        // Without a disc image (a real drive) there is nothing to compare with.
        bool ok = samples.isEmpty() && why.isEmpty();
        QString verdict = why.isEmpty() ? u"no disc image to compare with"_s : why;
        if (!samples.isEmpty() && lossless) {
            const QString difference = demo::CompareWithDisc(contents->Audio, samples);
            ok = difference.isEmpty();
            verdict = !ok                            ? u"DIFFERS from %1: %2"_s.arg(of, difference)
                      : contents->Audio.IsCDFormat() ? u"decodes to %1 bit for bit"_s.arg(of)
                                                     : u"matches %1 converted"_s.arg(of);
        } else if (!samples.isEmpty()) {
            const double track = double(samples.size() / 4) / 44100.0;
            ok = std::abs(contents->Audio.Seconds() - track) <= LossyLengthTolerance;
            verdict =
                ok ? u"the track's length"_s
                   : u"LENGTH differs: the track has %1 s"_s.arg(QString::number(track, 'f', 2));
        }
        Say(u"%1  %2  %3 s  %4"_s.arg(shown, format,
                                      QString::number(contents->Audio.Seconds(), 'f', 2), verdict));
        if (!ok) continue;
        ++good;
        if (lossless) ++flacMatching;
    }
    const int files = int(compressedFiles.size());
    Say(u"%1 of %2 compressed files made."_s.arg(QString::number(good), QString::number(tracks)));
    if (flac > 0)
        Say(u"%1 of %2 FLAC files decode to %3 bit for bit."_s.arg(
            QString::number(flacMatching), QString::number(flac),
            fromFiles ? u"their source files"_s : of));
    return files == tracks && good == tracks;
}
