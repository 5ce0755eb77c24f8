#include "discinfo/MusicBrainz.h"

#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "platform/Background.h"

namespace discinfo {

namespace {

// An answer this long is read in a millisecond or two, where the window's thread has it; a
// longer one, of a disc that many releases hold, is read on a thread of its own.
constexpr qsizetype InlineAnswerBytes = 256 * 1024;

bool IsDiscId(const QString& id) {
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9._-]{28}$"));
    return form.match(id).hasMatch();
}

LookupResult Failed(const QString& reason) {
    LookupResult result;
    result.Result = LookupResult::Outcome::Failure;
    result.Reason = reason;
    return result;
}

// A mixed-mode disc's medium lists its data track among the tracks the disc ID counts: the
// names are those of the player's tracks, which come after it.
LookupResult AudioTracksOf(LookupResult result, int dataTracks) {
    for (Release& release : result.Releases) {
        release.TrackTitles.remove(0, std::min<qsizetype>(dataTracks, release.TrackTitles.size()));
        release.TrackArtists.remove(0,
                                    std::min<qsizetype>(dataTracks, release.TrackArtists.size()));
        release.TrackCount -= dataTracks;
    }
    return result;
}

} // namespace

DiscInfo NamesOf(const Release& release) {
    DiscInfo info;
    info.Album.Artist = CleanName(release.Artist);
    info.Album.Title = CleanName(release.Title);
    info.Album.Year = release.Year >= 1000 && release.Year <= 9999 ? release.Year : 0;
    info.Album.Disc = release.Disc;
    info.Album.Discs = release.Discs;
    info.HiddenTitle = CleanName(release.PregapTitle);
    for (const QString& title : release.TrackTitles)
        info.Titles << CleanName(title);
    for (const QString& artist : release.TrackArtists) {
        const QString name = CleanName(artist);
        info.Album.TrackArtists << (name == info.Album.Artist ? QString() : name);
    }
    while (!info.Album.TrackArtists.isEmpty() && info.Album.TrackArtists.back().isEmpty())
        info.Album.TrackArtists.removeLast();
    return info;
}

MusicBrainz::MusicBrainz(platform::WebService& service, QObject* parent)
    : QObject(parent), FService(&service) {}

MusicBrainz::~MusicBrainz() {
    if (!FService) return;
    for (const auto& [id, pending] : FLookups)
        if (pending.Request) FService->Cancel(pending.Request);
}

QString MusicBrainz::PathOf(const QString& discId) {
    // Without cdstubs=no the service answers a disc it only holds a stub of (a title and
    // track names someone typed, no release) with that stub.
    return QStringLiteral("/ws/2/discid/") + discId +
           QStringLiteral("?inc=recordings+artist-credits+labels&cdstubs=no&fmt=json");
}

LookupResult MusicBrainz::ResultOf(const platform::WebReply& reply, const QString& discId,
                                   int trackCount) {
    using Failure = platform::WebReply::Failure;
    switch (reply.Error) {
    case Failure::NoNetwork:
        return Failed(QStringLiteral("no network"));
    case Failure::Timeout:
        return Failed(QStringLiteral("no answer in time"));
    case Failure::Busy:
        return Failed(QStringLiteral("service busy"));
    case Failure::TooLarge:
        return Failed(QStringLiteral("answer too large"));
    case Failure::Redirected:
        return Failed(QStringLiteral("redirected elsewhere"));
    case Failure::None:
        break;
    }
    if (reply.Status == 404) {
        LookupResult result;
        result.Result = LookupResult::Outcome::NoMatch;
        result.Reason = QStringLiteral("no match");
        return result;
    }
    if (reply.Status != 200) return Failed(QStringLiteral("HTTP error %1").arg(reply.Status));
    return ParseDiscIdAnswer(reply.Body, discId, trackCount);
}

quint64 MusicBrainz::Lookup(const DiscIds& disc, Handler onResult) {
    const quint64 id = ++FLastId;
    Pending& pending = FLookups[id];
    pending.OnResult = std::move(onResult);
    if (!IsDiscId(disc.MusicBrainz)) {
        QTimer::singleShot(0, this,
                           [this, id] { Finish(id, Failed(QStringLiteral("no disc ID"))); });
        return id;
    }
    const QString discId = disc.MusicBrainz;
    const int tracks = disc.TrackCount();
    const int data = disc.DataTracks;
    if (!FService) {
        QTimer::singleShot(0, this,
                           [this, id] { Finish(id, Failed(QStringLiteral("no network"))); });
        return id;
    }
    pending.Request =
        FService->Get(PathOf(discId), [this, id, discId, tracks, data](const auto& reply) {
            if (reply.Body.size() <= InlineAnswerBytes) {
                Finish(id, AudioTracksOf(ResultOf(reply, discId, tracks), data));
                return;
            }
            // Megabytes of JSON are read off the window's thread.
            platform::InBackground<LookupResult>(
                this, [reply, discId, tracks] { return ResultOf(reply, discId, tracks); },
                [this, id, data](const LookupResult& result) {
                    Finish(id, AudioTracksOf(result, data));
                });
        });
    return id;
}

void MusicBrainz::Cancel(quint64 lookup) {
    auto it = FLookups.find(lookup);
    if (it == FLookups.end()) return;
    if (it->second.Request && FService) FService->Cancel(it->second.Request);
    FLookups.erase(it);
}

void MusicBrainz::Finish(quint64 lookup, const LookupResult& result) {
    auto it = FLookups.find(lookup);
    if (it == FLookups.end()) return;
    Handler handler = std::move(it->second.OnResult);
    FLookups.erase(it);
    if (handler) handler(result);
}

} // namespace discinfo
