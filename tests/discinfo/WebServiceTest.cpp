// The one place of web requests: its settings, a base address that is none, handlers that
// end the service, the Retry-After header, the cap on an answer's size and the redirects it
// follows. What a lookup makes of each answer is tested with the MusicBrainz client.

#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

#include "discinfo/LocalWebServer.h"
#include "discinfo/ScopedEnv.h"
#include "platform/Network.h"

namespace {

TEST(WebService, SettingsFromTheEnvironment) {
    ScopedEnv env;
    env.Unset("CORVELLE_MUSICBRAINZ_URL");
    env.Unset("CORVELLE_NET_TIMEOUT_MS");
    platform::WebServiceConfig config = platform::MusicBrainzService();
    EXPECT_EQ(config.Base, QUrl(QStringLiteral("https://musicbrainz.org")));
    EXPECT_EQ(config.TimeoutMs, 10000);
    EXPECT_EQ(config.MinIntervalMs, 1000);
    for (const char* bad : {"0", "-5", "soon", ""}) {
        env.Set("CORVELLE_NET_TIMEOUT_MS", QString::fromLatin1(bad));
        EXPECT_EQ(platform::WebTimeoutMs(), 10000) << bad;
    }
    env.Set("CORVELLE_NET_TIMEOUT_MS", QStringLiteral("250"));
    EXPECT_EQ(platform::MusicBrainzService().TimeoutMs, 250);
}

TEST(WebService, ABaseThatIsNoWebAddressIsOffline) {
    ScopedEnv env;
    LocalWebServer server({{404, "{}", {}}});
    const QString port = server.Base().section(u':', -1);
    for (const QString& base : {QStringLiteral("ftp://127.0.0.1:") + port,
                                QStringLiteral("127.0.0.1:") + port, QStringLiteral("http://")}) {
        env.Set("CORVELLE_MUSICBRAINZ_URL", base);
        platform::WebService service(platform::MusicBrainzService());
        std::optional<platform::WebReply> reply;
        service.Get(QStringLiteral("/ws/2/discid/x"),
                    [&](const platform::WebReply& r) { reply = r; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 5000)) << base.toStdString();
        EXPECT_EQ(reply->Error, platform::WebReply::Failure::NoNetwork) << base.toStdString();
    }
    EXPECT_TRUE(server.Received().empty());
}

TEST(WebService, AHandlerMayDestroyTheService) {
    ScopedEnv env;
    LocalWebServer server(
        {{404, "{}", {}}, {200, "", {}, true}, {200, "[0,", {}, false, false, true}});
    env.Set("CORVELLE_MUSICBRAINZ_URL", server.Base());
    env.Set("CORVELLE_NET_TIMEOUT_MS", QStringLiteral("300"));
    platform::WebServiceConfig config = platform::MusicBrainzService();
    config.MaxAnswerBytes = 64 * 1024;
    // Once on an answer, once on the timeout, once in the middle of an answer too large, each
    // with another request still waiting.
    for (int round = 0; round < 3; ++round) {
        auto service = std::make_unique<platform::WebService>(config);
        int calls = 0;
        service->Get(QStringLiteral("/a"), [&](const platform::WebReply&) {
            ++calls;
            service.reset();
        });
        service->Get(QStringLiteral("/b"), [&](const platform::WebReply&) { ++calls; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !service; }, 5000)) << round;
        EXPECT_EQ(calls, 1);
    }
}

// One request of a service of its own to its end.
platform::WebReply
Fetch(const platform::WebServiceConfig& config, const QString& path,
      platform::WebService::Redirects redirects = platform::WebService::Redirects::WithinService) {
    platform::WebService service(config);
    std::optional<platform::WebReply> reply;
    service.Get(
        path, [&](const platform::WebReply& r) { reply = r; }, redirects);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, config.TimeoutMs + 10000));
    return reply.value_or(platform::WebReply());
}

platform::WebServiceConfig ServiceAt(const QString& base, qint64 maxBytes, int timeoutMs) {
    platform::WebServiceConfig config;
    config.Name = QStringLiteral("Test");
    config.Base = QUrl(base);
    config.TimeoutMs = timeoutMs;
    config.UserAgent = "Corvelle/test";
    config.MaxAnswerBytes = maxBytes;
    return config;
}

