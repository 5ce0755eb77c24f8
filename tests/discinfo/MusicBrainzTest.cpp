// The MusicBrainz client against a web server of the test's own on 127.0.0.1: what it asks,
// what it makes of each kind of answer, the rate limit, the timeout and cancelling.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <optional>
#include <string_view>

#include "common/QtPrint.h"
#include "common/SimFixture.h"
#include "discinfo/LocalWebServer.h"
#include "discinfo/MusicBrainz.h"
#include "discinfo/ScopedEnv.h"
#include "platform/Network.h"

namespace {

using discinfo::LookupResult;
using Outcome = discinfo::LookupResult::Outcome;

const QString DiscA = QStringLiteral("ThreeTrackDiscOfTheTests.00-");

discinfo::DiscIds ThreeTracks() {
    discinfo::DiscIds disc;
    disc.MusicBrainz = DiscA;
    disc.FirstTrack = 1;
    disc.LastTrack = 3;
    return disc;
}

QJsonArray Credit(const QString& name) {
    return {QJsonObject{{QStringLiteral("name"), name},
                        {QStringLiteral("joinphrase"), QString()},
                        {QStringLiteral("artist"), QJsonObject{{QStringLiteral("name"), name}}}}};
}

// A release of one medium that holds DiscA with `tracks` tracks, in the service's shape.
QJsonObject SimpleRelease(const QString& title, int tracks) {
    QJsonArray list;
    for (int n = 1; n <= tracks; ++n)
        list.append(QJsonObject{{QStringLiteral("position"), n},
                                {QStringLiteral("number"), QString::number(n)},
                                {QStringLiteral("title"), title + QStringLiteral(" %1").arg(n)},
                                {QStringLiteral("artist-credit"), Credit(QStringLiteral("Band"))}});
    const QJsonObject medium{
        {QStringLiteral("position"), 1},
        {QStringLiteral("format"), QStringLiteral("CD")},
        {QStringLiteral("track-count"), tracks},
        {QStringLiteral("discs"), QJsonArray{QJsonObject{{QStringLiteral("id"), DiscA}}}},
        {QStringLiteral("tracks"), list}};
    return {{QStringLiteral("id"), QStringLiteral("release-") + title},
            {QStringLiteral("title"), title},
            {QStringLiteral("date"), QStringLiteral("1998")},
            {QStringLiteral("country"), QStringLiteral("DE")},
            {QStringLiteral("artist-credit"), Credit(QStringLiteral("Band"))},
            {QStringLiteral("label-info"), QJsonArray()},
            {QStringLiteral("media"), QJsonArray{medium}}};
}

QByteArray Releases(std::initializer_list<QJsonObject> releases) {
    QJsonArray list;
    for (const QJsonObject& r : releases)
        list.append(r);
    return QJsonDocument(
               QJsonObject{{QStringLiteral("id"), DiscA}, {QStringLiteral("releases"), list}})
        .toJson(QJsonDocument::Compact);
}

// A CD stub as the service writes one: a disc someone named without adding it to the
// database.
const QByteArray CDStub =
    R"({"id":"ThreeTrackDiscOfTheTests.00-","title":"Demo Tape","artist":"Garage Band",)"
    R"("barcode":null,"disambiguation":"","track-count":3,"tracks":[)"
    R"({"title":"One","artist":null,"length":185000},)"
    R"({"title":"Two","artist":null,"length":201000},)"
    R"({"title":"Three","artist":null,"length":176000}]})";

WebAnswer Ok(const QByteArray& body) {
    return {200, body, {}};
}

QStringList TitlesOf(const LookupResult& result) {
    QStringList titles;
    for (const auto& r : result.Releases)
        titles << r.Title;
    return titles;
}

// One lookup to the end, with the service made from the environment as the program makes it.
struct Done {
    std::optional<LookupResult> Result;
    int Calls = 0;
    qint64 AfterMs = 0;
};

class MusicBrainzTest : public SimTest {
protected:
    // Network timeouts are real time: the program's time scale must not shorten them.
    double Scale() const override { return 50.0; }

