/*
 * Looks up the names of the disc in the drive at MusicBrainz and fills them into frmCD. A lookup
 * begins in DiscShown when the automatic option is on, or in LookUpAgain at the user's command;
 * both go through Start, Answered, Offer and Take. An answer carries the disc's key and the
 * generation it was started under, and is dropped when either no longer matches. Releases that
 * arrive during a run wait in FHeld until RunEnded. Every outcome that Tell reports is also kept
 * in FNote.
 */
#include "app/DiscLookup.h"

#include <QTimer>

#include "app/Frame.h"
#include "app/Streamer.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "discinfo/MusicBrainz.h"
#include "platform/Network.h"
#include "platform/Platform.h"
#include "widgets/Palette.h"

using discinfo::LookupResult;
using discinfo::Release;

// FClient works on a reference to *FService, so FService has to be initialised first. The order of
// declaration in the class decides that, not the order of this list.
TDiscLookup::TDiscLookup(QObject* parent)
    : QObject(parent),
      FService(std::make_unique<platform::WebService>(platform::MusicBrainzService())),
      FClient(std::make_unique<discinfo::MusicBrainz>(*FService)) {}

TDiscLookup::~TDiscLookup() = default;

void TDiscLookup::SetAutomatic(bool on) {
    // Setting the same value again must not start a second lookup for the disc.
    if (on == FAutomatic) return;
    FAutomatic = on;
    if (on) {
        // A disc already in the drive is looked up at once, without waiting for the next one.
        DiscShown();
        return;
    }
    // The user's own command goes on; only what the option started ends.
    if ((FLookup || FAnswering) && !FAgain) Cancel();
    if (FHeld && !FHeld->Again) FHeld.reset();
}

// Covers both stages: a request still out (FLookup not 0), and an answer waiting to be handled or
// being offered. Releases held for the end of a run do not count.
bool TDiscLookup::Busy() const {
    return FLookup != 0 || FAnswering;
}

void TDiscLookup::DiscShown() {
    if (!dmData || !frmCD) return;
    const QString key = dmData->GridKey();
    // The grid may be filled twice for one arrival (the door closed, the disc ready): a
    // lookup of this disc that may still name it goes on.
    const bool wanted = FAutomatic && frmCD->TakesNamesFor(key);
    // FAgain is tested apart from `wanted`, so a lookup the user asked for survives a refill of
    // the grid even with the option off.
    if ((FLookup || FAnswering) && FKey == key && (FAgain || wanted)) return;
    Cancel();
    if (wanted) Start(key, false);
}

// Doesn't ask whether the disc still takes names, as DiscShown does: here ConfirmReplace puts that
// question to the user later.
void TDiscLookup::LookUpAgain() {
    if (!dmData) return;
    Cancel();
    Start(dmData->GridKey(), true);
}

// A call already queued by a timer can't be withdrawn; raising the generation makes Answered
// ignore it.
void TDiscLookup::Cancel() {
    ++FGeneration;
    if (FLookup) FClient->Cancel(FLookup);
    FLookup = 0;
    FAnswering = false;
    FHeld.reset();
}

// Callers cancel first, since FLookup is overwritten here and an earlier request could no longer
// be stopped.
void TDiscLookup::Start(const QString& key, bool again) {
    if (key.isEmpty()) return;
    platform::DiscToc toc;
    QString error = QStringLiteral("no disc");
    std::optional<discinfo::DiscIds> ids;
    // When the table can't be read, `ids` stays empty and the error is still "no disc".
    if (dmData->CD->TableOfContents(toc)) ids = discinfo::DiscIdsOf(toc, &error);
    if (!ids) {
        // A table that gives no ID is nothing to trouble the user with unless they asked.
        if (again) Tell(QStringLiteral("MusicBrainz: ") + error, true);
        return;
    }
    const quint64 generation = ++FGeneration;
    FKey = key;
    FAgain = again;
    // The callback clears FLookup and sets FAnswering together, so Busy() stays true between the
    // reply and its handling. It has to come after Lookup returns, or the returned number would
    // overwrite the cleared one.
    FLookup = FClient->Lookup(*ids, [this, generation, key, again](const LookupResult& result) {
        FLookup = 0;
        FAnswering = true;
        // Out of the network's handling first: offering may open a modal box.
        QTimer::singleShot(0, this, [this, generation, answer = Answer{key, again, result}] {
            Answered(generation, answer);
        });
    });
}

void TDiscLookup::Answered(quint64 generation, const Answer& answer) {
    // FAnswering is left alone here: by now it may belong to a newer lookup.
    if (generation != FGeneration) return;
    // The grid may show another disc by now, and these names belong to the old one.
    if (!dmData || !frmCD || answer.Key != dmData->GridKey()) {
        FAnswering = false;
        return;
    }
    if (dmData->Running()) {
        // The run's names stay as they were when it started; releases wait for its end.
        FAnswering = false;
        // Failures that arrive during a run are dropped without a message.
        if (answer.Result.Result == LookupResult::Outcome::Releases) FHeld = answer;
        return;
    }
    Offer(answer);
    // A box of the offer runs the event loop: another lookup may have started meanwhile.
    if (generation == FGeneration) FAnswering = false;
}

