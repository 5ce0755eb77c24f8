/*
 * Builds the record of one disc that the command line works from. GatherDiscFacts takes the table
 * of contents and track lengths from the request or the drive, computes the catalogue key and the
 * web IDs from them, reads the catalogue under that key, and may then look the IDs up on the web.
 * ChooseNames merges what the sources gave into one set of names. A disc that cannot be read ends
 * the gathering with an error, while an unreadable catalogue or a failed lookup is only recorded
 * in the result. Sector positions are held without the lead-in, which ParseToc takes off and
 * TocText puts back.
 */
#include "cli/DiscFacts.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

#include "app/Frame.h"
#include "app/Settings.h"
#include "cd/DiscNames.h"
#include "cd/QDB.h"
#include "discinfo/MusicBrainz.h"
#include "platform/Network.h"
#include "platform/Platform.h"

namespace cli {

namespace {

std::optional<platform::DiscToc> Fail(QString* error, const QString& why) {
    if (error) *error = why;
    return std::nullopt;
}

// A title of blanks alone counts as none, and an empty list names nothing.
bool Named(const QStringList& titles) {
    return std::any_of(titles.begin(), titles.end(),
                       [](const QString& t) { return !t.trimmed().isEmpty(); });
}

// Gives exactly one entry per track: for 3 tracks, one name gains two empty ones and five names
// lose the last two.
QStringList Fitted(QStringList names, int tracks) {
    while (names.size() < tracks)
        names << QString();
    while (names.size() > tracks)
        names.removeLast();
    return names;
}

// What the disc's text or a release gives, as the disc player takes it: the album when the
// disc has none yet, the titles when nothing has named the disc.
void Take(TNames& names, const discinfo::DiscInfo& info, TNamesSource source, int tracks) {
    // The album is handled before the Settled test, so CD-Text can still supply it for a disc
    // whose titles the catalogue gave.
    if (!info.Album.Empty() && names.Album.Empty()) {
        names.Album = info.Album;
        // Only the surplus is cut; a shorter list of track artists is not padded as the titles
        // are.
        while (names.Album.TrackArtists.size() > tracks)
            names.Album.TrackArtists.removeLast();
    }
    if (names.Settled || !Named(info.Titles)) return;
    names.Titles = Fitted(info.Titles, tracks);
    names.Source = source;
    names.Settled = true;
}

// Waits up to `mostMs` for the disc in the drive to be ready.
bool WaitForDisc(TCompactDisc& cd, int mostMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // The status is read before the clock, so a limit of 0 still checks once, and a disc that
        // turns ready during the last pause is still seen.
        const TCDStatus status = cd.Status();
        if (status == csReady || status == csPlaying || status == csPaused) return true;
        if (waited.elapsed() >= mostMs) return false;
        // A local event loop pauses for 100 ms while events go on being handled; the whole wait
        // can overrun its limit by about one such pause.
        QEventLoop wait;
        QTimer::singleShot(100, &wait, &QEventLoop::quit);
        wait.exec();
    }
}

// Makes the asynchronous lookup look like a plain call: the callback stores the answer in the
// locals here and ends the wait.
discinfo::LookupResult LookUp(const discinfo::DiscIds& ids) {
    platform::WebService service(platform::MusicBrainzService());
    discinfo::MusicBrainz client(service);
    discinfo::LookupResult result;
    // Set beforehand, so that a wait ended by the timer returns with a reason.
    result.Reason = QStringLiteral("no answer in time");
    QEventLoop wait;
    bool answered = false;
    client.Lookup(ids, [&](const discinfo::LookupResult& r) {
        result = r;
        answered = true;
        wait.quit();
    });
    // The answer comes at the latest at the network's timeout; the rest is slack.
    QTimer::singleShot(platform::WebTimeoutMs() + 2000, &wait, &QEventLoop::quit);
    // The callback may have run inside Lookup already. Its quit() would then have come before the
    // loop started and had no effect, and exec() would sit until the timer fired.
    if (!answered) wait.exec();
    return result;
}

} // namespace

