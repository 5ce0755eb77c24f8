#pragma once

// The part that every capture device shares, whatever its source: the queue of the caller's
// buffers, the conversion of the source's 16-bit frames into the open format, the count of
// dropped frames and the notices. The source calls Feed() from its own thread; every other
// call comes from the GUI thread. One mutex guards it all, held only while frames are copied.

#include <QPointer>
#include <atomic>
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
    // Source frames are interleaved signed 16-bit samples, `sourceChannels` (1 or 2) per frame
    // at `sourceRate`. Null, with `error` set, when the converter cannot be made.
    static std::unique_ptr<WaveInCapture> Create(const WaveFormat& format, int sourceRate,
                                                 int sourceChannels, QObject* receiver,
                                                 std::atomic<qint64>& dropped, int& error);
    ~WaveInCapture();
    WaveInCapture(const WaveInCapture&) = delete;
    WaveInCapture& operator=(const WaveInCapture&) = delete;

    int Prepare(WaveHeader* header);
    int Unprepare(WaveHeader* header);
    int AddBuffer(WaveHeader* header);
    int Start();
    // Undoes Start() when the source cannot start after all; the buffers stay queued.
    void Pause();
    int Reset();
    // Ends the device when no buffer is queued: Feed() does nothing from now on, and the close
    // notice is posted.
    int Close();
    bool Closed() const;

    void PostOpen();
    // Takes `count` frames of the source: into the queued buffers while capture runs, dropped
    // and counted otherwise.
    void Feed(const qint16* frames, qsizetype count);

private:
    struct Stage {
        SRC_STATE_tag* State = nullptr;
        double Ratio = 1.0;
        std::vector<float> Out;
        qsizetype Capacity = 0; // frames that fit into Out
    };

    WaveInCapture(const WaveFormat& format, int sourceRate, int sourceChannels, QObject* receiver,
                  std::atomic<qint64>& dropped);
    int MakeConverter();

    void Post(WaveInEvent::Kind kind, WaveHeader* header);
    void Complete(WaveHeader* header);
    qsizetype Emit(const qint16* samples, qsizetype frames);
    void ToOutputLayout(const qint16* frames, qsizetype count, qint16* out) const;
    qsizetype Resample(const qint16* frames, qsizetype count);

    const WaveFormat FFormat;
    const int FSourceRate;
    const int FSourceChannels;
    const QPointer<QObject> FReceiver;
    std::atomic<qint64>& FDropped;

    mutable std::mutex FMutex;
    bool FStarted = false;
    bool FClosed = false;
    WaveHeader* FHead = nullptr; // the queue, linked through Next
    WaveHeader* FTail = nullptr;

    // Conversion, all of it made at open so that the data path never allocates.
    double FRatio = 1.0; // output frames per source frame
    std::vector<Stage> FStages;
    std::vector<float> FFloatIn;
    std::vector<qint16> FSamples;
};

} // namespace platform
