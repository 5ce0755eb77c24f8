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

QString WriteError(int error) {
    if (error == ENOSPC) return QStringLiteral("no space left on the device");
    return QStringLiteral("cannot write the file: ") + SystemError(error);
}

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

} // namespace

const TOutputFileCalls& SystemOutputFileCalls() {
    static const TOutputFileCalls calls{SystemOpen, ::write, ::pwrite, ::lseek, ::close};
    return calls;
}

TOutputFileCalls& OutputFileIo() {
    static TOutputFileCalls calls = SystemOutputFileCalls();
    return calls;
}

TWorkerHooks& WorkerHooks() {
    static TWorkerHooks hooks;
    return hooks;
}

TOutputFile::~TOutputFile() {
    if (FFd >= 0) OutputFileIo().Close(FFd);
}

bool TOutputFile::Create(const QString& path, QString* error) {
    FFd = OutputFileIo().Open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd >= 0) return true;
    if (error) *error = QStringLiteral("cannot create the file: ") + SystemError(errno);
    return false;
}

bool TOutputFile::Write(const void* data, qint64 size, QString* error) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = OutputFileIo().Write(FFd, bytes, size_t(size));
        if (done < 0 && errno == EINTR) continue;
        // A regular file takes nothing only when there is no room left.
        if (done <= 0) {
            if (error) *error = WriteError(done < 0 ? errno : ENOSPC);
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
        const ssize_t done = OutputFileIo().PWrite(FFd, bytes, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (error) *error = WriteError(done < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += done;
        offset += done;
        size -= done;
    }
    return true;
}

bool TOutputFile::Seek(qint64 offset, QString* error) {
    if (OutputFileIo().Seek(FFd, off_t(offset), SEEK_SET) == off_t(offset)) return true;
    if (error) *error = QStringLiteral("cannot write the file: ") + SystemError(errno);
    return false;
}

qint64 TOutputFile::Tell() const {
    return qint64(OutputFileIo().Seek(FFd, 0, SEEK_CUR));
}

bool TOutputFile::Close(QString* error) {
    const int fd = FFd;
    FFd = -1;
    // Don't retry close on EINTR: the descriptor is gone either way on Linux. A file system
    // that writes late (NFS) reports a full disk here.
    if (fd >= 0 && OutputFileIo().Close(fd) != 0) {
        if (error) *error = WriteError(errno);
        return false;
    }
    return true;
}

} // namespace compressed
