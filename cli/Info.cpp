/*
 * Turns the facts gathered about one disc into a report for reading or a single line of JSON, and
 * runs the command that asks for them. RunInfo settles the source, installs the platform, has the
 * facts gathered and hands the finished record to InfoText or InfoJson; CheckInfo looks at the
 * arguments alone. Both renderers just read the record and share no layout, so a new field has to
 * be added to each by hand. The small helpers shape single values: phrases for the text, fixed
 * words, arrays or null for the JSON.
 */
#include "cli/Info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "cli/ExitStatus.h"
#include "cli/Output.h"
#include "cli/Session.h"

namespace cli {

namespace {

using discinfo::LookupResult;
using State = TCatalogueFacts::TState;

// The dash goes in only between two parts that are there, so a lone artist or title stands without
// one, and a year of 0 or less counts as unknown. Artist "A", title "B" and year 1999 give "A – B
// (1999)". With none of the three the result is empty, which callers test for to leave the album
// out.
QString AlbumText(const discinfo::AlbumData& album) {
    QString text = album.Artist;
    if (!album.Artist.isEmpty() && !album.Title.isEmpty()) text += QStringLiteral(" \u2013 ");
    text += album.Title;
    if (album.Year > 0) text += QStringLiteral(" (%1)").arg(album.Year);
    return text;
}

QString ReleaseText(const discinfo::Release& r) {
    QStringList details;
    if (r.Year > 0) details << QString::number(r.Year);
    if (!r.Country.isEmpty()) details << r.Country;
    if (!r.Label.isEmpty()) details << discinfo::CleanName(r.Label);
    // The track count is added unconditionally, so the brackets are never empty: year 1999, no
    // country, no label and 12 tracks give "(1999, 12 tracks)".
    details << QStringLiteral("%1 tracks").arg(r.TrackCount);
    // The three texts go into one arg call, which fills the places in one pass: a "%1" inside a
    // title is then left as it is.
    return QStringLiteral("%1 \u2013 %2 (%3)")
        .arg(discinfo::CleanName(r.Artist), discinfo::CleanName(r.Title),
             details.join(QStringLiteral(", ")));
}

QString CatalogueText(const TCatalogueFacts& c, int tracks) {
    switch (c.State) {
    case State::NoCatalogue:
        return QStringLiteral("none yet (%1)").arg(c.Path);
    case State::NotKnown:
        return QStringLiteral("nothing for this disc");
    case State::Names: {
        // Blank names keep their place in the list but do not count: "Intro", "" and "Song" on a
        // disc of three tracks give "names for 2 of 3 tracks".
        const auto named = std::count_if(c.Names.begin(), c.Names.end(),
                                         [](const QString& n) { return !n.trimmed().isEmpty(); });
        return QStringLiteral("names for %1 of %2 tracks").arg(named).arg(tracks);
    }
    // Here the whole list is counted, blanks included, because it is its length that does not fit
    // the disc.
    case State::Unfit:
        return QStringLiteral("%1 names, more than the disc's %2 tracks: kept as they are")
            .arg(c.Names.size())
            .arg(tracks);
    case State::Unreadable:
        return QStringLiteral("cannot be read: ") + c.Problem;
    }
    return {};
}

// An absent value and an empty one mean different things: without a value the source could not
// tell, while an empty one was read and held nothing.
QString TextOfCDText(const std::optional<platform::CDText>& text, int tracks) {
    if (!text) return QStringLiteral("not known (a table of contents carries none)");
    if (text->Empty()) return QStringLiteral("none");
    QStringList parts;
    const QString disc = AlbumText({text->Performer, text->Title});
    if (!disc.isEmpty()) parts << disc;
    // As in CatalogueText, a title of nothing but spaces is not counted.
    int titled = 0;
    for (const platform::CDTextTrack& t : text->Tracks)
        if (!t.Title.trimmed().isEmpty()) ++titled;
    parts << QStringLiteral("titles for %1 of %2 tracks").arg(titled).arg(tracks);
    return parts.join(QStringLiteral(", "));
}

QString NamesHeading(TNamesSource source) {
    switch (source) {
    case TNamesSource::Catalogue:
        return QStringLiteral("Names from the catalogue");
    case TNamesSource::DiscText:
        return QStringLiteral("Names from the disc's CD-Text");
    case TNamesSource::MusicBrainz:
        return QStringLiteral("Names from MusicBrainz");
    // Nothing leaves the switch for the shared return below, which also serves a value outside the
    // enumerators. OutcomeName and StateName are built the same way with their last case.
    case TNamesSource::Nothing:
        break;
    }
    return QStringLiteral("No names");
}

// These words, like those of StateName, are values in the JSON output: changing one changes what a
// reading script has to compare with.
QString OutcomeName(LookupResult::Outcome outcome) {
    switch (outcome) {
    case LookupResult::Outcome::Releases:
        return QStringLiteral("releases");
    case LookupResult::Outcome::NoMatch:
        return QStringLiteral("no-match");
    case LookupResult::Outcome::Failure:
        break;
    }
    return QStringLiteral("failure");
}

QString StateName(State state) {
    switch (state) {
    case State::NoCatalogue:
        return QStringLiteral("none");
    case State::NotKnown:
        return QStringLiteral("not-known");
    case State::Names:
        return QStringLiteral("names");
    case State::Unfit:
        return QStringLiteral("unfit");
    case State::Unreadable:
        break;
    }
    return QStringLiteral("unreadable");
}

// Returns a QJsonValue and not an object so that InfoJson can choose between it and null in one
// conditional expression. An unknown year is written as null, so the key is there either way.
QJsonValue AlbumJson(const discinfo::AlbumData& album) {
    QJsonObject o;
    o[QStringLiteral("artist")] = album.Artist;
    o[QStringLiteral("title")] = album.Title;
    o[QStringLiteral("year")] = album.Year > 0 ? QJsonValue(album.Year) : QJsonValue();
    QJsonArray artists;
    for (const QString& a : album.TrackArtists)
        artists.append(a);
    o[QStringLiteral("track_artists")] = artists;
    return o;
}

// Empty strings are kept, so that index n - 1 of the array goes on meaning track n.
QJsonArray Strings(const QStringList& list) {
    QJsonArray a;
    for (const QString& s : list)
        a.append(s);
    return a;
}

} // namespace

QString InfoText(const TDiscFacts& f) {
    // The list of lengths decides how many tracks the report has; the lists of names may be
    // shorter.
    const int tracks = int(f.Lengths.size());
    QStringList lines;
    lines << QStringLiteral("Disc: ") + f.Source;
    lines << QStringLiteral("Table of contents: ") + TocText(f.Toc);
    // Without the IDs one line gives the reason in place of both, and the freedb line is dropped.
    if (f.Ids) {
        lines << QStringLiteral("MusicBrainz disc ID: ") + f.Ids->MusicBrainz;
        lines << QStringLiteral("freedb disc ID: ") + f.Ids->Freedb;
    } else {
        lines << QStringLiteral("MusicBrainz disc ID: none (%1)").arg(f.IdsProblem);
    }
    if (f.ArIds) lines << QStringLiteral("AccurateRip disc ID: ") + f.ArIds->Text();
    lines << QStringLiteral("CD-Text: ") + TextOfCDText(f.Text, tracks);
    lines << QStringLiteral("Catalogue: ") + CatalogueText(f.Catalogue, tracks);
    if (f.Catalogue.Album && !f.Catalogue.Album->Empty())
        lines << QStringLiteral("  album: ") + AlbumText(*f.Catalogue.Album);

    // Three cases: no lookup was wanted, the lookup gave no release to show, or there are releases
    // to list. The middle one also takes in a Releases outcome with an empty list, which would
    // otherwise be announced as 0 releases.
    if (!f.LookupAsked) {
        lines << QStringLiteral("MusicBrainz: not asked");
    } else if (f.Lookup.Result != LookupResult::Outcome::Releases || f.Lookup.Releases.empty()) {
        lines << QStringLiteral("MusicBrainz: ") + f.Lookup.Reason;
    } else {
        const auto& releases = f.Lookup.Releases;
        lines << (releases.size() == 1 ? QStringLiteral("MusicBrainz: 1 release holds this disc:")
                                       : QStringLiteral("MusicBrainz: %1 releases hold this disc:")
                                             .arg(releases.size()));
        // Shown numbers begin at 1, as in the line below that tells which release is taken, where
        // index 0 is "release 1".
        for (size_t i = 0; i < releases.size(); ++i)
            lines << QStringLiteral("  %1  %2  %3")
                         .arg(i + 1, 2)
                         .arg(releases[i].Id, ReleaseText(releases[i]));
        // A problem with the release takes the place of the line on the chosen one. With a single
        // release and no problem neither is printed, as there was nothing to choose.
        if (!f.ReleaseProblem.isEmpty())
            lines << QStringLiteral("  ") + f.ReleaseProblem;
        else if (releases.size() > 1)
            lines << QStringLiteral("  release %1 is taken%2")
                         .arg(f.Release + 1)
                         .arg(f.Release == 0 ? QStringLiteral(" (the first; --release MBID "
                                                              "chooses another)")
                                             : QString());
        // A negative Release means that none was taken. Otherwise one was, yet the names can still
        // come from the catalogue or the CD-Text, and the reader is told why the release does not
        // show in them.
        if (f.Names.Source != TNamesSource::MusicBrainz && f.Release >= 0)
            lines << QStringLiteral("  its names are not taken: the disc is named already");
    }

    const QString album = AlbumText(f.Names.Album);
    lines << NamesHeading(f.Names.Source) +
                 (album.isEmpty() ? QString() : QStringLiteral(": ") + album);
    for (int n = 1; n <= tracks; ++n) {
        // Both columns are padded on the left, to 2 and 7 characters, so numbers and times line
        // up. The index into Lengths is in range because the loop ends at that list's size.
        QString line = QStringLiteral("  %1  %2").arg(n, 2).arg(f.Lengths[size_t(n - 1)].Text, 7);
        // value() gives an empty string past the list's end, so a short list of titles or artists
        // leaves the rest of the line out and the track is still listed.
        const QString title = f.Names.Titles.value(n - 1);
        if (!title.isEmpty()) line += QStringLiteral("  ") + title;
        const QString artist = f.Names.Album.TrackArtists.value(n - 1);
        if (!artist.isEmpty()) line += QStringLiteral(" \u2013 ") + artist;
        lines << line;
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// What is unknown is mostly written as null under its usual key, so a script finds the same
// top-level keys for any disc. The "problem" and "reason" keys are different: they appear only
// when they have something to say.
QByteArray InfoJson(const TDiscFacts& f) {
    QJsonObject o;
    o[QStringLiteral("source")] = f.Source;
    o[QStringLiteral("toc")] = TocText(f.Toc);
    o[QStringLiteral("first_track")] = f.Toc.FirstTrack;
    o[QStringLiteral("last_track")] = f.Toc.LastTrack();
    // The same LeadInSectors is added here and to the tracks' starts, so the distance between a
    // start and the lead-out is unchanged by it.
    o[QStringLiteral("leadout")] = double(f.Toc.LeadOut + platform::LeadInSectors);
    QJsonArray tracks;
    for (size_t i = 0; i < f.Lengths.size(); ++i) {
        QJsonObject t;
        t[QStringLiteral("number")] = int(i + 1);
        // Starts is a list apart from Lengths and may be shorter; a track without an entry there
        // gets 0 instead of a read past the end.
        t[QStringLiteral("start")] =
            i < f.Toc.Starts.size() ? double(f.Toc.Starts[i] + platform::LeadInSectors) : 0.0;
        t[QStringLiteral("length")] = f.Lengths[i].Text;
        t[QStringLiteral("ms")] = double(f.Lengths[i].Ms);
        t[QStringLiteral("name")] = f.Names.Titles.value(qsizetype(i));
        // TrackArtist is given the track's number, counted from 1, while Titles is indexed from 0.
        t[QStringLiteral("artist")] = f.Names.Album.TrackArtist(int(i + 1));
        tracks.append(t);
    }
    o[QStringLiteral("tracks")] = tracks;
    o[QStringLiteral("musicbrainz_disc_id")] =
        f.Ids ? QJsonValue(f.Ids->MusicBrainz) : QJsonValue();
    o[QStringLiteral("freedb_disc_id")] = f.Ids ? QJsonValue(f.Ids->Freedb) : QJsonValue();
    o[QStringLiteral("accuraterip_disc_id")] = f.ArIds ? QJsonValue(f.ArIds->Text()) : QJsonValue();

    // CD-Text that was read but is empty still gives an object with empty strings; null is kept
    // for text that is not known.
    if (f.Text) {
        QJsonObject text;
        text[QStringLiteral("title")] = f.Text->Title;
        text[QStringLiteral("performer")] = f.Text->Performer;
        text[QStringLiteral("songwriter")] = f.Text->Songwriter;
        text[QStringLiteral("date")] = f.Text->Date;
        QJsonArray list;
        for (const platform::CDTextTrack& t : f.Text->Tracks)
            list.append(QJsonObject{{QStringLiteral("title"), t.Title},
                                    {QStringLiteral("performer"), t.Performer},
                                    {QStringLiteral("songwriter"), t.Songwriter}});
        text[QStringLiteral("tracks")] = list;
        o[QStringLiteral("cd_text")] = text;
    } else {
        o[QStringLiteral("cd_text")] = QJsonValue();
    }

    QJsonObject catalogue;
    catalogue[QStringLiteral("path")] = f.Catalogue.Path;
    catalogue[QStringLiteral("state")] = StateName(f.Catalogue.State);
    catalogue[QStringLiteral("names")] = Strings(f.Catalogue.Names);
    // Null says that the catalogue holds no album. One that is there but empty is written out as
    // an object, where InfoText passes over it.
    catalogue[QStringLiteral("album")] =
        f.Catalogue.Album ? AlbumJson(*f.Catalogue.Album) : QJsonValue();
    if (!f.Catalogue.Problem.isEmpty()) catalogue[QStringLiteral("problem")] = f.Catalogue.Problem;
    o[QStringLiteral("catalogue")] = catalogue;

    QJsonObject mb;
    mb[QStringLiteral("asked")] = f.LookupAsked;
    // Without a lookup the object holds "asked" alone, so a reader has to look at that before the
    // outcome or the releases.
    if (f.LookupAsked) {
        mb[QStringLiteral("outcome")] = OutcomeName(f.Lookup.Result);
        if (!f.Lookup.Reason.isEmpty()) mb[QStringLiteral("reason")] = f.Lookup.Reason;
        QJsonArray releases;
        for (const discinfo::Release& r : f.Lookup.Releases)
            releases.append(QJsonObject{
                {QStringLiteral("id"), r.Id},
                {QStringLiteral("artist"), discinfo::CleanName(r.Artist)},
                {QStringLiteral("title"), discinfo::CleanName(r.Title)},
                {QStringLiteral("year"), r.Year > 0 ? QJsonValue(r.Year) : QJsonValue()},
                {QStringLiteral("country"), r.Country},
                {QStringLiteral("label"), discinfo::CleanName(r.Label)},
                {QStringLiteral("tracks"), r.TrackCount}});
        mb[QStringLiteral("releases")] = releases;
        // Release is an index into Lookup.Releases and is not compared with its size here: whoever
        // fills the facts must keep it negative or within the list.
        mb[QStringLiteral("release")] =
            f.Release >= 0 ? QJsonValue(f.Lookup.Releases[size_t(f.Release)].Id) : QJsonValue();
        if (!f.ReleaseProblem.isEmpty()) mb[QStringLiteral("problem")] = f.ReleaseProblem;
    }
    o[QStringLiteral("musicbrainz")] = mb;
    o[QStringLiteral("names_from")] = NamesSourceName(f.Names.Source);
    o[QStringLiteral("album")] = AlbumJson(f.Names.Album);
    // The compact form has no line breaks of its own, so the object and the added line break make
    // exactly one line.
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// The first problem found is the one returned: the choice of source, then the table of contents,
// then the release.
QString CheckInfo(const ParsedArgs& args) {
    if (QString problem = OneSource(
            args, {QStringLiteral("drive"), QStringLiteral("image"), QStringLiteral("toc")}, false);
        !problem.isEmpty())
        return problem;
    if (args.Has(QStringLiteral("toc"))) {
        QString problem;
        // Parsed just for its problem; the result is dropped, and RunInfo parses the same text
        // again for its request.
        if (!ParseToc(args.Value(QStringLiteral("toc")), &problem))
            return QStringLiteral("--toc: ") + problem;
    }
    return CheckRelease(args);
}

int RunInfo(const ParsedArgs& args) {
    const TCommand& command = InfoCommand();
    TFactsRequest request;
    QString path;
    platform::CommandLineSetup::Disc from = DiscOf(args, path);
    // A table of contents given as text needs no disc, so it replaces whatever source DiscOf
    // found. The parse asks for no problem text because CheckInfo is where that is told.
    if (args.Has(QStringLiteral("toc"))) {
        request.Toc = ParseToc(args.Value(QStringLiteral("toc")), nullptr);
        from = platform::CommandLineSetup::Disc::None;
    }
    if (!InstallPlatform(command, args, from, path)) return ExitFailed;
    request.Lookup = !args.Has(QStringLiteral("no-lookup"));
    // Only a drive may still be getting its disc ready; the other sources are not waited for.
    if (IsDrive(from)) request.WaitForDiscMs = DriveReadyMs;
    request.Release = args.Value(QStringLiteral("release"));
    QString error;
    const std::optional<TDiscFacts> facts = GatherDiscFacts(request, &error);
    if (!facts) {
        Fault(command, error);
        return ExitFailed;
    }
    // The text is encoded here because both branches must have one type, the bytes that InfoJson
    // returns.
    Out(args.Has(QStringLiteral("json")) ? InfoJson(*facts) : InfoText(*facts).toUtf8());
    // The facts have been printed in full by now. The release that could not be taken is told on
    // top of them, and makes the exit status a failure.
    if (!facts->ReleaseProblem.isEmpty()) {
        Fault(command, facts->ReleaseProblem);
        return ExitFailed;
    }
    return ExitDone;
}

} // namespace cli
