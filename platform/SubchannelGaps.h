#pragma once

// Where a track's pregap starts, told by the Q sub-channel: every sector of a CD carries the
// number of its track and index beside the audio, and the sectors of a pregap say "index 0"
// of the track that follows. A drive's table of contents has only the INDEX 01 of each track,
// so the gap is searched for in the sectors in front of it, a few sub-channel reads each.

#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <optional>

namespace platform {

// What one sector's Q sub-channel says of its place: the track as the disc numbers it and
// the index within it.
struct QPosition {
    int Track = 0;
    int Index = 0;
    bool operator==(const QPosition&) const = default;
};

// The place in 16 bytes of formatted Q sub-channel, as an MMC drive's READ CD returns them
// (control and ADR, track, index, relative and absolute MSF, all BCD). Nothing when the bytes
// carry no position (ADR other than 1: a catalogue number or an ISRC) or numbers that are no
// BCD, as a damaged sub-channel gives.
std::optional<QPosition> ParseQPosition(const std::uint8_t* q);

// The Q position of one sector of the disc; nothing when it could not be read.
using QReader = std::function<std::optional<QPosition>(qint64 lsn)>;

// The first sector of the pregap of the disc's track `number` whose INDEX 01 is at `start`,
// searched back to `from` (a sector of the track before). `start` when the sector in front
// of it already belongs to the track before (no pregap); -1 when the sub-channel does not
// tell: unreadable around the places asked, or saying things that cannot be (another
// track, an index 1 in front of INDEX 01). About twenty reads of a track's length apart.
qint64 FindPregapStart(const QReader& read, int number, qint64 from, qint64 start);

} // namespace platform
