#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/Processes.h"

extern char** environ;

namespace platform {

QString WinePath(const QString& path) {
    QString windows = path;
    windows.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return QStringLiteral("Z:") + windows;
}

namespace {

QString Wine() {
    return QStandardPaths::findExecutable(QStringLiteral("wine"));
}

class PosixProcesses : public Processes {
public:
    ~PosixProcesses() override = default;

    Launch HowToStart(const QString& program) override {
        const QFileInfo info(program);
        if (!info.exists()) return Launch::Missing;
        if (!info.isFile()) return Launch::NotAProgram;
        const QByteArray path = QFile::encodeName(program);
        const bool runnable = access(path.constData(), X_OK) == 0;
        QFile file(program);
        // A program may be executable without being readable; then only exec can tell.
        if (!file.open(QIODevice::ReadOnly)) return runnable ? Launch::Native : Launch::NoRights;
        const QByteArray head = file.read(4);
        if (head.startsWith("\x7f"
                            "ELF") ||
            head.startsWith("#!"))
            return runnable ? Launch::Native : Launch::NoRights;
        // Every Windows program begins with the DOS header's "MZ".
        if (head.startsWith("MZ")) return Wine().isEmpty() ? Launch::NoWine : Launch::Wine;
        return Launch::NotAProgram;
    }

    qint64 Start(const QString& program, const QStringList& arguments, const QString& folder,
                 QString* error) override {
        const Launch how = HowToStart(program);
        if (how != Launch::Native && how != Launch::Wine) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(ErrorOf(how)));
            return 0;
        }
        std::vector<std::string> argv;
        QString file = program;
        if (how == Launch::Wine) {
            file = Wine();
            argv.push_back(file.toStdString());
            argv.push_back(WinePath(program).toStdString());
        } else {
            argv.push_back(program.toStdString());
        }
        for (const QString& argument : arguments)
            argv.push_back(argument.toStdString());
        std::vector<char*> pointers;
        for (std::string& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);

        // Hidden: no terminal input or output of ours reaches it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const std::string dir = folder.toStdString();
        if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        // A session of its own: what it starts in turn is its process group, stopped with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
        pid_t pid = 0;
        const std::string path = file.toStdString();
        const int rc =
            posix_spawn(&pid, path.c_str(), &actions, &attributes, pointers.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            if (error) *error = QString::fromLocal8Bit(std::strerror(rc));
            return 0;
        }
        FEnded.erase(pid);
        return pid;
    }

    Ended Poll(qint64 pid) override {
        if (pid <= 0) return {true, false};
        auto known = FEnded.find(pid);
        if (known != FEnded.end()) return known->second;
        int status = 0;
        pid_t rc;
        do {
            rc = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
        } while (rc < 0 && errno == EINTR);
        if (rc == 0) return {false, false};
        Ended ended;
        ended.Done = true;
        // ECHILD: someone else reaped it (libcdio does when it ejects a mounted disc); it has
        // ended, with a status we cannot know.
        ended.Success = rc > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        FEnded[pid] = ended;
        return ended;
    }

    void Terminate(qint64 pid, bool force) override {
        // Reaped first when it has ended, so that a number the system gave again to another
        // process is never signalled.
        if (pid <= 0 || Poll(pid).Done) return;
        const int signal = force ? SIGKILL : SIGTERM;
        // The whole group: a script's children or wine's would otherwise live on.
        if (kill(-static_cast<pid_t>(pid), signal) != 0) kill(static_cast<pid_t>(pid), signal);
    }

    Ended Stop(qint64 pid, int graceMs) override {
        Ended ended = Poll(pid);
        if (ended.Done) return ended;
        Terminate(pid, false);
        for (int waited = 0; waited < graceMs; waited += 5) {
            ended = Poll(pid);
            if (ended.Done) return ended;
            const timespec step{0, 5 * 1000 * 1000};
            nanosleep(&step, nullptr);
        }
        Terminate(pid, true);
        // SIGKILL cannot be caught: the wait is short.
        int status = 0;
        pid_t rc;
        do {
            rc = waitpid(static_cast<pid_t>(pid), &status, 0);
        } while (rc < 0 && errno == EINTR);
        ended = {true, false};
        FEnded[pid] = ended;
        return ended;
    }

private:
    static int ErrorOf(Launch how) {
        switch (how) {
        case Launch::Missing:
            return ENOENT;
        case Launch::NoRights:
            return EACCES;
        case Launch::NoWine:
        case Launch::NotAProgram:
            return ENOEXEC;
        case Launch::Native:
        case Launch::Wine:
            break;
        }
        return 0;
    }

    std::map<qint64, Ended> FEnded;
};

} // namespace

std::unique_ptr<Processes> CreatePosixProcesses() {
    return std::make_unique<PosixProcesses>();
}

} // namespace platform
