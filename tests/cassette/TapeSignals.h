#pragma once

// Tracks of known loudness for the tape's tests: signals of their own character brought to a
// loudness by libebur128, and a disc in memory that holds them.

#include <QtEndian>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "cassette/TrackSource.h"
#include "compressed/Loudness.h"
#include "platform/DiscImage.h"

namespace tapesignals {

using namespace Qt::Literals::StringLiterals;
using cassette::TTrackSource;

constexpr int Rate = 44100;
constexpr qint64 SectorFrames = 588;

using Samples = std::vector<qint16>;

// Loudness and true peak by libebur128, as the tracks are measured.
struct Measured {
    double Lufs;
    double TruePeakDb;
};
inline Measured Measure(const Samples& samples) {
    compressed::TLoudness loudness(Rate, 2, true);
    loudness.Add(samples.data(), qint64(samples.size() / 2));
    return {loudness.Lufs(), 20 * std::log10(loudness.TruePeak())};
}

// A signal of its own character for each track: a low sine, noise, a high sine with an
// overtone, so that the K-weighting of the measure counts.
inline Samples Signal(int kind, qint64 frames) {
    Samples s(size_t(frames) * 2);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.2);
    for (qint64 i = 0; i < frames; ++i) {
        const double t = double(i) / Rate;
        double left = 0, right = 0;
        switch (kind) {
        case 0:
            left = right = 0.5 * std::sin(2 * std::numbers::pi * 220 * t);
            break;
        case 1:
            left = noise(random);
            right = noise(random);
            break;
        default:
            left = 0.4 * std::sin(2 * std::numbers::pi * 3000 * t) +
                   0.2 * std::sin(2 * std::numbers::pi * 6000 * t);
            right = 0.6 * left;
            break;
        }
        s[size_t(2 * i)] = qint16(std::lround(std::clamp(left, -1.0, 1.0) * 32767));
        s[size_t(2 * i + 1)] = qint16(std::lround(std::clamp(right, -1.0, 1.0) * 32767));
    }
    return s;
}

// The signal brought to `lufs` (by libebur128), `spikes` clicks at that peak in dBFS added.
inline Samples AtLoudness(int kind, qint64 frames, double lufs, double spikes = 0) {
    Samples s = Signal(kind, frames);
    const double gain = std::pow(10.0, (lufs - Measure(s).Lufs) / 20.0);
    for (qint16& v : s)
        v = qint16(std::lround(v * gain));
    if (spikes < 0)
        for (qint64 at = Rate / 2; at < frames; at += Rate) {
            const auto peak = qint16(std::lround(32768 * std::pow(10.0, spikes / 20.0)));
            s[size_t(2 * at)] = s[size_t(2 * at + 1)] = peak;
        }
    return s;
}

// A disc in memory whose tracks hold these samples (filled to whole sectors with silence).
struct Disc {
    // The disc itself.
    std::unique_ptr<platform::DiscImage> Image() const {
        std::vector<qint64> sectors;
        std::vector<char> bytes;
        for (const Samples& t : Tracks) {
            const qint64 n = (qint64(t.size() / 2) + SectorFrames - 1) / SectorFrames;
            sectors.push_back(n);
            const size_t at = bytes.size();
            bytes.resize(at + size_t(n) * 2352, 0);
            for (size_t i = 0; i < t.size(); ++i)
                qToLittleEndian(t[i], bytes.data() + at + 2 * i);
        }
        return platform::CreateMemoryImage(sectors, bytes, u"test"_s);
    }
    std::vector<Samples> Tracks;
    std::unique_ptr<TTrackSource> Source() const { return cassette::ImageTrackSource(Image()); }
    // Track n as the source gives it: whole sectors.
    Samples Track(int n) const {
        Samples s = Tracks[size_t(n - 1)];
        s.resize(
            size_t((qint64(s.size() / 2) + SectorFrames - 1) / SectorFrames * SectorFrames) * 2, 0);
        return s;
    }
};

} // namespace tapesignals
