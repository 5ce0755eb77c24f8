#pragma once

// The encoders behind the queue: one per format, each writing one file from interleaved
// 16-bit samples. Internal to the compressed output; the codec libraries' headers stay in
// the encoders' sources.

#include <QString>
#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <sys/types.h>

#include "compressed/Compressor.h"

namespace compressed {

// The samples as the wave file holds them.
struct TPcm {
    int Rate = 44100;
    int Channels = 2;
    int Bits = 16; // 8 or 16; 8-bit samples come widened to 16 bits (value << 8)
    qint64 Frames = 0;
};

// Open, Write as often as needed, then Finish; the file is whole only after Finish
// returned true. On failure `error` says why in a few words; the caller removes the file.
class TFileEncoder {
public:
    virtual ~TFileEncoder() = default;
    virtual bool Open(const QString& path, const TPcm& pcm, int quality, QString* error) = 0;
    virtual bool Write(const qint16* samples, qint64 frames, QString* error) = 0;
    virtual bool Finish(QString* error) = 0;
};

std::unique_ptr<TFileEncoder> CreateFlacEncoder();
std::unique_ptr<TFileEncoder> CreateOpusEncoder();
std::unique_ptr<TFileEncoder> CreateVorbisEncoder();
std::unique_ptr<TFileEncoder> CreateMp3Encoder();
std::unique_ptr<TFileEncoder> CreateFileEncoder(TFormat format);

// The system's text for errno, for the reasons of failed writes.
QString SystemError(int error);
// Why a write failed, in a few words: "no space left on the device" for a full disk.
QString WriteError(int error);

// The file calls of the encoders' files go through this table, so that a test can make one of
// them fail or come up short (a full disk). They take and return what the system calls of the
// same name do, errno included, and are called on the queue's worker thread: a test sets them
// before the jobs they concern are added and puts SystemOutputFileCalls() back once the queue
// is idle.
struct TOutputFileCalls {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Write)(int fd, const void* buffer, size_t size);
    ssize_t (*PWrite)(int fd, const void* buffer, size_t size, off_t offset);
    off_t (*Seek)(int fd, off_t offset, int whence);
    int (*Close)(int fd);
};
const TOutputFileCalls& SystemOutputFileCalls();
TOutputFileCalls& OutputFileIo();

// A file the encoders write to: created (replacing one of that name), written whole or
// failed with the system's reason, closed once.
class TOutputFile {
public:
    TOutputFile() = default;
    ~TOutputFile();
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;

    bool Create(const QString& path, QString* error);
    // Writes at the current place, which follows what was written.
    bool Write(const void* data, qint64 size, QString* error);
    // Writes over bytes already written, at `offset` (a header patched at the end).
    bool WriteAt(qint64 offset, const void* data, qint64 size, QString* error);
    // Moves the current place to `offset` from the start; Tell() says where it is, -1 when
    // the system cannot.
    bool Seek(qint64 offset, QString* error);
    qint64 Tell() const;
    bool Close(QString* error);

private:
    int FFd = -1;
};

// Seams for tests, empty in the program; called on the worker thread. Set them before the
// jobs they concern are added and clear them once the queue is idle.
struct TWorkerHooks {
    // Sees each block of samples on its way to the encoder (not to the FLAC check) and may
    // change it, or hold the worker until a test lets it go on; `cancelled` turns true when
    // the queue abandons the job.
    std::function<void(const TJob& job, qint16* samples, qint64 frames,
                       const std::atomic<bool>& cancelled)>
        Block;
};
TWorkerHooks& WorkerHooks();

} // namespace compressed
