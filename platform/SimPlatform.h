#pragma once

// The simulated platform: every service answers as a test scripts it and records what
// the program asked, so that no test touches the desktop or blocks on a modal box.

#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "platform/Platform.h"
#include "platform/SimClock.h"
#include "platform/VirtualDrive.h"

namespace platform {

class SimDialogs : public Dialogs {
public:
    struct Shown {
        // "message", "prompt", "question", "choose", "input", "open", "save", "print",
        // "folder", "error"
        QString Kind;
        MessageKind Type = MessageKind::Information;
        // The message, or the caption and prompt of an input box or a list to choose from.
        QString Text;
        bool HeldToLimit = false; // a held box that HoldUntil never let go
        // A list to choose from: its headings, then its rows.
        std::vector<QStringList> Rows;
    };
    // The answer to the next question, list, input box, file or folder dialog; an empty queue
    // cancels. A question takes the choice whose text (without '&') is Value; a list takes
    // the first row that has a cell whose text is Value.
    struct Answer {
        bool Ok = true;
        QString Value;
    };

    std::vector<Shown> Log;
    std::deque<Answer> Script;
    // Called while a box is "open", in place of the user, to check what the program does
    // around it (for example that topmost windows were lowered).
    std::function<void(const Shown&)> OnShow;
    // Set, every box is held open as a user who has not answered yet holds it: the event
    // loop runs inside it, as in a real modal box, until this answers true (asked about
    // every millisecond) or HoldLimitMs of wall time have passed.
    std::function<bool()> HoldUntil;
    int HoldLimitMs = 30000;
    int Open = 0; // boxes open now

    void Message(MessageKind kind, const QString& text) override;
    // Shown as "prompt"; a scripted answer of "Abort" aborts, anything else (and an empty
    // queue) is OK.
    bool Prompt(MessageKind kind, const QString& text) override;
    int Ask(MessageKind kind, const QString& text, const QStringList& choices, int escape) override;
    int Choose(const QString& caption, const QString& prompt, const QStringList& columns,
               const std::vector<QStringList>& rows) override;
    bool InputQuery(const QString& caption, const QString& prompt, QString& value) override;
    QString OpenFile(const QString& title, const QString& folder, const QString& filter) override;
    // A print answered OK prints to the PDF file its Value names (none: nowhere).
    QString SaveFile(const QString& title, const QString& path, const QString& filter) override;
    bool Print(QPrinter& printer) override;
    // Several files: the answer's value holds them one a line.
    QStringList OpenFiles(const QString& title, const QString& folder,
                          const QString& filter) override;
    QString BrowseFolder(const QString& title, const QString& folder) override;
    void ErrorBox(const QString& text) override;

    QStringList Texts(const QString& kind) const;

private:
    void Record(Shown shown);
    void Hold();
    Answer Next();
};

class SimTopmost : public Topmost {
public:
    // Every change in order: the window's object name and the new state.
    std::vector<std::pair<QString, bool>> Changes;
    int Normalized = 0; // depth of NormalizeTopMosts() calls not yet restored

    void SetTopmost(QWidget* window, bool topmost) override;
    bool IsTopmost(const QWidget* window) const override;
    void NormalizeTopMosts() override;
    void RestoreTopMosts() override;

private:
    QSet<const QWidget*> FTopmost;
    std::vector<std::vector<QWidget*>> FLowered;
};

class SimScreenSaver : public ScreenSaver {
public:
    bool Active = true;
    std::vector<bool> Switches; // every SetActive() in order

    bool IsActive() override { return Active; }
    void SetActive(bool active) override {
        Active = active;
        Switches.push_back(active);
    }
};

class SimAutoPlay : public AutoPlay {
public:
    QStringList Calls; // "suppress", "restore"
    void Suppress() override { Calls << QStringLiteral("suppress"); }
    void Restore() override { Calls << QStringLiteral("restore"); }
};

class SimShell : public Shell {
public:
    QString Temp;
    QString Program;            // stands for the program's file: <root>/program/Corvelle
    QSet<QString> OpenCommands; // extensions with an open handler, such as ".htm"
    bool Mail = true;
    QStringList OpenedUrls;
    QStringList Mails;