// As an example, "1 2 30000 150 15000" gives first track 1, starts 0 and 14850, and lead-out
// 29850.
std::optional<platform::DiscToc> ParseToc(const QString& text, QString* error) {
    static const QRegularExpression separators(QStringLiteral("[\\s+]+"));
    const QStringList parts = text.trimmed().split(separators, Qt::SkipEmptyParts);
    std::vector<qint64> numbers;
    for (const QString& part : parts) {
        bool ok = false;
        const qint64 n = part.toLongLong(&ok);
        if (!ok || n < 0)
            return Fail(error, QStringLiteral("\"%1\" is not a number of the table").arg(part));
        numbers.push_back(n);
    }
    // One track needs four numbers, the smallest table there is; the check also makes the three
    // fixed reads below valid.
    if (numbers.size() < 4)
        return Fail(error, QStringLiteral("a table of contents is FIRST LAST LEADOUT and a start "
                                          "for each track"));
    const qint64 first = numbers[0], last = numbers[1], leadOut = numbers[2];
    if (first < 1 || last > 99 || last < first)
        return Fail(error, QStringLiteral("the tracks must be numbered from 1 to 99"));
    // Three numbers come before the starts, so tracks 1 to 2 need five in all. As last is not
    // below first, at least one start is certain, which the back() after the loop relies on.
    if (qint64(numbers.size()) - 3 != last - first + 1)
        return Fail(error, QStringLiteral("%1 track starts for tracks %2 to %3")
                               .arg(numbers.size() - 3)
                               .arg(first)
                               .arg(last));
    // Disc IDs count sectors to some 100 minutes; a longer table is no disc's.
    constexpr qint64 Most = 100 * 60 * 75;
    platform::DiscToc toc;
    toc.FirstTrack = int(first);
    for (size_t i = 3; i < numbers.size(); ++i) {
        const qint64 start = numbers[i] - platform::LeadInSectors;
        if (start < 0)
            return Fail(error,
                        QStringLiteral("a track starts at %1, within the lead-in (before 150)")
                            .arg(numbers[i]));
        // Equal starts are refused too, so every track gets a length above zero.
        if (!toc.Starts.empty() && start <= toc.Starts.back())
            return Fail(error, QStringLiteral("the track starts are not in order"));
        toc.Starts.push_back(start);
    }
    if (leadOut - platform::LeadInSectors <= toc.Starts.back())
        return Fail(error, QStringLiteral("the lead-out comes before the last track's end"));
    // Compared with the lead-in still included: 450000 passes and 450001 does not. The starts lie
    // below the lead-out, so this bounds them as well.
    if (leadOut > Most) return Fail(error, QStringLiteral("the lead-out is beyond any disc's end"));
    toc.LeadOut = leadOut - platform::LeadInSectors;
    return toc;
}

QString TocText(const platform::DiscToc& toc) {
    QStringList parts{QString::number(toc.FirstTrack), QString::number(toc.LastTrack()),
                      QString::number(toc.LeadOut + platform::LeadInSectors)};
    for (const qint64 start : toc.Starts)
        parts << QString::number(start + platform::LeadInSectors);
    return parts.join(QLatin1Char(' '));
}

std::vector<TTrackLength> TrackLengthsOf(const platform::DiscToc& toc) {
    std::vector<TTrackLength> lengths;
    for (size_t i = 0; i < toc.Starts.size(); ++i) {
        const qint64 next = i + 1 < toc.Starts.size() ? toc.Starts[i + 1] : toc.LeadOut;
        // At 75 sectors a second, 14850 sectors make 198000 ms and 100 make 1333. Multiplying
        // first loses only the final fraction. The disc's catalogue key is made from these
        // lengths, so a change in rounding could stop its item from being found.
        const qint64 ms = (next - toc.Starts[i]) * 1000 / 75;
        lengths.push_back({FormatTrackLength(ms), ms});
    }
    return lengths;
}

