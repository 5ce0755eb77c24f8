#include "platform/CDTextPacks.h"

#include <QByteArray>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include "platform/CodePages.h"

namespace platform {

namespace {

constexpr int TextBytes = 12;
constexpr int Blocks = 8;
constexpr int MaxTrack = 99;

enum PackType : unsigned char {
    ptTitle = 0x80,
    ptPerformer = 0x81,
    ptSongwriter = 0x82,
    ptSizeInfo = 0x8F,
};

// Character codes of a block's size information.
enum CharCode : unsigned char {
    ccLatin1 = 0x00,
    ccAscii = 0x01,
    ccMsJis = 0x80,
    ccKorean = 0x81,
    ccMandarin = 0x82,
};

struct Pack {
    unsigned char Type = 0;
    int Track = 0;
    int Sequence = 0;
    bool DoubleByte = false;
    int CharPos = 0;
    const unsigned char* Text = nullptr;
};

// Text of single-byte packs is Latin-1 by the book; writers fed UTF-8 pass it on unchanged,
// so text that is valid UTF-8 is read as that.
QString DecodeSingleByte(const QByteArray& bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) == 0; }))
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

QString Decode(const QByteArray& bytes, int charCode, bool doubleByte) {
    const char* codePage = nullptr;
    switch (charCode) {
    case ccMsJis:
        codePage = "WINDOWS-31J";
        break;
    case ccKorean:
        codePage = "CP949";
        break;
    case ccMandarin:
        codePage = "GB18030";
        break;
    default:
        // Double-byte text began as the Japanese kind.
        if (doubleByte) codePage = "WINDOWS-31J";
        break;
    }
    if (!codePage) return DecodeSingleByte(bytes);
    return DecodeCodePage(bytes, codePage).value_or(QString());
}

using Take = std::function<void(int track, const QByteArray& bytes, bool doubleByte)>;

// The strings of one pack type in one block: each ends in a zero (two for double-byte text)
// and belongs to the track after the one before; a pack says which track its first
// character belongs to and how many of that string's characters came before it. Where a pack
// is missing, the string it would have carried part of is dropped and the next pack's own
// numbers take over.
void ReadStrings(std::vector<Pack> packs, const Take& take) {
    std::stable_sort(packs.begin(), packs.end(),
                     [](const Pack& a, const Pack& b) { return a.Sequence < b.Sequence; });
    int track = 0;
    int chars = 0;
    bool damaged = true;
    int previous = -2;
    QByteArray current;
    for (const Pack& pack : packs) {
        if (pack.Sequence == previous) continue; // the same pack twice
        const bool continues = pack.Sequence == previous + 1 && pack.Track == track &&
                               pack.CharPos == std::min(chars, 15);
        previous = pack.Sequence;
        if (!continues) {
            track = pack.Track;
            chars = 0;
            current.clear();
            damaged = pack.CharPos != 0;
        }
        const int unit = pack.DoubleByte ? 2 : 1;
        for (int i = 0; i + unit <= TextBytes; i += unit) {
            const bool end = pack.Text[i] == 0 && (unit == 1 || pack.Text[i + 1] == 0);
            if (!end) {
                current.append(reinterpret_cast<const char*>(pack.Text + i), unit);
                ++chars;
                continue;
            }
            if (!damaged && track <= MaxTrack) take(track, current, pack.DoubleByte);
            ++track;
            chars = 0;
            current.clear();
            damaged = false;
        }
    }
}

QString* Field(CDText& text, unsigned char type, int track) {
    if (track == 0) {
        switch (type) {
        case ptTitle:
            return &text.Title;
        case ptPerformer:
            return &text.Performer;
        default:
            return &text.Songwriter;
        }
    }
    if (text.Tracks.size() < size_t(track)) text.Tracks.resize(size_t(track));
    CDTextTrack& t = text.Tracks[size_t(track - 1)];
    switch (type) {
    case ptTitle:
        return &t.Title;
    case ptPerformer:
        return &t.Performer;
    default:
        return &t.Songwriter;
    }
}

CDText ReadBlock(const std::vector<Pack>& packs) {
    // The size information (three packs, numbered 0 to 2 in their track field) names the
    // block's character code.
    int charCode = ccLatin1;
    for (const Pack& pack : packs)
        if (pack.Type == ptSizeInfo && pack.Track == 0) charCode = pack.Text[0];

    CDText text;
    for (const unsigned char type : {ptTitle, ptPerformer, ptSongwriter}) {
        std::vector<Pack> ofType;
        for (const Pack& pack : packs)
            if (pack.Type == type) ofType.push_back(pack);
        QString last;
        ReadStrings(std::move(ofType), [&](int track, const QByteArray& bytes, bool doubleByte) {
            // A lone tab: the same as the track before.
            const bool same = bytes == (doubleByte ? QByteArray("\t\t") : QByteArray("\t"));
            const QString value = same ? last : Decode(bytes, charCode, doubleByte);
            last = value;
            if (!value.isEmpty()) *Field(text, type, track) = value;
        });
    }
    return text;
}

} // namespace

quint16 CDTextPackCrc(const unsigned char* pack) {
    // CRC-16 of the CCITT polynomial x^16 + x^12 + x^5 + 1, stored inverted.
    quint16 crc = 0;
    for (int i = 0; i < CDTextPackBytes - 2; ++i) {
        crc ^= quint16(pack[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return quint16(~crc);
}

CDText ReadCDTextPacks(QByteArrayView bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype size = bytes.size();
    const qsizetype rest = size % CDTextPackBytes;
    if (rest == 4 || rest == 5) {
        data += 4;
        size -= 4;
    }
    auto crcRight = [](const unsigned char* p) {
        const quint16 stored = quint16(p[16] << 8 | p[17]);
        return stored == 0 || stored == CDTextPackCrc(p);
    };
    // A writer that got every CRC wrong wrote them some other way, not damaged packs.
    bool checked = false;
    for (qsizetype at = 0; at + CDTextPackBytes <= size && !checked; at += CDTextPackBytes)
        checked = crcRight(data + at);
    std::array<std::vector<Pack>, Blocks> blocks;
    for (qsizetype at = 0; at + CDTextPackBytes <= size; at += CDTextPackBytes) {
        const unsigned char* p = data + at;
        if (p[0] < 0x80 || p[0] > 0x8F) continue;
        if (checked && !crcRight(p)) continue;
        // Extension packs carry the rest of a field that is not text.
        if (p[1] & 0x80) continue;
        Pack pack;
        pack.Type = p[0];
        pack.Track = p[1];
        pack.Sequence = p[2];
        pack.DoubleByte = (p[3] & 0x80) != 0;
        pack.CharPos = p[3] & 0x0F;
        pack.Text = p + 4;
        blocks[size_t((p[3] >> 4) & 0x07)].push_back(pack);
    }
    for (const std::vector<Pack>& block : blocks) {
        if (block.empty()) continue;
        CDText text = ReadBlock(block);
        if (text.HasNames()) return text;
    }
    return {};
}

} // namespace platform
