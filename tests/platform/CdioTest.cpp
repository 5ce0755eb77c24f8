#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cdio/logging.h>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/CDAudioCdio.h"

using namespace platform;
using namespace platform::cdtime;

namespace {

// A frame is 1/75 s, or 13.33 ms, so most frames have no exact millisecond. FramesToMs rounds down
// and MsToFrames rounds up, which makes the pair reversible: frame 74 is 986.67 ms, stored as 986,
// and 986 * 75 / 1000 = 73.95 goes back up to 74.
TEST(CdTime, FramesMillisecondsAndMsf) {
    struct Case {
        qint64 Frames;
        qint64 Ms;
        Msf Address;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0}},
        {1, 13, {0, 0, 1}},
        {2, 26, {0, 0, 2}},
        {3, 40, {0, 0, 3}},
        {74, 986, {0, 0, 74}},
        {75, 1000, {0, 1, 0}},
        {150, 2000, {0, 2, 0}}, // the lead-in: where track 1 usually starts
        {4499, 59986, {0, 59, 74}},
        {4500, 60000, {1, 0, 0}},
        {333000, 4440000, {74, 0, 0}},
        {359849, 4797986, {79, 57, 74}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Frames);
        EXPECT_EQ(FramesToMs(c.Frames), c.Ms);
        EXPECT_EQ(MsToFrames(c.Ms), c.Frames);
        EXPECT_EQ(FramesToMsf(c.Frames), c.Address);
        EXPECT_EQ(MsfToFrames(c.Address), c.Frames);
    }
}

TEST(CdTime, MillisecondsBetweenFramesGoToTheNextFrame) {
    struct Case {
        qint64 Ms;
        qint64 Frame;
    };
    // None of these values is one that FramesToMs yields. 12 ms is 0.9 of a frame and gives 1, 14
    // ms is 1.05 and gives 2, and 1001 ms is 75.075 and gives 76.
    const Case cases[] = {{1, 1}, {12, 1}, {14, 2}, {27, 3}, {999, 75}, {1001, 76}, {1013, 76}};
    for (const Case& c : cases)
        EXPECT_EQ(MsToFrames(c.Ms), c.Frame) << c.Ms;
}

TEST(CdTime, EveryFrameOfADiscComesBackFromItsMilliseconds) {
    // The range is 100 minutes of 60 seconds of 75 frames, or 450000 frames. A plain comparison
    // with FAIL, which returns from the test, reports the first bad frame instead of one failure
    // for each.
    for (qint64 frame = 0; frame <= 100 * 60 * 75; ++frame) {
        if (MsToFrames(FramesToMs(frame)) != frame || MsfToFrames(FramesToMsf(frame)) != frame)
            FAIL() << "frame " << frame;
    }
}

// A play runs from a track's start to its start plus its length, each rounded down to a
// millisecond on its own; the frame it ends on must still be the next track's start.
TEST(CdTime, StartPlusLengthEndsOnTheNextTrack) {
    // The rounding repeats every three frames (40 ms), so three seconds of starts meet every
    // pairing of remainders. The two roundings together lose under 1.34 ms, far less than a frame:
    // start 152 is 2026 ms and length 2 is 26 ms, and their sum of 2052 ms is 153.9 frames, which
    // rounds up to 154.
    for (qint64 start = 150; start < 150 + 3 * 75; ++start)
        for (qint64 length = 1; length < 20 * 75; ++length)
            if (MsToFrames(FramesToMs(start) + FramesToMs(length)) != start + length)
                FAIL() << start << " + " << length;
}

TEST(CdToc, StartsAndLengthsInMilliseconds) {
    CdToc toc;
    // Starts are absolute frames, while StartMs and LengthMs take track numbers counted from 1.
    // Track 3 starts at 30001 / 75 s = 400013.33 ms, rounded down. The last track has no
    // successor, so its length runs to LeadOut.
    toc.Starts = {150, 16000, 30001};
    toc.LeadOut = 45000;
    ASSERT_TRUE(toc.Valid());
    EXPECT_EQ(toc.Tracks(), 3);
    EXPECT_EQ(toc.StartMs(1), 2000);
    EXPECT_EQ(toc.StartMs(3), 400013);
    EXPECT_EQ(toc.LengthMs(1), 211333); // (16000 - 150) frames
    EXPECT_EQ(toc.LengthMs(2), 186680); // (30001 - 16000) frames
    EXPECT_EQ(toc.LengthMs(3), 199986); // up to the lead-out
}

