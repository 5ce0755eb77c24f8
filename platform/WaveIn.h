#pragma once

// The wave input service: numbered capture devices and the wave mapper (-1), opened in a
// PCM format, filling buffers that the caller owns and queues. Buffers come back in the order
// given, each with the count of bytes recorded into it. Like a sound card, a device fills
// only queued buffers: while capture runs and none is queued its samples are lost, and the
// device counts the lost frames of each capture. The device's open, close and data notices
// are posted, in the order the device sent them, as WaveInEvents to a receiver object on the
// GUI thread.

#include <QEvent>
#include <QObject>
#include <QString>
#include <memory>

namespace platform {

struct WaveFormat {
    int Channels = 1;       // 1 or 2
    int SampleRate = 11025; // up to 65535
    int BitsPerSample = 8;  // 8 (unsigned) or 16 (signed little-endian)
    int BlockAlign() const { return Channels * BitsPerSample / 8; }
};

// Flags of a buffer header.
enum : quint32 { whdrDone = 0x1, whdrPrepared = 0x2, whdrInQueue = 0x10 };

// A buffer header: the memory is the caller's; the device writes BytesRecorded and Flags.
struct WaveHeader {
    char* Data = nullptr;
    quint32 BufferLength = 0;
    quint32 BytesRecorded = 0;
    quintptr User = 0;
    quint32 Flags = 0;
    quint32 Loops = 0;
    WaveHeader* Next = nullptr;
    quintptr Reserved = 0;
};

// Error numbers of the service; 0 is success. Texts come from WaveIn::ErrorText().
enum WaveInError {
    wieNone = 0,
    wieError = 1,       // unspecified error
    wieBadDeviceId = 2, // no such device
    wieAllocated = 4,   // the device is in use
    wieInvalidHandle = 5,
    wieNoDriver = 6, // no capture device is installed
    wieNoMemory = 7,
    wieInvalidParam = 11,
    wieBadFormat = 32,    // the device cannot record in this format
    wieStillPlaying = 33, // buffers are still queued
    wieUnprepared = 34,   // the header is not prepared
};

class WaveInEvent : public QEvent {
public:
    enum Kind { Open, Close, Data };
    static QEvent::Type EventType();

    WaveInEvent(Kind kind, WaveHeader* header)
        : QEvent(EventType()), NoticeKind(kind), Header(header) {}

    const Kind NoticeKind;
    WaveHeader* const Header; // the buffer that is done (Data only)
};

// One open device. Destroying it resets and closes it first, so it never fills a buffer
// after that. Its calls are made on the GUI thread; the receiver it was opened with, and the
// service, outlive it.
class WaveInDevice {
public:
    virtual ~WaveInDevice() = default;
    virtual int Prepare(WaveHeader* header) = 0;
    // Unpreparing a header that is not prepared succeeds.
    virtual int Unprepare(WaveHeader* header) = 0;
    virtual int AddBuffer(WaveHeader* header) = 0;
    // Starts a capture (again, after a reset); its count of lost frames begins at 0.
    virtual int Start() = 0;
    // Stops capture; every queued buffer comes back at once, marked done, the partly filled
    // one with its partial count.
    virtual int Reset() = 0;
    // Fails with wieStillPlaying while buffers are queued. After a successful Close the
    // device posts its close notice and may be destroyed.
    virtual int Close() = 0;
    // Frames of the open format that the capture since the last Start could not record: they
    // came while it ran and no buffer was queued. Still there after Reset.
    virtual qint64 FramesLost() const = 0;
};

class WaveIn {
public:
    static constexpr int WaveMapper = -1;

    virtual ~WaveIn() = default;
    virtual int NumDevs() = 0;
    // Output devices, counted only.
    virtual int OutNumDevs() = 0;
    // Opens device `id` (or the wave mapper) in `format`; notices go to `receiver`, a null
    // receiver gets none. `device` is set only on success.
    virtual int Open(std::unique_ptr<WaveInDevice>& device, int id, const WaveFormat& format,
                     QObject* receiver) = 0;
    // The text of an error number, at most 255 characters; empty when there is none.
    virtual QString ErrorText(int error) const;
    // The input is the CD line: the CD's own samples, each track's from its first frame to
    // its last, and nothing before a play starts (no noise to wait out, as on a sound card's
    // line input). A started capture takes each play that begins after its start.
    virtual bool IsCDLine() const { return false; }
};

} // namespace platform
