// The MusicBrainz lookup through the whole program: a disc without names is looked up in the
// background, against a web server of the test's own on 127.0.0.1, and the answer names it,
// is offered to choose from, or leaves it as it was with the marquee saying why.

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>

#include "app/DiscLookup.h"
#include "app/Settings.h"
#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "common/QtPrint.h"
#include "compressed/CompressedOutput.h"
#include "compressed/dmCompress.h"
#include "discinfo/DiscId.h"
#include "discinfo/LocalWebServer.h"
#include "platform/DiscImage.h"
#include "platform/VirtualDrive.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 SectorsPerSecond = 75;

// A disc of silent tracks; track n lasts 4 + n seconds and n sectors.
std::unique_ptr<platform::DiscImage> Disc(int tracks) {
    std::vector<qint64> sectors;
    qint64 all = 0;
    for (int n = 1; n <= tracks; ++n) {
        sectors.push_back((4 + n) * SectorsPerSecond + n);
        all += sectors.back();
    }
    std::vector<char> silence(size_t(all * platform::DiscImage::SectorBytes));
    return platform::CreateMemoryImage(sectors, std::move(silence), u"disc"_s);
}

// A release as the service writes it. Its medium holds the disc that the request asks for
// (the server puts the ID in); its tracks are "<title> <n>" unless given.
struct Rel {
    QString Title;
    QString Artist = u"Band"_s;
    QString Date = u"1998-05-04"_s;
    QString Country = u"DE"_s;
    QStringList Labels = {u"Velmora Records"_s};
    int Tracks = 3;
    QStringList TrackTitles = {};
    QStringList TrackArtists = {}; // empty: the album's
    // The disc is medium Disc of Discs; the others hold two tracks and no disc ID.
    int Disc = 1;
    int Discs = 1;
};

QJsonArray Credit(const QString& name) {
    return {QJsonObject{{u"name"_s, name},
                        {u"joinphrase"_s, QString()},
                        {u"artist"_s, QJsonObject{{u"name"_s, name}}}}};
}

QJsonObject ReleaseJson(const Rel& r) {
    QJsonArray tracks;
    for (int n = 1; n <= r.Tracks; ++n) {
        const QString title = r.TrackTitles.value(n - 1, r.Title + u" %1"_s.arg(n));
        const QString artist = r.TrackArtists.value(n - 1);
        tracks.append(
            QJsonObject{{u"position"_s, n},
                        {u"number"_s, QString::number(n)},
                        {u"title"_s, title},
                        {u"artist-credit"_s, Credit(artist.isEmpty() ? r.Artist : artist)}});
    }
    QJsonArray labels;
    for (const QString& label : r.Labels)
        labels.append(QJsonObject{{u"label"_s, QJsonObject{{u"name"_s, label}}}});
    QJsonArray media;
    for (int position = 1; position <= r.Discs; ++position) {
        const bool disc = position == r.Disc;
        QJsonArray other;
        for (int n = 1; n <= 2; ++n)
            other.append(QJsonObject{{u"position"_s, n},
                                     {u"number"_s, QString::number(n)},
                                     {u"title"_s, u"Other %1"_s.arg(n)},
                                     {u"artist-credit"_s, Credit(r.Artist)}});
        media.append(QJsonObject{
            {u"position"_s, position},
            {u"format"_s, u"CD"_s},
            {u"track-count"_s, disc ? r.Tracks : 2},
            {u"discs"_s, disc ? QJsonArray{QJsonObject{{u"id"_s, u"@DISCID@"_s}}} : QJsonArray()},
            {u"tracks"_s, disc ? tracks : other}});
    }
    QJsonObject release{{u"id"_s, u"release-"_s + r.Title}, {u"title"_s, r.Title},
                        {u"country"_s, r.Country},          {u"artist-credit"_s, Credit(r.Artist)},
                        {u"label-info"_s, labels},          {u"media"_s, media}};
    if (!r.Date.isEmpty()) release[u"date"_s] = r.Date;
    return release;
}

