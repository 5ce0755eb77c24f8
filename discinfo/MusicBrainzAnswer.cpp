#include "discinfo/MusicBrainzAnswer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace discinfo {

namespace {

// An artist credit as the service writes it out: each name as credited followed by its
// join phrase ("A", " feat. ", "B").
QString CreditText(const QJsonValue& credit) {
    QString text;
    for (const QJsonValue& part : credit.toArray()) {
        const QJsonObject o = part.toObject();
        text += o.value(QLatin1String("name")).toString() +
                o.value(QLatin1String("joinphrase")).toString();
    }
    return text;
}

int YearOf(const QString& date) {
    bool ok = false;
    const int year = date.left(4).toInt(&ok);
    return ok && date.size() >= 4 && year > 0 ? year : 0;
}

QString LabelsOf(const QJsonValue& labelInfo) {
    QStringList names;
    for (const QJsonValue& info : labelInfo.toArray()) {
        const QString name = info.toObject()
                                 .value(QLatin1String("label"))
                                 .toObject()
                                 .value(QLatin1String("name"))
                                 .toString();
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    return names.join(QLatin1String(", "));
}

bool HoldsDisc(const QJsonObject& medium, const QString& discId) {
    for (const QJsonValue& disc : medium.value(QLatin1String("discs")).toArray())
        if (disc.toObject().value(QLatin1String("id")).toString() == discId) return true;
    return false;
}

// The medium of the release that is this disc, or an empty object. "tracks" lists the
// audio tracks that the disc ID counts; a hidden track before the first one ("pregap") and
// the data tracks of an enhanced CD stand apart from it.
QJsonObject MediumOf(const QJsonObject& release, const QString& discId, int trackCount) {
    for (const QJsonValue& value : release.value(QLatin1String("media")).toArray()) {
        const QJsonObject medium = value.toObject();
        if (!HoldsDisc(medium, discId)) continue;
        const QJsonValue tracks = medium.value(QLatin1String("tracks"));
        if (tracks.isArray() && tracks.toArray().size() == trackCount) return medium;
    }
    return {};
}

} // namespace

LookupResult ParseDiscIdAnswer(const QByteArray& body, const QString& discId, int trackCount) {
    LookupResult result;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QJsonValue releases = doc.object().value(QLatin1String("releases"));
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        !(releases.isArray() || releases.isUndefined())) {
        result.Result = LookupResult::Outcome::Failure;
        result.Reason = QStringLiteral("malformed answer");
        return result;
    }

    for (const QJsonValue& value : releases.toArray()) {
        const QJsonObject r = value.toObject();
        const QJsonObject medium = MediumOf(r, discId, trackCount);
        if (medium.isEmpty()) continue;

        Release release;
        release.Id = r.value(QLatin1String("id")).toString();
        release.Artist = CreditText(r.value(QLatin1String("artist-credit")));
        release.Title = r.value(QLatin1String("title")).toString();
        release.Year = YearOf(r.value(QLatin1String("date")).toString());
        release.Country = r.value(QLatin1String("country")).toString();
        release.Label = LabelsOf(r.value(QLatin1String("label-info")));
        release.TrackCount = trackCount;
        // Every medium of the release is listed, each with its position; only this one lists
        // the disc.
        const int media = int(r.value(QLatin1String("media")).toArray().size());
        const int position = medium.value(QLatin1String("position")).toInt();
        if (position >= 1 && position <= media) {
            release.Disc = position;
            release.Discs = media;
        }
        release.PregapTitle = medium.value(QLatin1String("pregap"))
                                  .toObject()
                                  .value(QLatin1String("title"))
                                  .toString();
        for (const QJsonValue& t : medium.value(QLatin1String("tracks")).toArray()) {
            const QJsonObject track = t.toObject();
            const QString title = track.value(QLatin1String("title")).toString();
            const QString artist = CreditText(track.value(QLatin1String("artist-credit")));
            release.TrackTitles << title;
            release.TrackArtists << (artist == release.Artist ? QString() : artist);
        }
        result.Releases.push_back(std::move(release));
    }

    if (result.Releases.empty()) {
        result.Result = LookupResult::Outcome::NoMatch;
        result.Reason = QStringLiteral("no match");
    } else {
        result.Result = LookupResult::Outcome::Releases;
    }
    return result;
}

} // namespace discinfo
