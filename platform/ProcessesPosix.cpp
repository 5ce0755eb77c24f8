#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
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

// A native program: an ELF file or a script with its interpreter line, executable.
bool IsNative(const QString& program) {
    QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) return false;
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray head = file.read(4);
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!");
}

class PosixProcesses : public Processes {
public:
    bool ThroughWine(const QString& program) override {
        if (!program.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) return false;
        if (IsNative(program)) return false;
        return !QStandardPaths::findExecutable(QStringLiteral("wine")).isEmpty();
    }

    qint64 Start(const QString& program, const QStringList& arguments, const QString& folder,
                 QString* error) override {
        std::vector<std::string> argv;
        QString file = program;
        if (ThroughWine(program)) {
            file = QStandardPaths::findExecutable(QStringLiteral("wine"));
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

private:
    std::map<qint64, Ended> FEnded;
};

} // namespace

std::unique_ptr<Processes> CreatePosixProcesses() {
    return std::make_unique<PosixProcesses>();
}

} // namespace platform
