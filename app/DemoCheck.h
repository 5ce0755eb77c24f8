#pragma once

// How the headless demo judges a wave file against the disc: the file's own format from its
// header, and the disc's track converted the way the recorder converts the CD line.

#include <QByteArray>
#include <QString>
#include <optional>

namespace demo {

struct WaveContents {
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    QByteArray Samples; // the data chunk, as far as the file holds it

    int BlockAlign() const { return Channels * BitsPerSample / 8; }
    qint64 Frames() const { return BlockAlign() > 0 ? Samples.size() / BlockAlign() : 0; }
    double Seconds() const { return SampleRate > 0 ? double(Frames()) / SampleRate : 0.0; }
    bool IsCDFormat() const { return Channels == 2 && SampleRate == 44100 && BitsPerSample == 16; }
};

// A PCM wave file as the recorder writes it: the 44-byte header and the samples after it.
// Nothing, with `error` set, when the file is not one.
std::optional<WaveContents> ReadWave(const QByteArray& file, QString* error);

// 44100 Hz 16-bit stereo audio in another format, by the recorder's rules: the mean of the two
// channels for mono, libsamplerate's fastest sinc converter for another rate, the top 8 bits
// (offset to unsigned) for 8-bit samples.
QByteArray ConvertCDAudio(const QByteArray& cd, int sampleRate, int channels, int bits);

// Frames a converted file may differ by from the reference: one capture buffer.
constexpr qint64 LengthTolerance = 8192;
// The converted signal's root-mean-square difference from the reference, in full scale.
constexpr double SignalTolerance = 0.01; // -40 dBFS

// Empty when `file` holds `cd` (the disc's track): every byte for CD audio, otherwise the
// length within LengthTolerance and the signal within SignalTolerance of the converted track.
// Otherwise says how it differs.
QString CompareWithDisc(const WaveContents& file, const QByteArray& cd);

// A compressed file as libsndfile decodes it, in the form of a wave's contents (16-bit
// samples, or 8-bit ones where the file holds no more), with its format's name. Nothing, with
// `error` set, when it cannot be decoded.
struct CompressedContents {
    QString Format; // libsndfile's name of the major format: "FLAC", "OGG", "MPEG" ...
    WaveContents Audio;
};
std::optional<CompressedContents> ReadCompressed(const QString& path, QString* error);

} // namespace demo
