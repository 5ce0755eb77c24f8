#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace platform {

// Outside programs, started from an argument vector (never through a shell), hidden, in a
// folder of their own choosing, and asked whether they still run.
class Processes {
public:
    struct Ended {
        bool Done = false;    // the process has ended (or is no child of ours any more)
        bool Success = false; // it exited with status 0, as far as is known
    };

    virtual ~Processes() = default;
    // Is `program` a Windows program that is started through wine?
    virtual bool ThroughWine(const QString& program) = 0;
    // Starts `program` with `arguments` (argv[1..]) in `folder`; a Windows program goes
    // through wine with its own path in wine's form. Returns the process id, or 0 with
    // `error` set.
    virtual qint64 Start(const QString& program, const QStringList& arguments,
                         const QString& folder, QString* error) = 0;
    // Reaps the process when it has ended, so that an ended one never looks alive.
    virtual Ended Poll(qint64 pid) = 0;
};

// wine's Windows form of a path of ours: Z: and the path with backslashes.
QString WinePath(const QString& path);

// A started program's processes as POSIX children of ours; wine taken from PATH.
std::unique_ptr<Processes> CreatePosixProcesses();

} // namespace platform
