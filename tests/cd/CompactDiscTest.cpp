/*
 * Checks a CD player device against a simulated drive, clock, message dialog and audio line, so
 * that no hardware is needed and hardly any real time passes. A test first puts the drive into the
 * wanted state, then creates the device, which looks at the drive while it is being constructed.
 * Commands go to the device, simulated time is moved on by hand, and the pending Qt events are
 * then handled. The results are read from the device's state, from the drive behind it, and from
 * counters that the device's callbacks fill in the fixture.
 */
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "cd/CompactDisc.h"
#include "cd/DiscNames.h"
#include "common/SimFixture.h"
#include "platform/DiscFiles.h"
#include "platform/VirtualDrive.h"

namespace {

using platform::DiscImage;

// CD audio has 44100 stereo frames a second and 75 sectors a second: 44100 / 75 = 588. A frame is
// two 16-bit samples, hence the factor 2 wherever samples are counted below.
constexpr int FramesPerSector = 588;

// Sample bytes that differ in every sector and every track, so a misplaced read shows.
std::vector<char> Samples(qint64 sectors) {
    std::vector<char> bytes(static_cast<size_t>(sectors) * DiscImage::SectorBytes);
    // The fixed seed gives the same bytes on each call, so a shorter run of sectors is a prefix of
    // a longer one.
    quint32 x = 12345;
    for (char& b : bytes) {
        // The unsigned product wraps modulo 2^32, which is well defined. The top byte is taken
        // because the low bits of such a generator repeat after short periods.
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    return bytes;
}

class CompactDiscTest : public SimTest {
protected:
    // Shortens the program's timer intervals by this factor. The simulated clock is separate:
    // tests move it in unscaled disc milliseconds through Advance.
    double Scale() const override { return 1000.0; }

    // A disc of tracks with these lengths in sectors (75 a second).
    void LoadDisc(const std::vector<qint64>& sectors) {
        qint64 total = 0;
        for (qint64 s : sectors)
            total += s;
        // The samples stay in the fixture so that a test can compare what was heard with what lies
        // on the disc. Track n starts after the summed sectors of the tracks before it.
        FSamples = Samples(total);
        Sim().Drive().Load(platform::CreateMemoryImage(sectors, FSamples, QStringLiteral("test")));
    }
    // Five tracks: 2 s, 3 s, 4 s, 6 s and 2 s.
    void LoadFiveTracks() { LoadDisc({150, 225, 300, 450, 150}); }

    // Call this after the drive has been set up, since an open tray or a refused open is dealt
    // with during construction. The callbacks are attached afterwards, so whatever the constructor
    // raises directly reaches no counter.
    void MakeDevice() {
        FCD = std::make_unique<TCompactDisc>(nullptr);
        FCD->SetProgressInterval(1000);
        FCD->OnTrackFinish = [this](QObject*) { ++FFinished; };
        FCD->OnDoorChange = [this](QObject*, TLastDoorAction a) { FDoor.push_back(a); };
        FCD->OnProgress = [this](QObject*) { ++FProgress; };
    }
    void Advance(qint64 ms) {
        // The clock moves in one jump. The events must be handled after it, or notifications that
        // were queued by the jump would still be waiting when the test checks its counters.
        Sim().Clock().AdvanceMs(ms);
        QCoreApplication::processEvents();
    }
    void TearDown() override {
        // The device stops a playing drive as it is destroyed, so it has to go before the base
        // fixture cleans up.
        FCD.reset();
        SimTest::TearDown();
    }

    std::unique_ptr<TCompactDisc> FCD;
    std::vector<char> FSamples;
    int FFinished = 0;
    int FProgress = 0;
    std::vector<TLastDoorAction> FDoor;
};

TEST(TrackLengthText, MinutesAndSecondsAndHoursFromAnHourOn) {
    // Milliseconds are cut off, not rounded: 215999 ms is 215 whole seconds, so 3:35 and not 3:36.
    // From an hour on the minutes get two digits: 3665 s is 1:01:05.
    const std::pair<qint64, const char*> cases[] = {
        {215999, "3:35"},  {240500, "4:00"},   {0, "0:00"},          {59999, "0:59"},
        {600000, "10:00"}, {3599999, "59:59"}, {3665000, "1:01:05"}, {36000000, "10:00:00"},
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(FormatTrackLength(ms), QLatin1String(text)) << ms;
}

TEST_F(CompactDiscTest, NoDriveMeansNothingHappens) {
    Sim().UseNoDrive();
    MakeDevice();
    EXPECT_FALSE(FCD->HasDrive());
    EXPECT_EQ(FCD->Status(), csUnknown);
    EXPECT_EQ(FCD->TotalTracks(), 0);
    FCD->Play(1);
    FCD->Stop();
    FCD->OpenDoor();
    FCD->CloseDoor();
    FCD->Refresh();
    EXPECT_TRUE(FCD->TrackLengths().empty());
    EXPECT_TRUE(FDoor.empty());
    EXPECT_EQ(FFinished, 0);
}

TEST_F(CompactDiscTest, ADriveThatCannotBeOpenedIsReportedOnceAndLeftAlone) {
    LoadFiveTracks();
    Sim().Drive().RefuseOpens(platform::cdeNoPermission);
    MakeDevice();
    const QStringList shown = Sim().SimDialog().Texts(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(Sim().Drive().ErrorText(platform::cdeNoPermission)))
        << shown[0].toStdString();
    EXPECT_FALSE(FCD->HasDrive());
    EXPECT_EQ(FCD->Status(), csUnknown);
    // The drive would now accept an open, yet the commands that follow still do nothing: the
    // device does not try again after a failure at creation.
    Sim().Drive().RefuseOpens(platform::cdeNone);
    FCD->Play(1);
    FCD->OpenDoor();
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_FALSE(Sim().Drive().TrayOpen());
    EXPECT_EQ(Sim().SimDialog().Log.size(), 1u);
}

TEST_F(CompactDiscTest, NoDiscInTheDrive) {
    MakeDevice();
    EXPECT_TRUE(FCD->HasDrive());
    EXPECT_FALSE(FCD->HasDisc());
    EXPECT_EQ(FCD->Status(), csNoDisc);
    EXPECT_EQ(FCD->TotalTracks(), 0);
    FCD->Play(1);
    // Track 0 stands for no current track. A refused Play must leave it so.
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    EXPECT_FALSE(Sim().Drive().Playing());
}

TEST_F(CompactDiscTest, TheTrackTableListsLengthsInMilliseconds) {
    // Lengths only: the table needs no samples.
    Sim().Drive().Load(platform::CreateMemoryImage({18038, 16200, 75}, {}, QStringLiteral("t")));
    MakeDevice();
    EXPECT_EQ(FCD->Status(), csReady);
    EXPECT_EQ(FCD->TotalTracks(), 3);
    ASSERT_EQ(FCD->TrackLengths().size(), 3u);
    EXPECT_EQ(FCD->TrackLengths()[0].Text, QStringLiteral("4:00"));
    // The division drops the fraction: 18038000 / 75 is 240506.67. The text drops the remaining
    // milliseconds too.
    EXPECT_EQ(FCD->TrackLengths()[0].Ms, 240506); // 18038 x 1000 div 75
    EXPECT_EQ(FCD->TrackLengths()[1].Text, QStringLiteral("3:36"));
    EXPECT_EQ(FCD->TrackLengths()[2].Ms, 1000);
}

// The data session of a CD-Extra disc is no track: not listed, not in the disc key, not
// played, and the last audio track ends where the data begins.
TEST_F(CompactDiscTest, ACDExtraDiscHoldsItsAudioTracksOnly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file spans 525 sectors: 150 for track 1, 75 for track 2 and 300 for the data track. Cue
    // times are minutes, seconds and sectors, so 00:02:00 is sector 150 and 00:03:00 is sector
    // 225.
    ASSERT_TRUE(discfiles::WriteFile(dir.filePath(QStringLiteral("disc.bin")),
                                     discfiles::Samples(588 * (150 + 75 + 300), 1)));
    const QString cue = dir.filePath(QStringLiteral("disc.cue"));
    ASSERT_TRUE(discfiles::WriteFile(cue, "FILE disc.bin BINARY\n"
                                          "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                                          "TRACK 02 AUDIO\nINDEX 01 00:02:00\n"
                                          "TRACK 03 MODE2/2352\nINDEX 01 00:03:00\n"));
    QString error;
    std::unique_ptr<DiscImage> image = platform::OpenCueImage(cue, &error);
    ASSERT_TRUE(image) << error.toStdString();
    Sim().Drive().Load(std::move(image));
    MakeDevice();

    EXPECT_EQ(FCD->TotalTracks(), 2);
    ASSERT_EQ(FCD->TrackLengths().size(), 2u);
    EXPECT_EQ(FCD->TrackLengths()[1].Ms, 1000);
    // The key holds the last digit of each length, 2000 and 1000, then a blank and their sum. A
    // listed data track would change both parts.
    EXPECT_EQ(DiscKeyOf(FCD->TrackLengths()), QStringLiteral("00 3000"));
    FCD->Play(3);
    EXPECT_FALSE(Sim().Drive().Playing());
    FCD->Play(2);
    // One second, 44100 frames, is left. Had track 2 run on to the end of the disc, the 300 data
    // sectors would be counted as well.
    EXPECT_EQ(Sim().Drive().FramesLeft(), 75 * FramesPerSector);
    Advance(1010);
    EXPECT_EQ(FFinished, 1);
}

TEST_F(CompactDiscTest, PlayingATrackToItsEndFinishesOnce) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(6);
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    // Zero means the current track, and with nothing playing there is none to restart.
    FCD->Play(0);
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    EXPECT_FALSE(Sim().Drive().Playing());

    FCD->Play(5);
    EXPECT_EQ(FCD->Status(), csPlaying);
    EXPECT_EQ(FCD->CurrentTrack(), 5);
    // The two steps enclose the end of the two-second track: no finish at 1990 ms, one at 2010 ms.
    Advance(1990);
    EXPECT_EQ(FFinished, 0);
    Advance(20);
    EXPECT_EQ(FFinished, 1);
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    EXPECT_EQ(FCD->Status(), csReady);
    Advance(5000);
    EXPECT_EQ(FFinished, 1);
}

TEST_F(CompactDiscTest, PlayZeroRestartsTheCurrentTrack) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(4);
    Advance(3000);
    EXPECT_GE(FCD->PositionMS(), 2900);
    FCD->Play(0);
    EXPECT_EQ(FCD->CurrentTrack(), 4);
    EXPECT_LT(FCD->PositionMS(), 100);
    EXPECT_EQ(FFinished, 0);
}

TEST_F(CompactDiscTest, APlayThatSupersedesAnotherRaisesNoFinish) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(3);
    Advance(1000);
    FCD->Play(5);
    // Track 5 lasts two seconds and only 10 ms pass, so a finish counted here could come only from
    // the replaced track 3.
    Advance(10);
    EXPECT_EQ(FFinished, 0);
    EXPECT_EQ(FCD->CurrentTrack(), 5);
    EXPECT_EQ(FCD->Status(), csPlaying);
}

