#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <unistd.h>

#include "platform/AutoPlayGSettings.h"
#include "platform/CDSelect.h"
#include "platform/DialogsPrinted.h"
#include "platform/DialogsQt.h"
#include "platform/DiscDrive.h"
#include "platform/HelpViewerHtml.h"
#include "platform/Platform.h"
#include "platform/ScreenSaverDBus.h"
#include "platform/ShellXdg.h"
#include "platform/TopmostQt.h"
#include "platform/WaveInSelect.h"

namespace platform {

namespace {

// The backends degrade by themselves where the machine lacks a service (no session bus, no
// gsettings, no MIME defaults), so the choice needs no probing here. The help window and
// the screen saver's bus need the QApplication: uninstall this platform before it ends.
class LinuxPlatform : public Platform {
public:
    LinuxPlatform() {
        FTime = std::make_unique<TimeScale>(TimeScale::FromEnvironment());
        const bool demo = !qEnvironmentVariableIsEmpty("CORVELLE_DEMO");
        FHive = CreateFileHive(demo ? DemoSettings() : ConfigHome());
        // A program that drives itself answers its own boxes.
        FDialogs = demo ? CreatePrintedDialogs() : CreateQtDialogs();
        FTopmost = CreateQtTopmost();
        FSaver = CreateDBusScreenSaver(QDBusConnection::sessionBus());
        FAutoPlay = CreateGSettingsAutoPlay();
        FShell = CreateXdgShell();
        FHelp = CreateHtmlHelpViewer();
        FProcesses = CreatePosixProcesses();
        FFileSystems = CreateStatfsFileSystems();
        FSound = CreatePortAudioDevices();
        FLine = std::make_unique<CDLine>();
        CDChoice cd = ChooseCDAudio(*FLine, FTime->Scale());
        // Only simulated devices run faster than real time.
        if (cd.Real) FTime = std::make_unique<TimeScale>(1.0);
        FClock = std::move(cd.Clock);
        FCD = std::move(cd.CD);
        // The files play as fast as the simulated devices do; in real time, someone listens
        // (a cassette deck on the sound card's output), so they go to the card.
        if (FTime->Scale() != 1.0) {
            if (!FClock)
                FFilesClock = std::make_unique<SimClock>(FTime->Scale(), SimClock::Mode::Paced);
            FFilesDrive = std::make_unique<VirtualDrive>(FClock ? *FClock : *FFilesClock, *FLine);
        } else {
            FFilesDrive = CreateImageDrive(*FLine, [] {
                QString why;
                std::unique_ptr<SoundOutput> card = OpenSoundCardOutput(&why);
                return card ? std::move(card) : CreateClockOutput();
            });
        }
        // The recorder takes the CD line when the CD plays into it, else the sound card.
        FWaveIn = CreateWaveIn(*FLine, cd.PlaysIntoLine);
        // A disc image that cannot be used is said once; the drive then holds no disc.
        for (const QString& problem : cd.Problems)
            FDialogs->Message(MessageKind::Error, problem);
    }

    // The devices go before the clock that drives them.
    ~LinuxPlatform() override {
        FLineIn.reset();
        FWaveIn.reset();
        FFilesDrive.reset();
        FCD.reset();
    }

private:
    // The demo ticks outputs and sets folders as it goes: it works on a copy of the user's
    // settings, which stays as it was.
    QString DemoSettings() {
        const QString section = QStringLiteral("/Velmora/Corvelle.ini");
        FDemoFolder = std::make_unique<QTemporaryDir>();
        const QString copy =
            FDemoFolder->isValid()
                ? FDemoFolder->path()
                : QDir::tempPath() + QStringLiteral("/corvelle-demo-%1").arg(getpid());
        QDir().mkpath(copy + QStringLiteral("/Velmora"));
        const QString user = ConfigHome() + section;
        if (QFile::exists(user)) QFile::copy(user, copy + section);
        return copy;
    }

    std::unique_ptr<QTemporaryDir> FDemoFolder;
    std::unique_ptr<SimClock> FClock;
};

} // namespace

std::unique_ptr<Platform> CreateLinuxPlatform() {
    return std::make_unique<LinuxPlatform>();
}

} // namespace platform
