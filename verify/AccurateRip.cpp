#include "verify/AccurateRip.h"

#include <QtEndian>
#include <algorithm>

namespace verify {

namespace {

constexpr int LeadIn = platform::LeadInSectors;
constexpr qint64 FramesPerSecond = 75;
// The lead-out of the audio session, the data session's lead-in and its first pregap.
constexpr qint64 SessionGap = 6750 + 4500 + 150;
constexpr int HeaderBytes = 13; // track count, Id1, Id2, Cddb
constexpr int EntryBytes = 9;   // confidence, CRC, CRC of frame 450

QString Hex8(quint32 value) {
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0'));
}

int DigitSum(qint64 n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += int(n % 10);
    return sum;
}

} // namespace

QString ArDiscIds::Text() const {
    return QStringLiteral("%1-%2-%3-%4")
        .arg(Tracks, 3, 10, QLatin1Char('0'))
        .arg(Hex8(Id1), Hex8(Id2), Hex8(Cddb));
}

QString ArDiscIds::FileName() const {
    return QStringLiteral("dBAR-") + Text() + QStringLiteral(".bin");
}

QString ArDiscIds::Path() const {
    const QString id = Hex8(Id1);
    return QStringLiteral("/%1/%2/%3/").arg(id[7]).arg(id[6]).arg(id[5]) + FileName();
}

quint32 FreedbId(const std::vector<qint64>& starts, qint64 leadOut) {
    if (starts.empty()) return 0;
    int n = 0;
    for (const qint64 start : starts)
        n += DigitSum(start / FramesPerSecond);
    const qint64 seconds = leadOut / FramesPerSecond - starts.front() / FramesPerSecond;
    return (quint32(n % 255) << 24) | (quint32(seconds & 0xffff) << 8) |
           quint32(starts.size() & 0xff);
}

std::optional<ArDiscIds> AccurateRipIds(const platform::DiscToc& toc) {
    if (toc.Starts.empty()) return std::nullopt;
    qint64 leadOut = toc.LeadOut;
    std::vector<qint64> freedbStarts;
    // A mixed-mode disc's data track is the first of freedb's tracks, and none of ours.
    if (toc.LeadingData >= 0) freedbStarts.push_back(toc.LeadingData + LeadIn);
    for (const qint64 start : toc.Starts)
        freedbStarts.push_back(start + LeadIn);
    if (toc.DataStart >= 0 && toc.DiscEnd > toc.DataStart) {
        // On a disc the data session starts a session gap after the audio's lead-out; an
        // image that lays its data straight after the audio has left the gap out.
        const qint64 shift = std::max<qint64>(0, toc.LeadOut + SessionGap - toc.DataStart);
        leadOut = toc.DiscEnd + shift;
        freedbStarts.push_back(toc.DataStart + shift + LeadIn);
    }
    ArDiscIds ids;
    ids.Tracks = toc.Tracks();
    for (int i = 0; i < toc.Tracks(); ++i) {
        const qint64 start = toc.Starts[std::size_t(i)];
        ids.Id1 += quint32(start);
        ids.Id2 += quint32(std::max<qint64>(start, 1)) * quint32(i + 1);
    }
    ids.Id1 += quint32(leadOut);
    ids.Id2 += quint32(leadOut) * quint32(toc.Tracks() + 1);
    ids.Cddb = FreedbId(freedbStarts, leadOut + LeadIn);
    return ids;
}

int ArEntryNumber(const platform::DiscToc& toc, int track) {
    return toc.LeadingData >= 0 ? track + 1 : track;
}

std::optional<std::vector<ArResponse>> ParseDbar(const QByteArray& bytes, QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    std::vector<ArResponse> responses;
    qsizetype at = 0;
    if (size == 0) return fail(QStringLiteral("the file is empty"));
    while (at < size) {
        if (size - at < HeaderBytes) return fail(QStringLiteral("the file is cut short"));
        ArResponse response;
        response.Ids.Tracks = data[at];
        response.Ids.Id1 = qFromLittleEndian<quint32>(data + at + 1);
        response.Ids.Id2 = qFromLittleEndian<quint32>(data + at + 5);
        response.Ids.Cddb = qFromLittleEndian<quint32>(data + at + 9);
        at += HeaderBytes;
        if (response.Ids.Tracks == 0) return fail(QStringLiteral("a response has no tracks"));
        if (size - at < qsizetype(response.Ids.Tracks) * EntryBytes)
            return fail(QStringLiteral("the file is cut short"));
        for (int t = 0; t < response.Ids.Tracks; ++t) {
            ArEntry entry;
            entry.Confidence = data[at];
            entry.Crc = qFromLittleEndian<quint32>(data + at + 1);
            entry.Frame450Crc = qFromLittleEndian<quint32>(data + at + 5);
            response.Entries.push_back(entry);
            at += EntryBytes;
        }
        responses.push_back(std::move(response));
    }
    return responses;
}

QString ArVerdict::Text() const {
    switch (Result) {
    case Kind::Accurate:
        return QStringLiteral("accurately ripped (confidence %1)").arg(Confidence);
    case Kind::NotInDatabase:
        return QStringLiteral("not in the database");
    case Kind::Mismatch:
        return QStringLiteral("does NOT match (%1 other copies)").arg(Confidence);
    case Kind::NotChecked:
        break;
    }
    return Why.isEmpty() ? QStringLiteral("not checked")
                         : QStringLiteral("not checked (%1)").arg(Why);
}

ArVerdict Judge(const std::vector<ArResponse>& responses, const ArDiscIds& ids, int track,
                quint32 v1, quint32 v2) {
    int agree = 0;
    int copies = 0;
    for (const ArResponse& response : responses) {
        // The track count of a response may be short of the disc's (the last track of some
        // mixed-mode discs is missing); its identities must be ours.
        if (response.Ids.Id1 != ids.Id1 || response.Ids.Id2 != ids.Id2 ||
            response.Ids.Cddb != ids.Cddb)
            continue;
        if (track < 1 || track > int(response.Entries.size())) continue;
        const ArEntry& entry = response.Entries[std::size_t(track - 1)];
        if (entry.Confidence <= 0) continue;
        copies += entry.Confidence;
        if (entry.Crc == v1 || entry.Crc == v2) agree += entry.Confidence;
    }
    ArVerdict verdict;
    if (agree > 0) {
        verdict.Result = ArVerdict::Kind::Accurate;
        verdict.Confidence = agree;
    } else if (copies > 0) {
        verdict.Result = ArVerdict::Kind::Mismatch;
        verdict.Confidence = copies;
    } else {
        verdict.Result = ArVerdict::Kind::NotInDatabase;
    }
    return verdict;
}

} // namespace verify
