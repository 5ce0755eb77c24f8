// The one place of web requests: its settings, a base address that is none, handlers that
// end the service, and the Retry-After header. What a lookup makes of each answer is tested
// with the MusicBrainz client.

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
    LocalWebServer server({{404, "{}", {}}, {200, "", {}, true}});
    env.Set("CORVELLE_MUSICBRAINZ_URL", server.Base());
    env.Set("CORVELLE_NET_TIMEOUT_MS", QStringLiteral("300"));
    // Once on an answer, once on the timeout, each with another request still waiting.
    for (int round = 0; round < 2; ++round) {
        auto service = std::make_unique<platform::WebService>(platform::MusicBrainzService());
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