    QString TempFolder() override { return Temp; }
    QString ProgramFile() override { return Program; }
    bool HasOpenCommand(const QString& extension) override {
        return OpenCommands.contains(extension.toLower());
    }
    bool OpenUrl(const QString& url) override {
        OpenedUrls << url;
        return true;
    }
    bool MailAvailable() override { return Mail; }
    bool SendMail(const QString& address) override {
        Mails << address;
        return Mail;
    }
};

// Folders on the file systems a test names; every other folder is on a Linux one.
class SimFileSystems : public FileSystems {
public:
    // A folder and everything below it, by its path.
    std::map<QString, FileSystemKind> Kinds;
    FileSystemKind KindOf(const QString& folder) override;
};

class SimHelpViewer : public HelpViewer {
public:
    std::vector<int> Contexts;
    void ShowContext(int context) override { Contexts.push_back(context); }
};

// The machine's sound devices as a test sets them up, and what each play sent to which. A
// listing sees the devices the machine has at that moment; a play opens its device in the
// list read last, as PortAudio's do. Plays keep the pace of the audio at the time scale.
class SimSoundDevices : public SoundDevices {
public:
    explicit SimSoundDevices(double scale);
    ~SimSoundDevices() override;

    // The machine's devices: plugged in, pulled out, taken by another program (a busy device
    // is listed but does not open). Any thread.
    void Plug(const SoundDevice& device);
    void Unplug(const QString& name);
    void SetBusy(const QString& name, bool busy);

    struct Play {
        QString Device; // its full name; empty when it went nowhere
        qint64 Frames = 0;
        std::vector<qint16> Samples; // the first KeptFrames of them, as the device got them
        bool Ended = false;
    };
    static constexpr qsizetype KeptFrames = 10 * 44100;
    // Every play so far, in order.
    std::vector<Play> Plays() const;
    int Listings() const;

    std::vector<SoundDevice> List() override;
    std::unique_ptr<SoundOutput> CreateOutput() override;

    struct Machine;

private:
    std::shared_ptr<Machine> FMachine;
};

class SimPlatform : public Platform {
public:
    // Settings live under `root` (a test's temporary folder); `scale` is the time scale.
    explicit SimPlatform(const QString& root, double scale = 1.0);
    ~SimPlatform() override;

    // The root of the settings hive: the folder that stands for $XDG_CONFIG_HOME.
    QString Root() const { return FRoot; }

    SimDialogs& SimDialog() { return static_cast<SimDialogs&>(*FDialogs); }
    SimTopmost& SimTopmostWindows() { return static_cast<SimTopmost&>(*FTopmost); }
    SimScreenSaver& SimSaver() { return static_cast<SimScreenSaver&>(*FSaver); }
    SimAutoPlay& SimAutoStart() { return static_cast<SimAutoPlay&>(*FAutoPlay); }
    SimShell& SimSystem() { return static_cast<SimShell&>(*FShell); }
    SimHelpViewer& SimHelp() { return static_cast<SimHelpViewer&>(*FHelp); }
    SimFileSystems& SimFileSystem() { return static_cast<SimFileSystems&>(*FFileSystems); }
    // One device at first, "Speakers" (ALSA), the default.
    SimSoundDevices& SimSound() { return static_cast<SimSoundDevices&>(*FSound); }

    // The clock of the simulated devices: stepped, at the platform's time scale.
    SimClock& Clock() { return FClock; }
    // The CD drive: letter A, its tray closed and empty until a test loads a disc.
    VirtualDrive& Drive();
    // A machine without a CD drive; call it before the program starts.
    void UseNoDrive();
    // A machine whose CD plays through the drive's own audio output to a sound card that is
    // not there: the wave input has no device. Call it before the program starts.
    void UseNoWaveInput();

    // Replaces the time scale (the next program start reads it); the clock takes it at once.
    void SetTimeScale(double scale);

    // Counted in the clock's audio frames; paced, the clock is held until the wait is over.
    void After(int ms, QObject* context, std::function<void()> done) override;

private:
    QString FRoot;
    SimClock FClock;
    VirtualDrive* FDrive = nullptr; // FCD while it is the virtual drive
};

// Installs a new simulated platform and returns it.
SimPlatform& InstallSimPlatform(const QString& root, double scale = 1.0);

} // namespace platform