// A CD-Extra disc: twelve audio tracks, then the data track of the second session; a
// mixed-mode disc: its data track first, then the audio. Neither data track is a track of
// the player.
TEST(CdToc, TheDataTrackBeforeOrAfterTheAudioIsNoTrack) {
    struct Case {
        std::vector<qint64> Starts;
        std::vector<bool> Audio;
        qint64 LeadOut;
        int Tracks;
        qint64 AudioLeadOut;
        qint64 DataStart;
        qint64 LeadingData = -1;
    };
    const Case cases[] = {
        {{150, 20000, 40000}, {true, true, true}, 60000, 3, 60000, -1},
        {{150, 20000, 60000}, {true, true, false}, 90000, 2, 60000 - 11400, 60000},
        // Written without the session gap: the audio still ends before the data.
        {{150, 20000, 25000}, {true, true, false}, 90000, 2, 25000, 25000},
        // The player's track 1 is the disc's track 2, the first audio track.
        {{150, 20000, 40000}, {false, true, true}, 60000, 2, 60000, -1, 150},
    };
    for (const Case& c : cases) {
        const CdToc toc = AudioToc(c.Starts, c.Audio, c.LeadOut, 1);
        SCOPED_TRACE(::testing::PrintToString(c.Starts));
        EXPECT_TRUE(toc.Valid());
        EXPECT_EQ(toc.Tracks(), c.Tracks);
        EXPECT_EQ(toc.Starts.front(), c.Starts[c.LeadingData < 0 ? 0 : 1]);
        EXPECT_EQ(toc.LeadOut, c.AudioLeadOut);
        EXPECT_EQ(toc.DataStart, c.DataStart);
        EXPECT_EQ(toc.LeadingData, c.LeadingData);
        EXPECT_EQ(toc.FirstTrack, c.LeadingData < 0 ? 1 : 2);
    }
    // A disc of data alone has no track to play.
    EXPECT_FALSE(AudioToc({150}, {false}, 60000).Valid());
}

// What a lookup identifies the disc by: logical sectors, with the disc's first number, and
// for a CD-Extra disc where its data track ends (the disc's own lead-out).
TEST(CdToc, InSectorsForALookup) {
    CdToc toc = AudioToc({150, 20000, 60000}, {true, true, false}, 90000);
    toc.FirstTrack = 2;
    EXPECT_EQ(toc.Sectors(),
              (DiscToc{2, {0, 19850}, 60000 - 11400 - 150, 60000 - 150, 90000 - 150}));
    EXPECT_EQ(AudioToc({183, 9733}, {true, true}, 20000).Sectors(),
              (DiscToc{1, {33, 9583}, 19850, -1, -1}));
    EXPECT_EQ(AudioToc({150, 9733}, {false, true}, 20000).Sectors(),
              (DiscToc{2, {9583}, 19850, -1, -1, 0}));
}

TEST(CdToc, ATableThatCannotBeADiscIsInvalid) {
    struct Case {
        std::vector<qint64> Starts;
        qint64 LeadOut;
        bool Valid;
    };
    // A valid table has at least one track, no negative start, strictly rising starts and a
    // lead-out beyond the last start. A track of one frame (150 to 151) is still allowed, while a
    // lead-out equal to the last start is not.
    const Case cases[] = {
        {{150}, 151, true},       {{}, 1000, false},        {{150, 150}, 1000, false},
        {{150, 90}, 1000, false}, {{150, 900}, 900, false}, {{-1, 900}, 1000, false},
    };
    for (const Case& c : cases) {
        CdToc toc;
        toc.Starts = c.Starts;
        toc.LeadOut = c.LeadOut;
        EXPECT_EQ(toc.Valid(), c.Valid) << ::testing::PrintToString(c.Starts) << " " << c.LeadOut;
    }
}

// The audio status byte of the sub-channel, as MMC numbers it.
enum : int {
    StInvalid = 0x00,
    StPlay = 0x11,
    StPaused = 0x12,
    StCompleted = 0x13,
    StError = 0x14,
    StNoStatus = 0x15,
};

