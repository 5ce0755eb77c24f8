#pragma once

// The part that every capture device shares, whatever its source: the queue of the caller's
// buffers, the conversion of the source's 16-bit frames into the open format, the count of
// lost frames and the notices. The source calls Feed() (and, for the CD line, the play
// marks) from its own thread; every other call comes from the GUI thread. One mutex guards it
// all, held only while frames are converted and copied.

#include <QPointer>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/WaveIn.h"

struct SRC_STATE_tag;

namespace platform {

// Channels 1 or 2, 8 or 16 bits, 1..65535 samples per second.
bool ValidWaveFormat(const WaveFormat& format);

class WaveInCapture {
public:
    // How capture follows its source. A sound card runs on: a started capture takes all it
    // delivers. The CD line carries plays: a started capture takes each play that begins
    // after the start, from its first frame to its last.
    enum class Source { Continuous, Plays };

    // Source frames are interleaved signed 16-bit samples, `sourceChannels` (1 or 2) per frame
    // at `sourceRate`. Null, with `error` set, when the converter cannot be made.
    static std::unique_ptr<WaveInCapture> Create(const WaveFormat& format, int sourceRate,
                                                 int sourceChannels, Source source,
                                                 QObject* receiver, int& error);
    ~WaveInCapture();
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    int Prepare(WaveHeader* header);
    int Unprepare(WaveHeader* header);
    int AddBuffer(WaveHeader* header);
    // Starts a capture; its count of lost frames begins at 0.
    int Start();
    // Undoes Start() when the source cannot start after all; the buffers stay queued.
    void Pause();
    int Reset();
    // Ends the device when no buffer is queued: Feed() does nothing from now on, and the close
    // notice is posted.
    int Close();
    bool Closed() const;
    // Frames of the open format that the capture since the last Start could not record: they
    // came while capture ran and no buffer was free.
    qint64 FramesLost() const;
    // Source frames that the capture can take now without losing any: what its queued
    // buffers still hold room for, at the source's rate; -1 while it takes nothing (not
    // started, or between the plays it takes).
    qsizetype Room() const;

    void PostOpen();
    // Takes `count` frames of the source while capture runs.
    void Feed(const qint16* frames, qsizetype count);
    // The CD line's marks: a play begins, a play has pushed its last frame.
    void PlayBegins();
    void PlayEnds();

private:
    struct Stage {
        SRC_STATE_tag* State = nullptr;
        double Ratio = 1.0;
        std::vector<float> Out;
        qsizetype Capacity = 0; // frames that fit into Out
    };

    WaveInCapture(const WaveFormat& format, int sourceRate, int sourceChannels, Source source,
                  QObject* receiver);
    int MakeConverter();

    void Post(WaveInEvent::Kind kind, WaveHeader* header);
    void Complete(WaveHeader* header);
    // A stream is what one capture takes without a break: one play of the CD line, or all a
    // sound card delivers from start to reset. Each begins with a fresh converter.
    void BeginStream();
    void EndStream();
    void ToOutputLayout(const qint16* frames, qsizetype count, qint16* out) const;
    // Runs `frames` through converter stage `stage` and the ones after it; with `end`, drains
    // them of what they hold back.
    void Convert(std::size_t stage, const float* in, qsizetype frames, bool end);
    // Converted frames in the open layout, to the buffers.
    void Deliver(const float* frames, qsizetype count);
    void Deliver(const qint16* samples, qsizetype frames);
    // Copies into the queued buffers; the frames that find no room are lost.
    void Emit(const qint16* samples, qsizetype frames);

    const WaveFormat FFormat;
    const int FSourceRate;
    const int FSourceChannels;
    const Source FSource;
    const QPointer<QObject> FReceiver;

    mutable std::mutex FMutex;
    bool FStarted = false;
    bool FTaking = false; // inside a stream this capture takes
    bool FClosed = false;
    WaveHeader* FHead = nullptr; // the queue, linked through Next
    WaveHeader* FTail = nullptr;
    qint64 FLost = 0;

    // The stream: source frames taken and frames made of them, so that its end can be cut
    // or held to exactly the length the source's frames give at the open rate.
    qint64 FStreamIn = 0;
    qint64 FStreamOut = 0;
    qint64 FStreamLimit = -1; // while draining: the frames the stream may have
    qint16 FLastFrame[2] = {0, 0};

    // Conversion, all of it made at open so that the data path never allocates.
    std::vector<Stage> FStages;
    std::vector<float> FFloatIn;
    std::vector<qint16> FSamples;
};

} // namespace platform