    void PointAt(const QString& base, int timeoutMs) {
        FEnv.Set("CORVELLE_MUSICBRAINZ_URL", base);
        FEnv.Set("CORVELLE_NET_TIMEOUT_MS", QString::number(timeoutMs));
    }

    Done LookUp(const discinfo::DiscIds& disc) {
        platform::WebService service(platform::MusicBrainzService());
        discinfo::MusicBrainz client(service);
        Done done;
        QElapsedTimer clock;
        clock.start();
        client.Lookup(disc, [&](const LookupResult& r) {
            ++done.Calls;
            done.Result = r;
            done.AfterMs = clock.elapsed();
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.Calls > 0; }, 20000));
        return done;
    }

    ScopedEnv FEnv;
};

TEST_F(MusicBrainzTest, EachKindOfAnswer) {
    const struct {
        const char* what;
        std::vector<WebAnswer> script;
        int timeoutMs;
        Outcome outcome;
        const char* reason;
        QStringList titles;
        int requests;
        bool noServer = false;
    } cases[] = {
        {"one release",
         {Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 3)}))},
         5000,
         Outcome::Releases,
         "",
         {QStringLiteral("Alpha")},
         1},
        {"three releases",
         {Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 3),
                       SimpleRelease(QStringLiteral("Beta"), 3),
                       SimpleRelease(QStringLiteral("Gamma"), 3)}))},
         5000,
         Outcome::Releases,
         "",
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")},
         1},
        {"no match",
         {{404, R"({"error":"Not Found"})", {}}},
         5000,
         Outcome::NoMatch,
         "no match",
         {},
         1},
        {"503 with Retry-After, then the answer",
         {{503, "", {{"Retry-After", "1"}}},
          Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 3)}))},
         5000,
         Outcome::Releases,
         "",
         {QStringLiteral("Alpha")},
         2},
        {"503 with a Retry-After beyond the timeout",
         {{503, "", {{"Retry-After", "120"}}}},
         5000,
         Outcome::Failure,
         "service busy",
         {},
         1},
        {"503 without Retry-After",
         {{503, "", {}}},
         5000,
         Outcome::Failure,
         "HTTP error 503",
         {},
         1},
        {"server error", {{500, "oops", {}}}, 5000, Outcome::Failure, "HTTP error 500", {}, 1},
        {"a body that is not JSON",
         {Ok("<html><body>maintenance</body></html>")},
         5000,
         Outcome::Failure,
         "malformed answer",
         {},
         1},
        {"JSON of another shape",
         {Ok(R"([{"releases":[]}])")},
         5000,
         Outcome::Failure,
         "malformed answer",
         {},
         1},
        {"a CD stub, which names no release",
         {Ok(CDStub)},
         5000,
         Outcome::NoMatch,
         "no match",
         {},
         1},
        {"releases that are no list",
         {Ok(R"({"id":"x","releases":{"id":"r"}})")},
         5000,
         Outcome::Failure,
         "malformed answer",
         {},
         1},
        {"a release with other tracks than the disc's",
         {Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 4)}))},
         5000,
         Outcome::NoMatch,
         "no match",
         {},
         1},
        {"only the release with the disc's tracks",
         {Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 4),
                       SimpleRelease(QStringLiteral("Beta"), 3)}))},
         5000,
         Outcome::Releases,
         "",
         {QStringLiteral("Beta")},
         1},
        {"an answer that never ends, the timeout far away",
         {{200, "[0,", {}, false, false, true}},
         30000,
         Outcome::Failure,
         "answer too large",
         {},
         1},
        {"a redirect to another server",
         {{302, "", {{"Location", "http://127.0.0.1:1/ws/2/discid/x"}}}},
         5000,
         Outcome::Failure,
         "redirected elsewhere",
         {},
         1},
        {"a server that never answers",
         {{200, "", {}, true}},
         300,
         Outcome::Failure,
         "no answer in time",
         {},
         1},
        {"no server", {}, 5000, Outcome::Failure, "no network", {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server(c.script);
        ASSERT_TRUE(server.Listening());
        QString base = server.Base();
        if (c.noServer) {
            // A port that nothing listens on any more.
            QTcpServer gone;
            ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
            base = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
        }
        PointAt(base, c.timeoutMs);

        const Done done = LookUp(ThreeTracks());
        ASSERT_TRUE(done.Result);
        EXPECT_EQ(done.Result->Result, c.outcome);
        EXPECT_EQ(done.Result->Reason, QString::fromLatin1(c.reason));
        EXPECT_EQ(TitlesOf(*done.Result), c.titles);
        EXPECT_EQ(int(server.Received().size()), c.requests);
        if (std::string_view(c.reason) == "no answer in time") {
            EXPECT_GE(done.AfterMs, c.timeoutMs - 10);
        } else {
            EXPECT_LT(done.AfterMs, c.timeoutMs);
        }
        if (c.requests == 2) { // Retry-After: 1 holds the second request back a second
            EXPECT_GE(server.Received()[1].AtMs - server.Received()[0].AtMs, 900);
        }
    }
}

