#include "app/Demo.h"

#include <QCheckBox>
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
#include "cd/dmCD.h"
#include "files/FileList.h"
#include "files/dmFiles.h"
#include "platform/CDSelect.h"
#include "platform/DiscImage.h"
#include "platform/Network.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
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
        // A folder, or a playlist of files: the audio files source plays them.
        QStringList paths;
        if (QFileInfo(files).isDir()) {
            paths = files::AudioFilesOf(files);
        } else {
            QFile list(files);
            if (list.open(QIODevice::ReadOnly))
                for (const files::PlaylistEntry& entry :
                     files::ReadPlaylist(list.read(4 << 20), QFileInfo(files).absolutePath()))
                    paths << entry.Path;
        }
        frmFiles->ShowForThisStart(paths);
        if (!frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcFiles);
        if (!frmFiles->isVisible()) Click(frmMain->btnSrcFiles);
        Say(u"Corvelle demo: %1 audio files, %2 of them playable"_s.arg(
            QString::number(frmFiles->RowCount()), QString::number(frmFiles->RunRows().size())));
        for (const files::FileRow& row : frmFiles->Rows())
            if (!row.Readable()) Say(u"%1  passed over: %2"_s.arg(FileName(row.Path), row.Problem));
    } else {
        if (frmMain->cbSrcFiles->isChecked()) Click(frmMain->cbSrcCD);
        Say(u"Corvelle demo: %1 tracks in the drive"_s.arg(
            QString::number(dmData->CD->TotalTracks())));
        if (!frmCD->isVisible()) Click(frmMain->btnSrcCD);
    }
    // The outputs the stored settings choose; wave files when they choose none.
    if (!frmMain->cbDestWave->isChecked() && !frmMain->cbDestRA->isChecked() &&
        !frmMain->cbDestCass->isChecked())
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
    if (frmMain->cbDestCass->isChecked()) {
        if (!frmCass->isVisible()) Click(frmMain->btnDestCass);
        Say(u"cassette: the planned tracks are played, the prompts answered"_s);
    }
    // A lookup of the disc's names under way is waited for, so that the run has them; it
    // ends by itself at the network's timeout, which is real time.
    FLookupWait.start();
    if (dmData->Lookup->Busy()) Say(u"waiting for MusicBrainz"_s);
    WaitForNames();
}

void TDemo::WaitForNames() {
    const qint64 most = platform::WebTimeoutMs() + WaitBeyondTimeoutMs;
    if (dmData->Lookup->Busy() && FLookupWait.elapsed() < most) {
        QTimer::singleShot(20, this, [this] { WaitForNames(); });
        return;
    }
    SayWhereNamesCameFrom();
    PressStart();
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

void TDemo::PressStart() {
    Click(frmMain->btnStart);
    if (!dmData->Running()) {
        Say(u"The run did not start."_s);
        Finish();
        return;
    }
    FStartedMs = QDateTime::currentMSecsSinceEpoch();
    FWatch.start();
}

void TDemo::Watch() {
    // The encoder may still work through the queue after the run, and between two files it
    // is idle for a moment: the demo ends only after a second with nothing at work.
    const bool busy = dmData->Running() || dmData->RA->Status() == raEncoding;
    FIdleTicks = busy ? 0 : FIdleTicks + 1;
    const bool late = QDateTime::currentMSecsSinceEpoch() - FStartedMs >= MostRunMs;
    if (!late && (busy || (frmMain->cbDestRA->isChecked() && FIdleTicks < IdleTicksToEnd))) return;
    FWatch.stop();
    if (dmData->Running()) {
        Say(u"The run took too long; aborting it."_s);
        Click(frmMain->btnAbort);
    }
    Finish();
}

void TDemo::Finish() {
    SavePictures();
    FStatus = CheckFiles() ? 0 : 1;
    Click(frmMain->btnExit);
}

void TDemo::SavePictures() {
    const QString folder = QDir(FOut).filePath(u"windows"_s);
    QDir().mkpath(folder);
    for (QWidget* w :
         std::initializer_list<QWidget*>{frmMain, frmCD, frmWave, frmRA, frmCass, frmFiles}) {
        const QString file = QDir(folder).filePath(w->objectName() + u".png"_s);
        if (w->grab().save(file)) Say(u"picture: "_s + file);
    }
}

bool TDemo::CheckFiles() {
    const bool wave = frmMain->cbDestWave->isChecked();
    const bool realAudio = frmMain->cbDestRA->isChecked();
    const bool recorded = wave || realAudio;
    const std::vector<int>& list = dmData->TrackList;
    // Side markers of a cassette run are no tracks.
    const int tracks = int(std::count_if(list.begin(), list.end(), [](int n) { return n >= 0; }));
    const bool completed = !list.empty() && dmData->TrackIndex >= int(list.size());
    bool ok = completed && tracks > 0;
    if (!completed) Say(u"The run did not go through to its end."_s);
    if (frmMain->cbDestCass->isChecked()) {
        // The tape's tracks come before the end of side two; those after it only go to files.
        const auto sideTwoEnd = std::find(list.begin(), list.end(), -2);
        const auto taped = std::count_if(list.begin(), sideTwoEnd, [](int n) { return n >= 0; });
        Say(u"%1 tracks played for the cassette."_s.arg(QString::number(taped)));
    }

    const auto& made = dmData->FilesMade;
    if (recorded && int(made.size()) != tracks) ok = false;
    if (wave) {
        QString disc = qEnvironmentVariable("CORVELLE_DISC");
        if (disc.isEmpty()) disc = platform::DemoDiscPath();
        QString error;
        const bool fromFiles = frmMain->cbSrcFiles->isChecked();
        // The files are compared with their disc as the run played it: decoded and converted.
        std::unique_ptr<platform::DiscImage> image =
            fromFiles                                   ? files::MakeFilesImage(frmFiles->RunRows())
            : dmData->CD->HasDrive() && !disc.isEmpty() ? platform::OpenCueImage(disc, &error)
                                                        : nullptr;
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
            if (image && track >= 1 && track <= int(image->Tracks().size())) {
                const platform::ImageTrack& t = image->Tracks()[size_t(track - 1)];
                QByteArray samples(t.Sectors * platform::DiscImage::SectorBytes, '\0');
                if (!image->Read(t.Start, t.Sectors, samples.data(), &error)) {
                    verdict = u"the disc image cannot be read: "_s + error;
                } else {
                    const QString difference = demo::CompareWithDisc(*contents, samples);
                    match = difference.isEmpty();
                    const QString of = fromFiles ? u"the source file"_s : u"the disc"_s;
                    verdict = match
                                  ? (contents->IsCDFormat() ? u"samples match "_s + of
                                                            : u"matches "_s + of + u" converted"_s)
                                  : u"DIFFERS from "_s + of + u": "_s + difference;
                }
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
    return ok;
}
