#pragma once

// The AccurateRip client: the disc's dBAR file, fetched through the program's web service for
// AccurateRip (platform::AccurateRipService()), which the caller keeps for as long as the
// program runs so that its rate limit holds. Lookup() returns at once; the answer comes once to
// the handler on the GUI thread, at the latest the service's timeout after the call, never
// inside Lookup(). Destroying the client drops its lookups unanswered.

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

#include "platform/Network.h"
#include "verify/AccurateRip.h"

namespace verify {

struct ArAnswer {
    enum class Kind {
        Found,    // the database knows the disc: see Responses
        NotFound, // it does not (the service has no file for it)
        Failed,   // no answer to go by: see Why
    };
    Kind Result = Kind::Failed;
    std::vector<ArResponse> Responses;
    QString Why; // "offline", "no answer in time", ...

    // The verdict on one track by this answer: the track of entry `track` (ArEntryNumber).
    ArVerdict Verdict(const ArDiscIds& ids, int track, quint32 v1, quint32 v2) const;
};

class ArLookup : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const ArAnswer&)>;

    explicit ArLookup(platform::WebService& service, QObject* parent = nullptr);
    ~ArLookup() override;

    // What a reply of the service comes to.
    static ArAnswer AnswerOf(const platform::WebReply& reply);

    void Lookup(const ArDiscIds& ids, Handler onAnswer);
    bool Busy() const { return !FPending.empty(); }

private:
    QPointer<platform::WebService> FService;
    std::map<quint64, Handler> FPending;
};

} // namespace verify
