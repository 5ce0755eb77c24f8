#include "compressed/Loudness.h"

#include <algorithm>
#include <cmath>
#include <ebur128.h>

namespace compressed {

struct TLoudness::TMeter {
    ebur128_state* State = nullptr;
    ~TMeter() {
        if (State) ebur128_destroy(&State);
    }
};

TLoudness::TLoudness(int rate, int channels, bool truePeak) : FMeter(std::make_unique<TMeter>()) {
    FMeter->State = ebur128_init(unsigned(channels), (unsigned long)rate,
                                 EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK |
                                     (truePeak ? EBUR128_MODE_TRUE_PEAK : 0));
    // A mono track is heard from both speakers: measured as one channel, it would read 3 dB
    // quieter than the same sound in stereo.
    if (FMeter->State && channels == 1) ebur128_set_channel(FMeter->State, 0, EBUR128_DUAL_MONO);
}

TLoudness::~TLoudness() = default;
TLoudness::TLoudness(TLoudness&&) noexcept = default;
TLoudness& TLoudness::operator=(TLoudness&&) noexcept = default;

bool TLoudness::Valid() const {
    return FMeter && FMeter->State;
}

void TLoudness::Add(const qint16* samples, qint64 frames) {
    if (Valid() && frames > 0) ebur128_add_frames_short(FMeter->State, samples, size_t(frames));
}

double TLoudness::Lufs() const {
    double lufs = -HUGE_VAL;
    if (!Valid() || ebur128_loudness_global(FMeter->State, &lufs) != EBUR128_SUCCESS)
        return -HUGE_VAL;
    return lufs;
}

double TLoudness::Peak() const {
    double peak = 0;
    if (!Valid()) return 0;
    for (unsigned c = 0; c < FMeter->State->channels; ++c) {
        double channel = 0;
        if (ebur128_sample_peak(FMeter->State, c, &channel) == EBUR128_SUCCESS)
            peak = std::max(peak, channel);
    }
    return peak;
}

double TLoudness::TruePeak() const {
    double peak = 0;
    if (!Valid() || !(FMeter->State->mode & EBUR128_MODE_TRUE_PEAK)) return 0;
    for (unsigned c = 0; c < FMeter->State->channels; ++c) {
        double channel = 0;
        if (ebur128_true_peak(FMeter->State, c, &channel) == EBUR128_SUCCESS)
            peak = std::max(peak, channel);
    }
    return peak;
}

double TLoudness::Lufs(const std::vector<const TLoudness*>& tracks) {
    std::vector<ebur128_state*> states;
    for (const TLoudness* track : tracks)
        if (track && track->Valid()) states.push_back(track->FMeter->State);
    double lufs = -HUGE_VAL;
    if (states.empty() ||
        ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS)
        return -HUGE_VAL;
    return lufs;
}

QString GainText(double lufs) {
    double gain = ReplayGainReference - lufs;
    // No "-0.00 dB".
    if (std::fabs(gain) < 0.005) gain = 0;
    return QString::number(gain, 'f', 2) + QStringLiteral(" dB");
}

QString PeakText(double peak) {
    return QString::number(peak, 'f', 6);
}

QString R128GainText(double lufs) {
    const double q78 = std::round((R128Reference - lufs) * 256.0);
    return QString::number(int(std::clamp(q78, -32768.0, 32767.0)));
}

} // namespace compressed