WebAnswer Releases(const std::vector<Rel>& releases, bool held = false) {
    QJsonArray list;
    for (const Rel& r : releases)
        list.append(ReleaseJson(r));
    WebAnswer answer{200,
                     QJsonDocument(QJsonObject{{u"id"_s, u"@DISCID@"_s}, {u"releases"_s, list}})
                         .toJson(QJsonDocument::Compact),
                     {}};
    answer.Held = held;
    return answer;
}

QStringList TitlesOf(const Rel& r) {
    QStringList titles;
    for (int n = 1; n <= r.Tracks; ++n)
        titles << r.TrackTitles.value(n - 1, r.Title + u" %1"_s.arg(n));
    return titles;
}

const Rel Alpha{u"Alpha"_s};
const Rel Beta{u"Beta"_s, u"Band"_s, {}, u"GB"_s, {}};
const Rel Gamma{u"Gamma"_s, u"Other Band"_s, u"2001"_s, u"XE"_s, {u"One"_s, u"Two"_s, u"One"_s}};

class DiscLookupTest : public ProgramTest {
protected:
    // The server answers for whatever disc it is asked about.
    void Serve(LocalWebServer& server, int timeoutMs = 5000) {
        ASSERT_TRUE(server.Listening());
        server.OnRequest = [](const WebRequestSeen& seen, WebAnswer& answer) {
            const qsizetype from = seen.Target.indexOf("/discid/");
            QByteArray id = seen.Target.mid(from + 8);
            answer.Body.replace("@DISCID@", id.left(id.indexOf('?')));
        };
        qputenv("CORVELLE_MUSICBRAINZ_URL", server.Base().toUtf8());
        qputenv("CORVELLE_NET_TIMEOUT_MS", QByteArray::number(timeoutMs));
    }
    void StartWithDisc(int tracks = 3) {
        Sim().Drive().Load(Disc(tracks));
        StartProgram();
    }
    static bool LookupEnds() {
        return QTest::qWaitFor([] { return !dmData->Lookup->Busy(); }, 20000);
    }
    static QStringList Names() {
        QStringList names;
        for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
            names << frmCD->TrackName(row);
        return names;
    }
    static QString Marquee() { return frmMain->Streamer->Caption(); }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    static void ClickLabel(widgets::TRotateLabel* label) {
        QTest::mousePress(label, Qt::LeftButton, {}, label->rect().center());
        QTest::mouseRelease(label, Qt::LeftButton, {}, label->rect().center());
    }
    // Types the names into rows 1, 2, ... through the grid's editor.
    static void Type(const QStringList& names) {
        widgets::TSortGrid* grid = frmCD->gridCD;
        grid->SetRow(1);
        for (const QString& name : names) {
            ASSERT_TRUE(grid->Editor());
            QTest::keyClicks(grid->Editor(), name);
            QTest::keyClick(grid->Editor(), Qt::Key_Return);
        }
    }
    QStringList Kinds() {
        QStringList kinds;
        for (const auto& shown : Sim().SimDialog().Log)
            kinds << shown.Kind;
        return kinds;
    }
    void Answer(const QStringList& values) {
        for (const QString& v : values)
            Sim().SimDialog().Script.push_back({!v.isEmpty(), v});
    }
};

