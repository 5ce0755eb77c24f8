#include "cd/CatalogueLock.h"

#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A command holds the lock for the moment it writes; the windows wait that long at most.
constexpr int WindowsTries = 100;
constexpr int WindowsTryMs = 20;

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
    if (holder == TFor::Command) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return std::unique_ptr<TCatalogueLock>(new TCatalogueLock(fd));
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            if (windowsRun) *windowsRun = true;
            if (why) *why = QStringLiteral("Corvelle's windows are open");
        } else if (why) {
            *why = QString::fromLocal8Bit(std::strerror(error));
        }
        return nullptr;
    }
    for (int tries = 0; tries < WindowsTries; ++tries) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            return std::unique_ptr<TCatalogueLock>(new TCatalogueLock(fd));
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        QThread::msleep(WindowsTryMs);
    }
    if (why) *why = QStringLiteral("a command is writing the catalogue");
    ::close(fd);
    return nullptr;
}

TCatalogueLock::~TCatalogueLock() {
    ::close(FFd);
}
