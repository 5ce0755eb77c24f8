// The command line as a user meets it: the program started as `corvelle` with arguments, its
// standard output, standard error and exit status. No display, and no Qt platform that could
// make one: a command must not need it. Web requests go to a server of the test's own.

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include "cassette/TapeSignals.h"
#include "cli/CommandFixture.h"
#include "discinfo/LocalWebServer.h"
#include "platform/DiscFiles.h"
#include "platform/DiscImage.h"

using namespace Qt::Literals::StringLiterals;

namespace {

using clitest::Ran;

// Runs the built program as a process of its own and judges it by what comes back in Ran: exit
// status, standard output and standard error. A test first lays its input in the fixture's folder
// (a disc image, sound files, a settings file), runs a command on it, then compares printed text
// or parsed JSON. The exit status is a contract across the tests: 0 for work done, 2 for arguments
// that make no sense, 1 for a well-formed request that could not be met. An environment given to
// Run serves that one run. The calibration tone and the bash completion need a dialogue or a
// shell, so those tests drive QProcess themselves.
class CommandProcessTest : public clitest::CommandTest {};

TEST_F(CommandProcessTest, VersionAndHelp) {
    const Ran version = Run({u"--version"_s});
    EXPECT_EQ(version.Exit, 0);
    // The whole of the output is compared, so a new version number has to be changed here too.
    EXPECT_EQ(version.Out, u"Corvelle 2.91\n"_s);
    EXPECT_EQ(version.Err, QString());

    const Ran help = Run({u"--help"_s});
    EXPECT_EQ(help.Exit, 0);
    EXPECT_TRUE(help.Out.startsWith(u"Usage: corvelle [COMMAND [OPTION]...]\n"_s));
    // The width of -6 pads on the right: "rip" is looked for with five spaces after it, "convert",
    // longer than the width, with two. A wider column in the help still passes, since more spaces
    // contain fewer.
    for (const QString& command : {u"rip"_s, u"convert"_s, u"info"_s, u"tape"_s})
        EXPECT_TRUE(help.Out.contains(u"\n  %1  "_s.arg(command, -6))) << command.toStdString();

    for (const QString& command : {u"rip"_s, u"convert"_s, u"info"_s, u"tape"_s}) {
        const Ran own = Run({command, u"--help"_s});
        EXPECT_EQ(own.Exit, 0) << command.toStdString();
        // The space after the command's name belongs to the check: it tells the command's own
        // usage from the program's general one, which has a bracket after "corvelle".
        EXPECT_TRUE(own.Out.startsWith(u"Usage: corvelle "_s + command + u' '))
            << own.Out.toStdString();
        EXPECT_TRUE(own.Out.contains(u"--settings FILE"_s));
    }
}

TEST_F(CommandProcessTest, BadUsageExitsTwoWithTheUsage) {
    // The arguments, a piece of the message expected on standard error, and how the usage that
    // goes with it begins.
    struct Case {
        QStringList args;
        QString problem;
        QString usage;
    };
    // A usage is known by its first words. An error inside a command has to bring that command's
    // usage; an unknown command has none of its own and brings the program's.
    const QString info = u"Usage: corvelle info "_s, tape = u"Usage: corvelle tape "_s,
                  rip = u"Usage: corvelle rip "_s, convert = u"Usage: corvelle convert "_s,
                  program = u"Usage: corvelle [COMMAND"_s;
    // The test creates none of the files named here, a.cue, b.flac and a.flac, so the refusal has
    // to come from the arguments alone, before an input is opened: a file that cannot be opened
    // would give exit status 1, not 2. Where two sources clash, each is well formed by itself, as
    // "1 1 9000 150" is a full table for one track, so that the clash is what gets reported.
    const Case cases[] = {
        {{u"info"_s, u"--bogus"_s}, u"corvelle info: unknown option --bogus"_s, info},
        {{u"info"_s, u"--toc"_s}, u"corvelle info: --toc needs a value (TOC)"_s, info},
        {{u"info"_s, u"--toc"_s, u"1 2 3"_s},
         u"corvelle info: --toc: a table of contents is"_s,
         info},
        {{u"info"_s, u"--image"_s, u"a.cue"_s, u"--toc"_s, u"1 1 9000 150"_s},
         u"corvelle info: --image and --toc name two sources; give one"_s,
         info},
        {{u"info"_s, u"--release"_s, u"nope"_s}, u"is not a MusicBrainz release ID"_s, info},
        {{u"info"_s, u"stray"_s}, u"corvelle info: unexpected argument \"stray\""_s, info},
        {{u"tape"_s, u"--fit"_s, u"sideways"_s},
         u"--fit: \"sideways\" is neither order nor best"_s,
         tape},
        {{u"tape"_s, u"--image"_s, u"a.cue"_s, u"b.flac"_s},
         u"--image and files name two sources; give one"_s,
         tape},
        {{u"rip"_s, u"--to"_s, u"wav,aiff"_s},
         u"corvelle rip: --to: \"aiff\" is none of wav, flac, opus, vorbis, mp3 and ra"_s,
         rip},
        {{u"rip"_s, u"--to"_s, u"flac,mp3"_s}, u"one compressed format at a time"_s, rip},
        {{u"rip"_s, u"--to"_s, u"wav"_s, u"--quality"_s, u"5"_s},
         u"--quality is a compressed format's, and the run makes none"_s,
         rip},
        {{u"rip"_s, u"--to"_s, u"flac"_s, u"--quality"_s, u"9"_s},
         u"--quality: \"9\" is not a FLAC level from 0 to 8"_s,
         rip},
        {{u"rip"_s, u"--tracks"_s, u"3-1"_s}, u"--tracks: \"3-1\" is no track"_s, rip},
        {{u"rip"_s, u"--drive"_s, u"/dev/sr0"_s, u"--image"_s, u"a.cue"_s},
         u"--drive and --image name two sources; give one"_s,
         rip},
        {{u"rip"_s, u"stray"_s}, u"corvelle rip: unexpected argument \"stray\""_s, rip},
        {{u"convert"_s, u"--to"_s, u"wav"_s}, u"no files to convert"_s, convert},
        {{u"convert"_s, u"a.flac"_s, u"--offset"_s, u"6"_s},
         u"corvelle convert: unknown option --offset"_s,
         convert},
        {{u"frobnicate"_s}, u"corvelle: unknown command \"frobnicate\""_s, program},
    };
    for (const Case& c : cases) {
        const Ran ran = Run(c.args);
        EXPECT_EQ(ran.Exit, 2) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(ran.Err.contains(c.problem)) << ran.Err.toStdString();
        // The usage has to begin a line: either it follows a newline, after the problem, or it
        // opens the output. Finding its words in the middle of a line would not do.
        EXPECT_TRUE(ran.Err.contains(u'\n' + c.usage) || ran.Err.startsWith(c.usage))
            << ran.Err.toStdString();
        // Standard output stays empty on bad usage, so a script that pipes it on gets nothing it
        // could take for a result.
        EXPECT_TRUE(ran.Out.isEmpty()) << ran.Out.toStdString();
    }
}

// Tables of contents whose IDs other projects published, each named with its source.
TEST_F(CommandProcessTest, InfoOnPublishedTablesGivesTheirPublishedIds) {
    // An empty freedb or accurateRip means that no such ID is expected for the table, and the
    // check for it is skipped.
    struct Case {
        const char* source;
        QString toc;
        QString musicBrainz, freedb, accurateRip;
    };
    // A table reads first track, last track, lead-out, then the start of each track, in sectors of
    // 1/75 s that count the 150 before the first. In the freedb ID the last byte is the number of
    // tracks and the two before it the length in seconds: for the first table 303602 / 75 gives
    // 4048, less 2 is 4046 or 0fce, and 22 tracks are 16, hence 370fce16. The last table has plus
    // signs for spaces, a form that has to be read as well.
    const Case cases[] = {
        {"libdiscid, test/test_put.c",
         u"1 22 303602 150 9700 25887 39297 53795 63735 77517 94877 107270 123552 135522 148422 "
         u"161197 174790 192022 205545 218010 228700 239590 255470 266932 288750"_s,
         u"xUp1F2NkfP8s8jaeFn_Av3jNEI4-"_s,
         u"370fce16"_s,
         {}},
        {"python-discid's tests: Guano Apes, Don't Give Me Names, without its data track",
         u"1 15 258725 150 17510 33275 45910 57805 78310 94650 109580 132010 149160 165115 "
         u"177710 203325 215555 235590"_s,
         u"TqvKjMu7dMliSfmVEBtrL7sBSno-"_s,
         u"b60d770f"_s,
         {}},
        {"ARver, doc/data_track.md: Recoil, Liquid, its audio as MusicBrainz knows it",
         u"1 10 270335 150 12767 40487 63225 93410 118115 151865 184340 215260 247455"_s,
         u"9AQWqQ0eCCwktwPPrIUIYkUw2Uo-"_s, u"890e120a"_s, u"010-00154c2f-00af4fd4-890e120a"_s},
        {"whipper, test_image_toc.py: Capital, a first track that starts late",
         u"1+11+197850+24320+44855+64090+77885+88095+104020+118245+129255+141765+164487+181780"_s,
         u"MAj3xXf6QMy7G.BIFOyHyq4MySE-"_s,
         {},
         {}},
    };
    for (const Case& c : cases) {
        // Without --no-lookup the run would ask MusicBrainz about the disc; the IDs have to come
        // from the table's arithmetic alone.
        const Ran ran = Run({u"info"_s, u"--toc"_s, c.toc, u"--no-lookup"_s});
        EXPECT_EQ(ran.Exit, 0) << c.source << ": " << ran.Err.toStdString();
        EXPECT_TRUE(ran.Out.contains(u"\nMusicBrainz disc ID: "_s + c.musicBrainz + u'\n'))
            << c.source << "\n"
            << ran.Out.toStdString();
        if (!c.freedb.isEmpty()) {
            EXPECT_TRUE(ran.Out.contains(u"\nfreedb disc ID: "_s + c.freedb + u'\n')) << c.source;
        }
        // For the third table the first number after the track count is the sum of the ten starts
        // and the lead-out, each less 150: 1397409 - 11 * 150 = 1395759, which is 00154c2f in
        // hexadecimal. The last part repeats the freedb ID.
        if (!c.accurateRip.isEmpty()) {
            EXPECT_TRUE(ran.Out.contains(u"\nAccurateRip disc ID: "_s + c.accurateRip + u'\n'))
                << c.source;
        }
        EXPECT_TRUE(ran.Out.contains(u"\nMusicBrainz: not asked\n"_s));
        EXPECT_TRUE(ran.Err.isEmpty()) << ran.Err.toStdString();
    }
    // The third table is taken by its place in the list because it is the one with all three IDs;
    // a case put in before it would shift the index and break the checks below.
    const Ran json = Run({u"info"_s, u"--json"_s, u"--no-lookup"_s, u"--toc"_s, cases[2].toc});
    EXPECT_EQ(json.Exit, 0);
    const QJsonObject o = Json(json.Out);
    EXPECT_EQ(o[u"musicbrainz_disc_id"_s].toString(), cases[2].musicBrainz);
    EXPECT_EQ(o[u"freedb_disc_id"_s].toString(), cases[2].freedb);
    EXPECT_EQ(o[u"accuraterip_disc_id"_s].toString(), cases[2].accurateRip);
    EXPECT_EQ(o[u"toc"_s].toString(), cases[2].toc);
    EXPECT_EQ(o[u"tracks"_s].toArray().size(), 10);
    // The second track runs from 12767 to 40487, which is 27720 sectors or 369.6 s. The fraction
    // is cut off, not rounded, so the length reads 6:09 and not 6:10.
    EXPECT_EQ(o[u"tracks"_s].toArray()[1].toObject()[u"length"_s].toString(), u"6:09"_s);
    // A table typed in carries no CD-Text, and JSON says so with null rather than with an empty
    // object.
    EXPECT_TRUE(o[u"cd_text"_s].isNull());
}

// A disc image without a display and with a Qt platform that does not exist: the command
// needs neither. The sheet's text names the tracks; nothing is written anywhere.
TEST_F(CommandProcessTest, InfoOnAnImageWithoutADisplay) {
    // The lengths are in sectors, 75 to the second: 1000, 2250 and 1500 make 0:13, 0:30 and 0:20.
    // With the 150 sectors of lead-in the tracks start at 150, 1150 and 3400 and the lead-out is
    // at 4900, the numbers looked for in the table of contents. The accented title shows that text
    // outside ASCII comes through the sheet and the output whole.
    const QString cue =
        Image(u"harbour"_s, {1000, 2250, 1500},
              u"PERFORMER \"Night Ferry\"\nTITLE \"Harbour Lights\"\nREM DATE 1998\n"_s,
              {u"Quay"_s, u"Tide \u00e9t\u00e9"_s, u"Fog"_s});
    const Ran ran = Run({u"info"_s, u"--image"_s, cue, u"--no-lookup"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    EXPECT_TRUE(ran.Out.startsWith(u"Disc: disc image "_s + cue + u'\n')) << ran.Out.toStdString();
    EXPECT_TRUE(ran.Out.contains(u"\nTable of contents: 1 3 4900 150 1150 3400\n"_s));
    EXPECT_TRUE(ran.Out.contains(
        u"\nCD-Text: Night Ferry \u2013 Harbour Lights, titles for 3 of 3 tracks\n"_s));
    // The build tree's catalogue, beside the program, may hold other discs, never this one.
    EXPECT_TRUE(ran.Out.contains(u"\nCatalogue: none yet"_s) ||
                ran.Out.contains(u"\nCatalogue: nothing for this disc\n"_s));
    EXPECT_TRUE(ran.Out.contains(
        u"\nNames from the disc's CD-Text: Night Ferry \u2013 Harbour Lights (1998)\n"
        u"   1     0:13  Quay\n"
        u"   2     0:30  Tide \u00e9t\u00e9\n"
        u"   3     0:20  Fog\n"_s))
        << ran.Out.toStdString();
    EXPECT_TRUE(ran.Err.isEmpty()) << ran.Err.toStdString();
    // Asking about a disc leaves no trace: neither folder may come into being through the run.
    EXPECT_FALSE(QFileInfo::exists(Path(u"config"_s)));
    EXPECT_FALSE(QFileInfo::exists(Path(u"data"_s)));

    // Without any Qt platform named, as on a console.
    QProcessEnvironment plain = Environment();
    plain.remove(u"QT_QPA_PLATFORM"_s);
    const Ran console = Run({u"info"_s, u"--image"_s, cue, u"--no-lookup"_s}, plain);
    EXPECT_EQ(console.Exit, 0) << console.Err.toStdString();
    // The same text to the last character: the platform setting may not even add a warning to the
    // output.
    EXPECT_EQ(console.Out, ran.Out);

    // CORVELLE_DISC chooses the image as the windows do.
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_DISC"_s, cue);
    // No --image here, so the environment variable is the only thing that names a disc.
    const Ran chosen = Run({u"info"_s, u"--no-lookup"_s, u"--json"_s}, env);
    ASSERT_EQ(chosen.Exit, 0) << chosen.Err.toStdString();
    const QJsonObject o = Json(chosen.Out);
    EXPECT_EQ(o[u"names_from"_s].toString(), u"cd-text"_s);
    EXPECT_EQ(o[u"cd_text"_s].toObject()[u"performer"_s].toString(), u"Night Ferry"_s);
    EXPECT_EQ(o[u"album"_s].toObject()[u"year"_s].toInt(), 1998);

    // A sheet that does not exist is a failure of the run and not of the usage, hence 1 and not 2,
    // and nothing half-told goes to standard output.
    const Ran missing = Run({u"info"_s, u"--image"_s, Path(u"nowhere.cue"_s)});
    EXPECT_EQ(missing.Exit, 1);
    EXPECT_TRUE(missing.Err.startsWith(u"corvelle info: "_s)) << missing.Err.toStdString();
    EXPECT_TRUE(missing.Out.isEmpty());
}

// Without CORVELLE_DISC and without a drive a command has no disc: it never takes the demo disc
// the windows would play.
TEST_F(CommandProcessTest, NoDriveNoDiscNeverTheDemoDisc) {
    // QDir leaves device nodes out of a listing unless System is asked for; without that filter a
    // machine with a drive would not be noticed, and the test would go on to ask the real drive.
    if (!QDir(u"/dev"_s).entryList({u"sr*"_s, u"cdrom*"_s}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a CD drive";
    const Ran ran = Run({u"info"_s, u"--no-lookup"_s});
    EXPECT_EQ(ran.Exit, 1);
    // The full text is compared, so a further line, such as a warning from Qt, fails the test as
    // well.
    EXPECT_EQ(ran.Err,
              u"corvelle info: No CD drive was found, and CORVELLE_DISC names no disc image.\n"_s);
    EXPECT_TRUE(ran.Out.isEmpty());
}

// MusicBrainz as the windows ask it, from a server of the test's own: two releases hold the
// disc; both are listed, the first is taken and the output says so, --release takes another.
TEST_F(CommandProcessTest, InfoListsTheReleasesAndTakesOne) {
    const QString cue = Image(u"plain"_s, {1200, 900, 3000});
    LocalWebServer server;
    ASSERT_TRUE(server.Listening());
    // The disc ID is left as a mark, since the program works it out from the image's track
    // lengths. The two releases differ in date, country, label and track titles, so that each
    // check below can tell which of them was used.
    const QByteArray releases = R"json({"id": "@ID@", "releases": [
      {"id": "0a1b2c3d-0000-4000-8000-000000000001", "title": "Harbour Lights", "date": "1998-05-04",
       "country": "GB", "artist-credit": [{"name": "Night Ferry", "joinphrase": ""}],
       "label-info": [{"label": {"name": "Gull Records"}}],
       "media": [{"position": 1, "format": "CD", "track-count": 3, "discs": [{"id": "@ID@"}],
         "tracks": [{"position": 1, "title": "Quay"}, {"position": 2, "title": "Tide"},
                    {"position": 3, "title": "Fog"}]}]},
      {"id": "0a1b2c3d-0000-4000-8000-000000000002", "title": "Harbour Lights (Remaster)",
       "date": "2012", "country": "XE", "artist-credit": [{"name": "Night Ferry", "joinphrase": ""}],
       "media": [{"position": 1, "format": "CD", "track-count": 3, "discs": [{"id": "@ID@"}],
         "tracks": [{"position": 1, "title": "Quay (2012)"}, {"position": 2, "title": "Tide (2012)"},
                    {"position": 3, "title": "Fog (2012)"}]}]}]})json";
    server.OnRequest = [&](const WebRequestSeen& seen, WebAnswer& answer) {
        // The path before the ID is 13 characters long and a MusicBrainz disc ID is 28; taking
        // just these leaves out a query that may follow.
        const QByteArray id = seen.Target.mid(13, 28); // "/ws/2/discid/" and the ID
        // Answering with the ID that was asked makes the media match the disc whatever its ID is.
        // The replacement works in place, so it is done on a copy and the marks are still there
        // for the next request.
        answer.Body = QByteArray(releases).replace("@ID@", id);
    };
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_MUSICBRAINZ_URL"_s, server.Base());

    const Ran first = Run({u"info"_s, u"--image"_s, cue}, env);
    ASSERT_EQ(first.Exit, 0) << first.Err.toStdString();
    // One run makes one request for the disc. This has to stop the test if it fails, since the
    // next line reads the first element.
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_TRUE(server.Received()[0].Target.startsWith("/ws/2/discid/"));
    // The year alone is shown of the date 1998-05-04, and the second release, which has no label,
    // goes without one instead of showing an empty place between commas.
    EXPECT_TRUE(first.Out.contains(
        u"\nMusicBrainz: 2 releases hold this disc:\n"
        u"   1  0a1b2c3d-0000-4000-8000-000000000001  Night Ferry \u2013 Harbour Lights (1998, GB, "
        u"Gull Records, 3 tracks)\n"
        u"   2  0a1b2c3d-0000-4000-8000-000000000002  Night Ferry \u2013 Harbour Lights (Remaster) "
        u"(2012, XE, 3 tracks)\n"
        u"  release 1 is taken (the first; --release MBID chooses another)\n"
        u"Names from MusicBrainz: Night Ferry \u2013 Harbour Lights (1998)\n"_s))
        << first.Out.toStdString();
    // The second track has 900 sectors, which is 12 s: the length comes from the image, the name
    // from the service.
    EXPECT_TRUE(first.Out.contains(u"   2     0:12  Tide\n"_s));

    const Ran second = Run({u"info"_s, u"--image"_s, cue, u"--json"_s, u"--release"_s,
                            u"0a1b2c3d-0000-4000-8000-000000000002"_s},
                           env);
    ASSERT_EQ(second.Exit, 0) << second.Err.toStdString();
    const QJsonObject o = Json(second.Out);
    EXPECT_EQ(o[u"names_from"_s].toString(), u"musicbrainz"_s);
    EXPECT_EQ(o[u"musicbrainz"_s].toObject()[u"releases"_s].toArray().size(), 2);
    EXPECT_EQ(o[u"musicbrainz"_s].toObject()[u"release"_s].toString(),
              u"0a1b2c3d-0000-4000-8000-000000000002"_s);
    // Choosing a release has to change the track names too, not just the ID that is reported.
    EXPECT_EQ(o[u"tracks"_s].toArray()[2].toObject()[u"name"_s].toString(), u"Fog (2012)"_s);

    const Ran unknown = Run(
        {u"info"_s, u"--image"_s, cue, u"--release"_s, u"0a1b2c3d-0000-4000-8000-000000000009"_s},
        env);
    // A release that does not hold the disc is an error, yet what is known of the disc is still
    // printed. The program does not fall back on the first release: it reports no names.
    EXPECT_EQ(unknown.Exit, 1);
    EXPECT_TRUE(unknown.Err.contains(
        u"No release 0a1b2c3d-0000-4000-8000-000000000009 holds this disc."_s));
    EXPECT_TRUE(unknown.Out.contains(u"\nNo names\n"_s)) << unknown.Out.toStdString();

    // No service: the rest is told all the same.
    const Ran offline = Run({u"info"_s, u"--image"_s, cue});
    EXPECT_EQ(offline.Exit, 0);
    EXPECT_TRUE(offline.Out.contains(u"\nMusicBrainz: no network\n"_s))
        << offline.Out.toStdString();
}

// The plan of a disc's tape, printed, and its J-card as a PDF that holds the titles; the stored
// settings are the planner's defaults and stay as they were; --settings reads another file.
TEST_F(CommandProcessTest, TapePrintsThePlanAndWritesTheJCard) {
    // At 75 sectors to the second the tracks last 0:40, 1:00, 0:30 and 6:40. The last is longer
    // than a whole side of 5 minutes, so it cannot be placed on either.
    const QString cue = Image(u"harbour"_s, {3000, 4500, 2250, 30000},
                              u"PERFORMER \"Night Ferry\"\nTITLE \"Harbour Lights\"\n"_s,
                              {u"Quay"_s, u"Tide"_s, u"Fog"_s, u"Long Crossing"_s});
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsFile()).path()));
    // The side is given in minutes, so 5 makes a C10. These values reach the plan with no option
    // on the command line to repeat them.
    const QByteArray stored = "[Corvelle]\nCassette Side=5\nCassette Gap=2\nCassette Leader=3\n";
    ASSERT_TRUE(discfiles::WriteFile(SettingsFile(), stored));
    const QString pdf = Path(u"card.pdf"_s);

    const Ran ran = Run({u"tape"_s, u"--image"_s, cue, u"--jcard"_s, pdf, u"--no-lookup"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    // Side A holds 40 + 60 + 30 = 130 s of music. With the leader of 3 s and two gaps of 2 s that
    // takes 137 of 300 s and leaves 163, or 2:43: gaps are counted between tracks, not after the
    // last. An empty side is free in full, its leader not taken off.
    EXPECT_EQ(ran.Out, u"Tape: C10 (5:00 a side), list order, gap 2 s, leader 3 s\n"
                       u"Level: album to -18 LUFS, leader tone 0 s\n"
                       u"Title: Night Ferry \u2013 Harbour Lights\n"
                       u"Side A: 3 tracks, 2:10, 2:43 free\n"
                       u"    1     0:40  Quay\n"
                       u"    2     1:00  Tide\n"
                       u"    3     0:30  Fog\n"
                       u"Side B: 0 tracks, 0:00, 5:00 free\n"
                       u"Not on the tape: 1 track, 6:40\n"
                       u"    4     6:40  Long Crossing\n"
                       u"J-card: "_s +
                           pdf + u'\n');
    EXPECT_EQ(discfiles::ReadFile(SettingsFile()), stored) << "a command never writes the settings";
    QProcess text;
    text.start(u"pdftotext"_s, {pdf, u"-"_s});
    // The tool writes the text to standard output because of the "-". Where it is not installed
    // the test fails here instead of being skipped.
    ASSERT_TRUE(text.waitForFinished(60000)) << "pdftotext (poppler-utils) did not run";
    const QString card = QString::fromUtf8(text.readAllStandardOutput());
    for (const QString& expected : {u"Harbour Lights"_s, u"Quay"_s, u"Tide"_s, u"Fog"_s, u"C10"_s})
        EXPECT_TRUE(card.contains(expected)) << expected.toStdString() << " in\n"
                                             << card.toStdString();
    // The card lists what is on the tape, so the track that found no place must not appear on it.
    EXPECT_FALSE(card.contains(u"Long Crossing"_s));

    // Another settings file, and options over it.
    const QString other = Path(u"other.ini"_s);
    ASSERT_TRUE(discfiles::WriteFile(other, "[Corvelle]\nCassette Side=30\nCassette Fit=best\n"));
    const Ran json = Run({u"tape"_s, u"--image"_s, cue, u"--settings"_s, other, u"--gap=0"_s,
                          u"--json"_s, u"--no-lookup"_s});
    ASSERT_EQ(json.Exit, 0) << json.Err.toStdString();
    const QJsonObject o = Json(json.Out);
    // Each value shows where it came from. The length and the fit are from the other file, and the
    // gap of 0 is from the option. The leader is in neither, and 5 is the default: the 3 in the
    // stored settings must not show through, since --settings replaces that file instead of being
    // laid over it. On sides of 30 minutes the long track fits too.
    EXPECT_EQ(o[u"tape"_s].toString(), u"C60"_s);
    EXPECT_EQ(o[u"fit"_s].toString(), u"best"_s);
    EXPECT_EQ(o[u"gap"_s].toInt(), 0);
    EXPECT_EQ(o[u"leader"_s].toInt(), 5);
    EXPECT_TRUE(o[u"unplaced"_s].toArray().isEmpty());
    EXPECT_TRUE(o[u"jcard"_s].isNull());

    // A settings file named on the command line has to exist; going on with the defaults would
    // hide a mistyped path.
    const Ran unreadable =
        Run({u"tape"_s, u"--image"_s, cue, u"--settings"_s, Path(u"none.ini"_s)});
    EXPECT_EQ(unreadable.Exit, 1);
    EXPECT_TRUE(unreadable.Err.contains(u"The settings cannot be read: "_s + Path(u"none.ini"_s) +
                                        u": no such file"_s))
        << unreadable.Err.toStdString();
}

// A tape of audio files: a folder in name order and a playlist with its own names; a file that
// cannot be read is passed over and said.
TEST_F(CommandProcessTest, TapeOfAudioFiles) {
    ASSERT_TRUE(QDir().mkpath(Path(u"music"_s)));
    // With the playlist's 30 s the tracks come to 120 s, just what the two sides of a C2 hold,
    // which is why the run sets both gap and leader to 0.
    const int seconds[] = {20, 40, 30};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(
            discfiles::WriteFile(Path(u"music/%1 Song.wav"_s.arg(i + 1)),
                                 discfiles::Wave(QByteArray(seconds[i] * 44100 * 4, '\0'))));
    // Four bytes are the start of a WAV header and no more. By name the file comes after the three
    // songs, between them and the playlist.
    ASSERT_TRUE(discfiles::WriteFile(Path(u"music/broken.wav"_s), "RIFF"));
    // The name has a comma in it: only the first comma after the length separates, the rest
    // belongs to the name.
    ASSERT_TRUE(discfiles::WriteFile(Path(u"list.m3u8"_s),
                                     "#EXTM3U\n#EXTINF:30,Third, named\nmusic/3 Song.wav\n"));

    const Ran ran = Run({u"tape"_s, Path(u"music"_s), Path(u"list.m3u8"_s), u"--length=C2"_s,
                         u"--gap=0"_s, u"--leader=0"_s, u"--fit=best"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    EXPECT_TRUE(ran.Out.startsWith(u"Tape: C2 (1:00 a side), best fit, gap 0 s, leader 0 s\n"_s))
        << ran.Out.toStdString();
    EXPECT_TRUE(ran.Out.contains(u"    2     0:40  2 Song\n"_s)) << ran.Out.toStdString();
    // The playlist's track is number 4, straight after the folder's three: the file passed over
    // takes no number. The name is the playlist's own, not that of the file.
    EXPECT_TRUE(ran.Out.contains(u"    4     0:30  Third, named\n"_s)) << ran.Out.toStdString();
    EXPECT_TRUE(ran.Err.contains(u"corvelle tape: passed over "_s + Path(u"music/broken.wav"_s)))
        << ran.Err.toStdString();

    // One unreadable file among others is passed over, but when nothing is left to plan the run
    // fails.
    const Ran none = Run({u"tape"_s, Path(u"music/broken.wav"_s)});
    EXPECT_EQ(none.Exit, 1);
    EXPECT_TRUE(none.Err.contains(u"corvelle tape: There is no audio file to plan.\n"_s));
}

// A disc image whose tracks hold these samples; its sheet names them.
QString LoudImage(const QString& folder, const std::vector<tapesignals::Samples>& tracks) {
    QString cue = u"FILE \"loud.bin\" BINARY\n"_s;
    QByteArray bin;
    for (size_t i = 0; i < tracks.size(); ++i) {
        // A sector of CD audio is 2352 bytes. The division is exact because each track is filled
        // up to whole sectors below, so this is the sector at which the track starts.
        const qint64 at = bin.size() / 2352;
        // The index is minutes, seconds and sectors, 4500 sectors to the minute and 75 to the
        // second, each with two digits. A second track that follows one of 375 sectors gets
        // 00:05:00. Both places marked %1 are filled by the one track number, so the titles read
        // "Song 01", "Song 02".
        cue += u"  TRACK %1 AUDIO\n    TITLE \"Song %1\"\n    INDEX 01 %2:%3:%4\n"_s
                   .arg(i + 1, 2, 10, QLatin1Char('0'))
                   .arg(at / 4500, 2, 10, QLatin1Char('0'))
                   .arg(at / 75 % 60, 2, 10, QLatin1Char('0'))
                   .arg(at % 75, 2, 10, QLatin1Char('0'));
        QByteArray bytes(qsizetype(tracks[i].size()) * 2, '\0');
        // The byte order is set explicitly, as BINARY in the sheet means little-endian samples
        // whatever the machine's own order.
        qToLittleEndian<qint16>(tracks[i].data(), qsizetype(tracks[i].size()), bytes.data());
        // Rounds up to whole sectors and fills the rest with silence: 2353 bytes would become
        // 4704. A track that is whole already, such as 5 s with 882000 bytes or 375 sectors, stays
        // as it is.
        bytes.resize((bytes.size() + 2351) / 2352 * 2352, '\0');
        bin += bytes;
    }
    EXPECT_TRUE(discfiles::WriteFile(folder + u"/loud.bin"_s, bin));
    EXPECT_TRUE(discfiles::WriteFile(folder + u"/loud.cue"_s, cue.toUtf8()));
    return folder + u"/loud.cue"_s;
}

// The tape's sound from the command line: the gains measured and listed, the sides written
// exactly as the tape gets them, bit for bit with the level off.
TEST_F(CommandProcessTest, TapeLevelsTheTracksAndWritesTheSides) {
    using namespace tapesignals;
    // Three tracks of 5 s at -30, -18 and -8 LUFS: one below the target, one on it and one above.
    const std::vector<Samples> tracks = {AtLoudness(0, 5 * Rate, -30), AtLoudness(1, 5 * Rate, -18),
                                         AtLoudness(2, 5 * Rate, -8)};
    const QString cue = LoudImage(FDir.path(), tracks);
    // Leader, tracks and gaps take 3 + 15 + 2 = 20 s of a C2's 60 s side, so all the tracks land
    // on side A and side B stays empty.
    const Ran ran = Run({u"tape"_s, u"--image"_s, cue, u"--no-lookup"_s, u"--level=track"_s,
                         u"--leader=3"_s, u"--leader-tone=2"_s, u"--gap=1"_s, u"--length=C2"_s,
                         u"--sides-to"_s, Path(u"sides"_s), u"--json"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    const QJsonObject o = Json(ran.Out);
    EXPECT_EQ(o[u"level"_s].toString(), u"track"_s);
    EXPECT_EQ(o[u"target"_s].toInt(), -18);
    EXPECT_EQ(o[u"leader_tone"_s].toInt(), 2);
    const QJsonArray sideA = o[u"sides"_s].toArray()[0].toObject()[u"tracks"_s].toArray();
    ASSERT_EQ(sideA.size(), 3);
    // The gain is the target less the track's loudness: -18 + 30 = 12, -18 + 18 = 0 and -18 + 8 =
    // -10 dB.
    const double expected[] = {12, 0, -10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(sideA[i].toObject()[u"gain_db"_s].toDouble(), expected[i], 0.1) << i;
        EXPECT_FALSE(sideA[i].toObject()[u"held"_s].toBool());
    }
    // An empty side gets no file, neither in this list nor on the disk.
    EXPECT_EQ(o[u"side_files"_s].toArray().size(), 1);
    const QByteArray a = discfiles::ReadFile(Path(u"sides/Side A.wav"_s));
    // The leader, three tracks of 375 sectors each, two gaps.
    const qint64 frames = 3 * Rate + 3 * 375 * 588 + 2 * Rate;
    // The 44 bytes are the WAV header, and a frame is 4 bytes, two channels of 16 bits. The 20 s
    // make 882000 frames, so the file is 3528044 bytes: it ends with the last track and is not
    // filled up to the length of the side.
    EXPECT_EQ(a.size(), 44 + frames * 4);
    EXPECT_FALSE(QFile::exists(Path(u"sides/Side B.wav"_s)));
    // The leader's first two seconds are the tone of the target; the rest of it is silence.
    Samples leader(size_t(3 * Rate) * 2);
    qFromLittleEndian<qint16>(a.constData() + 44, qsizetype(leader.size()), leader.data());
    // A 1 kHz sine in both channels measures as many LUFS as its peak has dBFS, so the target
    // gives the peak directly: 32768 * 10^(-18/20) rounds to 4125.
    EXPECT_EQ(*std::max_element(leader.begin(), leader.begin() + 2 * Rate * 2),
              std::lround(32768 * std::pow(10.0, -18 / 20.0)));
    EXPECT_TRUE(
        std::all_of(leader.begin() + 2 * Rate * 2, leader.end(), [](qint16 v) { return v == 0; }));

    // Level off: the tracks' own samples, in text.
    const Ran off = Run({u"tape"_s, u"--image"_s, cue, u"--no-lookup"_s, u"--level=off"_s,
                         u"--leader=0"_s, u"--gap=0"_s, u"--sides-to"_s, Path(u"plain"_s)});
    ASSERT_EQ(off.Exit, 0) << off.Err.toStdString();
    EXPECT_TRUE(off.Out.contains(u"\nLevel: off, leader tone 0 s\n"_s)) << off.Out.toStdString();
    EXPECT_TRUE(off.Out.contains(u"\nSides: "_s + Path(u"plain/Side A.wav"_s) + u'\n'))
        << off.Out.toStdString();
    const QByteArray plain = discfiles::ReadFile(Path(u"plain/Side A.wav"_s));
    // Leader and gap are 0 in this run because either would put silence among the samples. What
    // follows the header is then the image's own data from first to last byte, so a gain, dither
    // or resampling would show.
    EXPECT_EQ(plain.mid(44), discfiles::ReadFile(FDir.path() + u"/loud.bin"_s));

    // The gains listed in text, without the sides.
    const Ran listed = Run(
        {u"tape"_s, u"--image"_s, cue, u"--no-lookup"_s, u"--target=-23"_s, u"--level=album"_s});
    ASSERT_EQ(listed.Exit, 0) << listed.Err.toStdString();
    EXPECT_TRUE(listed.Out.contains(u"\nLevel: album to -23 LUFS, leader tone 0 s\n"_s));
    // One line with a gain for each of the three tracks: they are measured and listed even when no
    // sides are written.
    EXPECT_EQ(listed.Out.count(u" dB  "_s), 3) << listed.Out.toStdString();
}

// Three requests break a rule that the arguments show by themselves and exit with 2. The fourth is
// well formed, and only looking for the sound output finds that it is not there, so it exits with
// 1. The upper limit of the leader tone is no constant: it is the leader of the same run, here 5.
TEST_F(CommandProcessTest, TapeSoundOptionsThatCannotBe) {
    const QString cue = Image(u"short"_s, {750});
    struct Case {
        QStringList Args;
        int Exit;
        QString Said;
    };
    const Case cases[] = {
        {{u"--level=loud"_s}, 2, u"--level: \"loud\" is none of off, track and album"_s},
        {{u"--target=-30"_s},
         2,
         u"--target: \"-30\" is not a whole number of LUFS from -23 to -12"_s},
        {{u"--leader=5"_s, u"--leader-tone=6"_s},
         2,
         u"--leader-tone: \"6\" is not a whole number of seconds from 0 to the leader's 5"_s},
        {{u"--tone"_s, u"--device=Nothing Here"_s},
         1,
         u"There is no sound output \"Nothing Here\""_s},
    };
    for (const Case& c : cases) {
        const Ran ran = Run(QStringList{u"tape"_s, u"--image"_s, cue, u"--no-lookup"_s} + c.Args);
        EXPECT_EQ(ran.Exit, c.Exit) << c.Args.join(u' ').toStdString();
        EXPECT_TRUE(ran.Err.contains(c.Said)) << ran.Err.toStdString();
    }
}

// The tone plays to the sound output --device names until Enter: here an ALSA device that is a
// file, in the user's own ALSA configuration.
TEST_F(CommandProcessTest, TapePlaysTheToneUntilEnter) {
    const QString raw = Path(u"deck.raw"_s);
    // ALSA reads the user's file from alsa/asoundrc under the XDG configuration folder. The device
    // defined there copies raw samples to deck.raw and passes the sound on to the null device, so
    // no sound card is needed.
    ASSERT_TRUE(QDir().mkpath(Path(u"config/alsa"_s)));
    ASSERT_TRUE(discfiles::WriteFile(
        Path(u"config/alsa/asoundrc"_s),
        u"pcm.corvelle_deck {\n type file\n slave.pcm \"null\"\n file \"%1\"\n format \"raw\"\n}\n"_s
            .arg(raw)
            .toUtf8()));
    const QString cue = Image(u"short"_s, {750});
    // Run has no part here, because the program goes on playing until it is told to stop; the test
    // has to write to it while it runs.
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.start(QStringLiteral(CORVELLE_COMMAND),
                  {u"tape"_s, u"--image"_s, cue, u"--no-lookup"_s, u"--tone"_s, u"--target=-12"_s,
                   u"--device=corvelle_deck"_s});
    ASSERT_TRUE(process.waitForStarted());
    // Waits until the file holds a second of sound, 44100 frames of 4 bytes, so that there is a
    // tone to measure before it is stopped. A new QFileInfo is made each time because one object
    // keeps the size it has read; while the file does not exist the size is 0. The message after
    // the check is evaluated only on failure, so standard error is still unread further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(raw).size() >= 44100 * 4; }, 60000))
        << process.readAllStandardError().toStdString();
    // The newline is the Enter that ends the tone; exit status 0 shows that stopping it this way
    // is the normal end.
    process.write("\n");
    process.closeWriteChannel();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitCode(), 0);
    const QString said = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(said.contains(u"Playing the calibration tone, 1 kHz at -12 LUFS, to "
                              u"\"corvelle_deck\" (ALSA)"_s))
        << said.toStdString();
    const QByteArray heard = discfiles::ReadFile(raw);
    std::vector<qint16> samples(size_t(heard.size() / 2));
    qFromLittleEndian<qint16>(heard.constData(), qsizetype(samples.size()), samples.data());
    // The peak over the whole recording, by the same rule as the leader tone: 32768 * 10^(-12/20)
    // rounds to 8231. A single sample above it, from a click at the start or the stop, would fail
    // this.
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()),
              std::lround(32768 * std::pow(10.0, -12 / 20.0)));
}

// The completion as bash runs it: the commands, a command's options, the values of one.
TEST_F(CommandProcessTest, BashCompletesCommandsAndOptions) {
    // Two files that begin alike in the folder where bash runs: only the sheet may be offered for
    // --image.
    ASSERT_TRUE(discfiles::WriteFile(Path(u"album.cue"_s), "FILE"));
    ASSERT_TRUE(discfiles::WriteFile(Path(u"album.bin"_s), ""));
    // Does what bash does on Tab: loads the script, which arrives as $0, sets the words and the
    // index of the last one, calls the function and prints its answers one to a line. For
    // "corvelle rip --to f" the index is 3. The words are pasted in as shell text, so '' stands
    // for an empty word, the cursor after a space. With no answers printf still prints an empty
    // line, which the split drops.
    auto complete = [&](const QString& words) {
        QProcess bash;
        bash.setWorkingDirectory(FDir.path());
        bash.start(u"bash"_s,
                   {u"-c"_s,
                    u"source \"$0\"; COMP_WORDS=(%1); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                    u"_corvelle; printf '%s\\n' \"${COMPREPLY[@]}\""_s.arg(words),
                    QStringLiteral(CORVELLE_COMPLETION)});
        EXPECT_TRUE(bash.waitForFinished(30000));
        EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
        return QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    };
    // The lists are compared in order, so the commands have to come first, in the order of the
    // help, and the options after them.
    EXPECT_EQ(complete(u"corvelle ''"_s), (QStringList{u"rip"_s, u"convert"_s, u"info"_s, u"tape"_s,
                                                       u"--help"_s, u"--version"_s}));
    EXPECT_EQ(complete(u"corvelle t"_s), QStringList{u"tape"_s});
    // After an option that takes a value the values are offered, not options or files.
    EXPECT_EQ(complete(u"corvelle rip --to f"_s), QStringList{u"flac"_s});
    // With two matches both are offered, and the user has to type on.
    EXPECT_EQ(complete(u"corvelle rip --re"_s), (QStringList{u"--real-time"_s, u"--release"_s}));
    EXPECT_EQ(complete(u"corvelle tape --p"_s), QStringList{u"--play"_s});
    EXPECT_EQ(complete(u"corvelle info --no"_s), QStringList{u"--no-lookup"_s});
    EXPECT_EQ(complete(u"corvelle tape --fit ''"_s), (QStringList{u"order"_s, u"best"_s}));
    EXPECT_EQ(complete(u"corvelle info --image al"_s), QStringList{u"album.cue"_s});
}

} // namespace
