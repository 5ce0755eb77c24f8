#pragma once

// The checksums that prove a copied track: the CRC32 of its audio and its two AccurateRip
// checksums, taken from the disc's own samples (44100 Hz 16-bit stereo) as they are played,
// whatever format the track's file is then converted to.

#include <QtGlobal>

namespace verify {

constexpr int SectorFrames = 588;
// AccurateRip leaves out the first five sectors of a disc's first track (less one frame) and
// the last five of its last track, where drives with different read offsets see different
// samples.
constexpr int SkippedSectors = 5;

// The CRC32 of IEEE 802.3 (zlib's), over bytes given a piece at a time.
class Crc32 {
public:
    void Add(const void* data, qsizetype bytes);
    quint32 Value() const { return ~FState; }

private:
    quint32 FState = 0xffffffffu;
};

struct TrackSums {
    quint32 Crc = 0;
    quint32 ArV1 = 0;
    quint32 ArV2 = 0;
    qint64 Frames = 0; // stereo frames taken
    bool operator==(const TrackSums&) const = default;
};

// The checksums of one track, fed its frames in order. `frames` is the track's length by the
// table of contents, which the AccurateRip sums of a disc's last track need before its end;
// `first` and `last` say where the track lies on the disc.
class TrackChecksum {
public:
    TrackChecksum(qint64 frames, bool first, bool last);

    // Interleaved left/right 16-bit samples. Frames beyond the track's length still count for
    // the CRC, never for AccurateRip.
    void Add(const qint16* frames, qsizetype count);
    // Every frame of the track came, and no more.
    bool Complete() const { return FSums.Frames == FExpected; }
    qint64 Expected() const { return FExpected; }
    const TrackSums& Sums() const;

private:
    qint64 FExpected;
    quint64 FFrom; // the first and last multiplier AccurateRip counts
    quint64 FTo;
    Crc32 FCrc;
    mutable TrackSums FSums;
};

} // namespace verify
