#pragma once

// The wave file of one capture: a plain PCM RIFF/WAVE file with the canonical 44-byte header.
// Both size fields are patched after every appended buffer, so a capture that is cut short
// (a crash, a kill) still leaves a valid file holding everything written so far.

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <exception>
#include <sys/types.h>

// The recorder's format record, from which the header's format fields are copied.
struct TWaveFormatEx {
    quint16 FormatTag = 1; // PCM
    quint16 Channels = 1;
    quint32 SamplesPerSec = 11025;
    quint32 AvgBytesPerSec = 11025;
    quint16 BlockAlign = 1;
    quint16 BitsPerSample = 8;
    quint16 ExtraSize = 0;
};

// A wave file that cannot be created; the message is "Cannot create file <name>".
class EFCreateError : public std::exception {
public:
    explicit EFCreateError(const QString& fileName, const QString& reason = QString());
    const QString& Message() const { return FMessage; }
    // The system's reason, where it gave one.
    const QString& Reason() const { return FReason; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QString FReason;
    QByteArray FWhat;
};

// The file calls of the writer go through this table, so that a test can make one of them
// fail or come up short (a full disk). They take and return what the system calls of the
// same name do, errno included.
struct WaveFileCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Write)(int fd, const void* buffer, size_t size);
    ssize_t (*PWrite)(int fd, const void* buffer, size_t size, off_t offset);
    int (*Close)(int fd);
    int (*Unlink)(const char* path);
};

// The system's own calls.
const WaveFileCalls& SystemWaveFileCalls();
// The table the writer uses; a test changes entries and puts SystemWaveFileCalls() back.
WaveFileCalls& WaveFileIo();

constexpr int WaveHeaderSize = 44;

// One open wave file. Create, Append, then Finalise; the destructor finalises a file that
// is still open.
class TWaveFile {
public:
    // Creates `fileName` for writing, replacing any file of that name, and writes the header
    // of a file without samples (RIFF size 36, data size 0). Throws EFCreateError when the
    // file cannot be created or its header cannot be written; no file is left then.
    TWaveFile(const QString& fileName, const TWaveFormatEx& format);
    ~TWaveFile();
    TWaveFile(const TWaveFile&) = delete;
    TWaveFile& operator=(const TWaveFile&) = delete;

    // Writes `size` bytes at the end and then both size fields. False when a write failed
    // or came up short; the file keeps what was written and ErrorText() says why.
    bool Append(const void* data, std::size_t size);
    // Writes both size fields for the current length and closes the file. False when a
    // write failed; the file is closed either way.
    bool Finalise();

    bool IsOpen() const { return FFd >= 0; }
    const QString& FileName() const { return FFileName; }
    // Bytes in the file, header included.
    quint64 Length() const { return FLength; }
    // The system's text for the last failed write.
    const QString& ErrorText() const { return FErrorText; }

private:
    bool WriteAll(const char* data, std::size_t size);
    bool PatchSizes();
    void Fail(int error);

    QString FFileName;
    int FFd = -1;
    quint64 FLength = 0;
    QString FErrorText;
};
