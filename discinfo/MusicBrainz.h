#pragma once

// The MusicBrainz client: which releases hold a disc, asked of the service by the disc's ID.
//
// Use: the program keeps one platform::WebService for MusicBrainz (MusicBrainzService()) for
// as long as it runs, so that the service's rate limit holds across every lookup, and gives
// it to each client it makes; the service outlives its clients. Lookup() returns at once; the
// result comes once to the handler on the GUI thread, at the latest the service's timeout
// after the call (10 s, or CORVELLE_NET_TIMEOUT_MS) and the reading of a large answer (on a
// thread of its own), never inside Lookup(). Cancel() it when the disc leaves the drive: its
// handler is then never called. Destroying the client cancels its lookups.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

#include "discinfo/AlbumData.h"
#include "discinfo/DiscId.h"
#include "discinfo/MusicBrainzAnswer.h"
#include "platform/Network.h"

namespace discinfo {

// The names and album data that a release gives the disc, as names: lines of text only.
DiscInfo NamesOf(const Release& release);

class MusicBrainz : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const LookupResult&)>;

    explicit MusicBrainz(platform::WebService& service, QObject* parent = nullptr);
    ~MusicBrainz() override;

    // The path and query that ask the service for a disc ID's releases.
    static QString PathOf(const QString& discId);
    // What a reply of the service comes to for a disc of `trackCount` tracks.
    static LookupResult ResultOf(const platform::WebReply& reply, const QString& discId,
                                 int trackCount);

    // Looks `disc` up; returns the lookup's number, never 0. Ids that cannot be a disc ID
    // (computed elsewhere, say) are never sent: they end as a Failure ("no disc ID").
    quint64 Lookup(const DiscIds& disc, Handler onResult);
    // Ends a lookup without its result; nothing for a number that has ended.
    void Cancel(quint64 lookup);
    // A lookup is under way (the headless demo waits for it before it starts a run).
    bool Busy() const { return !FLookups.empty(); }

private:
    struct Pending {
        quint64 Request = 0; // the web service's, 0 while none is made
        Handler OnResult;
    };

    void Finish(quint64 lookup, const LookupResult& result);

    QPointer<platform::WebService> FService;
    quint64 FLastId = 0;
    std::map<quint64, Pending> FLookups;
};

} // namespace discinfo
