#include "discinfo/DiscId.h"

#include <algorithm>
#include <discid/discid.h>
#include <memory>

namespace discinfo {

namespace {

struct DiscIdFree {
    void operator()(DiscId* d) const { discid_free(d); }
};

std::optional<DiscIds> Fail(QString* error, const QString& text) {
    if (error) *error = text;
    return std::nullopt;
}

} // namespace

std::optional<DiscIds> ComputeDiscIds(int firstTrack, const std::vector<int>& starts, int leadOut,
                                      int dataStart, QString* error) {
    const int count = int(starts.size());
    if (count == 0) return Fail(error, QStringLiteral("no audio track"));
    if (firstTrack < 1 || firstTrack + count - 1 > 99)
        return Fail(error, QStringLiteral("track numbers beyond 1 to 99"));
    for (int i = 0; i < count; ++i) {
        if (starts[i] < 0 || (i > 0 && starts[i] <= starts[i - 1]))
            return Fail(error, QStringLiteral("track starts out of order"));
    }
    // The audio session's end: on a CD-Extra disc the data track and the gap before it
    // are not part of what the ID describes.
    int audioEnd = leadOut;
    if (dataStart >= 0) {
        if (dataStart > leadOut) return Fail(error, QStringLiteral("data track after the end"));
        audioEnd = dataStart - SessionGapSectors;
    }
    if (audioEnd <= starts.back())
        return Fail(error, QStringLiteral("the disc ends before its last track"));

    // libdiscid takes 100 offsets: the lead-out first, then track n at index n.
    int offsets[100] = {};
    offsets[0] = audioEnd + LeadInSectors;
    for (int i = 0; i < count; ++i)
        offsets[firstTrack + i] = starts[i] + LeadInSectors;

    std::unique_ptr<DiscId, DiscIdFree> disc(discid_new());
    if (!disc) return Fail(error, QStringLiteral("out of memory"));
    if (!discid_put(disc.get(), firstTrack, firstTrack + count - 1, offsets))
        return Fail(error, QString::fromUtf8(discid_get_error_msg(disc.get())));

    DiscIds ids;
    ids.MusicBrainz = QString::fromLatin1(discid_get_id(disc.get()));
    ids.Freedb = QString::fromLatin1(discid_get_freedb_id(disc.get()));
    ids.FirstTrack = firstTrack;
    ids.LastTrack = firstTrack + count - 1;
    return ids;
}

std::optional<DiscIds> DiscIdsOf(const platform::DiscToc& toc, QString* error) {
    if (toc.Starts.empty()) return Fail(error, QStringLiteral("no audio track"));
    // Sectors beyond any disc's would not fit libdiscid's offsets.
    constexpr qint64 Most = 100 * 60 * 75;
    if (toc.LeadOut > Most) return Fail(error, QStringLiteral("the disc is too long"));
    std::vector<int> starts;
    const int data = toc.LeadingData >= 0 ? 1 : 0;
    if (data) starts.push_back(int(std::clamp<qint64>(toc.LeadingData, -1, Most)));
    for (qint64 start : toc.Starts)
        starts.push_back(int(std::clamp<qint64>(start, -1, Most)));
    std::optional<DiscIds> ids =
        ComputeDiscIds(toc.FirstTrack - data, starts, int(toc.LeadOut), -1, error);
    if (ids) ids->DataTracks = data;
    return ids;
}

} // namespace discinfo
