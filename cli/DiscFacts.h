#pragma once

// What is known of a disc, gathered as the windows gather it: its table of contents and the
// identities the web services know it by, its CD-Text, what the catalogue keeps for it, the
// MusicBrainz releases that hold it, and from all of these its names, taken in the windows'
// order (the catalogue, then the disc's own text, then MusicBrainz). Nothing here writes:
// the catalogue is read only.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "cd/CompactDisc.h"
#include "discinfo/AlbumData.h"
#include "discinfo/DiscId.h"
#include "discinfo/MusicBrainzAnswer.h"
#include "platform/CDContents.h"
#include "verify/AccurateRip.h"

namespace cli {

// A table of contents in libdiscid's form, as MusicBrainz shows it: the first and the last
// track's number, the lead-out and each track's start, in sectors from the start of the disc
// (the first track's INDEX 01 of an ordinary disc is at 150), separated by blanks or "+".
// Nothing, with `error` saying what is wrong, when the text cannot be one.
std::optional<platform::DiscToc> ParseToc(const QString& text, QString* error);
// The table in that form.
QString TocText(const platform::DiscToc& toc);
// A track's length as the CD device gives it, (sectors x 1000) div 75: up to the next
// track's start, the last one's up to the lead-out.
std::vector<TTrackLength> TrackLengthsOf(const platform::DiscToc& toc);

enum class TNamesSource { Nothing, Catalogue, DiscText, MusicBrainz };
QString NamesSourceName(TNamesSource source); // "catalogue", "cd-text", "musicbrainz", "none"

struct TCatalogueFacts {
    enum class TState {
        NoCatalogue, // there is no catalogue file
        NotKnown,    // the catalogue has nothing for this disc
        Names,       // it has names for it (maybe all blank)
        Unfit,       // it has an item with more names than the disc has tracks
        Unreadable,  // the catalogue could not be read: see Problem
    };
    TState State = TState::NoCatalogue;
    QString Path;
    QStringList Names; // as stored, one per track from track 1
    std::optional<discinfo::AlbumData> Album;
    QString Problem;
};

// The names a disc of `tracks` tracks comes up with in the windows, and where they came from.
// The catalogue's names win when it has any that are not blank (an item that does not fit the
// disc counts as the user's and keeps the names empty); else the disc's text names it; else
// MusicBrainz does, which is asked only when neither did. The album data is the catalogue's,
// else the first of the disc's text and MusicBrainz to give some.
struct TNames {
    QStringList Titles; // one per track, empty where a track has no name
    discinfo::AlbumData Album;
    TNamesSource Source = TNamesSource::Nothing;
    // The names are settled before MusicBrainz: it would not name the disc.
    bool Settled = false;
};
TNames ChooseNames(int tracks, const TCatalogueFacts& catalogue,
                   const std::optional<discinfo::DiscInfo>& text,
                   const std::optional<discinfo::DiscInfo>& musicBrainz);

// The catalogue's knowledge of the disc of `key`, read without writing anything; a catalogue
// that does not exist is not made.
TCatalogueFacts ReadCatalogue(const QString& cataloguePath, const QString& key, int tracks);

struct TDiscFacts {
    QString Source; // where it came from, in words
    platform::DiscToc Toc;
    std::vector<TTrackLength> Lengths;
    QString Key; // the catalogue's key of the disc
    std::optional<discinfo::DiscIds> Ids;
    QString IdsProblem; // why there are none
    std::optional<verify::ArDiscIds> ArIds;
    // The disc's CD-Text; nothing when the source cannot carry any (a table of contents).
    std::optional<platform::CDText> Text;
    TCatalogueFacts Catalogue;

    bool LookupAsked = false;
    discinfo::LookupResult Lookup;
    int Release = -1;       // the release of Lookup whose names were taken or offered
    QString ReleaseProblem; // the release asked for is not among them

    TNames Names;
};

// How the facts are gathered.
struct TFactsRequest {
    // A table of contents given on the command line, in place of the platform's disc.
    std::optional<platform::DiscToc> Toc;
    bool Lookup = true; // ask MusicBrainz
    QString Release;    // the release to take names from, of several; empty: the first
    // How long a drive without a disc ready is waited for: a real drive that has just pulled
    // its tray in tells of its disc only once it has spun up.
    int WaitForDiscMs = 0;
};

// Reads the platform's disc (waiting for a drive to be ready, as asked) or takes the table
// given, then the catalogue and, when asked, MusicBrainz, waiting for its answer up to the
// network's timeout. Nothing, with `error`, when there is no disc to read.
std::optional<TDiscFacts> GatherDiscFacts(const TFactsRequest& request, QString* error);

// The album as a J-card's title: "artist – title", or whichever of the two is known.
QString AlbumTitleOf(const discinfo::AlbumData& album);

// A MusicBrainz release ID: 36 characters of lower-case hex digits and hyphens, 8-4-4-4-12.
bool IsReleaseId(const QString& text);

} // namespace cli
