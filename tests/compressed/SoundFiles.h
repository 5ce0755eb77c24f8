#pragma once

// Wave files of test tones and discs, and compressed files read back as a player would
// (libsndfile), for the compressed output's tests.

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <vector>

#include "make-disc/DiscMaker.h"
#include "platform/DiscImage.h"
#include "wave/WaveFile.h"

namespace soundfiles {

struct Pcm {
    int Rate = 44100;
    int Channels = 2;
    int Bits = 16;
};

// A sine of `frequency` Hz at `amplitude` (1.0 full scale: 32767) on every channel, as the
// recorder stores it (8-bit samples unsigned).
inline QByteArray Tone(const Pcm& pcm, double seconds, double frequency, double amplitude) {
    const qint64 frames = qint64(std::llround(seconds * pcm.Rate));
    QByteArray bytes;
    bytes.reserve(frames * pcm.Channels * pcm.Bits / 8);
    for (qint64 i = 0; i < frames; ++i) {
        const double x = amplitude * std::sin(2 * M_PI * frequency * double(i) / pcm.Rate);
        for (int c = 0; c < pcm.Channels; ++c) {
            if (pcm.Bits == 8) {
                bytes.append(char(quint8(128 + std::lround(x * 127))));
            } else {
                const qint16 s = qint16(std::lround(x * 32767));
                bytes.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
            }
        }
    }
    return bytes;
}

// Writes a wave file with the recorder's own writer: the canonical 44-byte header.
inline bool WriteWave(const QString& path, const QByteArray& samples, const Pcm& pcm) {
    TWaveFormatEx format;
    format.Channels = quint16(pcm.Channels);
    format.SamplesPerSec = quint32(pcm.Rate);
    format.BitsPerSample = quint16(pcm.Bits);
    format.BlockAlign = quint16(pcm.Channels * pcm.Bits / 8);
    format.AvgBytesPerSec = format.SamplesPerSec * format.BlockAlign;
    try {
        TWaveFile file(path, format);
        return file.Append(samples.constData(), size_t(samples.size())) && file.Finalise();
    } catch (const EFCreateError&) {
        return false;
    }
}

// The samples of one track of a disc image, as CD audio bytes.
inline QByteArray ReadTrack(platform::DiscImage& disc, int track) {
    const platform::ImageTrack& t = disc.Tracks().at(size_t(track - 1));
    QByteArray bytes(t.Sectors * platform::DiscImage::SectorBytes, '\0');
    QString error;
    EXPECT_TRUE(disc.Read(t.Start, t.Sectors, bytes.data(), &error)) << error.toStdString();
    return bytes;
}

// A disc of synthesized music, its image in `folder`; track n's bytes in the result's [n-1].
inline std::vector<QByteArray> SynthesizedDisc(const QString& folder,
                                               const std::vector<double>& seconds) {
    QString error;
    const QString cue = folder + QStringLiteral("/disc.cue");
    EXPECT_TRUE(discmaker::WriteSynthesizedDisc(cue, seconds, 1914, {}, &error))
        << error.toStdString();
    const auto disc = platform::OpenCueImage(cue, &error);
    EXPECT_TRUE(disc) << error.toStdString();
    std::vector<QByteArray> tracks;
    if (disc)
        for (size_t i = 0; i < disc->Tracks().size(); ++i)
            tracks.push_back(ReadTrack(*disc, int(i + 1)));
    return tracks;
}

// A disc made from wave files of CD audio; its tracks' bytes, as above.
inline std::vector<QByteArray> DiscFromWaves(const QString& folder, const QStringList& waves) {
    QString error;
    const QString cue = folder + QStringLiteral("/waves.cue");
    EXPECT_TRUE(discmaker::WriteDiscFromWaves(cue, waves, &error)) << error.toStdString();
    const auto disc = platform::OpenCueImage(cue, &error);
    EXPECT_TRUE(disc) << error.toStdString();
    std::vector<QByteArray> tracks;
    if (disc)
        for (size_t i = 0; i < disc->Tracks().size(); ++i)
            tracks.push_back(ReadTrack(*disc, int(i + 1)));
    return tracks;
}

// A file read back through libsndfile, as 16-bit samples.
struct Decoded {
    bool Ok = false;
    int Rate = 0;
    int Channels = 0;
    int Subtype = 0; // SF_FORMAT_PCM_16, SF_FORMAT_PCM_U8 ...
    std::vector<short> Samples;
    qint64 Frames() const { return Channels ? qint64(Samples.size()) / Channels : 0; }
    double Seconds() const { return Rate ? double(Frames()) / Rate : 0; }
};

inline Decoded Decode(const QString& path) {
    Decoded d;
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) return d;
    d.Rate = info.samplerate;
    d.Channels = info.channels;
    d.Subtype = info.format & SF_FORMAT_SUBMASK;
    // Lossy decoders may tell a length that differs from what they give: read to the end.
    std::vector<short> block(size_t(4096 * info.channels));
    for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;)
        d.Samples.insert(d.Samples.end(), block.begin(), block.begin() + got * info.channels);
    sf_close(file);
    d.Ok = true;
    return d;
}

// CD audio bytes as 16-bit samples.
inline std::vector<short> Samples16(const QByteArray& bytes) {
    std::vector<short> samples(size_t(bytes.size() / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return samples;
}

// The frequency of a tone in one channel, from its zero crossings over the middle half
// (away from the codec's start and end), and its level there in dB of full scale RMS.
struct Heard {
    double Frequency = 0;
    double RmsDb = -200;
};

inline Heard Listen(const Decoded& d, int channel) {
    Heard heard;
    const qint64 frames = d.Frames();
    const qint64 from = frames / 4, to = frames * 3 / 4;
    if (to - from < 2) return heard;
    int crossings = 0;
    double power = 0;
    for (qint64 i = from; i < to; ++i) {
        const double x = d.Samples[size_t(i * d.Channels + channel)] / 32768.0;
        const double previous = d.Samples[size_t((i - 1) * d.Channels + channel)] / 32768.0;
        if ((previous < 0) != (x < 0)) ++crossings;
        power += x * x;
    }
    heard.Frequency = crossings / 2.0 / (double(to - from) / d.Rate);
    heard.RmsDb = 10 * std::log10(power / double(to - from) + 1e-30);
    return heard;
}

// Every file below `folder`, hidden ones included, relative to it.
inline QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace soundfiles
