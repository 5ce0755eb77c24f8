#include "compressed/Encoder.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace compressed {

std::unique_ptr<TFileEncoder> CreateFileEncoder(TFormat format) {
    switch (format) {
    case TFormat::Flac:
        return CreateFlacEncoder();
    case TFormat::Opus:
        return CreateOpusEncoder();
    case TFormat::Vorbis:
        return CreateVorbisEncoder();
    case TFormat::Mp3:
        return CreateMp3Encoder();
    }
    return nullptr;
}

QString SystemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

TWorkerHooks& WorkerHooks() {
    static TWorkerHooks hooks;
    return hooks;
}

TOutputFile::~TOutputFile() {
    if (FFd >= 0) ::close(FFd);
}

bool TOutputFile::Create(const QString& path, QString* error) {
    FFd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd >= 0) return true;
    if (error) *error = QStringLiteral("cannot create the file: ") + SystemError(errno);
    return false;
}

bool TOutputFile::Write(const void* data, qint64 size, QString* error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::write(FFd, bytes, size_t(size));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (error)
                *error = QStringLiteral("cannot write the file: ") +
                         SystemError(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        size -= done;
    }
    return true;
}

bool TOutputFile::WriteAt(qint64 offset, const void* data, qint64 size, QString* error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = ::pwrite(FFd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (error)
                *error = QStringLiteral("cannot write the file: ") +
                         SystemError(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

bool TOutputFile::Close(QString* error) {
    const int fd = FFd;
    FFd = -1;
    // Don't retry close on EINTR: the descriptor is gone either way on Linux.
    if (fd >= 0 && ::close(fd) != 0) {
        if (error) *error = QStringLiteral("cannot write the file: ") + SystemError(errno);
        return false;
    }
    return true;
}

} // namespace compressed
