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

namespace {

// The bytes of the MPEG audio frame whose header is at `at`; 0 when none is there.
qsizetype MpegFrameBytes(QByteArrayView head, qsizetype at) {
    if (at + 4 > head.size()) return 0;
    const auto b = [&](qsizetype i) { return quint8(head[at + i]); };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) return 0;
    const int version = (b(1) >> 3) & 3;     // 0 MPEG 2.5, 1 reserved, 2 MPEG 2, 3 MPEG 1
    const int layer = 4 - ((b(1) >> 1) & 3); // 4: reserved
    const int rateIndex = b(2) >> 4;
    const int sampleIndex = (b(2) >> 2) & 3;
    if (version == 1 || layer == 4 || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return 0;
    static constexpr int Kbits[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG 1 layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG 1 layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG 1 layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG 2 layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}, // MPEG 2 layers II, III
    };
    static constexpr int Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int table = mpeg1 ? layer - 1 : (layer == 1 ? 3 : 4);
    const qint64 bits = qint64(Kbits[table][rateIndex - 1]) * 1000;
    const qint64 rate = Rates[sampleIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (b(2) >> 1) & 1;
    if (layer == 1) return (12 * bits / rate + padding) * 4;
    return (layer == 3 && !mpeg1 ? 72 : 144) * bits / rate + padding;
}

// Three MPEG audio frames one after another from the start, as no raw samples would have.
bool MpegFrames(QByteArrayView head) {
    qsizetype at = 0;
    for (int frame = 0; frame < 3; ++frame) {
        const qsizetype bytes = MpegFrameBytes(head, at);
        if (bytes <= 4) return false;
        at += bytes;
    }
    return true;
}

} // namespace

AudioContainer AudioContainerOf(QByteArrayView head) {
    auto at = [&](qsizetype offset, const char* marker) {
        return head.sliced(std::min(offset, head.size())).startsWith(marker);
    };
    if ((at(0, "RIFF") || at(0, "RIFX") || at(0, "RF64") || at(0, "BW64")) && at(8, "WAVE"))
        return AudioContainer::Wave;
    if (at(0, "FORM") && (at(8, "AIFF") || at(8, "AIFC"))) return AudioContainer::Other;
    // An ID3v2 tag in front of MP3 frames: a version, and a size of four 7-bit bytes.
    if (at(0, "ID3") && head.size() >= 10 && quint8(head[3]) >= 2 && quint8(head[3]) <= 4 &&
        (quint8(head[6]) | quint8(head[7]) | quint8(head[8]) | quint8(head[9])) < 0x80)
        return AudioContainer::Other;
    for (const char* marker :
         {"fLaC", "OggS", ".snd", "dns.", "caff", "riff", "MAC ", "wvpk", "TTA1", "ajkg"})
        if (at(0, marker)) return AudioContainer::Other;
    if (at(4, "ftyp")) return AudioContainer::Other;
    return MpegFrames(head) ? AudioContainer::Other : AudioContainer::None;
}

} // namespace platform