void TDiscLookup::RunEnded() {
    if (!FHeld) return;
    // Copied out before the reset, which destroys the held answer.
    const Answer held = *FHeld;
    FHeld.reset();
    if (!dmData || held.Key != dmData->GridKey()) return;
    // The current generation, not a new one: a Cancel before the timer fires still drops this
    // answer. If another run has started by then, Answered holds it again.
    const quint64 generation = FGeneration;
    FAnswering = true;
    // Out of the run's own handling first.
    QTimer::singleShot(0, this, [this, generation, held] { Answered(generation, held); });
}

void TDiscLookup::Offer(const Answer& answer) {
    const LookupResult& result = answer.Result;
    // An outcome of Releases with an empty list is treated as a failure too, so the code below can
    // count on at least one release.
    if (result.Result != LookupResult::Outcome::Releases || result.Releases.empty()) {
        Tell(QStringLiteral("MusicBrainz: ") + result.Reason, true);
        return;
    }
    if (answer.Again) {
        // Asked for: every release is offered, and the user's names go only on their word.
        const int chosen = ChooseRelease(result);
        if (chosen < 0) return;
        const Release& release = result.Releases[size_t(chosen)];
        if (ConfirmReplace(release)) Take(answer, release, true);
        return;
    }
    // Asked a second time, because the user may have typed names while the request was out.
    if (!frmCD->TakesNamesFor(answer.Key)) {
        Tell(QStringLiteral("MusicBrainz: the names typed meanwhile are kept"), false);
        return;
    }
    // A single release is taken without a question; a box opens just for two or more.
    int chosen = 0;
    if (result.Releases.size() > 1) {
        chosen = ChooseRelease(result);
        if (chosen < 0) {
            // The note is set without Tell, so nothing runs in the streamer when the user has just
            // closed the choice.
            FNote = QStringLiteral("MusicBrainz: no release chosen");
            return;
        }
    }
    Take(answer, result.Releases[size_t(chosen)], false);
}

// The rows keep the order of result.Releases, so the chosen row is also the index of the release.
// An unknown year, 0, shows as an empty cell.
int TDiscLookup::ChooseRelease(const LookupResult& result) {
    std::vector<QStringList> rows;
    for (const Release& r : result.Releases)
        rows.push_back({discinfo::CleanName(r.Artist), discinfo::CleanName(r.Title),
                        r.Year > 0 ? QString::number(r.Year) : QString(), r.Country,
                        discinfo::CleanName(r.Label), QString::number(r.TrackCount)});
    const QString prompt =
        rows.size() == 1
            ? QStringLiteral("MusicBrainz knows this disc as this release. Take its names?")
            : QStringLiteral("MusicBrainz knows this disc as %1 releases. Which one is yours?")
                  .arg(rows.size());
    // The main window's stay-on-top state is lifted while the box is open and then put back as it
    // was.
    const bool was = SuspendStayOnTop(frmMain);
    const int chosen = platform::Platform::Get().Dialog().Choose(
        QStringLiteral("MusicBrainz"), prompt,
        {QStringLiteral("Artist"), QStringLiteral("Title"), QStringLiteral("Year"),
         QStringLiteral("Country"), QStringLiteral("Label"), QStringLiteral("Tracks")},
        rows);
    RestoreStayOnTop(frmMain, was);
    // Anything outside the list becomes -1, so callers need to test only for a negative value
    // before indexing.
    return chosen >= 0 && size_t(chosen) < rows.size() ? chosen : -1;
}

bool TDiscLookup::ConfirmReplace(const Release& release) {
    const discinfo::DiscInfo info = discinfo::NamesOf(release);
    const bool was = SuspendStayOnTop(frmMain);
    const int answer = platform::Platform::Get().Dialog().Ask(
        platform::MessageKind::Confirmation,
        QStringLiteral("Replace the names of this disc with those of\n%1 \u2013 %2?")
            .arg(info.Album.Artist, info.Album.Title),
        {QStringLiteral("&Replace"), QStringLiteral("&Keep")}, 1);
    RestoreStayOnTop(frmMain, was);
    // Button 0 is Replace; any other answer keeps the names.
    return answer == 0;
}

void TDiscLookup::Take(const Answer& answer, const Release& release, bool replace) {
    const discinfo::DiscInfo info = discinfo::NamesOf(release);
    // FillFromSource can refuse the names; then nothing is announced and FNote keeps its earlier
    // text.
    if (!frmCD->FillFromSource(answer.Key, info, TNamesFrom::MusicBrainz, replace)) return;
    Tell(QStringLiteral("names from MusicBrainz: %1 \u2013 %2")
             .arg(info.Album.Artist, info.Album.Title),
         false);
}

void TDiscLookup::Tell(const QString& text, bool failure) {
    // Recorded before the window is checked, so the note is there even without a main window to
    // show it.
    FNote = text;
    if (!frmMain) return;
    frmMain->Streamer->SetCaption(text);
    frmMain->Streamer->SetFontColor(
        failure ? QColor(Qt::red) : widgets::SystemColor(widgets::SysColor::ActiveCaption));
    frmMain->Streamer->PlayOnce();
}
