#include <gtest/gtest.h>

#include "app/CopyRun.h"

namespace {

TEST(WantedTracks, NamingNoneCopiesTheDiscAndNamingSomeCopiesThose) {
    const QStringList none{QString(), QStringLiteral("  "), QString()};
    EXPECT_EQ(WantedTracks(true, none, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(WantedTracks(false, none, 3), std::vector<int>{});
    const QStringList some{QString(), QStringLiteral("b"), QStringLiteral(" "),
                           QStringLiteral(" e ")};
    EXPECT_EQ(WantedTracks(true, some, 4), (std::vector<int>{2, 4}));
    // A disc that is not ready copies only what carries a name.
    EXPECT_EQ(WantedTracks(false, some, 0), (std::vector<int>{2, 4}));
}

TEST(ProgressText, CountsTracksButNeverSideMarkers) {
    const std::vector<int> list{3, 5, -1, 7, -2};
    EXPECT_EQ(ProgressText(list, 0), QStringLiteral("1 of 3"));
    EXPECT_EQ(ProgressText(list, 2), QStringLiteral("2 of 3"));
    EXPECT_EQ(ProgressText(list, 3), QStringLiteral("3 of 3"));
}

TEST(SafeFileName, KeepsTheFileInItsFolder) {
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
    for (const auto& [name, safe] : windows)
        EXPECT_EQ(SafeFileName(QString::fromLatin1(name), true).toStdString(), safe) << name;
}

TEST(UnusedFileName, ANameUsedBeforeGetsANumber) {
    QSet<QString> used;
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A.wav"));
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A (2).wav"));
    EXPECT_EQ(UnusedFileName(QStringLiteral("A.wav"), used), QStringLiteral("A (3).wav"));
    EXPECT_EQ(UnusedFileName(QStringLiteral("a.wav"), used), QStringLiteral("a.wav"));
    // Names that look like format markers stay as they are.
    const std::pair<const char*, const char*> markers[] = {
        {"%1.wav", "%1 (2).wav"},
        {"%1 %2.wav", "%1 %2 (2).wav"},
        {"100%.wav", "100% (2).wav"},
        {"%3", "%3 (2)"},
    };
    for (const auto& [name, second] : markers) {
        EXPECT_EQ(UnusedFileName(QString::fromLatin1(name), used).toStdString(), name);
        EXPECT_EQ(UnusedFileName(QString::fromLatin1(name), used).toStdString(), second);
    }
}

} // namespace

// Speed is the run's audio so far over its wall time; the times left are what remains of the
// track and of the run at that speed, rounded up to the second.
TEST(CopyPace, SpeedAndTimesLeftFromTheAudioCopiedSoFar) {
    TCopyPace pace;
    pace.Begin(600000, 1000); // a ten-minute run
    struct Case {
        qint64 DoneMs, TrackLeftMs, NowMs;
        const char* Text;
    };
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
    EXPECT_EQ(pace.Text(1000, 2000, 1000),
              QStringLiteral("1.0\u00D7   left: track 0:02, run 1:59:59"));
}
