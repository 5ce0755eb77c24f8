#pragma once

// The level meter of what goes to the tape: sample peak in dBFS with a hold of two seconds,
// and momentary loudness in LUFS (EBU R128: the last 400 ms), read from the samples sent to
// the output, after their gain. Fed on the play thread, read on the GUI thread. Time is the
// samples' own: two seconds are 88200 frames fed.

#include <QtGlobal>
#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "cassette/TapeLevel.h"
#include "platform/SoundDevices.h"

namespace cassette {

struct TLevelReading {
    double PeakDb = -HUGE_VAL;        // the highest sample of the last 100 ms
    double HeldPeakDb = -HUGE_VAL;    // the highest of the last two seconds
    double MomentaryLufs = -HUGE_VAL; // -infinity before 400 ms have been fed, and for silence
};

class TLevelMeter {
public:
    static constexpr qint64 HoldFrames = 2 * 44100;
    static constexpr qint64 PeakFrames = 4410;

    TLevelMeter();
    ~TLevelMeter();

    // Stereo frames, interleaved, as they go to the output.
    void Add(const qint16* frames, qsizetype count);
    // Starts afresh: nothing heard.
    void Reset();
    TLevelReading Reading() const;

private:
    // Peaks of 10 ms slices of the last two seconds, a ring.
    static constexpr qint64 SliceFrames = 441;
    static constexpr size_t Slices = size_t(HoldFrames / SliceFrames);

    struct TMomentary;
    mutable std::mutex FLock;
    std::unique_ptr<TMomentary> FMomentary;
    std::vector<int> FSlices;
    size_t FSlice = 0;   // the slice being filled
    qint64 FInSlice = 0; // frames of it so far
    qint64 FFed = 0;
};

// What a cassette run puts between the play and the sound card: the gain stage of the track
// that plays (unity for the tone and the silences) and the meter after it. The run sets the
// next play's stage before it starts that play.
class TTapeFilter : public platform::PlayFilter {
public:
    // The stage of the plays from the next one on.
    void SetNext(TGainStage stage);
    TLevelMeter& Meter() { return FMeter; }

    void Begin() override;
    void Process(qint16* frames, qsizetype count) override;

private:
    std::mutex FLock;
    std::unique_ptr<TGainStage> FNext = std::make_unique<TGainStage>();
    std::unique_ptr<TGainStage> FCurrent = std::make_unique<TGainStage>();
    TLevelMeter FMeter;
};

} // namespace cassette