// An answer up to the cap is taken whole; one byte more, or a server that never stops
// sending, ends the request at once as too large, and the program stops reading: the server
// gets rid of little more than the cap and what the sockets between hold. The timeout is
// far away, so an answer read on would end by it.
TEST(WebService, AnAnswerPastTheCapIsCutOff) {
    constexpr qint64 Cap = 256 * 1024;
    const struct {
        const char* what;
        WebAnswer answer;
        platform::WebReply::Failure failure;
    } cases[] = {
        {"as long as the cap", {200, QByteArray(Cap, 'x'), {}}, platform::WebReply::Failure::None},
        {"a byte more", {200, QByteArray(Cap + 1, 'x'), {}}, platform::WebReply::Failure::TooLarge},
        {"an error page past it",
         {500, QByteArray(Cap + 1, 'x'), {}},
         platform::WebReply::Failure::TooLarge},
        {"without end",
         {200, "[0,", {}, false, false, true},
         platform::WebReply::Failure::TooLarge},
        {"without end, saying how long",
         {200, "[0,", {{"Content-Length", "5368709120"}}, false, false, true},
         platform::WebReply::Failure::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server({c.answer});
        QElapsedTimer clock;
        clock.start();
        const platform::WebReply reply =
            Fetch(ServiceAt(server.Base(), Cap, 60000), QStringLiteral("/big"));
        EXPECT_EQ(reply.Error, c.failure) << reply.Detail.toStdString();
        EXPECT_LT(clock.elapsed(), 30000);
        if (c.failure == platform::WebReply::Failure::None) {
            EXPECT_EQ(reply.Body.size(), Cap);
        } else {
            EXPECT_TRUE(reply.Body.isEmpty());
        }
        EXPECT_LT(server.EndlessBytesSent(), 64 << 20);
    }
}

// A redirect within the service is followed; one to another server, or from https to http,
// ends the request without a word to that server. A request that allows redirects to https
// follows one to another server over https only.
TEST(WebService, RedirectsAreFollowedOnlyWithinTheServiceOrToHttpsWhereAllowed) {
    using Redirects = platform::WebService::Redirects;
    LocalWebServer other({{200, "elsewhere", {}}});
    QTcpServer tls; // takes the connection and closes it: no TLS is spoken here
    ASSERT_TRUE(tls.listen(QHostAddress::LocalHost, 0));
    int tlsConnections = 0;
    QObject::connect(&tls, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = tls.nextPendingConnection()) {
            ++tlsConnections;
            socket->close();
            socket->deleteLater();
        }
    });
    const QByteArray elsewhere = other.Base().toUtf8() + "/x";
    const QByteArray secure = "https://127.0.0.1:" + QByteArray::number(tls.serverPort()) + "/x";
    const auto to = [](const QByteArray& location) {
        return WebAnswer{302, "", {{"Location", location}}};
    };
    const struct {
        const char* what;
        Redirects redirects;
        WebAnswer answer;
        platform::WebReply::Failure failure;
        int otherRequests, tlsConnections;
    } cases[] = {
        {"a path of the same service", Redirects::WithinService, to("/moved"),
         platform::WebReply::Failure::None, 0, 0},
        {"another server", Redirects::WithinService, to(elsewhere),
         platform::WebReply::Failure::Redirected, 0, 0},
        {"the same host over https", Redirects::WithinService, to(secure),
         platform::WebReply::Failure::Redirected, 0, 0},
        {"another server, https allowed", Redirects::ToHttps, to(elsewhere),
         platform::WebReply::Failure::Redirected, 0, 0},
        {"https, allowed", Redirects::ToHttps, to(secure), platform::WebReply::Failure::NoNetwork,
         0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server({c.answer, {200, "moved here", {}}});
        const size_t otherBefore = other.Received().size();
        const int tlsBefore = tlsConnections;
        const platform::WebReply reply =
            Fetch(ServiceAt(server.Base(), 1 << 20, 10000), QStringLiteral("/a"), c.redirects);
        EXPECT_EQ(reply.Error, c.failure) << reply.Detail.toStdString();
        if (c.failure == platform::WebReply::Failure::None) {
            EXPECT_EQ(reply.Body, QByteArray("moved here"));
            ASSERT_EQ(server.Received().size(), 2u);
            EXPECT_EQ(server.Received()[1].Target, QByteArray("/moved"));
            EXPECT_EQ(server.Received()[1].Headers.at("user-agent"), QByteArray("Corvelle/test"));
        }
        EXPECT_EQ(int(other.Received().size() - otherBefore), c.otherRequests);
        EXPECT_EQ(tlsConnections - tlsBefore, c.tlsConnections);
    }

    // A service that sends us round in circles is left after a few rounds.
    LocalWebServer circle({to("/a")});
    const platform::WebReply reply =
        Fetch(ServiceAt(circle.Base(), 1 << 20, 10000), QStringLiteral("/a"));
    EXPECT_EQ(reply.Error, platform::WebReply::Failure::Redirected);
    EXPECT_EQ(circle.Received().size(), 6u);
}

TEST(WebService, RetryAfterInSecondsOrAsADate) {
    const QDateTime now(QDate(2024, 3, 1), QTime(12, 0, 0), Qt::UTC);
    const struct {
        QByteArray header;
        qint64 ms;
    } cases[] = {
        {"3", 3000},
        {" 0 ", 0},
        {"Fri, 01 Mar 2024 12:00:05 GMT", 5000},
        {"Fri, 01 Mar 2024 11:00:00 GMT", 0},
        {"", -1},
        {"-1", -1},
        {"soon", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::RetryAfterMs(c.header, now), c.ms) << c.header.constData();
}

} // namespace
