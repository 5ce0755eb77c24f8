#pragma once

// ReplayGain 2.0: loudness by EBU R128 (libebur128), gain to a reference of -18 LUFS, and
// the texts the tags carry. Internal to the compressed output.

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace compressed {

constexpr double ReplayGainReference = -18.0; // LUFS
constexpr double R128Reference = -23.0;       // LUFS, of Opus's R128_* tags

// The loudness and sample peak of one track, fed block by block; with `truePeak`, its true
// peak as well (the peak between the samples, which a player's converter makes).
class TLoudness {
public:
    TLoudness(int rate, int channels, bool truePeak = false);
    ~TLoudness();
    TLoudness(TLoudness&&) noexcept;
    TLoudness& operator=(TLoudness&&) noexcept;

    bool Valid() const;
    // Interleaved 16-bit samples.
    void Add(const qint16* samples, qint64 frames);
    // Integrated loudness in LUFS; -infinity for silence (nothing above the gate).
    double Lufs() const;
    // The largest sample, 1.0 for full scale.
    double Peak() const;
    // The true peak, 1.0 for full scale; 0 unless asked for.
    double TruePeak() const;

    // The loudness of tracks taken as one programme (an album).
    static double Lufs(const std::vector<const TLoudness*>& tracks);

private:
    struct TMeter;
    std::unique_ptr<TMeter> FMeter;
};

// A gain and peak as they go into the tags.
struct TGain {
    double Lufs = 0;
    double Peak = 0;
};

// "-6.54 dB": the gain that brings `lufs` to the reference.
QString GainText(double lufs);
// "0.988525"
QString PeakText(double peak);
// The gain of an R128_*_GAIN tag: Q7.8 fixed point to -23 LUFS, as a decimal number.
QString R128GainText(double lufs);

} // namespace compressed