TEST(SubChannel, AudioStatusGivesTheMode) {
    EXPECT_EQ(ModeFromAudioStatus(StPlay), CDMode::Playing);
    EXPECT_EQ(ModeFromAudioStatus(StPaused), CDMode::Paused);
    // A status outside the known set, such as 0x42, counts as stopped. The casts give the list a
    // single type, since the enumerators and a plain int would not deduce one together.
    for (int status : {int(StInvalid), int(StCompleted), int(StError), int(StNoStatus), 0x42})
        EXPECT_EQ(ModeFromAudioStatus(status), CDMode::Stopped) << status;
}

TEST(SubChannel, AudioStatusTellsWhenAnAnalogPlayIsOver) {
    // Position matters only when the status does not settle the question. StInvalid at 500 is
    // taken as still running, but at 999, the last frame before the end, as finished. StError
    // fails and StCompleted or StNoStatus ends the play whatever the position.
    struct Case {
        int Status;
        qint64 Position;
        AnalogProgress Progress;
    };
    // The play ends before frame 1000.
    const Case cases[] = {
        {StPlay, 999, AnalogProgress::Running},    {StPaused, 500, AnalogProgress::Running},
        {StCompleted, 999, AnalogProgress::Ended}, {StNoStatus, 0, AnalogProgress::Ended},
        {StError, 500, AnalogProgress::Failed},    {StInvalid, 500, AnalogProgress::Running},
        {StInvalid, 999, AnalogProgress::Ended},   {0x42, 1000, AnalogProgress::Ended},
        {StPlay, 1200, AnalogProgress::Running}, // the drive says it plays: believe it
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnalogProgressOf(c.Status, c.Position, 1000), c.Progress)
            << c.Status << " at " << c.Position;
}