// One release names a new disc and says so; the names and album data are stored as typed
// ones, so that after a restart without the server the disc comes up the same, asking nothing.
TEST_F(DiscLookupTest, OneReleaseNamesANewDiscThatComesBackTheSameOffline) {
    Rel compilation{u"Alpha"_s};
    compilation.TrackTitles = {u"Opening"_s, u"Part\r\nTwo"_s, u"Close"_s};
    compilation.TrackArtists = {{}, u"Guest"_s};
    LocalWebServer server({Releases({compilation})});
    Serve(server);
    StartWithDisc(3);
    EXPECT_TRUE(dmData->Lookup->Busy()) << "the window waits for nothing";
    ASSERT_TRUE(LookupEnds());
    const QStringList titles = {u"Opening"_s, u"Part  Two"_s, u"Close"_s};
    EXPECT_EQ(Names(), titles);
    // A release of one disc is disc 1 of 1.
    const discinfo::AlbumData album{u"Band"_s, u"Alpha"_s, 1998, {{}, u"Guest"_s}, {}, 1, 1};
    EXPECT_EQ(frmCD->Album(), album);
    EXPECT_EQ(frmCD->NamesFrom(), TNamesFrom::MusicBrainz);
    EXPECT_EQ(Marquee(), u"names from MusicBrainz: Band \u2013 Alpha"_s);
    EXPECT_TRUE(Sim().SimDialog().Log.empty());

    // What the program asked: the disc ID from the device's table of contents.
    platform::DiscToc toc;
    ASSERT_TRUE(dmData->CD->TableOfContents(toc));
    const auto ids = discinfo::DiscIdsOf(toc);
    ASSERT_TRUE(ids);
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Target,
              "/ws/2/discid/" + ids->MusicBrainz.toLatin1() +
                  "?inc=recordings+artist-credits+labels&cdstubs=no&fmt=json");
    EXPECT_TRUE(server.Received()[0].Headers.at("user-agent").startsWith("Corvelle/"));
    if (const QByteArray keep = qgetenv("CORVELLE_SHOTS"); !keep.isEmpty()) {
        frmCD->show();
        frmCD->resize(400, 285);
        frmCD->grab().save(QString::fromLocal8Bit(keep) + u"/DiscPlayerNamed.png"_s);
        for (int i = 0; i < 50; ++i)
            frmMain->Streamer->Tick();
        frmMain->grab().save(QString::fromLocal8Bit(keep) + u"/ControlPanelNamed.png"_s);
    }

    EndProgram();
    qputenv("CORVELLE_MUSICBRAINZ_URL", ClosedPort().toUtf8());
    StartProgram();
    EXPECT_FALSE(dmData->Lookup->Busy());
    EXPECT_EQ(Names(), titles);
    EXPECT_EQ(frmCD->Album(), album);
    EXPECT_EQ(frmCD->NamesFrom(), TNamesFrom::Catalogue);
    EXPECT_EQ(Marquee(), QString());
    EXPECT_EQ(server.Received().size(), 1u);
}