// A short track at a high pace can end while Play still handles the events that were
// pending: its finish must not be lost, or a copy run would wait for it for ever.
TEST_F(CompactDiscTest, ATrackThatEndsWhilePlayHandlesPendingEventsStillFinishes) {
    LoadFiveTracks();
    MakeDevice();
    // The next track of a run is played from the finish of the one before, and once more
    // from an idle drive.
    FCD->Play(4);
    Advance(6100);
    ASSERT_EQ(FFinished, 1);
    // The expected count grows by one a round, so both a lost finish and a doubled one fail.
    for (int expected : {2, 3}) {
        // Runs inside Play's own event handling, after the new play has begun.
        QTimer::singleShot(0, [this] {
            Sim().Clock().AdvanceMs(2100);
            QCoreApplication::processEvents();
        });
        FCD->Play(5);
        Advance(10);
        EXPECT_EQ(FFinished, expected);
        EXPECT_EQ(FCD->Status(), csReady);
    }
}

TEST_F(CompactDiscTest, StopFinishesAPlayingTrackOnceAndAnIdleDriveNever) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Stop();
    EXPECT_EQ(FFinished, 0);
    FCD->Play(2);
    Advance(500);
    FCD->Stop();
    EXPECT_EQ(FFinished, 1);
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    EXPECT_EQ(FCD->Status(), csReady);
    // Track 2 had 2500 ms left when it was stopped. Going past that point shows that its natural
    // end raises no second finish.
    Advance(3000);
    FCD->Stop();
    EXPECT_EQ(FFinished, 1);
}

