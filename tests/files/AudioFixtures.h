#pragma once

// Audio files made for the tests by libsndfile: WAV, FLAC, Ogg Vorbis, MP3, at any rate.

#include <QFile>
#include <QString>
#include <cmath>
#include <sndfile.h>
#include <vector>

namespace fixtures {

// Frames of a tune with a little noise in it, loud enough for a lossy codec to keep, and
// different for each `salt`; interleaved, `channels` samples a frame.
inline std::vector<qint16> Tune(qint64 frames, int channels, int rate, int salt) {
    std::vector<qint16> samples(size_t(frames * channels));
    quint32 noise = 12345u + quint32(salt) * 7919u;
    for (qint64 i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1103515245u + 12345u;
            const double t = double(i) / rate;
            const double tone = std::sin(2 * M_PI * (220.0 + 110.0 * (salt + c)) * t);
            samples[size_t(i * channels + c)] =
                qint16(tone * 9000 + double(int(noise >> 16) % 200 - 100));
        }
    }
    return samples;
}

struct Tags {
    QString Title;
    QString Artist;
};

// Writes `samples` in `format` (SF_FORMAT_WAV | SF_FORMAT_PCM_16 ...); false when libsndfile
// cannot.
inline bool WriteAudio(const QString& path, int format, int rate, int channels,
                       const std::vector<qint16>& samples, const Tags& tags = {}) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return false;
    if (!tags.Title.isEmpty()) sf_set_string(file, SF_STR_TITLE, tags.Title.toUtf8().constData());
    if (!tags.Artist.isEmpty())
        sf_set_string(file, SF_STR_ARTIST, tags.Artist.toUtf8().constData());
    const sf_count_t frames = sf_count_t(samples.size()) / channels;
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

constexpr int Wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int Flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int Vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int Mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

} // namespace fixtures
