#include "platform/Network.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <climits>

#ifndef CORVELLE_VERSION
#error "CORVELLE_VERSION names the program's version"
#endif

namespace platform {

namespace {

// A 503 is asked again at most this many times in all, however short its Retry-After.
constexpr int MaxAttempts = 3;
// Redirects followed for one request; a service that needs more is going round in circles.
constexpr int MaxRedirects = 5;
// How far the network layer may read ahead of us: the cap is checked as the answer comes,
// so that a server that never stops sending is cut off after the cap, not after the timeout.
constexpr qint64 ReadAheadBytes = 64 * 1024;

const QString MakerContact = QStringLiteral("info@velmora.example.org");

// A header value takes printable ASCII only, so no setting can add a header of its own.
QByteArray HeaderText(const QString& text) {
    QByteArray out;
    // Carriage returns and line feeds are dropped with the rest, so a contact spread over two
    // lines becomes one.
    for (QChar c : text)
        if (c.unicode() >= 0x20 && c.unicode() < 0x7f) out += char(c.unicode());
    return out.trimmed();
}

} // namespace

QByteArray WebUserAgent() {
    QString contact = qEnvironmentVariable("CORVELLE_CONTACT").trimmed();
    QByteArray text = HeaderText(contact);
    // The default also steps in when the variable is set but has no printable ASCII character in
    // it.
    if (text.isEmpty()) text = MakerContact.toLatin1();
    return QByteArrayLiteral("Corvelle/") + QByteArray(CORVELLE_VERSION) + " ( " + text + " )";
}

int WebTimeoutMs() {
    bool ok = false;
    const int ms = qEnvironmentVariable("CORVELLE_NET_TIMEOUT_MS").trimmed().toInt(&ok);
    // Text that is not a number, zero, a negative value and one too large for an int all give the
    // default.
    return ok && ms > 0 ? ms : 10000;
}

QUrl WebBaseFromEnvironment(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    // Strict parsing leaves a malformed address invalid instead of repairing it, and Send then
    // refuses it.
    return QUrl(value.isEmpty() ? fallback : value, QUrl::StrictMode);
}

namespace {

// What every service shares: one request a second, the timeout and the User-Agent.
WebServiceConfig ServiceConfig(const QString& name, const char* variable, const QString& base,
                               qint64 maxAnswerBytes) {
    WebServiceConfig config;
    config.Name = name;
    config.Base = WebBaseFromEnvironment(variable, base);
    config.MinIntervalMs = 1000;
    config.TimeoutMs = WebTimeoutMs();
    config.UserAgent = WebUserAgent();
    config.MaxAnswerBytes = maxAnswerBytes;
    return config;
}

bool SameService(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(a.scheme() == QLatin1String("https") ? 443 : 80) ==
               b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

} // namespace

WebServiceConfig MusicBrainzService() {
    // A disc ID's answer holds every release of the disc with all their media and tracks; one
    // release of a disc is some 10 to 20 KiB of it, so 4 MiB takes a disc of two hundred.
    return ServiceConfig(QStringLiteral("MusicBrainz"), "CORVELLE_MUSICBRAINZ_URL",
                         QStringLiteral("https://musicbrainz.org"), 4 << 20);
}

WebServiceConfig AccurateRipService() {
    // A dBAR file holds one response per pressing the database tells apart, each at most
    // 13 + 99 * 9 = 904 bytes (a disc of 99 tracks): 1 MiB takes over a thousand of them.
    return ServiceConfig(QStringLiteral("AccurateRip"), "CORVELLE_ACCURATERIP_URL",
                         QStringLiteral("http://www.accuraterip.com/accuraterip"), 1 << 20);
}

qint64 RetryAfterMs(const QByteArray& header, const QDateTime& nowUtc) {
    const QByteArray text = header.trimmed();
    if (text.isEmpty()) return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    // "5" gives 5000 and "-3" gives -1. Zero is a valid answer meaning at once, so callers must
    // test for a negative value, not for zero.
    if (ok) return seconds >= 0 ? seconds * 1000 : -1;
    // An HTTP date ("Fri, 01 Mar 2024 12:00:05 GMT") is an RFC 2822 date with its zone
    // named, which Qt reads only as an offset.
    QString date = QString::fromLatin1(text);
    // Chopping three characters keeps the space before the zone, so the date ends in "12:00:05
    // +0000".
    if (date.endsWith(QLatin1String(" GMT"))) date = date.chopped(3) + QLatin1String("+0000");
    const QDateTime at = QDateTime::fromString(date, Qt::RFC2822Date);
    if (!at.isValid()) return -1;
    // A date already past gives 0, not a negative number that would read as no header.
    return std::max<qint64>(0, nowUtc.msecsTo(at));
}

struct WebService::Request {
    QString Path;
    Handler OnReply;
    Redirects Follows = Redirects::WithinService;
    QUrl Asked;          // the address of the attempt under way, before any redirect
    QByteArray Body;     // of the answer so far
    int Followed = 0;    // redirects followed in the attempt under way
    qint64 Deadline = 0; // on FClock
    QTimer* Timer = nullptr;
    QNetworkReply* Reply = nullptr;
    int Attempts = 0;
};

WebService::WebService(WebServiceConfig config, QObject* parent)
    : QObject(parent), FConfig(std::move(config)), FManager(new QNetworkAccessManager(this)),
      FPumpTimer(new QTimer(this)) {
    FClock.start();
    FPumpTimer->setSingleShot(true);
    // Qt's coarse timers may be off by about 5 percent, which is 50 ms in a one-second interval.
    FPumpTimer->setTimerType(Qt::PreciseTimer);
    connect(FPumpTimer, &QTimer::timeout, this, &WebService::Pump);
}

WebService::~WebService() {
    for (auto& [id, request] : FRequests) {
        if (request.Reply) {
            // abort() emits finished at once; without the disconnect, Finished would run here and
            // call a handler while the loop is walking the map.
            request.Reply->disconnect(this);
            request.Reply->abort();
        }
    }
    FRequests.clear();
}

QUrl WebService::UrlOf(const QString& pathAndQuery) const {
    const QUrl base =
        FConfig.Base.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
    return QUrl::fromEncoded(base.toEncoded() + pathAndQuery.toUtf8(), QUrl::StrictMode);
}

quint64 WebService::Get(const QString& pathAndQuery, Handler handler, Redirects redirects) {
    const quint64 id = ++FLastId;
    Request& request = FRequests[id];
    request.Path = pathAndQuery;
    request.OnReply = std::move(handler);
    request.Follows = redirects;
    request.Deadline = Now() + FConfig.TimeoutMs;
    request.Timer = new QTimer(this);
    request.Timer->setSingleShot(true);
    request.Timer->setTimerType(Qt::PreciseTimer);
    connect(request.Timer, &QTimer::timeout, this, [this, id] { Expire(id); });
    request.Timer->start(FConfig.TimeoutMs);
    FQueue.push_back(id);
    // Never inside Get(): the handler may be called from the first send on.
    if (!FPumpTimer->isActive()) FPumpTimer->start(0);
    return id;
}

void WebService::Cancel(quint64 id) {
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return;
    if (it->second.Reply) {
        it->second.Reply->disconnect(this);
        it->second.Reply->abort();
        it->second.Reply->deleteLater();
    }
    it->second.Timer->deleteLater();
    FRequests.erase(it);
    std::erase(FQueue, id);
}

void WebService::Pump() {
    // Send may deliver a failure straight away, and that handler may delete the service; the guard
    // stops the loop from touching members afterwards.
    QPointer<WebService> self(this);
    while (self && !FQueue.empty()) {
        const qint64 wait = FNextStart - Now();
        if (wait > 0) {
            // A wait too long for the timer is cut to INT_MAX; Pump then works out the remainder
            // when it wakes.
            FPumpTimer->start(int(std::min<qint64>(wait, INT_MAX)));
            return;
        }
        const quint64 id = FQueue.front();
        FQueue.pop_front();
        Send(id);
    }
}

void WebService::Send(quint64 id) {
    Request& request = FRequests.at(id);
    const QUrl url = UrlOf(request.Path);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        WebReply reply;
        reply.Error = WebReply::Failure::NoNetwork;
        reply.Detail = QStringLiteral("not a web address: ") + FConfig.Base.toString();
        Deliver(id, std::move(reply));
        return;
    }
    FNextStart = Now() + FConfig.MinIntervalMs;
    ++request.Attempts;
    request.Asked = url;
    request.Followed = 0;
    Open(id, url);
}

void WebService::Open(quint64 id, const QUrl& url) {
    Request& request = FRequests.at(id);
    QNetworkRequest get(url);
    get.setHeader(QNetworkRequest::UserAgentHeader, FConfig.UserAgent);
    get.setRawHeader("Accept", "application/json");
    // Redirects are ours to judge and follow (Finished): one would carry the User-Agent, with
    // its contact address, wherever it points.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    request.Body.clear();
    QNetworkReply* reply = FManager->get(get);
    request.Reply = reply;
    reply->setReadBufferSize(ReadAheadBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > FConfig.MaxAnswerBytes)
            Drop(id, WebReply::Failure::TooLarge,
                 QStringLiteral("an answer of %1 bytes").arg(length.toLongLong()));
    });
    connect(reply, &QIODevice::readyRead, this, [this, id, reply] { Take(id, reply); });
    connect(reply, &QNetworkReply::finished, this, [this, id, reply] { Finished(id, reply); });
}