// A mixed-mode disc's ID counts its data track, and its medium lists it first: the names
// that come back are those of the audio tracks, the player's tracks.
TEST_F(MusicBrainzTest, AMixedModeDiscIsNamedByItsAudioTracks) {
    LocalWebServer server({Ok(Releases({SimpleRelease(QStringLiteral("Game"), 3)}))});
    ASSERT_TRUE(server.Listening());
    PointAt(server.Base(), 5000);
    discinfo::DiscIds disc = ThreeTracks();
    disc.DataTracks = 1;
    const Done done = LookUp(disc);
    ASSERT_TRUE(done.Result);
    ASSERT_EQ(done.Result->Releases.size(), 1u);
    const discinfo::Release& release = done.Result->Releases[0];
    EXPECT_EQ(release.TrackTitles,
              (QStringList{QStringLiteral("Game 2"), QStringLiteral("Game 3")}));
    EXPECT_EQ(release.TrackArtists.size(), 2);
    EXPECT_EQ(release.TrackCount, 2);
}

TEST_F(MusicBrainzTest, AsksForTheDiscIdAndNamesTheProgram) {
    const struct {
        const char* what;
        const char* basePath;
        std::optional<QString> contact;
        QByteArray userAgent;
        QByteArray target;
    } cases[] = {
        {"default contact", "", std::nullopt,
         "Corvelle/" CORVELLE_VERSION " ( info@velmora.example.org )",
         "/ws/2/discid/"
         "xUp1F2NkfP8s8jaeFn_Av3jNEI4-?inc=recordings+artist-credits+labels&cdstubs=no&fmt=json"},
        {"a contact of the user's and a base below a path", "/mirror/",
         QStringLiteral("ops@corvelle.example.net\r\nX-Injected: 1"),
         "Corvelle/" CORVELLE_VERSION " ( ops@corvelle.example.netX-Injected: 1 )",
         "/mirror/ws/2/discid/xUp1F2NkfP8s8jaeFn_Av3jNEI4-"
         "?inc=recordings+artist-credits+labels&cdstubs=no&fmt=json"},
    };
    const std::vector<int> starts = {0,      9550,   25737,  39147,  53645,  63585,  77367,  94727,
                                     107120, 123402, 135372, 148272, 161047, 174640, 191872, 205395,
                                     217860, 228550, 239440, 255320, 266782, 288600};
    const auto disc = discinfo::ComputeDiscIds(1, starts, 303452);
    ASSERT_TRUE(disc);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server({{404, "{}", {}}});
        PointAt(server.Base() + QLatin1String(c.basePath), 5000);
        if (c.contact)
            FEnv.Set("CORVELLE_CONTACT", *c.contact);
        else
            FEnv.Unset("CORVELLE_CONTACT");

        const Done done = LookUp(*disc);
        ASSERT_EQ(server.Received().size(), 1u);
        const WebRequestSeen& seen = server.Received()[0];
        EXPECT_EQ(seen.Method, QByteArray("GET"));
        EXPECT_EQ(seen.Target, c.target);
        EXPECT_EQ(seen.Headers.at("user-agent"), c.userAgent);
        EXPECT_EQ(seen.Headers.count("x-injected"), 0u);
    }
}