TEST(MediaWatch, PolledSamplesBecomeArrivalsAndRemovals) {
    using Change = MediaWatch::Change;
    // The first field is the tray (0 closed, 1 open, -1 unknown), the second whether a disc is
    // seen. A disc counts as present unless the tray is known to be open, so openDisc is no
    // arrival until the tray closes, and an unknown tray leaves the disc flag to decide alone.
    const MediaSample closedDisc{0, true}, closedEmpty{0, false}, open{1, false}, openDisc{1, true},
        unknownDisc{-1, true}, unknownEmpty{-1, false};
    struct Case {
        const char* Name;
        std::vector<MediaSample> Samples;
        std::vector<Change> Changes; // after each sample but the first
    };
    const Case cases[] = {
        {"tray opened on a disc", {closedDisc, open}, {Change::Removed}},
        {"tray closed with nothing in it", {open, closedEmpty}, {Change::None}},
        {"disc put in", {closedEmpty, closedDisc}, {Change::Arrived}},
        {"disc put in the open tray, then closed",
         {open, openDisc, closedDisc},
         {Change::None, Change::Arrived}},
        {"nothing changes", {closedDisc, closedDisc, closedDisc}, {Change::None, Change::None}},
        {"nothing in it for a while",
         {closedEmpty, closedEmpty, open, open},
         {Change::None, Change::None, Change::None}},
        {"a drive that cannot tell its tray",
         {unknownEmpty, unknownDisc, unknownEmpty},
         {Change::Arrived, Change::Removed}},
        {"out and in again", {closedDisc, open, closedDisc}, {Change::Removed, Change::Arrived}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MediaWatch watch;
        // The first sample only sets the baseline and reports no change, even with a disc already
        // in. Changes is therefore one shorter than Samples, and sample i is checked against entry
        // i - 1.
        ASSERT_EQ(watch.Feed(c.Samples.front()), Change::None); // where things stand
        for (std::size_t i = 1; i < c.Samples.size(); ++i)
            EXPECT_EQ(watch.Feed(c.Samples[i]), c.Changes[i - 1]) << "sample " << i;
    }
}

// Captures what is written to a file descriptor (1 for standard output) while it lives.
class Captured {
public:
    explicit Captured(int fd) : FFd(fd), FFile(std::tmpfile()) {
        // Text still buffered by stdio belongs to the old destination, so it is flushed before the
        // descriptor is redirected. Otherwise it would turn up in the captured text.
        std::fflush(nullptr);
        FSaved = ::dup(fd);
        ::dup2(::fileno(FFile), fd);
    }
    ~Captured() {
        // Restores the descriptor when the test left early without calling Take, so later output
        // is not lost in the temporary file.
        if (FSaved >= 0) Take();
        std::fclose(FFile);
    }
    // Ends the capture and returns the text. It closes the saved descriptor, so it may be called
    // only once for each object.
    std::string Take() {
        // Pending output has to be flushed while the descriptor still points at the file, or it
        // would go to the restored stream and be missing from the result.
        std::fflush(nullptr);
        ::dup2(FSaved, FFd);
        ::close(FSaved);
        FSaved = -1;
        std::string text;
        std::rewind(FFile);
        // The character stays an int until it has been compared, so that a byte of 0xFF is not
        // mistaken for EOF.
        for (int c; (c = std::fgetc(FFile)) != EOF;)
            text += char(c);
        return text;
    }

private:
    int FFd;
    std::FILE* FFile;
    // Holds the duplicate of the original descriptor during the capture, and -1 once it has been
    // put back.
    int FSaved = -1;
};

bool MachineHasCDDrive() {
    for (const char* node : {"/dev/cdrom", "/dev/sr0", "/dev/sr1", "/dev/scd0"})
        if (QFileInfo::exists(QString::fromLatin1(node))) return true;
    return false;
}

TEST(CdioCDAudio, NoDriveMeansNoServiceAndAReason) {
    // With a drive present the call may well succeed, so the expectations below hold only on
    // machines without one.
    if (MachineHasCDDrive()) GTEST_SKIP() << "this machine has a CD drive";
    CDLine line;
    QString why;
    EXPECT_EQ(CreateCdioCDAudio(line, &why), nullptr);
    EXPECT_FALSE(why.isEmpty());
}

TEST(CdioCDAudio, LibcdioMessagesStayOffStandardOutput) {
    CDLine line;
    QString why;
    // Both captures begin before the service is created, so messages from its start-up are caught
    // as well as the two logged by hand below.
    Captured out(STDOUT_FILENO);
    Captured err(STDERR_FILENO);
    const std::unique_ptr<CDAudio> cd = CreateCdioCDAudio(line, &why);
    cdio_warn("a warning %d", 1);
    cdio_info("a note");
    // Take restores the descriptor before the comparison is made, so a failure message still
    // reaches the real output.
    EXPECT_EQ(out.Take(), "");
    EXPECT_EQ(err.Take(), "");
}

// The texts libcdio gives, through its own reader of CUE sheets in place of a drive: the
// disc's and each audio track's, the tracks counted from the disc's first.
TEST(CdioText, TheDiscsAndEachTracksTexts) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile bin(dir.filePath(QStringLiteral("disc.bin")));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    // The image is 300 sectors of 2352 bytes, or four seconds. The last index, 00:03:00, is sector
    // 225, which leaves track 3 one second of audio.
    ASSERT_TRUE(bin.write(QByteArray(2352 * 300, '\0')) == 2352 * 300);
    bin.close();
    QFile cue(dir.filePath(QStringLiteral("disc.cue")));
    ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("TITLE \"Album\"\nPERFORMER \"Band\"\nFILE \"disc.bin\" BINARY\n"
              "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
              "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    PERFORMER \"Guest\"\n"
              "    SONGWRITER \"Writer\"\n    INDEX 01 00:02:00\n"
              "  TRACK 03 AUDIO\n    INDEX 01 00:03:00\n");
    cue.close();
    const std::optional<CDText> text = ReadCdioText(QFile::encodeName(cue.fileName()), true);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Title, QStringLiteral("Album"));
    EXPECT_EQ(text->Performer, QStringLiteral("Band"));
    // Track 1 does not inherit the disc's performer. Track 3 has no text at all and gets no entry,
    // so the list can be shorter than the disc's track count.
    const std::vector<CDTextTrack> tracks = {
        {QStringLiteral("One"), {}, {}},
        {QStringLiteral("Two"), QStringLiteral("Guest"), QStringLiteral("Writer")}};
    EXPECT_EQ(text->Tracks, tracks);
    EXPECT_FALSE(ReadCdioText(QFile::encodeName(dir.filePath(QStringLiteral("none.cue"))), true));
}

} // namespace
