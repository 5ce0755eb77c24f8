/*
 * Serves a disc from a sample buffer in memory through the DiscImage interface. The constructor
 * turns the track lengths into start sectors and a lead-out, which stay fixed afterwards. Read
 * checks a request first against that layout and then against the samples, so a disc can be laid
 * out longer than the audio it holds.
 */
#include <algorithm>
#include <cstring>

#include "platform/DiscImage.h"

namespace platform {

namespace {

// Tracks follow one another from sector 0. Sectors past the end of the samples given cannot
// be read, as on a damaged disc, so tests can make a play fail part way.
class MemoryImage : public DiscImage {
public:
    MemoryImage(const std::vector<qint64>& trackSectors, std::vector<char> samples, QString name,
                CDText text)
        : FSamples(std::move(samples)), FName(std::move(name)), FText(std::move(text)) {
        qint64 start = 0;
        for (qint64 sectors : trackSectors) {
            // A negative length counts as an empty track that keeps its number: lengths 10, -5 and
            // 20 give starts 0, 10 and 10, with the lead-out at 30.
            const qint64 length = std::max<qint64>(sectors, 0);
            FTracks.push_back({static_cast<int>(FTracks.size()) + 1, start, length});
            start += length;
        }
        FLeadOut = start;
    }

    const std::vector<ImageTrack>& Tracks() const override { return FTracks; }
    qint64 LeadOut() const override { return FLeadOut; }
    QString Name() const override { return FName; }
    CDText Text() const override { return FText; }

    bool Read(qint64 lsn, qint64 count, char* buffer, QString* error) override {
        // Subtracting from the lead-out, instead of adding count to lsn, keeps a huge count from
        // overflowing the test.
        if (lsn < 0 || count < 0 || lsn > FLeadOut || count > FLeadOut - lsn) {
            if (error)
                *error = QStringLiteral("%1: sectors %2 to %3 are outside the disc")
                             .arg(FName)
                             .arg(lsn)
                             .arg(lsn + count);
            return false;
        }
        const qint64 end = (lsn + count) * SectorBytes;
        // One missing byte fails the whole read and leaves the buffer untouched: with samples for
        // 12 sectors, two sectors from 10 succeed and two from 11 fail.
        if (end > static_cast<qint64>(FSamples.size())) {
            if (error)
                *error = QStringLiteral("%1: sectors %2 to %3 cannot be read")
                             .arg(FName)
                             .arg(lsn)
                             .arg(lsn + count);
            return false;
        }
        if (count > 0)
            std::memcpy(buffer, FSamples.data() + lsn * SectorBytes, count * SectorBytes);
        return true;
    }

private:
    std::vector<ImageTrack> FTracks;
    qint64 FLeadOut = 0;
    std::vector<char> FSamples;
    QString FName;
    CDText FText;
};

} // namespace

std::unique_ptr<DiscImage> CreateMemoryImage(const std::vector<qint64>& trackSectors,
                                             std::vector<char> samples, const QString& name,
                                             const CDText& text) {
    return std::make_unique<MemoryImage>(trackSectors, std::move(samples), name, text);
}

} // namespace platform
