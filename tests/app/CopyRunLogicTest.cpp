/*
 * Checks the decisions and wording of a copy run on plain values, with no disc, window or running
 * clock: which tracks are copied, what their files are called, and what the progress, speed and
 * closing texts say. Most tests walk a table of inputs and expected results and label a failing
 * row with its name. Two helpers carry state from call to call, so the order of those calls
 * matters: the set of used file names grows with each name given out, and the pace counts from its
 * last Begin.
 */
#include <gtest/gtest.h>

#include "run/CopyRun.h"
#include "verify/CopyLog.h"

namespace {

TEST(WantedTracks, NamingNoneCopiesTheDiscAndNamingSomeCopiesThose) {
    // The list is indexed from 0 and tracks from 1, so entry i names track i + 1. Blanks alone
    // count as no name: a ready disc of 3 tracks is then copied whole, one that is not ready gives
    // an empty list.
    const QStringList none{QString(), QStringLiteral("  "), QString()};
    EXPECT_EQ(WantedTracks(true, none, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WantedTracks(false, none, 3), std::vector<int>{});
    // Only entries 1 and 3 hold more than spaces, which gives tracks 2 and 4. The spaces around
    // "e" do not stop it from counting as a name.
    const QStringList some{QString(), QStringLiteral("b"), QStringLiteral(" "),
                           QStringLiteral(" e ")};
    EXPECT_EQ(WantedTracks(true, some, 4), (std::vector<int>{2, 4}));
    // A disc that is not ready copies only what carries a name.
    EXPECT_EQ(WantedTracks(false, some, 0), (std::vector<int>{2, 4}));
}

TEST(ProgressText, CountsTracksButNeverSideMarkers) {
    // Positive entries are track numbers, negative ones side markers. Both take up an index, but
    // only the three tracks count towards the total.
    const std::vector<int> list{3, 5, -1, 7, -2};
    EXPECT_EQ(ProgressText(list, 0), QStringLiteral("1 of 3"));
    // Index 2 is the marker -1. Tracks 3 and 5 come before it, so the text stays at 2 until index
    // 3 reaches track 7.
    EXPECT_EQ(ProgressText(list, 2), QStringLiteral("2 of 3"));
    EXPECT_EQ(ProgressText(list, 3), QStringLiteral("3 of 3"));
}

TEST(SafeFileName, KeepsTheFileInItsFolder) {
    // Without the Windows rules only the slash is replaced, and a name that is exactly "." or ".."
    // gets an underscore in front. "../x" needs none, since replacing its slash already leaves an
    // ordinary name. Backslashes and outer spaces stay.
    const std::pair<const char*, const char*> cases[] = {
        {"Song", "Song"},
        {"AC/DC", "AC-DC"},
        {"../x", "..-x"},
        {"..", "_.."},
        {".", "_."},
        {"a\\b", "a\\b"},
        {"  spaced  ", "  spaced  "},
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(SafeFileName(QString::fromLatin1(name)), QLatin1String(safe)) << name;
    // By Windows' rules, what names another file or none there goes too.
    const std::pair<const char*, const char*> windows[] = {
        {"AC/DC: Live", "AC-DC- Live"},
        {"a\\b", "a-b"},
        {"Why? *Now*", "Why- -Now-"},
        {"<\"Best\"> | more", "--Best-- - more"},
        {"Song", "Song"},
        {"Tab\there\x01\x1f", "Tab-here--"},
        {"What? Yes: No*", "What- Yes- No-"},
        // Windows drops trailing dots and spaces: the name would be another's.
        {"Vol. 2.", "Vol. 2"},
        {"Live  ", "Live"},
        {"Live. . ", "Live"},
        {"..", "_"},
        {" .", ""},
        // Device names, in any case and with any extension, name no file.
        {"CON", "CON_"},
        {"con.flac", "con_.flac"},
        {"Aux", "Aux_"},
        {"NUL.tar.gz", "NUL_.tar.gz"},
        {"PRN .txt", "PRN_ .txt"},
        {"COM1", "COM1_"},
        {"lpt9.wav", "lpt9_.wav"},
        {"COM0", "COM0"},
        {"COM10", "COM10"},
        {"CONCERT", "CONCERT"},
        {"Live at CON", "Live at CON"},
    };
    // Under these rules the result can be empty: " ." is not a lone dot, so it gets no underscore,
    // and dropping its trailing dot and space leaves nothing. ".." ends as "_", which is what
    // "_.." leaves once its trailing dots go.
    for (const auto& [name, safe] : windows)
        EXPECT_EQ(SafeFileName(QString::fromLatin1(name), true).toStdString(), safe) << name;
}

TEST(UnusedFileName, ANameUsedBeforeGetsANumber) {
    // Each call adds the name it returns, so one set has to serve all the names that must differ
    // from one another.
    QSet<QString> used;
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A.wav"));
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A (2).wav"));
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A (3).wav"));
    // Names are compared with regard to case: "a.wav" is free although "A.wav" is taken.
    EXPECT_EQ(UnusedFileName(QStringLiteral("a.wav"), used), QStringLiteral("a.wav"));
    // Names that look like format markers stay as they are.
    const std::pair<const char*, const char*> markers[] = {
        {"%1.wav", "%1 (2).wav"},
        {"%1 %2.wav", "%1 %2 (2).wav"},
        {"100%.wav", "100% (2).wav"},
        {"%3", "%3 (2)"},
    };
    // Each name is asked for twice, first to enter it in the set and then to force a number. A
    // name pasted into a QString::arg pattern too early would have its own "%1" replaced. "%3" has
    // no extension, so its number goes at the end.
    for (const auto& [name, second] : markers) {
        EXPECT_EQ(UnusedFileName(QString::fromLatin1(name), used).toStdString(), name);
        EXPECT_EQ(UnusedFileName(QString::fromLatin1(name), used).toStdString(), second);
    }
}

// The word at the end of a run: what it made, how it was checked, and whether that is a fault
// (red) or not.
TEST(RunSummary, SaysWhatTheRunMadeAndHowItWasChecked) {
    using TFiles = TRunSummary::TFiles;
    // The two counts are files made and files wanted. When they are equal the text gives one
    // number, while 5 and 7 read "5 of 7" and make the run a fault.
    const TFiles waves{QStringLiteral("wave"), QStringLiteral("/music"), 7, 7};
    struct Case {
        const char* what;
        // Filled by position: the files, the tracks played to tape, how the run ended early, the
        // check's text, whether a copy mismatched, and the frames lost. Members left out keep
        // their defaults, so a change of order in the struct changes what these rows mean.
        TRunSummary summary;
        const char* text;
        // True for a failure, missing files, a mismatch or lost frames. An abort is no fault, nor
        // is a run that copied nothing.
        bool fault;
    };
    const Case cases[] = {
        {"waves, all accurate",
         {{waves}, 0, {}, QStringLiteral("7 of 7 accurately ripped")},
         "7 wave files in /music; 7 of 7 accurately ripped",
         false},
        {"one file, nothing checked",
         {{{QStringLiteral("wave"), QStringLiteral("/m"), 1, 1}}},
         "1 wave file in /m",
         false},
        {"a tape and the files of the rest",
         {{{QStringLiteral("FLAC"), QStringLiteral("/flac"), 2, 2}}, 5},
         "5 tracks played to tape, 2 FLAC files in /flac",
         false},
        {"one track to tape", {{}, 1}, "1 track played to tape", false},
        {"files not made",
         {{waves, {QStringLiteral("MP3"), QStringLiteral("/mp3"), 5, 7}},
          0,
          {},
          QStringLiteral("checksums in the log")},
         "7 wave files in /music, 5 of 7 MP3 files in /mp3; checksums in the log",
         true},
        {"aborted",
         {{{QStringLiteral("wave"), QStringLiteral("/m"), 2, 2}}, 0, QStringLiteral("aborted")},
         "aborted: 2 wave files in /m",
         false},
        {"aborted at once", {{}, 0, QStringLiteral("aborted")}, "aborted: nothing copied", false},
        {"failed",
         {{{QStringLiteral("wave"), QStringLiteral("/m"), 1, 1}},
          0,
          QStringLiteral("failed: the disc cannot be read")},
         "failed: 1 wave file in /m",
         true},
        {"a mismatch",
         {{waves}, 0, {}, QStringLiteral("5 of 7 accurately ripped, 2 do NOT match"), true},
         "7 wave files in /music; 5 of 7 accurately ripped, 2 do NOT match",
         true},
        {"frames lost",
         {{waves}, 0, {}, {}, false, QStringLiteral("frames lost: 9 (0.00 s) in Track 1.wav")},
         "7 wave files in /music; frames lost: 9 (0.00 s) in Track 1.wav",
         true},
        {"nothing", {}, "nothing copied", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tape comes before files, joined by commas; the check or the lost frames follow a
        // semicolon. An early end goes in front, cut at its colon: "failed: the disc cannot be
        // read" shows as "failed: ".
        EXPECT_EQ(c.summary.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.summary.Fault(), c.fault);
    }
}

// How a run's copies were checked, from its log: the AccurateRip verdicts of the tracks that
// have checksums.
TEST(RunSummary, TheChecksTakenFromTheLog) {
    using Kind = verify::ArVerdict::Kind;
    // Builds a log with one track per verdict. With sums false the tracks carry no checksums, as
    // when the audio came through the sound card.
    const auto log = [](std::vector<Kind> verdicts, bool sums = true) {
        verify::CopyLog log;
        for (Kind kind : verdicts) {
            verify::LogTrack track;
            if (sums) track.Sums = verify::TrackSums{1, 2, 3, 4};
            track.Verdict.Result = kind;
            log.Tracks.push_back(track);
        }
        return log;
    };
    struct Case {
        const char* what;
        verify::CopyLog log;
        // Whether the AccurateRip lookup is still under way. It changes the text only if some
        // track has checksums: the sound card row is busy and still expects an empty text.
        bool busy;
        const char* text;
        bool mismatch;
    };
    // Once one track is accurate or mismatched, the total takes in tracks the database lacks too:
    // one accurate, one mismatched and one not found give "1 of 3".
    const Case cases[] = {
        {"all accurate", log({Kind::Accurate, Kind::Accurate}), false, "2 of 2 accurately ripped",
         false},
        {"one does not match", log({Kind::Accurate, Kind::Mismatch, Kind::NotInDatabase}), false,
         "1 of 3 accurately ripped, 1 do NOT match", true},
        {"the lookup under way", log({Kind::NotChecked}), true, "asking AccurateRip", false},
        {"a disc the database lacks", log({Kind::NotInDatabase}), false,
         "not in the AccurateRip database; checksums in the log", false},
        {"offline, or files", log({Kind::NotChecked}), false, "checksums in the log", false},
        {"the sound card's audio", log({Kind::NotChecked}, false), true, "", false},
        {"a tape alone", {}, false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so the row passes only if VerificationText
        // sets the flag itself, even for an empty log.
        bool mismatch = !c.mismatch;
        EXPECT_EQ(VerificationText(c.log, c.busy, mismatch), QString::fromUtf8(c.text));
        EXPECT_EQ(mismatch, c.mismatch);
    }
}

} // namespace

// Speed is the run's audio so far over its wall time; the times left are what remains of the
// track and of the run at that speed, rounded up to the second.
TEST(CopyPace, SpeedAndTimesLeftFromTheAudioCopiedSoFar) {
    TCopyPace pace;
    // Takes the run's audio length and the starting time, both in milliseconds. Later times are
    // measured from that start, so 11000 means ten seconds gone.
    pace.Begin(600000, 1000); // a ten-minute run
    struct Case {
        qint64 DoneMs, TrackLeftMs, NowMs;
        const char* Text;
    };
    // Third row: 124 s of audio in 10 s is 12.4 times real time. The track's 56 s then take 4.5 s,
    // shown as 0:05, and the run's remaining 476 s take 38.4 s, shown as 0:39. With no audio
    // copied or no time gone there is no speed to divide by, so the text is empty.
    for (const Case& c : {
             Case{0, 180000, 5000, ""},    // nothing copied yet
             Case{5000, 180000, 1000, ""}, // no time gone
             Case{124000, 56000, 11000, "12.4\u00D7   left: track 0:05, run 0:39"},
             Case{30000, 150000, 31000, "1.0\u00D7   left: track 2:30, run 9:30"},
             Case{599000, 1000, 61000, "10.0\u00D7   left: track 0:01, run 0:01"},
             Case{600000, 0, 61000, "10.0\u00D7   left: track 0:00, run 0:00"},
         })
        EXPECT_EQ(pace.Text(c.DoneMs, c.TrackLeftMs, c.NowMs), QString::fromUtf8(c.Text))
            << c.DoneMs << " at " << c.NowMs;
    // A run of more than an hour at real time.
    pace.Begin(2 * 3600000, 0);
    // The second Begin replaces the first run's length and start. Of 7200 s one is done at speed
    // 1.0, leaving 7199 s, or 1:59:59; the hours appear only when there are some.
    EXPECT_EQ(pace.Text(1000, 2000, 1000),
              QStringLiteral("1.0\u00D7   left: track 0:02, run 1:59:59"));
}