// Several releases go to the chooser, with what tells them apart; the one chosen names the
// disc, and none chosen leaves it unnamed.
TEST_F(DiscLookupTest, SeveralReleasesAreOfferedAndTheChosenOneIsTaken) {
    const struct {
        const char* what;
        QString choice; // empty: cancelled
        QStringList names;
        QString marquee;
    } cases[] = {
        {"Gamma chosen", u"Gamma"_s, TitlesOf(Gamma),
         u"names from MusicBrainz: Other Band \u2013 Gamma"_s},
        {"none chosen", {}, QStringList(3, QString()), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server({Releases({Alpha, Beta, Gamma})});
        Serve(server);
        Sim().SimDialog().Log.clear();
        Answer(QStringList{c.choice});
        StartWithDisc(3);
        ASSERT_TRUE(LookupEnds());
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(Marquee(), c.marquee);
        ASSERT_EQ(Kinds(), QStringList{u"choose"_s});
        const auto& shown = Sim().SimDialog().Log[0];
        EXPECT_TRUE(shown.Text.startsWith(u"MusicBrainz|"_s)) << shown.Text.toStdString();
        const std::vector<QStringList> rows = {
            {u"Artist"_s, u"Title"_s, u"Year"_s, u"Country"_s, u"Label"_s, u"Tracks"_s},
            {u"Band"_s, u"Alpha"_s, u"1998"_s, u"DE"_s, u"Velmora Records"_s, u"3"_s},
            {u"Band"_s, u"Beta"_s, QString(), u"GB"_s, QString(), u"3"_s},
            {u"Other Band"_s, u"Gamma"_s, u"2001"_s, u"XE"_s, u"One, Two"_s, u"3"_s},
        };
        EXPECT_EQ(shown.Rows, rows);
        EndProgram();
        QFile::remove(Sim().Root() + u"/program/Corvelle.cds"_s);
    }
}

// No match, a busy or failing service, an answer that is not the service's, a release of
// other tracks, no answer in time, no server: the grid stays as it was and the marquee says
// why. The timeout is real time, whatever the program's time scale.
TEST_F(DiscLookupTest, AFailureLeavesTheGridAndSaysWhy) {
    const struct {
        const char* what;
        std::vector<WebAnswer> script;
        QString marquee;
        int timeoutMs = 5000;
        bool noServer = false;
    } cases[] = {
        {"no match", {{404, R"({"error":"Not Found"})", {}}}, u"MusicBrainz: no match"_s},
        {"busy beyond the timeout",
         {{503, "", {{"Retry-After", "120"}}}},
         u"MusicBrainz: service busy"_s},
        {"a server error", {{500, "oops", {}}}, u"MusicBrainz: HTTP error 500"_s},
        {"not JSON", {{200, "<html>maintenance</html>", {}}}, u"MusicBrainz: malformed answer"_s},
        {"a release of other tracks",
         {Releases({{u"Alpha"_s, u"Band"_s, {}, {}, {}, 4}})},
         u"MusicBrainz: no match"_s},
        {"a server that never answers",
         {{200, "", {}, true}},
         u"MusicBrainz: no answer in time"_s,
         400},
        {"no server", {}, u"MusicBrainz: no network"_s, 5000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LocalWebServer server(c.script);
        Serve(server, c.timeoutMs);
        if (c.noServer) qputenv("CORVELLE_MUSICBRAINZ_URL", ClosedPort().toUtf8());
        QElapsedTimer clock;
        clock.start();
        StartWithDisc(3);
        ASSERT_TRUE(LookupEnds());
        EXPECT_EQ(Names(), QStringList(3, QString()));
        EXPECT_TRUE(frmCD->Album().Empty());
        EXPECT_EQ(Marquee(), c.marquee);
        EXPECT_EQ(frmMain->Streamer->FontColor(), QColor(Qt::red));
        EXPECT_TRUE(Sim().SimDialog().Log.empty());
        if (c.timeoutMs < 5000) {
            EXPECT_GE(clock.elapsed(), c.timeoutMs);
        }
        EXPECT_EQ(server.Received().size(), c.noServer ? 0u : 1u);
        EndProgram();
    }
}

// Names typed while the answer is on its way are the user's: neither one release nor several
// replace them, and no chooser comes up.
TEST_F(DiscLookupTest, NamesTypedDuringASlowAnswerAreKept) {
    const std::vector<std::vector<Rel>> answers = {{Alpha}, {Alpha, Beta, Gamma}};
    for (const auto& releases : answers) {
        SCOPED_TRACE(releases.size());
        LocalWebServer server({Releases(releases, true)});
        Serve(server);
        StartWithDisc(3);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.HeldCount() == 1; }, 10000));
        Type({u"Mine"_s});
        server.ReleaseHeld();
        ASSERT_TRUE(LookupEnds());
        EXPECT_EQ(Names(), (QStringList{u"Mine"_s, {}, {}}));
        EXPECT_TRUE(frmCD->Album().Empty());
        EXPECT_TRUE(Sim().SimDialog().Log.empty());
        EXPECT_EQ(Marquee(), u"MusicBrainz: the names typed meanwhile are kept"_s);
        EndProgram();
        QFile::remove(Sim().Root() + u"/program/Corvelle.cds"_s);
    }
}

