#pragma once

// Audio files made for the tests by libsndfile: WAV, FLAC, Ogg Vorbis, MP3, at any rate; and
// by libFLAC: FLAC in Ogg.

#include <FLAC/stream_encoder.h>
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

// Writes `samples` (interleaved, of `bits` bits) as FLAC in an Ogg stream; false when libFLAC
// cannot.
inline bool WriteOggFlac(const QString& path, int rate, int channels, int bits,
                         const std::vector<FLAC__int32>& samples) {
    FLAC__StreamEncoder* encoder = FLAC__stream_encoder_new();
    if (!encoder) return false;
    const unsigned frames = unsigned(samples.size() / size_t(channels));
    bool ok =
        FLAC__stream_encoder_set_channels(encoder, unsigned(channels)) &&
        FLAC__stream_encoder_set_bits_per_sample(encoder, unsigned(bits)) &&
        FLAC__stream_encoder_set_sample_rate(encoder, unsigned(rate)) &&
        FLAC__stream_encoder_set_total_samples_estimate(encoder, frames) &&
        FLAC__stream_encoder_init_ogg_file(encoder, QFile::encodeName(path).constData(), nullptr,
                                           nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK &&
        FLAC__stream_encoder_process_interleaved(encoder, samples.data(), frames);
    ok = FLAC__stream_encoder_finish(encoder) && ok;
    FLAC__stream_encoder_delete(encoder);
    return ok;
}

constexpr int Wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr int Flac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
constexpr int Vorbis = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr int Mp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

} // namespace fixtures
