/*
 * Finds out whether the sectors before track 1 hold sound, and names the track made of them.
 * HiddenTrackSectors sets how far FindHiddenTrack reads, and Audible judges each chunk; with no
 * such sectors the device is never read.
 */
#include "cuesheet/HiddenTrack.h"

#include <algorithm>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace cuesheet {

namespace {

constexpr qint64 SectorBytes = 2352;
// Sectors read at a time: two seconds.
constexpr qint64 ReadSectors = 150;

} // namespace

qint64 HiddenTrackSectors(const platform::DiscToc& toc) {
    if (toc.Starts.empty() || toc.LeadingData >= 0) return 0;
    return std::max<qint64>(toc.Starts.front(), 0);
}

// Comparing bytes is enough, as a 16-bit sample is zero only when both its bytes are; a single set
// bit counts as sound.
bool Audible(const char* samples, qint64 bytes) {
    return std::any_of(samples, samples + bytes, [](char b) { return b != 0; });
}

qint64 FindHiddenTrack(platform::CDAudioDevice& device, const platform::DiscToc& toc,
                       QString* why) {
    const qint64 sectors = HiddenTrackSectors(toc);
    std::vector<char> buffer(size_t(ReadSectors * SectorBytes));
    for (qint64 at = 0; at < sectors; at += ReadSectors) {
        // The last read is shorter: 400 sectors are read as 150, 150 and 100.
        const qint64 count = std::min(ReadSectors, sectors - at);
        if (const int error = device.ReadAudio(at, count, buffer.data());
            error != platform::cdeNone) {
            if (why) *why = u"the sectors before track 1 cannot be read (error %1)"_s.arg(error);
            return -1;
        }
        if (Audible(buffer.data(), count * SectorBytes)) return sectors;
    }
    return 0;
}

QString HiddenTrackTitle(const QString& pregapTitle) {
    const QString title = pregapTitle.trimmed();
    return title.isEmpty() ? u"Hidden track"_s : title;
}

QString HiddenTrackFileBase(const QString& title) {
    return u"00 "_s + title;
}

} // namespace cuesheet