TEST_F(MusicBrainzTest, LookupsInQuickSuccessionStartASecondApart) {
    LocalWebServer server({Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 3)}))});
    PointAt(server.Base(), 10000);
    // One service for the program, two clients of it: the limit is the service's.
    platform::WebService service(platform::MusicBrainzService());
    discinfo::MusicBrainz first(service), second(service);
    int answers = 0;
    for (auto* client : {&first, &second, &first})
        client->Lookup(ThreeTracks(), [&](const LookupResult& r) {
            EXPECT_EQ(r.Result, Outcome::Releases);
            ++answers;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 3; }, 20000));
    const auto& seen = server.Received();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_GE(seen[1].AtMs - seen[0].AtMs, 900);
    EXPECT_GE(seen[2].AtMs - seen[1].AtMs, 900);
}

TEST_F(MusicBrainzTest, AResultComesOnceAndNeverAfterCancel) {
    LocalWebServer server(
        {Ok(Releases({SimpleRelease(QStringLiteral("Alpha"), 3)})), {200, "", {}, true}});
    PointAt(server.Base(), 1500);
    platform::WebService service(platform::MusicBrainzService());
    discinfo::MusicBrainz client(service);
    int answered = 0, cancelledEarly = 0, cancelledLate = 0, destroyed = 0, invalid = 0;
    std::optional<LookupResult> last;

    client.Lookup(ThreeTracks(), [&](const LookupResult&) { ++answered; });
    const quint64 early =
        client.Lookup(ThreeTracks(), [&](const LookupResult&) { ++cancelledEarly; });
    client.Cancel(early);
    auto gone = std::make_unique<discinfo::MusicBrainz>(service);
    gone->Lookup(ThreeTracks(), [&](const LookupResult&) { ++destroyed; });
    gone.reset();
    discinfo::DiscIds bad = ThreeTracks();
    bad.MusicBrainz = QStringLiteral("../../admin?x=");
    client.Lookup(bad, [&](const LookupResult& r) {
        ++invalid;
        last = r;
    });
    EXPECT_EQ(answered + invalid, 0) << "a result inside Lookup()";

    ASSERT_TRUE(QTest::qWaitFor([&] { return answered == 1 && invalid == 1; }, 10000));
    EXPECT_EQ(last->Result, Outcome::Failure);
    EXPECT_EQ(last->Reason, QStringLiteral("no disc ID"));

    // A lookup that the silent server holds, cancelled once it is on the wire.
    const quint64 late =
        client.Lookup(ThreeTracks(), [&](const LookupResult&) { ++cancelledLate; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() == 2; }, 10000));
    client.Cancel(late);
    EXPECT_FALSE(client.Busy());

    // One more, made after all the others: once it has timed out, so would have every
    // timer of those before it.
    int lastOne = 0;
    client.Lookup(ThreeTracks(), [&](const LookupResult&) { ++lastOne; });
    EXPECT_TRUE(client.Busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastOne == 1; }, 10000));
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(cancelledEarly + cancelledLate + destroyed, 0);
    EXPECT_EQ(invalid, 1);
    EXPECT_EQ(server.Received().size(), 3u) << "a cancelled or invalid lookup was sent";
    EXPECT_FALSE(client.Busy());
}

