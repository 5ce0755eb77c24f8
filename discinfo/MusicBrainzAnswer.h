#pragma once

// What MusicBrainz says of a disc ID: the releases that hold the disc, as the program offers
// them to choose from and as they name the disc. Bytes in, values out; needs nothing but Qt
// Core, so the fuzz build links it alone.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace discinfo {

// A release that holds the disc: what the chooser shows of it (Artist, Title, Year, Country,
// Label, TrackCount) and the names it gives the disc (Artist and Title for the album,
// Year, TrackTitles, TrackArtists).
struct Release {
    QString Id;      // the release's MusicBrainz ID
    QString Artist;  // the album's artist credit, with the service's join phrases
    QString Title;   // the album's title
    int Year = 0;    // from the release date; 0 when the service gives none
    QString Country; // the release country's code ("GB", "XE" ...), may be empty
    QString Label;   // the label names, ", " between them, each once; may be empty
    int TrackCount = 0;
    // One entry per track of the disc, in order (TrackCount of each). A track's artist is
    // empty where its credit is the album's, so only a compilation's tracks carry one.
    QStringList TrackTitles;
    QStringList TrackArtists;
    // The disc's place in the release: its medium's position, and how many media the release
    // has (1 of 1 for a release of one disc); both 0 when the answer gives no position that
    // fits.
    int Disc = 0;
    int Discs = 0;
    // The title of the medium's pregap track (a hidden track before track 1); empty when the
    // release names none.
    QString PregapTitle;
    bool operator==(const Release&) const = default;
};

struct LookupResult {
    enum class Outcome {
        Releases, // one or more releases, in the service's order
        NoMatch,  // the service does not know the disc, or knows it with other tracks
        Failure,  // no answer that could be used: see Reason
    };
    Outcome Result = Outcome::Failure;
    std::vector<Release> Releases;
    // For NoMatch and Failure: why, in a few plain words for the marquee ("no match", "no
    // network", "no answer in time", "HTTP error 500", "malformed answer", "answer too
    // large", "redirected elsewhere").
    QString Reason;
};

// Reads the service's answer to /ws/2/discid/<discId>?inc=recordings+artist-credits+labels
// in JSON. A release counts only through its medium whose disc list holds `discId`, and only
// when that medium has `trackCount` tracks. A release without such a medium is passed over;
// none left is NoMatch, and so is an object that lists no releases at all (a CD stub). A body
// that is not a JSON object, or whose "releases" is no list, is a Failure.
LookupResult ParseDiscIdAnswer(const QByteArray& body, const QString& discId, int trackCount);

} // namespace discinfo
