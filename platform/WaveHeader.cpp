#include "platform/WaveHeader.h"

#include <QtEndian>

using namespace Qt::Literals::StringLiterals;

namespace platform {

namespace {

// A file of a million empty chunks before its samples would take a million reads.
constexpr int MaxChunks = 4096;

constexpr quint16 FormatPcm = 0x0001;
constexpr quint16 FormatFloat = 0x0003;
constexpr quint16 FormatExtensible = 0xFFFE;

// The tail every WAVE_FORMAT_EXTENSIBLE sub-format GUID shares after its 16-bit format tag.
constexpr char GuidTail[14] = {0x00, 0x00, 0x00,       0x00, 0x10, 0x00,       char(0x80),
                               0x00, 0x00, char(0xAA), 0x00, 0x38, char(0x9B), 0x71};

const QString Wanted = u"only 44100 Hz 16-bit stereo PCM can be played"_s;

quint16 U16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

quint32 U32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

QString Channels(int channels) {
    if (channels == 1) return u"mono"_s;
    if (channels == 2) return u"stereo"_s;
    return u"%1-channel"_s.arg(channels);
}

// An error for a "fmt " body that is not CD audio; empty when it is.
QString CheckFormat(const QByteArray& fmt) {
    quint16 tag = U16(fmt, 0);
    const int channels = U16(fmt, 2);
    const quint32 rate = U32(fmt, 4);
    const int blockAlign = U16(fmt, 12);
    const int bits = U16(fmt, 14);
    if (tag == FormatExtensible) {
        if (fmt.size() < 40 || U16(fmt, 16) < 22)
            return u"has an extensible format chunk too short to say its sample format"_s;
        if (QByteArrayView(fmt).sliced(26, 14) != QByteArrayView(GuidTail, 14))
            return u"holds samples of an unknown kind; "_s + Wanted;
        tag = U16(fmt, 24);
    }
    if (tag == FormatFloat) return u"holds floating-point samples; "_s + Wanted;
    if (tag != FormatPcm)
        return u"holds compressed audio (format 0x%1), not PCM; "_s.arg(tag, 4, 16, QChar(u'0')) +
               Wanted;
    if (rate != 44100 || bits != 16 || channels != 2)
        return u"holds %1 Hz %2-bit %3 audio; "_s.arg(rate).arg(bits).arg(Channels(channels)) +
               Wanted;
    if (blockAlign != 4)
        return u"says its stereo frames are %1 bytes long instead of 4"_s.arg(blockAlign);
    return {};
}

} // namespace

std::optional<WaveData> ParseWaveHeader(qint64 fileSize, const WaveReader& read, QString* error) {
    auto fail = [error](const QString& what) -> std::optional<WaveData> {
        if (error) *error = what;
        return std::nullopt;
    };
    const QByteArray riff = fileSize >= 12 ? read(0, 12) : QByteArray();
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.sliced(8, 4) != "WAVE")
        return fail(u"is not a RIFF WAVE file"_s);

    bool haveFormat = false;
    qint64 at = 12;
    for (int chunk = 0; chunk < MaxChunks; ++chunk) {
        if (fileSize - at < 8) return fail(u"has no data chunk"_s);
        const QByteArray head = read(at, 8);
        if (head.size() < 8) return fail(u"cannot be read at byte %1"_s.arg(at));
        const QByteArrayView id = QByteArrayView(head).first(4);
        const qint64 size = U32(head, 4);
        const qint64 body = at + 8;

        if (id == "fmt ") {
            if (size < 16) return fail(u"has a format chunk of only %1 bytes"_s.arg(size));
            const qint64 wanted = std::min<qint64>(size, 40);
            const QByteArray fmt = read(body, wanted);
            if (fmt.size() < wanted) return fail(u"cannot be read at byte %1"_s.arg(body));
            if (const QString wrong = CheckFormat(fmt); !wrong.isEmpty()) return fail(wrong);
            haveFormat = true;
        } else if (id == "data") {
            if (!haveFormat) return fail(u"has no format chunk before its data"_s);
            // Writers that stream, or were stopped, leave a size past the end of the file.
            return WaveData{body, std::min(size, fileSize - body)};
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    return fail(u"has more than %1 chunks before its data"_s.arg(MaxChunks));
}

std::optional<WaveData> ParseWaveHeader(const QByteArray& head, qint64 fileSize, QString* error) {
    const WaveReader read = [&head](qint64 offset, qint64 size) {
        if (offset >= head.size()) return QByteArray();
        return head.sliced(offset, std::min<qint64>(size, head.size() - offset));
    };
    return ParseWaveHeader(fileSize, read, error);
}

} // namespace platform