void WebService::Take(quint64 id, QNetworkReply* reply) {
    auto it = FRequests.find(id);
    if (it == FRequests.end() || it->second.Reply != reply) return;
    QByteArray& body = it->second.Body;
    body += reply->read(FConfig.MaxAnswerBytes + 1 - body.size());
    if (body.size() > FConfig.MaxAnswerBytes)
        Drop(id, WebReply::Failure::TooLarge,
             QStringLiteral("more than %1 bytes").arg(FConfig.MaxAnswerBytes));
}

bool WebService::Follow(quint64 id, QNetworkReply* reply) {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status < 300 || status >= 400 || location.isEmpty()) return false;
    Request& request = FRequests.at(id);
    const QUrl to = reply->url().resolved(location);
    const bool follows = request.Follows == Redirects::ToHttps
                             ? to.scheme() == QLatin1String("https") && !to.host().isEmpty()
                             : SameService(to, request.Asked);
    if (follows && ++request.Followed <= MaxRedirects) {
        Open(id, to);
    } else {
        WebReply answer;
        answer.Error = WebReply::Failure::Redirected;
        answer.Status = status;
        answer.Detail = QStringLiteral("sent to ") + to.toString();
        Deliver(id, std::move(answer));
    }
    return true;
}

void WebService::Drop(quint64 id, WebReply::Failure failure, const QString& detail) {
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return;
    if (QNetworkReply* reply = it->second.Reply) {
        it->second.Reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    WebReply answer;
    answer.Error = failure;
    answer.Detail = detail;
    // Out of the reply's signal first: the handler may destroy the service, and with it the
    // reply, which has more to do once its signal returns. The timeout or a Cancel() may
    // still end the request before then.
    QTimer::singleShot(0, this, [this, id, answer] { Deliver(id, answer); });
}

void WebService::Finished(quint64 id, QNetworkReply* reply) {
    reply->deleteLater();
    // The rest of the answer; past the cap, the request has been dropped.
    Take(id, reply);
    auto it = FRequests.find(id);
    if (it == FRequests.end() || it->second.Reply != reply) return;
    Request& request = it->second;
    request.Reply = nullptr;

    WebReply answer;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        answer.Error = WebReply::Failure::NoNetwork;
        answer.Detail = reply->errorString();
        Deliver(id, std::move(answer));
        return;
    }
    if (Follow(id, reply)) return;
    answer.Status = status.toInt();
    answer.Body = std::move(request.Body);
    if (reply->error() != QNetworkReply::NoError) answer.Detail = reply->errorString();

    if (answer.Status == 503) {
        const qint64 after =
            RetryAfterMs(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        if (after >= 0) {
            // The whole service waits: the server speaks of us, not of this one request.
            const qint64 retryAt = Now() + after;
            FNextStart = std::max(FNextStart, retryAt);
            if (request.Attempts < MaxAttempts && retryAt < request.Deadline) {
                FQueue.push_front(id);
                Pump();
                return;
            }
            answer.Error = WebReply::Failure::Busy;
        }
    }
    Deliver(id, std::move(answer));
}

void WebService::Expire(quint64 id) {
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return;
    if (it->second.Reply) {
        // Disconnecting first keeps abort() from reporting this request through Finished as a
        // network failure before the timeout is delivered.
        it->second.Reply->disconnect(this);
        it->second.Reply->abort();
        it->second.Reply->deleteLater();
        it->second.Reply = nullptr;
    }
    std::erase(FQueue, id);
    WebReply reply;
    reply.Error = WebReply::Failure::Timeout;
    reply.Detail = QStringLiteral("no answer in %1 ms").arg(FConfig.TimeoutMs);
    Deliver(id, std::move(reply));
}

void WebService::Deliver(quint64 id, WebReply reply) {
    auto it = FRequests.find(id);
    if (it == FRequests.end()) return;
    Handler handler = std::move(it->second.OnReply);
    it->second.Timer->stop();
    // Expire gets here from this timer's own signal, so the timer must not be deleted directly.
    it->second.Timer->deleteLater();
    // Erased before the handler runs, so Pending no longer counts it and a Cancel of its number
    // does nothing. The handler was moved out first because erasing destroys the request.
    FRequests.erase(it);
    // Last: the handler may make new requests, cancel others or destroy the service.
    if (handler) handler(reply);
}

} // namespace platform
