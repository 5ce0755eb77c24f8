#include "app/Demo.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMouseEvent>
#include <cstdio>
#include <cstring>

#include "app/Frame.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "platform/CDSelect.h"
#include "platform/DiscImage.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "wave/dmWave.h"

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

constexpr qint64 MostRunMs = 30 * 60 * 1000;
// Watch ticks (50 ms each) with neither a run nor an encoder at work before the demo ends.
constexpr int IdleTicksToEnd = 20;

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
    if (FOut.isEmpty()) FOut = QDir::current().filePath(QStringLiteral("demo-output"));
    FOut = QDir(FOut).absolutePath();
    QDir().mkpath(FOut);
    Say(QStringLiteral("Corvelle demo: %1 tracks in the drive, wave files to %2")
            .arg(dmData->CD->TotalTracks())
            .arg(FOut));
    if (!frmCD->isVisible()) Click(frmMain->btnSrcCD);
    if (!frmWave->isVisible()) Click(frmMain->btnDestWave);
    if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    frmWave->edOutput->setText(FOut);
    // RealAudio too, when the stored settings name an encoder that can be used.
    const bool realAudio = dmData->RA->Usable() && QFileInfo(frmRA->OutputFolder()).isDir();
    if (realAudio != frmMain->cbDestRA->isChecked()) Click(frmMain->cbDestRA);
    if (realAudio)
        Say(QStringLiteral("RealAudio files to %1 by the %2 encoder")
                .arg(frmRA->OutputFolder(), dmData->RA->Encoder().Version()));
    Click(frmMain->btnStart);
    if (!dmData->Running()) {
        Say(QStringLiteral("The run did not start."));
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
        Say(QStringLiteral("The run took too long; aborting it."));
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
    const QString folder = QDir(FOut).filePath(QStringLiteral("windows"));
    QDir().mkpath(folder);
    for (QWidget* w : std::initializer_list<QWidget*>{frmMain, frmCD, frmWave, frmRA, frmCass}) {
        const QString file = QDir(folder).filePath(w->objectName() + QStringLiteral(".png"));
        if (w->grab().save(file)) Say(QStringLiteral("picture: %1").arg(file));
    }
}

bool TDemo::CheckFiles() {
    QString disc = qEnvironmentVariable("CORVELLE_DISC");
    if (disc.isEmpty()) disc = platform::DemoDiscPath();
    QString error;
    std::unique_ptr<platform::DiscImage> image =
        dmData->CD->HasDrive() && !disc.isEmpty() ? platform::OpenCueImage(disc, &error) : nullptr;
    const auto& made = dmData->FilesMade;
    const int wanted = static_cast<int>(dmData->TrackList.size());
    int good = 0;
    for (const auto& [track, path] : made) {
        QFile file(path);
        QByteArray data;
        if (file.open(QIODevice::ReadOnly)) data = file.readAll().mid(44);
        const double seconds = data.size() / 4.0 / 44100.0;
        QString verdict = QStringLiteral("no disc image to compare with");
        bool match = !image;
        if (image && track >= 1 && track <= static_cast<int>(image->Tracks().size())) {
            const platform::ImageTrack& t = image->Tracks()[track - 1];
            QByteArray samples(t.Sectors * platform::DiscImage::SectorBytes, '\0');
            match = image->Read(t.Start, t.Sectors, samples.data(), &error) &&
                    data.indexOf(samples) >= 0;
            verdict = match ? QStringLiteral("samples match the disc")
                            : QStringLiteral("samples DIFFER from the disc");
        }
        Say(QStringLiteral("%1  %2 s  %3")
                .arg(QFileInfo(path).fileName())
                .arg(seconds, 0, 'f', 2)
                .arg(verdict));
        if (match) ++good;
    }
    Say(QStringLiteral("%1 of %2 tracks copied and matching.").arg(good).arg(wanted));
    if (frmMain->cbDestRA->isChecked()) {
        for (const auto& entry : made) {
            const QString name = QFileInfo(entry.second).completeBaseName() + QStringLiteral(".rm");
            const QFileInfo rm(JoinPath(dmData->RA->Output().Path(), name));
            Say(rm.isFile() ? QStringLiteral("%1  %2 bytes").arg(name).arg(rm.size())
                            : QStringLiteral("%1  not made").arg(name));
        }
    }
    return wanted > 0 && good == wanted && static_cast<int>(made.size()) == wanted;
}