// A run started before the answer copies the disc as it was then; the answer is offered when
// the run has ended.
TEST_F(DiscLookupTest, AnAnswerDuringARunWaitsForItsEnd) {
    LocalWebServer server({Releases({Alpha}, true)});
    Serve(server);
    const QString out = Folder() + u"/out"_s;
    ASSERT_TRUE(QDir().mkpath(out));
    Sim().Drive().Load(platform::CreateMemoryImage(
        {40, 40, 40}, std::vector<char>(size_t(120 * platform::DiscImage::SectorBytes)),
        u"disc"_s));
    StartProgram();
    Click(frmMain->btnSrcCD);
    frmWave->edOutput->setText(out);
    Click(frmMain->cbDestWave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.HeldCount() == 1; }, 10000));
    EXPECT_TRUE(frmCD->lblLookUp->isEnabled());
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_FALSE(frmCD->lblLookUp->isEnabled());
    server.ReleaseHeld();
    ASSERT_TRUE(LookupEnds());
    EXPECT_TRUE(dmData->Running());
    EXPECT_EQ(Names(), QStringList(3, QString()));
    ASSERT_TRUE(RunClockUntil([] { return !dmData->Running(); }, 60));
    EXPECT_EQ(QDir(out).entryList({u"*.wav"_s}, QDir::Files, QDir::Name),
              (QStringList{u"Track 1.wav"_s, u"Track 2.wav"_s, u"Track 3.wav"_s}));
    ASSERT_TRUE(QTest::qWaitFor([] { return Names() == TitlesOf(Alpha); }, 10000));
    EXPECT_EQ(Marquee(), u"names from MusicBrainz: Band \u2013 Alpha"_s);
    EXPECT_TRUE(frmCD->lblLookUp->isEnabled());
}

