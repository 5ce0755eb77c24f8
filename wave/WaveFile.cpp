#include "wave/WaveFile.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

int SystemOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}

WaveFileCalls SystemCalls() {
    return {SystemOpen, ::write, ::pwrite, ::close, ::unlink};
}

void Put16(char* at, quint16 value) {
    at[0] = char(value & 0xFF);
    at[1] = char(value >> 8);
}

void Put32(char* at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        at[i] = char((value >> (8 * i)) & 0xFF);
}

QByteArray Header(const TWaveFormatEx& format) {
    QByteArray h(WaveHeaderSize, '\0');
    char* p = h.data();
    std::memcpy(p + 0, "RIFF", 4);
    // The sizes of a file that holds no samples yet.
    Put32(p + 4, WaveHeaderSize - 8);
    std::memcpy(p + 8, "WAVE", 4);
    std::memcpy(p + 12, "fmt ", 4);
    Put32(p + 16, 16);
    Put16(p + 20, 1);
    Put16(p + 22, format.Channels);
    // The rate is a 16-bit value; the upper two bytes of the field stay zero.
    Put16(p + 24, quint16(format.SamplesPerSec));
    Put32(p + 28, format.AvgBytesPerSec);
    Put16(p + 32, format.BlockAlign);
    Put16(p + 34, format.BitsPerSample);
    std::memcpy(p + 36, "data", 4);
    return h;
}

} // namespace

EFCreateError::EFCreateError(const QString& fileName, const QString& reason)
    : FMessage(QStringLiteral("Cannot create file %1").arg(fileName)), FReason(reason),
      FWhat(FMessage.toUtf8()) {}

const WaveFileCalls& SystemWaveFileCalls() {
    static const WaveFileCalls calls = SystemCalls();
    return calls;
}

WaveFileCalls& WaveFileIo() {
    static WaveFileCalls calls = SystemCalls();
    return calls;
}

TWaveFile::TWaveFile(const QString& fileName, const TWaveFormatEx& format) : FFileName(fileName) {
    const QByteArray native = QFile::encodeName(fileName);
    if (native.isEmpty()) throw EFCreateError(fileName);
    FFd = WaveFileIo().Open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FFd < 0) throw EFCreateError(fileName, QString::fromLocal8Bit(std::strerror(errno)));
    const QByteArray header = Header(format);
    if (!WriteAll(header.constData(), std::size_t(header.size()))) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        WaveFileIo().Close(FFd);
        FFd = -1;
        // A file without its whole header was never begun (a disk already full): nothing of
        // it is left beside the error. Whatever had the name before was emptied on opening.
        WaveFileIo().Unlink(native.constData());
        throw EFCreateError(fileName, reason);
    }
}

TWaveFile::~TWaveFile() {
    Finalise();
}

// The first failure is the one worth telling; what fails after it follows from it.
void TWaveFile::Fail(int error) {
    if (FErrorText.isEmpty()) FErrorText = qt_error_string(error);
}

bool TWaveFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = WaveFileIo().Write(FFd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return false;
        }
        // A regular file takes nothing only when there is no room left.
        if (n == 0) {
            errno = ENOSPC;
            Fail(ENOSPC);
            return false;
        }
        FLength += quint64(n);
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

bool TWaveFile::PatchSizes() {
    const auto patch = [this](off_t offset, quint32 value) {
        char bytes[4];
        Put32(bytes, value);
        for (;;) {
            const ssize_t n = WaveFileIo().PWrite(FFd, bytes, sizeof bytes, offset);
            if (n == ssize_t(sizeof bytes)) return true;
            if (n < 0 && errno == EINTR) continue;
            // Four bytes inside the file's existing length never come up short on Linux;
            // if they do, the field is not trustworthy.
            Fail(n < 0 ? errno : EIO);
            return false;
        }
    };
    return patch(4, quint32(FLength - 8)) && patch(40, quint32(FLength - WaveHeaderSize));
}

bool TWaveFile::Append(const void* data, std::size_t size) {
    if (!IsOpen()) return false;
    const bool written = WriteAll(static_cast<const char*>(data), size);
    // A short write still leaves bytes in the file; the sizes cover them too.
    const bool patched = PatchSizes();
    return written && patched;
}

bool TWaveFile::Finalise() {
    if (!IsOpen()) return true;
    const bool patched = PatchSizes();
    const int fd = FFd;
    FFd = -1;
    // Not retried on EINTR: on Linux the descriptor is gone whatever close answers.
    const bool closed = WaveFileIo().Close(fd) == 0;
    if (!closed && patched) Fail(errno);
    return patched && closed;
}
