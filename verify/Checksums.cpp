#include "verify/Checksums.h"

#include <QSysInfo>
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
    // AccurateRip's own counting: the multiplier of a track's first frame is 1, and a first
    // track counts from multiplier 2940 on, so that its first 2939 frames are left out.
    FFrom = first ? skipped : 1;
    FTo = quint64(FExpected);
    if (last) FTo = FTo > skipped ? FTo - skipped : 0;
}

void TrackChecksum::Add(const qint16* frames, qsizetype count) {
    // The CRC is of the disc's bytes: little-endian samples, left then right.
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        FCrc.Add(frames, count * 4);
    } else {
        for (qsizetype i = 0; i < 2 * count; ++i) {
            const quint16 sample = quint16(frames[i]);
            const unsigned char bytes[2] = {static_cast<unsigned char>(sample & 0xffu),
                                            static_cast<unsigned char>(sample >> 8)};
            FCrc.Add(bytes, 2);
        }
    }
    // Summed in locals: the line's listener runs this for every frame of the disc.
    quint64 multiplier = quint64(FSums.Frames);
    quint32 v1 = FSums.ArV1;
    quint32 v2 = FSums.ArV2;
    for (qsizetype i = 0; i < count; ++i) {
        ++multiplier;
        if (multiplier < FFrom || multiplier > FTo) continue;
        const quint32 value =
            quint32(quint16(frames[2 * i])) | (quint32(quint16(frames[2 * i + 1])) << 16);
        const quint64 product = quint64(value) * multiplier;
        v1 += quint32(product);
        v2 += quint32(product) + quint32(product >> 32);
    }
    FSums.Frames += count;
    FSums.ArV1 = v1;
    FSums.ArV2 = v2;
}

const TrackSums& TrackChecksum::Sums() const {
    FSums.Crc = FCrc.Value();
    return FSums;
}

} // namespace verify
