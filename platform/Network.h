#pragma once

// Web requests, all in one place: every request the program makes to a web service goes
// through a WebService, which gives it the program's User-Agent, a timeout in real time and
// the service's rate limit, takes its base address from the environment, reads no answer past
// the service's size cap and follows no redirect that leaves the service (a request may allow
// redirects to https addresses, for a service that sends its files elsewhere by design).
//
// Asynchronous only. Get() returns at once; the answer comes to the handler on the thread
// that made the service (the GUI thread), never inside Get() or Cancel(). Each request's
// handler runs at most once, and never after Cancel() or after the service is destroyed.
// Without a network the handler simply gets an error: nothing waits and nothing is shown.

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <map>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace platform {

struct WebServiceConfig {
    QString Name; // the service's name, for messages ("MusicBrainz")
    // Where the service's paths are resolved; a base that is not an http or https address
    // makes every request fail as without a network, so a mistyped setting never reaches
    // some other server.
    QUrl Base;
    // Requests start at least this far apart (the service's rate limit).
    int MinIntervalMs = 0;
    // A request's answer, or its failure, comes at most this long after Get(), whatever
    // happens between: waiting for the rate limit, the transfer, a retry. Real time: the
    // program's time scale never shortens it.
    int TimeoutMs = 10000;
    QByteArray UserAgent;
    // The longest answer taken, in bytes: what the service's largest real answer needs, with
    // room to spare. Reading stops past it, and the request ends as TooLarge.
    qint64 MaxAnswerBytes = 1 << 20;
};

// The User-Agent of every request: "Corvelle/<version> ( <contact> )". The contact comes
// from CORVELLE_CONTACT, by default the maker's address.
QByteArray WebUserAgent();
// CORVELLE_NET_TIMEOUT_MS when it is a positive number, else 10 seconds.
int WebTimeoutMs();
// The address in the environment variable `variable` when it is set, else `fallback`.
QUrl WebBaseFromEnvironment(const char* variable, const QString& fallback);

// MusicBrainz: CORVELLE_MUSICBRAINZ_URL (default https://musicbrainz.org), one request a
// second, answers of up to 4 MiB.
WebServiceConfig MusicBrainzService();
// AccurateRip: CORVELLE_ACCURATERIP_URL (default http://www.accuraterip.com/accuraterip, the
// folder its dBAR files lie under), one request a second, answers of up to 1 MiB.
WebServiceConfig AccurateRipService();

struct WebReply {
    enum class Failure {
        None,       // the server answered: see Status and Body
        NoNetwork,  // no connection could be made, or it broke before an answer
        Timeout,    // no answer within the timeout
        Busy,       // the server asked us to come back later than the timeout allows
        TooLarge,   // the answer runs past the service's cap: nothing of it is kept
        Redirected, // the answer sends us somewhere the request does not follow
    };
    Failure Error = Failure::None;
    int Status = 0;  // the HTTP status of the answer, or of the last one for Busy and Redirected
    QByteArray Body; // the answer's body (also for an error status)
    QString Detail;  // what the network layer said, for a closer look; not for the marquee
    bool Answered() const { return Error == Failure::None; }
};

class WebService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const WebReply&)>;

    // Where a request follows a redirect to.
    enum class Redirects {
        WithinService, // the same scheme, host and port only: any other is Redirected
        ToHttps,       // any https address, for a service that redirects by design
    };

    explicit WebService(WebServiceConfig config, QObject* parent = nullptr);
    // Drops every request still under way without calling its handler.
    ~WebService() override;

    const WebServiceConfig& Config() const { return FConfig; }

    // Asks for `pathAndQuery` (already encoded, starting with '/') under the base address.
    // Returns the request's number, never 0. Requests start in the order they were made,
    // spaced by the rate limit. A 503 answer with Retry-After holds every request of this
    // service back that long and asks again, while the timeout allows; otherwise the
    // request ends as Busy. A redirect that `redirects` allows is followed, five in a row at
    // most, with the same headers; any other ends the request as Redirected. An answer
    // longer than the service's MaxAnswerBytes ends it as TooLarge as soon as it is.
    quint64 Get(const QString& pathAndQuery, Handler handler,
                Redirects redirects = Redirects::WithinService);
    // Ends a request without calling its handler; nothing for a number that has ended.
    void Cancel(quint64 request);
    // Requests made and not yet answered.
    int Pending() const { return int(FRequests.size()); }
    // The address Get() would ask for.
    QUrl UrlOf(const QString& pathAndQuery) const;

private:
    struct Request;

    void Pump();
    void Send(quint64 id);
    void Open(quint64 id, const QUrl& url);
    void Take(quint64 id, QNetworkReply* reply);
    // A redirect: followed, or the request ended as Redirected; false for any other answer.
    bool Follow(quint64 id, QNetworkReply* reply);
    void Finished(quint64 id, QNetworkReply* reply);
    void Drop(quint64 id, WebReply::Failure failure, const QString& detail);
    void Expire(quint64 id);
    void Deliver(quint64 id, WebReply reply);
    qint64 Now() const { return FClock.elapsed(); }

    WebServiceConfig FConfig;
    QNetworkAccessManager* FManager;
    QTimer* FPumpTimer;
    QElapsedTimer FClock;
    qint64 FNextStart = 0; // on FClock: the earliest start of the next request
    quint64 FLastId = 0;
    std::map<quint64, Request> FRequests;
    std::deque<quint64> FQueue; // waiting for the rate limit, oldest first
};

// Seconds (or an HTTP date) of a Retry-After header, as milliseconds from `nowUtc`;
// -1 when there is none or it cannot be read.
qint64 RetryAfterMs(const QByteArray& header, const QDateTime& nowUtc);

} // namespace platform
