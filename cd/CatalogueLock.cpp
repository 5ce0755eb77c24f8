#include "cd/CatalogueLock.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A command holds the lock for the moment it writes: the windows, and another command, wait
// that long at most. Held longer, it is the windows'.
constexpr int Tries = 100;
constexpr int TryMs = 20;

bool TakeWithin(int fd, int operation) {
    for (int tries = 0; tries < Tries; ++tries) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        QThread::msleep(TryMs);
    }
    errno = EWOULDBLOCK;
    return false;
}

} // namespace

QString CatalogueLockPath(const QString& catalogue) {
    return catalogue + QStringLiteral(".lock");
}

std::unique_ptr<TCatalogueLock> TCatalogueLock::Take(const QString& catalogue, TFor holder,
                                                     QString* why, bool* windowsRun) {
    if (windowsRun) *windowsRun = false;
    const QByteArray path = QFile::encodeName(CatalogueLockPath(catalogue));
    // Never through a link someone put there: the file is the user's own.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    const bool command = holder == TFor::Command;
    if (TakeWithin(fd, command ? LOCK_EX : LOCK_SH))
        return std::unique_ptr<TCatalogueLock>(new TCatalogueLock(fd));
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) {
        if (why) *why = QString::fromLocal8Bit(std::strerror(error));
    } else if (command) {
        if (windowsRun) *windowsRun = true;
        if (why) *why = QStringLiteral("Corvelle's windows are open");
    } else if (why) {
        *why = QStringLiteral("a command is writing the catalogue");
    }
    return nullptr;
}

TCatalogueLock::~TCatalogueLock() {
    ::close(FFd);
}