TEST_F(CompactDiscTest, PositionAndPercentOfTheCurrentTrack) {
    LoadFiveTracks();
    MakeDevice();
    EXPECT_EQ(FCD->PositionMS(), 0);
    EXPECT_EQ(FCD->PositionPC(), 0);
    FCD->Play(4); // six seconds
    Advance(2000);
    // 2000 of 6000 ms is 33.3 percent, and the fraction is dropped.
    EXPECT_EQ(FCD->PositionPC(), 33);
    EXPECT_NEAR(FCD->PositionMS(), 2000, 20);
}

TEST_F(CompactDiscTest, TheEjectButtonAndANewDisc) {
    LoadFiveTracks();
    MakeDevice();
    Sim().Drive().PressEject();
    QCoreApplication::processEvents();
    // A disc removed by hand is reported as daRemoved, while the device's own OpenDoor gives
    // daOpened.
    EXPECT_EQ(FDoor, std::vector<TLastDoorAction>{daRemoved});
    EXPECT_TRUE(FCD->TrackLengths().empty());
    EXPECT_EQ(FCD->Status(), csDoorOpen);
    EXPECT_TRUE(FCD->DoorOpen());

    Sim().Drive().TakeDisc();
    ASSERT_TRUE(Sim().Drive().PutDisc(
        platform::CreateMemoryImage({150, 150}, Samples(300), QStringLiteral("second"))));
    Sim().Drive().CloseTrayByHand();
    QCoreApplication::processEvents();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(FDoor, (std::vector<TLastDoorAction>{daRemoved, daArrived}));
    // The new disc has two tracks where the old one had five, so this count proves that the table
    // was read again.
    EXPECT_EQ(FCD->TrackLengths().size(), 2u);
    EXPECT_EQ(FCD->Status(), csReady);
}

