#pragma once

// The process-wide platform layer: one object owns every operating-system service the
// program uses. main() installs the real one; tests install a simulated one. Code above
// the layer reaches its services only through Platform::Get() and cannot tell which it has.

#include <QObject>
#include <functional>
#include <memory>

#include "platform/AutoPlay.h"
#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/Dialogs.h"
#include "platform/FileSystems.h"
#include "platform/HelpViewer.h"
#include "platform/Processes.h"
#include "platform/ScreenSaver.h"
#include "platform/SettingsHive.h"
#include "platform/Shell.h"
#include "platform/SoundDevices.h"
#include "platform/TimeScale.h"
#include "platform/Topmost.h"
#include "platform/VirtualDrive.h"
#include "platform/WaveIn.h"

namespace platform {

class Platform {
public:
    virtual ~Platform();

    // The installed platform. Installing a new one replaces (and destroys) the old one.
    static Platform& Get();
    static bool Installed();
    static void Install(std::unique_ptr<Platform> platform);
    static void Uninstall();

    TimeScale& Time() { return *FTime; }
    SettingsHive& Hive() { return *FHive; }
    Dialogs& Dialog() { return *FDialogs; }
    Topmost& TopmostWindows() { return *FTopmost; }
    ScreenSaver& Saver() { return *FSaver; }
    AutoPlay& AutoStart() { return *FAutoPlay; }
    Shell& System() { return *FShell; }
    HelpViewer& Help() { return *FHelp; }
    Processes& Process() { return *FProcesses; }
    FileSystems& FileSystem() { return *FFileSystems; }
    // The sound devices plays go to, and the one chosen.
    SoundDevices& Sound() { return *FSound; }
    CDAudio& CD() { return *FCD; }
    CDLine& Line() { return *FLine; }
    WaveIn& WaveInput() { return *FWaveIn; }
    // The CD line as a wave input, whatever WaveInput() is: what the program plays into the
    // line itself (the audio files) is recorded from there, with or without a sound card.
    WaveIn& LineInput();
    // The drive the audio files source plays through: it holds the disc the program makes
    // of the files and plays it into the CD line, on the simulated clock of the devices when
    // they run faster than real time, else in real time to the sound card as well.
    DiscDrive& FilesDrive() { return *FFilesDrive; }

    // Calls `done` once on the GUI thread after `ms` of program time (the time scale
    // applies), unless `context` is gone by then. The simulated platform counts the time on
    // its clock, so a stepped test sees the wait exactly.
    virtual void After(int ms, QObject* context, std::function<void()> done);

protected:
    Platform() = default;

    std::unique_ptr<TimeScale> FTime;
    std::unique_ptr<SettingsHive> FHive;
    std::unique_ptr<Dialogs> FDialogs;
    std::unique_ptr<Topmost> FTopmost;
    std::unique_ptr<ScreenSaver> FSaver;
    std::unique_ptr<AutoPlay> FAutoPlay;
    std::unique_ptr<Shell> FShell;
    std::unique_ptr<HelpViewer> FHelp;
    std::unique_ptr<Processes> FProcesses;
    std::unique_ptr<FileSystems> FFileSystems;
    // Before the devices whose plays go to it.
    std::unique_ptr<SoundDevices> FSound;
    // The line is made before and destroyed after the devices that feed it.
    std::unique_ptr<CDLine> FLine;
    std::unique_ptr<CDAudio> FCD;
    // Derived platforms destroy it before the clock it runs on.
    std::unique_ptr<SimClock> FFilesClock;
    std::unique_ptr<DiscDrive> FFilesDrive;
    // Declared after the line, so they are destroyed before the line they capture from.
    std::unique_ptr<WaveIn> FWaveIn;
    std::unique_ptr<WaveIn> FLineIn; // made when first asked for, unless FWaveIn is the line
};

// The real platform: backends chosen from the environment and what the machine offers.
std::unique_ptr<Platform> CreateLinuxPlatform();

} // namespace platform