QString NamesSourceName(TNamesSource source) {
    switch (source) {
    case TNamesSource::Catalogue:
        return QStringLiteral("catalogue");
    case TNamesSource::DiscText:
        return QStringLiteral("cd-text");
    case TNamesSource::MusicBrainz:
        return QStringLiteral("musicbrainz");
    case TNamesSource::Nothing:
        break;
    }
    return QStringLiteral("none");
}

TNames ChooseNames(int tracks, const TCatalogueFacts& catalogue,
                   const std::optional<discinfo::DiscInfo>& text,
                   const std::optional<discinfo::DiscInfo>& musicBrainz) {
    TNames names;
    // Starts with one empty title per track, so the list has its full length even when no source
    // names the disc.
    names.Titles = Fitted({}, tracks);
    using State = TCatalogueFacts::TState;
    if (catalogue.State == State::Names) {
        names.Titles = Fitted(catalogue.Names, tracks);
        // An item whose names are all blank does not settle the matter, and a later source may
        // still fill the titles.
        names.Settled = Named(names.Titles);
        if (names.Settled) names.Source = TNamesSource::Catalogue;
    } else if (catalogue.State == State::Unfit) {
        // An item that would not load is kept as the names the user gave.
        names.Settled = true;
    }
    // Set before Take runs, which replaces only an empty album; that order gives the catalogue
    // precedence.
    if (catalogue.Album) names.Album = *catalogue.Album;
    if (text) Take(names, *text, TNamesSource::DiscText, tracks);
    // MusicBrainz names only a disc that nothing has named, album data included.
    if (musicBrainz && !names.Settled) Take(names, *musicBrainz, TNamesSource::MusicBrainz, tracks);
    return names;
}

TCatalogueFacts ReadCatalogue(const QString& cataloguePath, const QString& key, int tracks) {
    TCatalogueFacts facts;
    facts.Path = cataloguePath;
    // Returns with the default state, NoCatalogue.
    if (!QFileInfo(cataloguePath).isFile()) return facts;
    cd::TQDB db;
    db.SetTempFolder(GetTempFolder());
    // Read only: closing it writes nothing back.
    db.SetReadOnly(true);
    auto item = [&db](const QString& k) -> std::optional<QByteArray> {
        // The key is cut after encoding, so the limit of 255 counts bytes, not characters.
        if (k.isEmpty() || db.ItemCount() == 0 || !db.Find(EncodeAnsi(k).left(255)))
            return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadWrite);
        db.GetItem(buffer);
        return bytes;
    };
    try {
        db.SetFileName(cataloguePath);
        // Reached only once the file has opened; the state stays so unless names are found below.
        facts.State = TCatalogueFacts::TState::NotKnown;
        if (const std::optional<QByteArray> names = item(key)) {
            facts.Names = SplitNames(*names);
            // For a disc of 10 tracks, 12 names are Unfit, while 8 are accepted and padded later
            // by ChooseNames.
            facts.State = facts.Names.size() > tracks ? TCatalogueFacts::TState::Unfit
                                                      : TCatalogueFacts::TState::Names;
        }
        // The album has a key of its own and can be found where there are no names; the state then
        // remains NotKnown.
        if (const std::optional<QByteArray> album = item(AlbumKeyOf(key)))
            facts.Album = discinfo::ParseAlbumItem(*album);
        db.SetFileName(QString());
    } catch (const cd::EQDBError& e) {
        // Drops whatever was read before the failure, so Unreadable never comes with half a
        // record.
        facts = TCatalogueFacts();
        facts.Path = cataloguePath;
        facts.State = TCatalogueFacts::TState::Unreadable;
        facts.Problem = e.Text();
    }
    return facts;
}