TEST_F(CompactDiscTest, TheProgramsOwnDoorCommandsFireOneChangeEach) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(1);
    FCD->OpenDoor();
    QCoreApplication::processEvents();
    // Comparing the whole list also shows that the drive's own notice of the opening tray adds no
    // daRemoved.
    EXPECT_EQ(FDoor, std::vector<TLastDoorAction>{daOpened});
    EXPECT_TRUE(Sim().Drive().TrayOpen());
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(FCD->TrackLengths().empty());
    EXPECT_EQ(FCD->Status(), csDoorOpen);

    FCD->CloseDoor();
    QCoreApplication::processEvents();
    EXPECT_EQ(FDoor, (std::vector<TLastDoorAction>{daOpened, daClosed}));
    EXPECT_FALSE(Sim().Drive().TrayOpen());
    EXPECT_EQ(FCD->TrackLengths().size(), 5u);
    EXPECT_EQ(FCD->Status(), csReady);
}

TEST_F(CompactDiscTest, ATrayLeftOpenIsPulledInAtCreation) {
    LoadFiveTracks();
    // No device exists yet, so the tray is already open when the constructor runs.
    Sim().Drive().PressEject();
    QCoreApplication::processEvents();
    MakeDevice();
    EXPECT_FALSE(Sim().Drive().TrayOpen());
    QCoreApplication::processEvents();
    EXPECT_EQ(FCD->TotalTracks(), 5);
}

TEST_F(CompactDiscTest, TheCDLineCarriesTheTracksSamplesBitForBit) {
    LoadFiveTracks();
    MakeDevice();
    std::vector<qint16> heard;
    const int id = Sim().Line().AddListener([&](const qint16* frames, qsizetype count) {
        // The count is in frames, so the range ends at count * 2 samples.
        heard.insert(heard.end(), frames, frames + count * 2);
    });
    FCD->Play(2);
    Advance(3000 + 50);
    // The listener writes to a local vector, so it is taken off before that vector goes out of
    // scope, and ahead of the assertion that may leave the test early.
    Sim().Line().RemoveListener(id);
    ASSERT_EQ(FFinished, 1);

    // The line carries the track's samples, whole and in order, and nothing else.
    const char* track = FSamples.data() + 150LL * DiscImage::SectorBytes;
    // 225 sectors x 588 frames x 2 channels are 264600 samples, at two bytes each in the copy
    // below. The 50 ms played past the end would show up as extra samples.
    const size_t samples = 225LL * FramesPerSector * 2;
    std::vector<qint16> expected(samples);
    std::memcpy(expected.data(), track, samples * 2);
    EXPECT_EQ(heard, expected);
}

