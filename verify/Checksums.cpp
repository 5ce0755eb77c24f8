#include "verify/Checksums.h"

#include <array>

namespace verify {

namespace {

constexpr std::array<quint32, 256> MakeCrcTable() {
    std::array<quint32, 256> table{};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

constexpr std::array<quint32, 256> CrcTable = MakeCrcTable();

} // namespace

void Crc32::Add(const void* data, qsizetype bytes) {
    const auto* p = static_cast<const unsigned char*>(data);
    quint32 c = FState;
    for (qsizetype i = 0; i < bytes; ++i)
        c = CrcTable[(c ^ p[i]) & 0xffu] ^ (c >> 8);
    FState = c;
}

TrackChecksum::TrackChecksum(qint64 frames, bool first, bool last)
    : FExpected(frames < 0 ? 0 : frames) {
    const quint64 skipped = quint64(SkippedSectors) * SectorFrames;
    // AccurateRip's own counting: the multiplier starts at 1, and a first track is counted
    // from five sectors in less one sample.
    FFrom = first ? skipped - 1 : 1;
    FTo = quint64(FExpected);
    if (last) FTo = FTo > skipped ? FTo - skipped : 0;
}

void TrackChecksum::Add(const qint16* frames, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        const quint16 left = quint16(frames[2 * i]);
        const quint16 right = quint16(frames[2 * i + 1]);
        // The disc's byte order, whatever the machine's.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(left & 0xffu), static_cast<unsigned char>(left >> 8),
            static_cast<unsigned char>(right & 0xffu), static_cast<unsigned char>(right >> 8)};
        FCrc.Add(bytes, 4);
        const quint64 multiplier = quint64(FSums.Frames) + 1;
        ++FSums.Frames;
        if (multiplier < FFrom || multiplier > FTo) continue;
        const quint32 value = quint32(left) | (quint32(right) << 16);
        const quint64 product = quint64(value) * multiplier;
        FSums.ArV1 += quint32(product);
        FSums.ArV2 += quint32(product) + quint32(product >> 32);
    }
}

const TrackSums& TrackChecksum::Sums() const {
    FSums.Crc = FCrc.Value();
    return FSums;
}

} // namespace verify