// A disc that leaves the drive takes its lookup along: an answer still on its way, or one
// kept back during a run that the ejection aborts, never names the grid it leaves behind.
TEST_F(DiscLookupTest, ADiscThatLeavesTakesItsLookupAlong) {
    LocalWebServer server({Releases({Alpha}, true)});
    Serve(server);
    const QString out = Folder() + u"/out"_s;
    ASSERT_TRUE(QDir().mkpath(out));
    StartWithDisc(3);
    Click(frmMain->btnSrcCD);
    frmWave->edOutput->setText(out);
    Click(frmMain->cbDestWave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.HeldCount() == 1; }, 10000));
    ClickLabel(frmCD->lblOpen);
    EXPECT_FALSE(dmData->Lookup->Busy());
    server.ReleaseHeld();

    // The disc back: asked again; the answer comes during a run, then the disc leaves.
    ASSERT_TRUE(Sim().Drive().TakeDisc());
    ASSERT_TRUE(Sim().Drive().PutDisc(Disc(3)));
    ClickLabel(frmCD->lblClose);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.HeldCount() == 1; }, 10000));
    EXPECT_EQ(server.Received().size(), 2u);
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    server.ReleaseHeld();
    ASSERT_TRUE(LookupEnds());
    Sim().Drive().PressEject();
    ASSERT_TRUE(QTest::qWaitFor([] { return !dmData->Running(); }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(dmData->Lookup->Busy());
    // The grid went empty with the disc, and the late answer names nothing.
    EXPECT_EQ(Names(), QStringList{QString()});
    // The run's word, and nothing of the names.
    EXPECT_TRUE(Marquee().startsWith(u"aborted: "_s)) << Marquee().toStdString();
}

// The Options menu turns the lookup off and on, and it is stored; while it is off nothing is
// asked, and turning it on looks up the disc that nothing has named.
TEST_F(DiscLookupTest, TheOptionTurnsTheLookupOffAndOn) {
    LocalWebServer server({Releases({Alpha})});
    Serve(server);
    StartProgram(); // no disc
    EXPECT_TRUE(frmMain->mmOptionsMusicBrainz->isChecked());
    EXPECT_TRUE(frmMain->mmOptions->actions().contains(frmMain->mmOptionsMusicBrainz));
    EXPECT_EQ(frmMain->mmOptionsMusicBrainz->text(), u"&MusicBrainz Lookup"_s);
    frmMain->mmOptionsMusicBrainz->trigger();
    EXPECT_FALSE(frmMain->mmOptionsMusicBrainz->isChecked());
    EndProgram();
    {
        TSettingsGroup store;
        EXPECT_EQ(ReadText(SettingsSection, u"MusicBrainz Lookup"_s, {}), u"0"_s);
    }

    Sim().Drive().Load(Disc(3));
    StartProgram();
    EXPECT_FALSE(frmMain->mmOptionsMusicBrainz->isChecked());
    EXPECT_FALSE(dmData->Lookup->Busy());
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(Names(), QStringList(3, QString()));

    frmMain->mmOptionsMusicBrainz->trigger();
    EXPECT_TRUE(frmMain->mmOptionsMusicBrainz->isChecked());
    ASSERT_TRUE(dmData->Lookup->Busy());
    ASSERT_TRUE(LookupEnds());
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(Names(), TitlesOf(Alpha));
    EndProgram();
    TSettingsGroup store;
    EXPECT_EQ(ReadText(SettingsSection, u"MusicBrainz Lookup"_s, {}), u"1"_s);
}

// "look up" asks again for a disc the catalogue names: even a single release is offered, and
// its names replace the user's only on their word.
TEST_F(DiscLookupTest, LookUpAgainOffersAndReplacesOnlyWhenConfirmed) {
    LocalWebServer server({{404, "{}", {}}});
    Serve(server);
    StartWithDisc(3);
    ASSERT_TRUE(LookupEnds());
    Type({u"Mine"_s});
    EndProgram(); // the names are stored
    const QStringList mine{u"Mine"_s, {}, {}};

    const struct {
        const char* what;
        std::vector<Rel> releases;
        QStringList answers; // the chooser's, then the question's
        QStringList dialogs;
        QStringList names;
    } cases[] = {
        {"one release, not chosen", {Alpha}, {QString()}, {u"choose"_s}, mine},
        {"one release, chosen, kept",
         {Alpha},
         {u"Alpha"_s, u"Keep"_s},
         {u"choose"_s, u"question"_s},
         mine},
        {"one release, chosen, replaced",
         {Alpha},
         {u"Alpha"_s, u"Replace"_s},
         {u"choose"_s, u"question"_s},
         TitlesOf(Alpha)},
        {"several, the third replaces",
         {Alpha, Beta, Gamma},
         {u"Gamma"_s, u"Replace"_s},
         {u"choose"_s, u"question"_s},
         TitlesOf(Gamma)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        server.SetScript({Releases(c.releases)});
        StartProgram();
        Click(frmMain->btnSrcCD);
        EXPECT_FALSE(dmData->Lookup->Busy()) << "the catalogue names the disc";
        const QStringList before = Names();
        Sim().SimDialog().Log.clear();
        Answer(c.answers);
        ASSERT_TRUE(frmCD->lblLookUp->isEnabled());
        ClickLabel(frmCD->lblLookUp);
        ASSERT_TRUE(LookupEnds());
        EXPECT_EQ(Kinds(), c.dialogs);
        EXPECT_EQ(Names(), c.names);
        if (c.dialogs.size() == 2) {
            EXPECT_EQ(Sim().SimDialog().Log[1].Type, platform::MessageKind::Confirmation);
            EXPECT_TRUE(Sim().SimDialog().Log[1].Text.startsWith(
                u"Replace the names of this disc with those of\n"_s));
        }
        const bool replaced = c.names != before;
        EXPECT_EQ(frmCD->Album().Title, replaced ? c.names[0].chopped(2) : QString());
        EndProgram();
    }
    // The last names chosen are the catalogue's now.
    StartProgram();
    EXPECT_EQ(Names(), TitlesOf(Gamma));
    EXPECT_EQ(frmCD->Album().Artist, u"Other Band"_s);
}

// The disc ID goes from the table of contents to the service: a disc image of a published
// table of 22 tracks, laid out by a sheet over a file that holds no audio, is asked for by
// that table's ID.
TEST_F(DiscLookupTest, AnImageIsAskedForByTheDiscIdOfItsTable) {
    const std::vector<qint64> starts = {
        0,      9550,   25737,  39147,  53645,  63585,  77367,  94727,  107120, 123402, 135372,
        148272, 161047, 174640, 191872, 205395, 217860, 228550, 239440, 255320, 266782, 288600};
    const qint64 leadOut = 303452;
    {
        QFile bin(Folder() + u"/big.bin"_s);
        ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
        ASSERT_TRUE(bin.resize(leadOut * platform::DiscImage::SectorBytes)); // sparse
    }
    QByteArray cue = "FILE big.bin BINARY\n";
    for (size_t n = 0; n < starts.size(); ++n) {
        const qint64 s = starts[n];
        cue += "TRACK " + QByteArray::number(int(n) + 1).rightJustified(2, '0') +
               " AUDIO\nINDEX 01 " + QByteArray::number(s / (60 * 75)).rightJustified(2, '0') +
               ':' + QByteArray::number(s / 75 % 60).rightJustified(2, '0') + ':' +
               QByteArray::number(s % 75).rightJustified(2, '0') + "\n";
    }
    QFile sheet(Folder() + u"/big.cue"_s);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(cue);
    sheet.close();
    QString error;
    auto image = platform::OpenCueImage(Folder() + u"/big.cue"_s, &error);
    ASSERT_TRUE(image) << error.toStdString();
    Sim().Drive().Load(std::move(image));

    LocalWebServer server({{404, "{}", {}}});
    Serve(server);
    StartProgram();
    ASSERT_TRUE(LookupEnds());
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Target,
              QByteArray("/ws/2/discid/xUp1F2NkfP8s8jaeFn_Av3jNEI4-"
                         "?inc=recordings+artist-credits+labels&cdstubs=no&fmt=json"));
    EXPECT_EQ(Marquee(), u"MusicBrainz: no match"_s);
}

// The second disc of a set: the answer's medium and the release's media are kept with the
// album data, in the catalogue too, and a run to FLAC files with the default pattern names
// them by the disc and tags them disc 2 of 2, as metaflac reads them.
TEST_F(DiscLookupTest, TheSecondDiscOfASetIsCopiedAsSuch) {
    Rel set{u"Alpha"_s};
    set.Disc = 2;
    set.Discs = 2;
    LocalWebServer server({Releases({set})});
    Serve(server);
    StartWithDisc(3);
    ASSERT_TRUE(LookupEnds());
    EXPECT_EQ(Names(), TitlesOf(set));
    EXPECT_EQ(frmCD->Album().Disc, 2);
    EXPECT_EQ(frmCD->Album().Discs, 2);

    const QString out = QDir::cleanPath(Folder() + u"/music"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    frmCompress->edOutput->setText(out);
    ASSERT_EQ(frmCompress->Pattern(), compressed::DefaultPattern());
    if (!frmMain->cbDestCompressed->isChecked()) Click(frmMain->cbDestCompressed);
    EXPECT_EQ(frmCompress->ExamplePath(), out + u"/Band/Alpha/2-01 Alpha 1.flac"_s);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunClockUntil([] { return !dmData->Running(); }, 120));
    ASSERT_TRUE(QTest::qWaitFor([] { return !dmData->CompressedOut->Busy(); }, 60000));
    for (int n = 1; n <= 3; ++n) {
        const QString file = out + u"/Band/Alpha/2-0%1 Alpha %1.flac"_s.arg(n);
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        QProcess metaflac;
        metaflac.start(u"metaflac"_s, {u"--export-tags-to=-"_s, file});
        ASSERT_TRUE(metaflac.waitForFinished(30000)) << "metaflac (flac) is not installed";
        const QStringList tags = QString::fromUtf8(metaflac.readAllStandardOutput()).split(u'\n');
        for (const QString& tag :
             {u"DISCNUMBER=2"_s, u"DISCTOTAL=2"_s, u"TOTALDISCS=2"_s, u"TRACKNUMBER=%1"_s.arg(n)})
            EXPECT_TRUE(tags.contains(tag)) << tag.toStdString() << " in " << file.toStdString();
    }

    EndProgram();
    qputenv("CORVELLE_MUSICBRAINZ_URL", ClosedPort().toUtf8());
    StartProgram();
    EXPECT_EQ(frmCD->Album().Disc, 2);
    EXPECT_EQ(frmCD->Album().Discs, 2);
}

} // namespace