TEST_F(CompactDiscTest, ProgressIsReportedWhileATrackPlays) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(4);
    // The progress timer runs on the time scale: a second is a millisecond here.
    ASSERT_TRUE(QTest::qWaitFor([this] { return FProgress >= 3; }, 10000));
    FCD->Stop();
    // Read after Stop, so a report made during Stop itself is not taken for a late one.
    const int after = FProgress;
    // Let a timer of the same interval run several times over: the progress timer is off.
    int ticks = 0;
    QTimer other;
    QObject::connect(&other, &QTimer::timeout, [&] { ++ticks; });
    other.start(Sim().Time().Interval(1000));
    // Counting ticks of an equal timer, rather than waiting a fixed time, keeps the check
    // meaningful on a slow machine.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 10000));
    EXPECT_EQ(FProgress, after);
}

TEST_F(CompactDiscTest, APlayingDiscStopsWhenTheDeviceGoes) {
    LoadFiveTracks();
    MakeDevice();
    FCD->Play(4);
    ASSERT_TRUE(Sim().Drive().Playing());
    FCD.reset();
    EXPECT_FALSE(Sim().Drive().Playing());
}

} // namespace

// The hidden track before track 1 plays as a track does, from the disc's first sector to
// track 1's start; a disc whose track 1 starts at its first sector has none to play.
TEST_F(CompactDiscTest, TheHiddenTrackPlaysFromTheDiscsFirstSector) {
    QTemporaryDir dir;
    FSamples = Samples(600);
    QFile bin(dir.filePath(QStringLiteral("disc.bin")));
    ASSERT_TRUE(bin.open(QIODevice::WriteOnly));
    bin.write(FSamples.data(), qint64(FSamples.size()));
    // Closing writes out buffered data, which the image reader needs to find in the file.
    bin.close();
    QFile cue(dir.filePath(QStringLiteral("disc.cue")));
    ASSERT_TRUE(cue.open(QIODevice::WriteOnly));
    cue.write("FILE \"disc.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n"
              "    INDEX 01 00:04:00\n  TRACK 02 AUDIO\n    INDEX 01 00:06:00\n");
    cue.close();
    QString error;
    std::unique_ptr<DiscImage> image = platform::OpenCueImage(cue.fileName(), &error);
    ASSERT_TRUE(image) << error.toStdString();
    Sim().Drive().Load(std::move(image));
    MakeDevice();
    std::vector<qint16> heard;
    const int id = Sim().Line().AddListener([&](const qint16* frames, qsizetype count) {
        heard.insert(heard.end(), frames, frames + count * 2);
    });
    FCD->PlayHiddenTrack();
    EXPECT_TRUE(FCD->HiddenTrackPlaying());
    // The hidden track has no number: CurrentTrack stays 0 while it plays, and HiddenTrackPlaying
    // tells it from an idle drive.
    EXPECT_EQ(FCD->CurrentTrack(), 0);
    Advance(4000 + 50);
    Sim().Line().RemoveListener(id);
    ASSERT_EQ(FFinished, 1);
    EXPECT_FALSE(FCD->HiddenTrackPlaying());
    std::vector<qint16> expected(300 * FramesPerSector * 2);
    std::memcpy(expected.data(), FSamples.data(), expected.size() * 2);
    EXPECT_EQ(heard, expected);

    // The old device goes before the disc is exchanged, so it cannot react to the change and
    // disturb the counters.
    FCD.reset();
    LoadFiveTracks();
    MakeDevice();
    FCD->PlayHiddenTrack();
    EXPECT_FALSE(FCD->HiddenTrackPlaying());
    Advance(1000);
    // The one finish is the count left from the first disc. The refused play adds none.
    EXPECT_EQ(FFinished, 1);
}
