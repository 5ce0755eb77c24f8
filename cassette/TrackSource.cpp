/*
 * Serves tracks as runs of sectors, so that a disc and a disc image share one reading loop. Each
 * of the two factories turns its table into pairs of first sector and length, and wraps its reader
 * in a function that SectorTracks calls. Read() turns a range of frames into whole sectors,
 * fetches them into a buffer kept between calls and copies out the frames asked for. Because of
 * that buffer, one object serves one thread at a time.
 */
#include "cassette/TrackSource.h"

#include <QtEndian>
#include <algorithm>
#include <functional>
#include <vector>

#include "platform/DiscImage.h"
#include "platform/SectorSource.h"

namespace cassette {

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 SectorFrames = 588;
constexpr qint64 SectorBytes = 2352;

// Tracks as runs of sectors, read a few hundred sectors at a time.
class SectorTracks : public TTrackSource {
public:
    // Reads `count` sectors from `lsn` into the buffer; false with why.
    using Reader = std::function<bool(qint64 lsn, qint64 count, char* buffer, QString* why)>;

    SectorTracks(std::vector<std::pair<qint64, qint64>> tracks, Reader read)
        : FTracks(std::move(tracks)), FRead(std::move(read)) {}

    int Tracks() const override { return int(FTracks.size()); }
    qint64 Frames(int track) const override {
        return track >= 1 && track <= Tracks() ? FTracks[size_t(track - 1)].second * SectorFrames
                                               : 0;
    }

    bool Read(int track, qint64 from, qint64 count, qint16* out, QString* why) override {
        // A number that is no track has 0 frames, so asking it for a frame or more is refused
        // here, before FTracks is indexed.
        if (from < 0 || count < 0 || from + count > Frames(track)) {
            if (why)
                *why =
                    u"frames %1 to %2 are not in track %3"_s.arg(from).arg(from + count).arg(track);
            return false;
        }
        const qint64 start = FTracks[size_t(track - 1)].first;
        while (count > 0) {
            const qint64 lsn = start + from / SectorFrames;
            const qint64 skip = from % SectorFrames;
            // Rounds up to whole sectors, the skipped frames counted in. From frame 1000, 1000
            // frames start 412 frames into the track's second sector, and (412 + 1000 + 587) / 588
            // gives 3 sectors.
            const qint64 sectors =
                std::min<qint64>(MaxSectors, (skip + count + SectorFrames - 1) / SectorFrames);
            FBytes.resize(size_t(sectors * SectorBytes));
            if (!FRead(lsn, sectors, FBytes.data(), why)) return false;
            const qint64 take = std::min(count, sectors * SectorFrames - skip);
            // A frame is two samples of two bytes: hence 4 bytes for each skipped frame and 2
            // samples for each one taken.
            qFromLittleEndian<qint16>(FBytes.data() + skip * 4, take * 2, out);
            out += take * 2;
            from += take;
            count -= take;
        }
        return true;
    }

private:
    static constexpr qint64 MaxSectors = 256;
    std::vector<std::pair<qint64, qint64>> FTracks; // first sector and sectors
    Reader FRead;
    std::vector<char> FBytes;
};

} // namespace

std::unique_ptr<TTrackSource> DiscTrackSource(std::unique_ptr<platform::SectorSource> sectors,
                                              const platform::DiscToc& toc) {
    std::vector<std::pair<qint64, qint64>> tracks;
    for (size_t i = 0; i < toc.Starts.size(); ++i) {
        // The last track ends at the lead-out. Starts 0 and 15000 with a lead-out of 40000 give
        // lengths of 15000 and 25000 sectors.
        const qint64 end = i + 1 < toc.Starts.size() ? toc.Starts[i + 1] : toc.LeadOut;
        tracks.emplace_back(toc.Starts[i], std::max<qint64>(0, end - toc.Starts[i]));
    }
    // A std::function must be copyable, which a lambda holding a unique_ptr is not, so the reader
    // is shared.
    std::shared_ptr<platform::SectorSource> source = std::move(sectors);
    return std::make_unique<SectorTracks>(
        std::move(tracks), [source](qint64 lsn, qint64 count, char* buffer, QString* why) {
            if (source->Read(lsn, int(count), buffer)) return true;
            if (why) *why = u"the drive reported a read error at sector %1"_s.arg(lsn);
            return false;
        });
}

std::unique_ptr<TTrackSource> ImageTrackSource(std::unique_ptr<platform::DiscImage> image) {
    std::vector<std::pair<qint64, qint64>> tracks;
    for (const platform::ImageTrack& track : image->Tracks())
        tracks.emplace_back(track.Start, track.Sectors);
    std::shared_ptr<platform::DiscImage> disc = std::move(image);
    return std::make_unique<SectorTracks>(
        std::move(tracks), [disc](qint64 lsn, qint64 count, char* buffer, QString* why) {
            return disc->Read(lsn, count, buffer, why);
        });
}

} // namespace cassette