QByteArray Fixture(const char* name) {
    QFile file(QStringLiteral(CORVELLE_TEST_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

TEST(MusicBrainzAnswer, ReleasesOfTheDiscWithTheirNames) {
    const QByteArray body = Fixture("two-releases.json");
    const QString disc = QStringLiteral("TestDisc4Tracks.Compilation-");

    const LookupResult result = discinfo::ParseDiscIdAnswer(body, disc, 4);
    ASSERT_EQ(result.Result, Outcome::Releases);
    ASSERT_EQ(result.Releases.size(), 2u) << "the bonus edition has five tracks";

    discinfo::Release compilation;
    compilation.Id = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000001");
    compilation.Artist = QStringLiteral("Various Artists");
    compilation.Title = QStringLiteral("Summer Radio Hits");
    compilation.Year = 1999;
    compilation.Country = QStringLiteral("GB");
    compilation.Label = QStringLiteral("Gull Records");
    compilation.TrackCount = 4;
    // The disc is the set's second medium; the track credits are as credited, join
    // phrases and all, and the one credited to the album's artist has none.
    compilation.TrackTitles =
        QStringList{QStringLiteral("Harbour Lights"), QStringLiteral("\u00dcber den Wolken"),
                    QStringLiteral("Tide / Return"), QStringLiteral("Outro")};
    compilation.TrackArtists =
        QStringList{QStringLiteral("Ana Ruiz feat. Bo"), QStringLiteral("J\u00f6rg Wei\u00df"),
                    QStringLiteral("The Quays"), QString()};
    compilation.Disc = 2;
    compilation.Discs = 2;
    EXPECT_EQ(result.Releases[0], compilation);

    discinfo::Release duo;
    duo.Id = QStringLiteral("0a1b2c3d-0000-4000-8000-000000000020");
    duo.Artist = QStringLiteral("Ana Ruiz & Bo Lind");
    duo.Title = QStringLiteral("Quayside");
    duo.Year = 2003;
    duo.Label = QStringLiteral("North Light, Gull Records");
    duo.TrackCount = 4;
    // Neither the hidden track before the first nor the data track is one of the disc's.
    duo.TrackTitles = QStringList{QStringLiteral("Pier"), QStringLiteral("Gulls"),
                                  QStringLiteral("Nets"), QStringLiteral("Tide")};
    duo.TrackArtists = QStringList{QString(), QStringLiteral("Ana Ruiz"), QString(), QString()};
    duo.Disc = 1;
    duo.Discs = 1;
    // The hidden track keeps the name the release gives it, apart from the tracks.
    duo.PregapTitle = QStringLiteral("Hidden Intro");
    EXPECT_EQ(result.Releases[1], duo);
    EXPECT_EQ(discinfo::NamesOf(result.Releases[1]).HiddenTitle, QStringLiteral("Hidden Intro"));
    EXPECT_TRUE(discinfo::NamesOf(result.Releases[0]).HiddenTitle.isEmpty());

    // The set's first medium is another disc.
    const LookupResult first =
        discinfo::ParseDiscIdAnswer(body, QStringLiteral("OtherDisc3Tracks.Compilation"), 3);
    ASSERT_EQ(first.Releases.size(), 1u);
    EXPECT_EQ(first.Releases[0].TrackTitles,
              (QStringList{QStringLiteral("Opening"), QStringLiteral("Second Wind"),
                           QStringLiteral("Closing")}));
    EXPECT_EQ(first.Releases[0].TrackArtists, QStringList(3, QStringLiteral("Mira Holt")));
    EXPECT_EQ(first.Releases[0].Disc, 1);
    EXPECT_EQ(first.Releases[0].Discs, 2);

    EXPECT_EQ(discinfo::ParseDiscIdAnswer(body, disc, 3).Result, Outcome::NoMatch);
    EXPECT_EQ(discinfo::ParseDiscIdAnswer(body, QStringLiteral("UnknownDisc"), 4).Result,
              Outcome::NoMatch);
}

// The service's answer for the disc of a two-disc release's second medium, in the shape its
// own web service tests give (their test database's release, with the tracks that
// inc=recordings adds): every medium is listed with its position, only the disc's lists it.
// The disc is the second of two, in the album data as well; its disc ID is the one libdiscid
// gives its table of contents.
TEST(MusicBrainzAnswer, TheSecondDiscOfATwoDiscRelease) {
    const QString disc = QStringLiteral("IeldkVfIh1wep_M8CMuDvA0nQ7Q-");
    const std::vector<int> offsets = {150, 6614, 32287, 54041, 61236, 88129, 92729, 115276, 153877};
    std::vector<int> starts;
    for (int offset : offsets)
        starts.push_back(offset - discinfo::LeadInSectors);
    const auto ids = discinfo::ComputeDiscIds(1, starts, 189343 - discinfo::LeadInSectors);
    ASSERT_TRUE(ids);
    EXPECT_EQ(ids->MusicBrainz, disc);

    const LookupResult result =
        discinfo::ParseDiscIdAnswer(Fixture("second-of-two-discs.json"), disc, 9);
    ASSERT_EQ(result.Result, Outcome::Releases);
    ASSERT_EQ(result.Releases.size(), 1u);
    const discinfo::Release& release = result.Releases[0];
    EXPECT_EQ(release.Title, QStringLiteral("Aerial"));
    EXPECT_EQ(release.Disc, 2);
    EXPECT_EQ(release.Discs, 2);
    EXPECT_EQ(release.TrackTitles.value(0), QStringLiteral("Prelude"));
    EXPECT_EQ(release.TrackTitles.value(8), QStringLiteral("Aerial"));
    const discinfo::DiscInfo info = discinfo::NamesOf(release);
    EXPECT_EQ(info.Album.Disc, 2);
    EXPECT_EQ(info.Album.Discs, 2);
    EXPECT_EQ(discinfo::ParseAlbumItem(discinfo::AlbumItem(info.Album)), info.Album);
    // The first medium has seven tracks and no disc ID: no disc of nine is on it.
    EXPECT_EQ(discinfo::ParseDiscIdAnswer(Fixture("second-of-two-discs.json"), disc, 7).Result,
              Outcome::NoMatch);
}

// A disc that two hundred releases hold: megabytes of answer, within the service's cap, read
// whole (off the window's thread), every release offered.
TEST_F(MusicBrainzTest, ADiscOfTwoHundredReleases) {
    QJsonObject answer = QJsonDocument::fromJson(Fixture("second-of-two-discs.json")).object();
    const QJsonObject release = answer.value(u"releases").toArray().at(0).toObject();
    QJsonArray releases;
    for (int n = 0; n < 200; ++n) {
        QJsonObject copy = release;
        copy[QStringLiteral("id")] = QStringLiteral("release-%1").arg(n);
        releases.append(copy);
    }
    answer[QStringLiteral("releases")] = releases;
    const QByteArray body = QJsonDocument(answer).toJson(QJsonDocument::Compact);
    EXPECT_GT(body.size(), 2 << 20);
    EXPECT_LT(body.size(), platform::MusicBrainzService().MaxAnswerBytes);

    LocalWebServer server({Ok(body)});
    PointAt(server.Base(), 10000);
    discinfo::DiscIds disc;
    disc.MusicBrainz = QStringLiteral("IeldkVfIh1wep_M8CMuDvA0nQ7Q-");
    disc.FirstTrack = 1;
    disc.LastTrack = 9;
    const Done done = LookUp(disc);
    ASSERT_TRUE(done.Result);
    EXPECT_EQ(done.Result->Result, Outcome::Releases) << done.Result->Reason.toStdString();
    ASSERT_EQ(done.Result->Releases.size(), 200u);
    EXPECT_EQ(done.Result->Releases[199].Id, QStringLiteral("release-199"));
    EXPECT_EQ(done.Result->Releases[199].Disc, 2);
}

} // namespace
