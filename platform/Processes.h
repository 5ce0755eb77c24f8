#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// Outside programs, started from an argument vector (never through a shell), hidden, in a
// folder of their own choosing, asked whether they still run, and stopped.
class Processes {
public:
    struct Ended {
        bool Done = false;    // the process has ended (or is no child of ours any more)
        bool Success = false; // it exited with status 0, as far as is known
    };

    // How a program file would be started, or why it cannot be.
    enum class Launch {
        Native,      // a program of this system (or a script), executable
        Wine,        // a Windows program, and wine is there to run it
        NoWine,      // a Windows program, and no wine on the PATH
        Missing,     // no such file
        NotAProgram, // a folder, or a file that is neither kind of program
        NoRights,    // a program of this system that this user may not run
    };

    virtual ~Processes() = default;
    virtual Launch HowToStart(const QString& program) = 0;
    // Starts `program` with `arguments` (argv[1..]) in `folder`; a Windows program goes
    // through wine with its own path in wine's form. Returns the process id, or 0 with
    // `error` set to the system's words. A program that HowToStart says cannot start is
    // not tried.
    virtual qint64 Start(const QString& program, const QStringList& arguments,
                         const QString& folder, QString* error) = 0;
    // Reaps the process when it has ended, so that an ended one never looks alive.
    virtual Ended Poll(qint64 pid) = 0;
    // Asks the process and everything it started to end; `force` makes them. Returns at
    // once: Poll tells when it has ended.
    virtual void Terminate(qint64 pid, bool force) = 0;
    // Ends the process now: asked first, made after `graceMs` (wall time) of waiting, and
    // reaped before this returns.
    virtual Ended Stop(qint64 pid, int graceMs) = 0;

    bool IsWindowsProgram(const QString& program) {
        const Launch how = HowToStart(program);
        return how == Launch::Wine || how == Launch::NoWine;
    }
    bool ThroughWine(const QString& program) { return HowToStart(program) == Launch::Wine; }
};

// wine's Windows form of a path of ours: Z: and the path with backslashes.
QString WinePath(const QString& path);

// A started program's processes as POSIX children of ours; wine taken from PATH.
std::unique_ptr<Processes> CreatePosixProcesses();

} // namespace platform
