#include "platform/SubchannelGaps.h"

namespace platform {

namespace {

// Sectors next to an unreadable one that are tried in its place.
constexpr int Neighbours = 4;

int FromBcd(std::uint8_t value) {
    const int high = value >> 4;
    const int low = value & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}

enum class Side { Before, Gap, Unknown };

} // namespace

std::optional<QPosition> ParseQPosition(const std::uint8_t* q) {
    if ((q[0] & 0x0F) != 1) return std::nullopt;
    const int track = FromBcd(q[1]);
    const int index = FromBcd(q[2]);
    if (track < 1 || track > 99 || index < 0) return std::nullopt;
    return QPosition{track, index};
}

qint64 FindPregapStart(const QReader& read, int number, qint64 from, qint64 start) {
    if (start <= from) return -1;
    // Which side of the gap's first sector `lsn` is on; a sector that says something no
    // disc can say ends the search.
    bool impossible = false;
    auto side = [&](qint64 lsn) {
        const std::optional<QPosition> q = read(lsn);
        if (!q) return Side::Unknown;
        if (q->Track < number) return Side::Before;
        if (q->Track == number && q->Index == 0) return Side::Gap;
        impossible = true;
        return Side::Unknown;
    };
    // A sector between `low` and `high` (both exclusive) near `at` whose side is known; the
    // side and the sector, or Unknown.
    auto near = [&](qint64 at, qint64 low, qint64 high, qint64& found) {
        for (int step = 0; step <= 2 * Neighbours && !impossible; ++step) {
            const qint64 lsn = at + (step % 2 ? (step + 1) / 2 : -(step / 2));
            if (lsn <= low || lsn >= high) continue;
            const Side s = side(lsn);
            if (s != Side::Unknown) {
                found = lsn;
                return s;
            }
        }
        return Side::Unknown;
    };

    // The sector in front of INDEX 01 tells whether there is a gap at all.
    qint64 last = -1;
    const Side end = near(start - 1, from - 1, start, last);
    if (end == Side::Unknown) return -1;
    if (end == Side::Before) {
        // A readable sector before the one in front of INDEX 01 leaves those between unsure.
        return last == start - 1 ? start : -1;
    }
    qint64 low = from;  // before the gap, taken on the table's word: the track before starts there
    qint64 high = last; // in the gap
    while (high - low > 1) {
        qint64 at = -1;
        const Side s = near(low + (high - low) / 2, low, high, at);
        if (s == Side::Unknown) return -1;
        (s == Side::Gap ? high : low) = at;
    }
    return high;
}

} // namespace platform