std::optional<TDiscFacts> GatherDiscFacts(const TFactsRequest& request, QString* error) {
    TDiscFacts facts;
    if (request.Toc) {
        facts.Source = QStringLiteral("the table of contents given");
        facts.Toc = *request.Toc;
        facts.Lengths = TrackLengthsOf(facts.Toc);
    } else {
        // The drive object lives only in this branch and is gone before the catalogue and the web
        // are asked.
        TCompactDisc cd(nullptr);
        if (!cd.HasDrive()) {
            if (error) *error = QStringLiteral("There is no CD drive to read.");
            return std::nullopt;
        }
        if (!WaitForDisc(cd, request.WaitForDiscMs)) {
            if (error)
                *error = cd.Status() == csDoorOpen
                             ? QStringLiteral("The drive's tray is open.")
                             : QStringLiteral("There is no disc in the drive.");
            return std::nullopt;
        }
        try {
            cd.Refresh();
        } catch (const EMCIDeviceError& e) {
            if (error) *error = e.Text();
            return std::nullopt;
        }
        // Without a device no read offset is set and Source stays empty.
        if (platform::CDAudioDevice* device = cd.Device()) {
            {
                TSettingsGroup store;
                device->SetReadOffset(
                    ReadNumber(SettingsSection, QStringLiteral("Read Offset"), 0));
            }
            facts.Source = device->SourceText();
        }
        facts.Lengths = cd.TrackLengths();
        if (!cd.TableOfContents(facts.Toc) || facts.Lengths.empty()) {
            if (error) *error = QStringLiteral("The disc has no audio tracks to read.");
            return std::nullopt;
        }
        platform::CDText text;
        // A disc without text still gets an empty CDText, which tells it apart from a given table,
        // where Text is left unset.
        facts.Text = cd.Text(text) ? text : platform::CDText();
    }
    const int tracks = int(facts.Lengths.size());
    facts.Key = DiscKeyOf(facts.Lengths);
    facts.Ids = discinfo::DiscIdsOf(facts.Toc, &facts.IdsProblem);
    facts.ArIds = verify::AccurateRipIds(facts.Toc);
    facts.Catalogue = ReadCatalogue(CataloguePath(), facts.Key, tracks);

    std::optional<discinfo::DiscInfo> fromText;
    if (facts.Text && !facts.Text->Empty()) fromText = discinfo::FromCDText(*facts.Text, tracks);

    std::optional<discinfo::DiscInfo> fromMusicBrainz;
    // Runs before the names are chosen, so the releases are recorded even for a disc the catalogue
    // already names. Without IDs nothing is asked and LookupAsked stays false.
    if (request.Lookup && facts.Ids) {
        facts.LookupAsked = true;
        facts.Lookup = LookUp(*facts.Ids);
        const auto& releases = facts.Lookup.Releases;
        if (facts.Lookup.Result == discinfo::LookupResult::Outcome::Releases && !releases.empty()) {
            facts.Release = 0;
            if (!request.Release.isEmpty()) {
                const auto it = std::find_if(releases.begin(), releases.end(), [&](const auto& r) {
                    return r.Id == request.Release;
                });
                // A release asked for but not found gives -1 and no names from MusicBrainz; the
                // first release does not stand in for it.
                facts.Release = it == releases.end() ? -1 : int(it - releases.begin());
                if (facts.Release < 0)
                    facts.ReleaseProblem =
                        QStringLiteral("No release %1 holds this disc.").arg(request.Release);
            }
            if (facts.Release >= 0)
                fromMusicBrainz = discinfo::NamesOf(releases[size_t(facts.Release)]);
        }
    }
    facts.Names = ChooseNames(tracks, facts.Catalogue, fromText, fromMusicBrainz);
    return facts;
}

QString AlbumTitleOf(const discinfo::AlbumData& album) {
    if (!album.Artist.isEmpty() && !album.Title.isEmpty())
        return album.Artist + QStringLiteral(" \u2013 ") + album.Title;
    // With neither known, the result is empty.
    return album.Title.isEmpty() ? album.Artist : album.Title;
}

bool IsReleaseId(const QString& text) {
    // Capitals are refused; GatherDiscFacts compares release IDs by exact equality.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    return form.match(text).hasMatch();
}

} // namespace cli
