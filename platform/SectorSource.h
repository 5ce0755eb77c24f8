#pragma once

#include <QtGlobal>

namespace platform {

// Audio sectors of a disc: 2352 bytes each, 588 stereo frames of 16-bit little-endian PCM.
// Sector numbers are logical (LSN): 0 is the first sector after the two-second lead-in.
// One thread at a time calls it.
class SectorSource {
public:
    static constexpr int SectorBytes = 2352;
    static constexpr int SectorFrames = 588;

    virtual ~SectorSource() = default;
    // Reads `count` sectors from `lsn` into `buffer` (count x SectorBytes bytes); false when
    // the drive reports an error.
    virtual bool Read(qint64 lsn, int count, char* buffer) = 0;
    // Nothing plays for now: let go of the drive until the next Read.
    virtual void Close() {}
    // Sectors a fast play reads at a time: 26 is the most that fits into the 64 KiB that
    // many drives take in one transfer.
    virtual int FastReadSectors() const { return 26; }
};

} // namespace platform
