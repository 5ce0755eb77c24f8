/*
 * Keeps a ring of slice peaks and a loudness state, both fed by Add and read by Reading under one
 * lock, so a reading never falls in the middle of a block. The tape filter changes a block in
 * place with its current gain stage and then feeds the same samples to its meter. A stage handed
 * to SetNext waits until the next Begin, so the gain does not change in the middle of a play.
 */
#include "cassette/LevelMeter.h"

#include <algorithm>
#include <ebur128.h>

namespace cassette {

namespace {

double Dbfs(int peak) {
    return peak > 0 ? 20.0 * std::log10(peak / 32768.0) : -HUGE_VAL;
}

} // namespace

struct TLevelMeter::TMomentary {
    ebur128_state* State = ebur128_init(2, 44100, EBUR128_MODE_M);
    ~TMomentary() {
        if (State) ebur128_destroy(&State);
    }
};

TLevelMeter::TLevelMeter() : FMomentary(std::make_unique<TMomentary>()), FSlices(Slices, 0) {}

TLevelMeter::~TLevelMeter() = default;

void TLevelMeter::Add(const qint16* frames, qsizetype count) {
    std::lock_guard lock(FLock);
    if (FMomentary->State && count > 0)
        ebur128_add_frames_short(FMomentary->State, frames, size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        if (FInSlice == SliceFrames) {
            // The slice stepped onto holds the oldest peak of the ring, so it is cleared before it
            // takes new samples. There are 88200 / 441 = 200 slices: after 199 comes 0.
            FSlice = (FSlice + 1) % Slices;
            FSlices[FSlice] = 0;
            FInSlice = 0;
        }
        // |-32768| is full scale too.
        const int peak = std::max(std::abs(int(frames[2 * i])), std::abs(int(frames[2 * i + 1])));
        FSlices[FSlice] = std::max(FSlices[FSlice], peak);
        ++FInSlice;
    }
    FFed += count;
}

void TLevelMeter::Reset() {
    std::lock_guard lock(FLock);
    FMomentary = std::make_unique<TMomentary>();
    std::fill(FSlices.begin(), FSlices.end(), 0);
    FSlice = 0;
    FInSlice = 0;
    FFed = 0;
}

TLevelReading TLevelMeter::Reading() const {
    std::lock_guard lock(FLock);
    TLevelReading reading;
    int recent = 0;
    int held = 0;
    const size_t recentSlices = size_t(PeakFrames / SliceFrames);
    for (size_t back = 0; back < Slices; ++back) {
        // Slices is added first because the index is unsigned: with FSlice 3 and back 5 it is (3 +
        // 200 - 5) % 200 = 198.
        const int peak = FSlices[(FSlice + Slices - back) % Slices];
        if (back < recentSlices) recent = std::max(recent, peak);
        held = std::max(held, peak);
    }
    reading.PeakDb = Dbfs(recent);
    reading.HeldPeakDb = Dbfs(held);
    double momentary = -HUGE_VAL;
    if (FMomentary->State && FFed >= 400 * 44100 / 1000 &&
        ebur128_loudness_momentary(FMomentary->State, &momentary) == EBUR128_SUCCESS)
        reading.MomentaryLufs = momentary;
    return reading;
}

void TTapeFilter::SetNext(TGainStage stage) {
    std::lock_guard lock(FLock);
    FNext = std::make_unique<TGainStage>(std::move(stage));
}

void TTapeFilter::Begin() {
    std::lock_guard lock(FLock);
    // The move leaves FNext empty, so a Begin with no new SetNext before it keeps the stage in
    // use.
    if (FNext) FCurrent = std::move(FNext);
}

void TTapeFilter::Process(qint16* frames, qsizetype count) {
    {
        std::lock_guard lock(FLock);
        FCurrent->Process(frames, count);
    }
    FMeter.Add(frames, count);
}

} // namespace cassette
