/*
 * Builds the services a command runs with. CreateCommandLinePlatform makes the platform object and
 * hands the setup to Make, which fills the inherited service pointers, with do-nothing classes for
 * those a command has no use for, and then chooses the CD service by the disc asked for. A disc
 * that cannot be had discards the whole platform and leaves the reason in the caller's string.
 * Drives are passed the CD line and a clock by reference, so Make creates those first and the
 * destructor releases the drives before them.
 */
#include "platform/CommandLinePlatform.h"

#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

#include "platform/CDAudioCdio.h"
#include "platform/DialogsTerminal.h"
#include "platform/DiscDrive.h"
#include "platform/DiscImage.h"
#include "platform/ReadOnlyHive.h"
#include "platform/ShellXdg.h"
#include "platform/SoundOut.h"
#include "platform/VirtualDrive.h"

namespace platform {

namespace {

class NoTopmost : public Topmost {
public:
    void SetTopmost(QWidget*, bool) override {}
    bool IsTopmost(const QWidget*) const override { return false; }
    void NormalizeTopMosts() override {}
    void RestoreTopMosts() override {}
};

class NoScreenSaver : public ScreenSaver {
public:
    bool IsActive() override { return false; }
    void SetActive(bool) override {}
};

class NoAutoPlay : public AutoPlay {
public:
    void Suppress() override {}
    void Restore() override {}
};

class NoHelp : public HelpViewer {
public:
    void ShowContext(int) override {}
};

class NoWaveIn : public WaveIn {
public:
    int NumDevs() override { return 0; }
    int OutNumDevs() override { return 0; }
    int Open(std::unique_ptr<WaveInDevice>&, int, const WaveFormat&, QObject*) override {
        return wieNoDriver;
    }
};

// Settings that are all missing, for a platform made without a hive.
class EmptyHive : public SettingsHive {
    // Values read as missing, not as unreadable: Read gives nothing while ReadError stays false,
    // and Close succeeds although writes are dropped.
    class Key : public SettingsKey {
    public:
        std::optional<QString> Read(const QString&, const QString&) override { return {}; }
        void Write(const QString&, const QString&, const QString&) override {}
        bool Close(QString*) override { return true; }
        bool ReadError(QString*) const override { return false; }
    };

public:
    std::unique_ptr<SettingsKey> Open(const QString&) override { return std::make_unique<Key>(); }
    void SweepLeftovers(const QString&) override {}
};

class CommandLinePlatform : public Platform {
public:
    bool Make(CommandLineSetup setup, QString* error) {
        // The scale comes first because the clocks below are built from it.
        FTime = std::make_unique<TimeScale>(TimeScale::FromEnvironment());
        FHive = setup.Hive ? std::move(setup.Hive) : std::make_unique<EmptyHive>();
        // Questions are answered on the terminal when someone sits at it.
        FDialogs = CreateTerminalDialogs(stdin, stderr, ::isatty(0) && ::isatty(2));
        FTopmost = std::make_unique<NoTopmost>();
        FSaver = std::make_unique<NoScreenSaver>();
        FAutoPlay = std::make_unique<NoAutoPlay>();
        FShell = CreateXdgShell();
        FHelp = std::make_unique<NoHelp>();
        FProcesses = CreatePosixProcesses();
        FFileSystems = CreateStatfsFileSystems();
        FSound = CreatePortAudioDevices();
        FLine = std::make_unique<CDLine>();
        FWaveIn = std::make_unique<NoWaveIn>();
        FFilesClock = std::make_unique<SimClock>(FTime->Scale(), SimClock::Mode::Paced);
        // The card is used only at scale 1.0: at 2.0, say, files go to the virtual drive on
        // FFilesClock even when FilesToTheCard is set.
        if (setup.FilesToTheCard && FTime->Scale() == 1.0)
            FFilesDrive = CreateImageDrive(*FLine, [] {
                QString why;
                std::unique_ptr<SoundOutput> card = OpenSoundCardOutput(&why);
                // A card that cannot be opened does not make the platform fail; the clock output
                // stands in for it.
                return card ? std::move(card) : CreateClockOutput();
            });
        else
            FFilesDrive = std::make_unique<VirtualDrive>(*FFilesClock, *FLine);

        using Disc = CommandLineSetup::Disc;
        Disc from = setup.From;
        QString path = setup.Path;
        // The variable replaces setup.Path here. With CORVELLE_DISC unset or empty, path ends up
        // empty and the Drive case looks for the first drive; otherwise the Image case opens the
        // sheet it names.
        if (from == Disc::AsTheWindows) {
            path = qEnvironmentVariable("CORVELLE_DISC");
            from = path.isEmpty() ? Disc::Drive : Disc::Image;
        }
        QString why;
        switch (from) {
        case Disc::None:
        // AsTheWindows has become Drive or Image above, so only None arrives here.
        case Disc::AsTheWindows:
            FCD = CreateNoCDAudio();
            return true;
        case Disc::Image: {
            std::unique_ptr<DiscImage> image = OpenCueImage(path, &why);
            if (!image) return Fail(error, why);
            // Kept as a member because the drive is passed the clock by reference and lives on
            // after Make returns.
            FClock = std::make_unique<SimClock>(FTime->Scale(), SimClock::Mode::Paced);
            auto drive = std::make_unique<VirtualDrive>(*FClock, *FLine);
            drive->Load(std::move(image));
            FCD = std::move(drive);
            return true;
        }
        case Disc::Drive:
            FCD = path.isEmpty() ? CreateCdioCDAudio(*FLine, &why)
                                 : CreateCdioDriveCDAudio(*FLine, path, &why);
            if (!FCD) {
                if (path.isEmpty())
                    why = QStringLiteral("No CD drive was found, and CORVELLE_DISC names no disc "
                                         "image.");
                return Fail(error, why);
            }
            // Only simulated devices run faster than real time.
            FTime = std::make_unique<TimeScale>(1.0);
            return true;
        }
        return true;
    }

    // The devices go before the clocks that drive them.
    ~CommandLinePlatform() override {
        // The explicit resets matter: FClock belongs to this class and would otherwise be
        // destroyed before the inherited FCD, whose virtual drive was given that clock.
        FWaveIn.reset();
        FFilesDrive.reset();
        FCD.reset();
    }

private:
    static bool Fail(QString* error, const QString& why) {
        if (error) *error = why;
        return false;
    }

    std::unique_ptr<SimClock> FClock;
};

} // namespace

std::unique_ptr<Platform> CreateCommandLinePlatform(CommandLineSetup setup, QString* error) {
    auto platform = std::make_unique<CommandLinePlatform>();
    if (!platform->Make(std::move(setup), error)) return nullptr;
    return platform;
}

} // namespace platform
