#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "discinfo/MusicBrainzAnswer.h"

namespace discinfo {
class MusicBrainz;
}
namespace platform {
class WebService;
}

// The data module's MusicBrainz lookup of the disc in the drive. A disc that comes up without
// names (neither the catalogue nor its CD-Text named it) is looked up in the background by
// its disc ID, from the device's table of contents; the answer fills the disc player's grid
// through FillFromSource, so names typed meanwhile are never replaced. One release is taken
// and shown on the marquee; several are offered to choose from; a failure leaves the grid
// and says why on the marquee. Asked again by the user, every release found is offered, and
// the one chosen replaces the names after a confirmation.
//
// Nothing waits on it. An answer that comes during a copy run is kept until the run has
// ended and then offered, unless the disc has left the drive meanwhile; a failure then is
// dropped, since the grid is as it was. The service is made once for the data module's life,
// so that its rate limit holds across every lookup.
class TDiscLookup : public QObject {
    Q_OBJECT
public:
    explicit TDiscLookup(QObject* parent = nullptr);
    ~TDiscLookup() override;

    // The option of the Options menu: a disc without names is looked up by itself. Turned
    // off, a lookup of its own under way is dropped; turned on, the disc in the grid is
    // looked up when nothing has named it.
    bool Automatic() const { return FAutomatic; }
    void SetAutomatic(bool on);

    // The grid was filled for the disc in the drive; a lookup of another disc is dropped.
    void DiscShown();
    // The disc player's command: looks the disc up again, whatever names it has.
    void LookUpAgain();
    // The disc has left the drive: its lookup ends without its answer.
    void Cancel();
    // A copy run has ended: an answer kept back during it is offered now.
    void RunEnded();

    // A lookup is under way, or its answer is being offered (the headless demo waits for
    // it before it starts a run).
    bool Busy() const;
    // What the last lookup came to, in the marquee's words; empty when none ended yet.
    QString Note() const { return FNote; }

private:
    struct Answer {
        QString Key;
        bool Again = false;
        discinfo::LookupResult Result;
    };

    void Start(const QString& key, bool again);
    void Answered(quint64 generation, const Answer& answer);
    void Offer(const Answer& answer);
    // The release the user chooses from the answer's; -1 for none.
    int ChooseRelease(const discinfo::LookupResult& result);
    bool ConfirmReplace(const discinfo::Release& release);
    void Take(const Answer& answer, const discinfo::Release& release, bool replace);
    void Tell(const QString& text, bool failure);

    bool FAutomatic = true;
    // Declared before the client, which must go first.
    std::unique_ptr<platform::WebService> FService;
    std::unique_ptr<discinfo::MusicBrainz> FClient;
    quint64 FLookup = 0; // the client's number of the lookup under way, 0 for none
    QString FKey;        // the disc key it was asked for
    bool FAgain = false;
    // Counts every lookup started and every cancel, so that an answer on its way to being
    // offered knows when it is no longer wanted.
    quint64 FGeneration = 0;
    bool FAnswering = false;
    std::optional<Answer> FHeld; // kept back during a run
    QString FNote;
};
