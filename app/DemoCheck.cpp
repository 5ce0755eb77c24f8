/*
 * Reads wave files and compressed files into one form, WaveContents, and measures that audio
 * against the bytes of a disc's track. ReadWave takes samples straight from a file with a fixed
 * header layout; ReadCompressed decodes through libsndfile. CompareWithDisc then compares bytes
 * when the audio is in the CD's own format. For another format it runs the track through
 * ConvertCDAudio, scales both sides with Normalised and compares length and signal. The functions
 * share no state, and the comparison reports a difference as a phrase that can follow a file's
 * name.
 */
#include "app/DemoCheck.h"

#include <QFile>
#include <QtEndian>
#include <cmath>
#include <samplerate.h>
#include <sndfile.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace demo {

namespace {

// 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
constexpr int HeaderBytes = 44;

// Does no bounds check: the caller makes sure that the bytes from `at` on exist, as ReadWave does
// by testing the size first.
quint16 U16(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 U32(const QByteArray& bytes, int at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// Samples of a file as values from -1 to 1, channel by channel interleaved.
std::vector<float> Normalised(const WaveContents& wave) {
    std::vector<float> values;
    const char* data = wave.Samples.constData();
    // Counts whole frames, so bytes of an unfinished frame at the end are left out and the loop
    // stays inside the data.
    const qsizetype count = wave.Frames() * wave.Channels;
    values.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i) {
        // Both widths land on the same scale: 16-bit -32768 gives -1 and 16384 gives 0.5; 8-bit
        // samples are unsigned with silence at 128, so 0 gives -1 and 192 gives 0.5.
        if (wave.BitsPerSample == 16)
            values.push_back(qFromLittleEndian<qint16>(data + 2 * i) / 32768.0f);
        else
            values.push_back((int(quint8(data[i])) - 128) / 128.0f);
    }
    return values;
}

} // namespace

std::optional<WaveContents> ReadWave(const QByteArray& file, QString* error) {
    auto fail = [error](const QString& what) -> std::optional<WaveContents> {
        if (error) *error = what;
        return std::nullopt;
    };
    // The size test comes first, because the reads below use fixed offsets up to byte 43. The data
    // chunk must follow the format chunk directly: a file with another chunk between them is
    // refused.
    if (file.size() < HeaderBytes || !file.startsWith("RIFF") || file.mid(8, 8) != "WAVEfmt " ||
        file.mid(36, 4) != "data")
        return fail(u"is not a wave file as the recorder writes them"_s);
    if (U32(file, 16) != 16 || U16(file, 20) != 1) return fail(u"does not hold plain PCM"_s);
    WaveContents wave;
    wave.Channels = U16(file, 22);
    // A rate too large for int turns negative here and is refused by the test below.
    wave.SampleRate = int(U32(file, 24));
    wave.BitsPerSample = U16(file, 34);
    if ((wave.Channels != 1 && wave.Channels != 2) ||
        (wave.BitsPerSample != 8 && wave.BitsPerSample != 16) || wave.SampleRate <= 0)
        return fail(u"says it holds %1-channel %2-bit audio at %3 Hz"_s.arg(
            QString::number(wave.Channels), QString::number(wave.BitsPerSample),
            QString::number(wave.SampleRate)));
    // 16-bit stereo must state 2 * 16 / 8 = 4 bytes a frame.
    if (U16(file, 32) != wave.BlockAlign()) return fail(u"has a wrong frame size"_s);
    // Both stated sizes must match the real one: 1000 frames of 16-bit stereo make 4000 data
    // bytes, a file of 4044 and a RIFF size of 4036. Bytes after the data, even a pad byte, make
    // the file fail.
    const qint64 stated = U32(file, 40);
    if (stated != file.size() - HeaderBytes || U32(file, 4) != file.size() - 8)
        return fail(u"has sizes in its header that are not the file's"_s);
    wave.Samples = file.mid(HeaderBytes);
    return wave;
}

// Works in two steps: channels and rate first, giving 16-bit samples in `out`, then the sample
// width. The result is empty when the input holds no whole frame or the resampler reports an
// error.
QByteArray ConvertCDAudio(const QByteArray& cd, int sampleRate, int channels, int bits) {
    const qsizetype frames = cd.size() / 4;
    const char* in = cd.constData();
    // The index counts 16-bit samples, not frames: frame f has its left sample at 2 * f and its
    // right one at 2 * f + 1.
    auto sample = [in](qsizetype i) { return qFromLittleEndian<qint16>(in + 2 * i); };
    std::vector<qint16> out;
    if (sampleRate == 44100) {
        out.reserve(size_t(frames * channels));
        for (qsizetype f = 0; f < frames; ++f) {
            if (channels == 2) {
                out.push_back(sample(2 * f));
                out.push_back(sample(2 * f + 1));
            } else {
                // The sum is made in int, since two 16-bit samples can overflow 16 bits. The shift
                // rounds down, not towards zero: -1 and -2 give -3, then -2.
                out.push_back(qint16((int(sample(2 * f)) + int(sample(2 * f + 1))) >> 1));
            }
        }
    } else {
        std::vector<float> source(size_t(frames * channels));
        for (qsizetype f = 0; f < frames; ++f) {
            if (channels == 2) {
                source[size_t(2 * f)] = sample(2 * f) / 32768.0f;
                source[size_t(2 * f + 1)] = sample(2 * f + 1) / 32768.0f;
            } else {
                // One division takes the mean and scales it to full scale: 65536 is 2 * 32768.
                source[size_t(f)] = (float(sample(2 * f)) + float(sample(2 * f + 1))) / 65536.0f;
            }
        }
        const double ratio = sampleRate / 44100.0;
        // Room for the expected length, rounded up, and 64 frames to spare: 441000 frames at 22050
        // Hz expect 220500 and get 220564.
        std::vector<float> converted(size_t((std::ceil(frames * ratio) + 64) * channels));
        SRC_DATA data{};
        data.data_in = source.data();
        data.input_frames = long(frames);
        data.data_out = converted.data();
        data.output_frames = long(converted.size() / size_t(channels));
        data.src_ratio = ratio;
        if (frames > 0 && src_simple(&data, SRC_SINC_FASTEST, channels) == 0) {
            // The converter states how many frames it really made; the rest of the buffer is not
            // audio.
            out.resize(size_t(data.output_frames_gen * channels));
            src_float_to_short_array(converted.data(), out.data(), int(out.size()));
        }
    }
    QByteArray bytes;
    if (bits == 16) {
        bytes.resize(qsizetype(out.size() * 2));
        qToLittleEndian<qint16>(out.data(), qsizetype(out.size()), bytes.data());
    } else {
        // The high byte moved to unsigned: -32768 gives 0, 0 gives 128 and 32767 gives 255.
        bytes.reserve(qsizetype(out.size()));
        for (qint16 s : out)
            bytes.append(char(quint8((s >> 8) + 128)));
    }
    return bytes;
}

QString CompareWithDisc(const WaveContents& file, const QByteArray& cd) {
    if (file.IsCDFormat()) {
        if (file.Samples == cd) return {};
        // Unequal sizes are told apart from unequal samples, so that the message says which of the
        // two it is.
        if (file.Samples.size() != cd.size())
            return u"holds %1 frames where the track has %2"_s.arg(QString::number(file.Frames()),
                                                                   QString::number(cd.size() / 4));
        return u"holds other samples than the track"_s;
    }
    // The copy takes over the file's format, so Frames() and Normalised read the converted track
    // just as they read the file.
    WaveContents reference = file;
    reference.Samples = ConvertCDAudio(cd, file.SampleRate, file.Channels, file.BitsPerSample);
    if (std::abs(file.Frames() - reference.Frames()) > LengthTolerance)
        return u"holds %1 frames where the converted track has %2"_s.arg(
            QString::number(file.Frames()), QString::number(reference.Frames()));
    const std::vector<float> a = Normalised(file);
    const std::vector<float> b = Normalised(reference);
    // The lengths may differ within the tolerance, so the comparison ends with the shorter one.
    // Samples are paired by position, without alignment: a shift in time counts as a difference.
    const size_t n = std::min(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    const double rms = n > 0 ? std::sqrt(sum / double(n)) : 0.0;
    // Past this test rms is above zero, so the logarithm is defined: 0.05 is reported as -26.0
    // dBFS.
    if (rms > SignalTolerance)
        return u"differs from the converted track by %1 dBFS"_s.arg(
            QString::number(20 * std::log10(rms), 'f', 1));
    return {};
}

std::optional<CompressedContents> ReadCompressed(const QString& path, QString* error) {
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        // With no handle from the failed open, libsndfile gives its last error for a null one.
        if (error) *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return std::nullopt;
    }
    CompressedContents contents;
    SF_FORMAT_INFO major{};
    major.format = info.format & SF_FORMAT_TYPEMASK;
    if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &major, sizeof major) == 0 && major.name)
        contents.Format = QString::fromLatin1(major.name);
    // Sources with 8-bit samples stay at 8 bits; everything else, deeper or lossy, is read as
    // 16-bit.
    const int sub = info.format & SF_FORMAT_SUBMASK;
    const bool eight = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8;
    WaveContents& audio = contents.Audio;
    audio.Channels = info.channels;
    audio.SampleRate = info.samplerate;
    audio.BitsPerSample = eight ? 8 : 16;
    std::vector<short> samples(size_t(info.channels) * 4096);
    QByteArray bytes;
    for (;;) {
        const sf_count_t frames = sf_readf_short(file, samples.data(), 4096);
        if (frames <= 0) break;
        const size_t count = size_t(frames) * size_t(info.channels);
        // libsndfile scales 8-bit samples up to the full 16-bit range, so the high byte is the
        // original value. The offset of 128 gives the unsigned form Normalised expects.
        if (eight) {
            for (size_t i = 0; i < count; ++i)
                bytes.append(char(quint8((samples[i] >> 8) + 128)));
        } else {
            const qsizetype at = bytes.size();
            bytes.resize(at + qsizetype(count * 2));
            qToLittleEndian<qint16>(samples.data(), qsizetype(count), bytes.data() + at);
        }
    }
    // A read of no frames can mean the end or an error. The error has to be fetched before the
    // handle is closed, and it discards what was decoded so far.
    const int failure = sf_error(file);
    sf_close(file);
    if (failure != SF_ERR_NO_ERROR) {
        if (error) *error = QString::fromLocal8Bit(sf_error_number(failure));
        return std::nullopt;
    }
    audio.Samples = bytes;
    return contents;
}

} // namespace demo
