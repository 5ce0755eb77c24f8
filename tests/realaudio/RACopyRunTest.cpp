#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <csignal>
#include <cstring>

#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "common/QtPrint.h"
#include "platform/SimPlatform.h"
#include "platform/VirtualDrive.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "run/Engine.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The batch tool: copies the wave it is given to where /O says, after working (and writing
// as it goes) while a file "wait" lies beside it; each wave it got is noted in "log", its
// process number in "pid".
const char* kCopyingBatch = R"(#!/bin/sh
dir=$(dirname "$0")
echo $$ > "$dir/pid"
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
echo "$in" >> "$dir/log"
while [ -e "$dir/wait" ]; do printf . >> "$out"; sleep 0.01; done
cp "$in" "$out"
)";

// The whole program with a 5.1 fake encoder chosen in the RealAudio window and RealAudio
// output alone, copying a disc of short tracks. Ticks of 10 ms, so that an encoder held
// for a while is not taken as hung (two minutes are 1.2 s here).
class RACopyRunTest : public ProgramTest {
protected:
    double Scale() const override { return 100.0; }

    void SetUp() override {
        ProgramTest::SetUp();
        FOut = Folder() + S("/ra");
        FEnc = Folder() + S("/enc");
        ASSERT_TRUE(QDir().mkpath(FOut));
        ASSERT_TRUE(QDir().mkpath(FEnc));
        QFile encoder(FEnc + S("/rvencode.exe"));
        ASSERT_TRUE(encoder.open(QIODevice::WriteOnly));
        QFile batch(FEnc + S("/rvbatch.exe"));
        ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
        batch.write(kCopyingBatch);
        batch.close();
        batch.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        QFile::remove(FEnc + S("/wait"));
        if (dmData) {
            ASSERT_TRUE(QTest::qWaitFor([] { return dmData->RA->Status() != raEncoding; }, 20000));
        }
        ProgramTest::TearDown();
    }
    void LoadDisc(int tracks, qint64 sectors = 40) {
        std::vector<char> samples(
            static_cast<size_t>(tracks * sectors * platform::DiscImage::SectorBytes), 1);
        Sim().Drive().Load(
            platform::CreateMemoryImage(std::vector<qint64>(tracks, sectors), samples, S("disc")));
    }
    void StartWithRealAudioOutput() {
        StartProgram();
        frmRA->edEncoder->setText(FEnc + S("/rvencode.exe"));
        frmRA->cbCodec->setCurrentIndex(8);
        frmRA->edOutput->setText(FOut);
        if (frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
        if (!frmMain->cbDestRA->isChecked()) Click(frmMain->cbDestRA);
        // These runs are timed by the stepped clock (the encoder's queue as tracks end), so
        // they play at the disc's pace; the demo makes RealAudio files from a fast copy.
        if (dmData->FastCopy()) frmMain->mmOptionsFastCopy->trigger();
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 120) {
        return RunClockUntil(done, seconds);
    }
    static bool EncoderDone() {
        TSource& source = dmData->RA->Source();
        return dmData->RA->Status() == raReady && source.Index() == source.Count() - 1;
    }
    // The files of the tracks: the run's copy log beside them is not one.
    QStringList Files() const {
        QStringList files = QDir(FOut).entryList(QDir::Files, QDir::Name);
        files.removeIf([](const QString& f) { return f.endsWith(S(".log")); });
        return files;
    }
    int Logged() const {
        QFile log(FEnc + S("/log"));
        if (!log.open(QIODevice::ReadOnly)) return 0;
        return static_cast<int>(log.readAll().count('\n'));
    }

    QString FOut, FEnc;
};

} // namespace

TEST_F(RACopyRunTest, RealAudioAloneRecordsCdQualityAndLeavesOnlyRealAudioFiles) {
    LoadDisc(3);
    StartWithRealAudioOutput();
    // The wave window's format does not apply.
    dmData->Wave->Recorder()->SetSampleRate(22050);
    dmData->Wave->Recorder()->SetChannels(TChannels::Mono);
    frmMain->ToggleToolWindow(frmRA);
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    // During the run only the labels of the files can change.
    EXPECT_FALSE(frmRA->edEncoder->isEnabled());
    EXPECT_FALSE(frmRA->cbCodec->isEnabled());
    EXPECT_FALSE(frmRA->btnOutput->isEnabled());
    EXPECT_FALSE(frmRA->chkPerfectPlay->isEnabled());
    EXPECT_TRUE(frmRA->edTitle->isEnabled());
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    EXPECT_TRUE(frmRA->edEncoder->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor(EncoderDone, 30000));
    EXPECT_EQ(Files(), QStringList({S("Track 1.rm"), S("Track 2.rm"), S("Track 3.rm")}));
    // The fake encoder copied the wave: its header tells how it was recorded.
    QFile rm(FOut + S("/Track 2.rm"));
    ASSERT_TRUE(rm.open(QIODevice::ReadOnly));
    const QByteArray header = rm.read(44);
    ASSERT_EQ(header.size(), 44);
    quint16 channels = 0, bits = 0;
    quint32 rate = 0;
    std::memcpy(&channels, header.constData() + 22, 2);
    std::memcpy(&rate, header.constData() + 24, 4);
    std::memcpy(&bits, header.constData() + 34, 2);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    // The word at the end, in the window's text colour: no fault. The database, asked of a
    // port where nothing listens, confirms nothing.
    const QString done = S("encoding complete: 3 RealAudio files in ") + FOut;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return frmMain->Streamer->Caption() == done + S("; checksums in the log"); }, 10000))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_EQ(frmMain->Streamer->FontColor(), widgets::SystemColor(widgets::SysColor::WindowText));
    EXPECT_TRUE(Sim().SimSaver().Active);
}

// RealAudio alone into a folder that holds the user's own waves of the tracks' names: they
// stay byte for byte, and the RealAudio files are made of the run's own recordings, in the
// RealAudio folder, by the oldest encoder too, which puts its file beside the wave it is
// given.
TEST_F(RACopyRunTest, TheUsersOwnWavesOfTheTracksNamesStayByteForByte) {
    QFile oldest(FEnc + S("/encoder.exe"));
    ASSERT_TRUE(oldest.open(QIODevice::WriteOnly));
    oldest.write("#!/bin/sh\ncp \"$1\" \"${1%.wav}.rm\"\n");
    oldest.close();
    oldest.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    LoadDisc(2);
    StartWithRealAudioOutput();
    const QByteArray own[] = {"RIFF my own Track 1", "RIFF my own Track 2"};
    for (const char* encoder : {"rvencode.exe", "encoder.exe"}) {
        SCOPED_TRACE(encoder);
        FOut = Folder() + u'/' + S(encoder);
        ASSERT_TRUE(QDir().mkpath(FOut));
        for (int i = 0; i < 2; ++i) {
            QFile file(FOut + S("/Track %1.wav").arg(i + 1));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(own[i]);
        }
        // An older RealAudio file of a track's name is replaced, as by a file made there.
        QFile older(FOut + S("/Track 1.rm"));
        ASSERT_TRUE(older.open(QIODevice::WriteOnly));
        older.write("an older run's");
        older.close();
        frmRA->edOutput->setText(FOut);
        frmRA->edEncoder->setText(FEnc + u'/' + S(encoder));
        frmRA->cbCodec->setCurrentIndex(5);
        ASSERT_TRUE(dmData->RA->Usable());
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
        ASSERT_TRUE(QTest::qWaitFor(EncoderDone, 30000));
        EXPECT_EQ(Files(), QStringList({S("Track 1.rm"), S("Track 1.wav"), S("Track 2.rm"),
                                        S("Track 2.wav")}));
        for (int i = 0; i < 2; ++i) {
            QFile wave(FOut + S("/Track %1.wav").arg(i + 1));
            ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
            EXPECT_EQ(wave.readAll(), own[i]);
            // The fake encoders copy the recording they are given.
            EXPECT_EQ(QFileInfo(FOut + S("/Track %1.rm").arg(i + 1)).size(), 44 + 40 * 2352);
        }
        EXPECT_EQ(QDir(FOut).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

TEST_F(RACopyRunTest, ARunWithoutAUsableEncoderOrFolderIsRefused) {
    LoadDisc(1);
    StartWithRealAudioOutput();
    frmRA->edOutput->setText(Folder() + S("/missing"));
    Click(frmMain->btnStart);
    EXPECT_FALSE(dmData->Running());
    ASSERT_FALSE(Sim().SimDialog().Log.empty());
    EXPECT_TRUE(Sim().SimDialog().Log.back().Text.startsWith(
        S("The destination folder selected in the RealAudio window")));
    frmRA->edOutput->setText(FOut);
    frmRA->edEncoder->setText(Folder() + S("/nothing.exe"));
    Click(frmMain->btnStart);
    EXPECT_FALSE(dmData->Running());
    EXPECT_TRUE(Sim().SimDialog().Log.back().Text.startsWith(
        S("The encoder selected in the RealAudio window")));
}

TEST_F(RACopyRunTest, AnEncoderThatCannotStartHoldsNoTrackAndIsToldOnceAfterTheRun) {
    LoadDisc(3);
    StartWithRealAudioOutput();
    // A Windows batch tool, and no wine on this PATH.
    QFile::remove(FEnc + S("/rvbatch.exe"));
    QFile tool(FEnc + S("/rvbatch.exe"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(QByteArray("MZ\x90\0", 4));
    tool.close();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(Folder()));
    // A user who is away: a box stays open while the disc plays on, for up to a minute.
    auto& dialogs = Sim().SimDialog();
    std::vector<bool> runningAtBox;
    dialogs.OnShow = [&](const platform::SimDialogs::Shown&) {
        runningAtBox.push_back(dmData->Running());
    };
    const qint64 away = Sim().Clock().Frames() + 60 * 44100;
    dialogs.HoldUntil = [&] {
        Sim().Clock().Advance(platform::SimClock::StepFrames);
        QCoreApplication::processEvents();
        return !dmData->Running() || Sim().Clock().Frames() > away;
    };
    Click(frmMain->btnStart);
    const bool ended = RunUntil([] { return !dmData->Running(); });
    dialogs.HoldUntil = nullptr;
    qputenv("PATH", path);
    ASSERT_TRUE(ended);
    // Every track was recorded with no box in between; one box came, after the run.
    EXPECT_EQ(dmData->Engine->FilesMade().size(), 3u);
    EXPECT_LT(Sim().Clock().Frames(), away);
    EXPECT_EQ(runningAtBox, std::vector<bool>{false});
    ASSERT_EQ(dialogs.Log.size(), 1u);
    const QString reason = S("Unable to start the encoder: wine is not installed: a Windows "
                             "encoder needs it");
    EXPECT_EQ(dialogs.Log[0].Text, reason + S(".\nThe wave files it was to encode are kept."));
    // The run's word: none of its RealAudio files was made.
    EXPECT_TRUE(frmMain->Streamer->Caption().startsWith(S("0 of 3 RealAudio files in ") + FOut))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_EQ(frmMain->Streamer->FontColor(), QColor(Qt::red));
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), S("not encoded"));
    // The waves stay, and nothing was made of them.
    EXPECT_EQ(Files(), QStringList({S("Track 1.wav"), S("Track 2.wav"), S("Track 3.wav")}));
}

TEST_F(RACopyRunTest, ARunStartedWhileTheEncoderIsBusyKeepsTheQueue) {
    QFile(FEnc + S("/wait")).open(QIODevice::WriteOnly);
    LoadDisc(2);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    EXPECT_EQ(dmData->RA->Status(), raEncoding);
    // The waves are made in the run's hidden working folder inside the RealAudio folder.
    const QString work = dmData->Engine->RecordingFolder();
    EXPECT_EQ(QFileInfo(work).path(), FOut);
    EXPECT_TRUE(QFileInfo(work).fileName().startsWith(u'.'));
    EXPECT_EQ(frmMain->Streamer->Caption(), S("encoding ") + work + S("/Track 1.wav"));
    EXPECT_FALSE(Sim().SimSaver().Active); // not back while encoding
    // The second run records beside the waves still waiting for the encoder, under other
    // names than theirs.
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_EQ(dmData->Engine->RecordingFolder(), work);
    EXPECT_EQ(dmData->RA->Source().List(),
              QStringList({work + S("/Track 1.wav"), work + S("/Track 2.wav")}));
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    QFile::remove(FEnc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor(EncoderDone, 30000));
    EXPECT_EQ(Files(), QStringList({S("Track 1 (2).rm"), S("Track 1.rm"), S("Track 2 (2).rm"),
                                    S("Track 2.rm")}));
    EXPECT_EQ(Logged(), 4);
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(Sim().SimSaver().Active);
}

TEST_F(RACopyRunTest, AbortDuringRecordingFinishesTheRunningFileAndEncodesNoOther) {
    QFile(FEnc + S("/wait")).open(QIODevice::WriteOnly);
    LoadDisc(4);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    // Track 1 encodes, track 2 waits in the queue, track 3 records.
    ASSERT_TRUE(RunUntil([] { return dmData->RA->Source().Count() == 2; }));
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), S("file 1 of 2"));
    Click(frmMain->btnAbort);
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().SimSaver().Active);
    QFile::remove(FEnc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor([] { return dmData->RA->Status() == raReady; }, 30000));
    // The saver comes back when the running file ends, though a file is left queued.
    EXPECT_TRUE(Sim().SimSaver().Active);
    EXPECT_EQ(Logged(), 1);
    EXPECT_TRUE(QFile::exists(FOut + S("/Track 1.rm")));
    EXPECT_FALSE(QFile::exists(FOut + S("/Track 1.wav")));
    EXPECT_TRUE(QFile::exists(FOut + S("/Track 2.wav"))); // never encoded: kept
    EXPECT_FALSE(QFile::exists(FOut + S("/Track 2.rm")));
    // Once the encoder is done, the marquee no longer says it encodes: the run's word.
    EXPECT_TRUE(
        frmMain->Streamer->Caption().startsWith(S("aborted: 1 of 2 RealAudio files in ") + FOut))
        << frmMain->Streamer->Caption().toStdString();
}

TEST_F(RACopyRunTest, ARunAfterAnAbortHasItsFilesEncodedBehindTheRunningOne) {
    QFile(FEnc + S("/wait")).open(QIODevice::WriteOnly);
    LoadDisc(2);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return dmData->RA->Source().Count() == 1; }));
    Click(frmMain->btnAbort); // track 2 was recording
    frmCD->gridCD->SetCells(2, 1, S("Again"));
    frmCD->gridCD->SetCells(2, 2, S("More"));
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    EXPECT_EQ(dmData->RA->Status(), raEncoding);
    QFile::remove(FEnc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor(EncoderDone, 30000));
    EXPECT_TRUE(QFile::exists(FOut + S("/Track 1.rm")));
    EXPECT_TRUE(QFile::exists(FOut + S("/Again.rm")));
    EXPECT_TRUE(QFile::exists(FOut + S("/More.rm")));
    EXPECT_TRUE(Sim().SimSaver().Active);
}

// Names follow Windows' rules for a Windows encoder, and for a RealAudio folder on a drive
// that takes no other names (a USB stick); the waves and the RealAudio files named after
// them alike.
TEST_F(RACopyRunTest, NamesAreMadeSafeForAWindowsEncoderOrDrive) {
    // A stand-in for wine that ends at once, having made nothing.
    const QString bin = Folder() + S("/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile wine(bin + S("/wine"));
    ASSERT_TRUE(wine.open(QIODevice::WriteOnly));
    wine.write("#!/bin/sh\nexit 0\n");
    wine.close();
    wine.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin) + ':' + path);
    LoadDisc(2);
    StartWithRealAudioOutput();
    Click(frmMain->cbDestWave); // the waves stay, in the wave folder
    frmWave->edOutput->setText(Folder());
    frmCD->gridCD->SetCells(2, 1, S("AC\\DC: Live?"));
    frmCD->gridCD->SetCells(2, 2, S("<\"Best\"> of *|*"));
    const struct {
        const char* What;
        QByteArray Tool;
        platform::FileSystemKind Drive;
        QStringList Names;
    } cases[] = {
        {"native",
         kCopyingBatch,
         platform::FileSystemKind::Other,
         {S("AC\\DC: Live?.wav"), S("<\"Best\"> of *|*.wav")}},
        {"Windows",
         QByteArray("MZ\x90\0", 4),
         platform::FileSystemKind::Other,
         {S("AC-DC- Live-.wav"), S("--Best-- of ---.wav")}},
        {"native, to a FAT stick",
         kCopyingBatch,
         platform::FileSystemKind::Fat,
         {S("AC-DC- Live-.wav"), S("--Best-- of ---.wav")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        Sim().SimFileSystem().Kinds[FOut] = c.Drive;
        QFile tool(FEnc + S("/rvbatch.exe"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly | QIODevice::Truncate));
        tool.write(c.Tool);
        tool.close();
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
        ASSERT_EQ(dmData->Engine->FilesMade().size(), 2u);
        EXPECT_EQ(QFileInfo(dmData->Engine->FilesMade()[0].second).fileName(), c.Names[0]);
        EXPECT_EQ(QFileInfo(dmData->Engine->FilesMade()[1].second).fileName(), c.Names[1]);
        // The label shows the name the file was given.
        EXPECT_EQ(frmMain->lblRecordingTrack->Caption(), c.Names[1]);
        EXPECT_TRUE(QFileInfo::exists(Folder() + u'/' + c.Names[1]));
        ASSERT_TRUE(QTest::qWaitFor(EncoderDone, 30000));
        if (c.Tool != kCopyingBatch) continue;
        for (const QString& wave : c.Names) {
            const QString rm = QFileInfo(wave).completeBaseName() + S(".rm");
            EXPECT_TRUE(QFileInfo::exists(FOut + u'/' + rm)) << rm.toStdString();
        }
    }
    qputenv("PATH", path);
}

TEST_F(RACopyRunTest, TheWaveWindowsFormatComesBackWhenARunWithoutWaveOutputEnds) {
    LoadDisc(2);
    StartWithRealAudioOutput();
    TRecorder* recorder = dmData->Wave->Recorder();
    frmWave->rb22->click();
    frmWave->rbMono->click();
    const int device = dmData->Wave->AudioDeviceID();
    for (const char* end : {"normal", "aborted", "failed"}) {
        SCOPED_TRACE(end);
        if (end == std::string("failed")) dmData->Wave->SetAudioDeviceID(5); // cannot be opened
        Click(frmMain->btnStart);
        if (end == std::string("aborted")) {
            ASSERT_TRUE(RunUntil([] { return dmData->RA->Source().Count() == 1; }));
            Click(frmMain->btnAbort);
        }
        ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
        dmData->Wave->SetAudioDeviceID(device);
        EXPECT_EQ(recorder->SampleRate(), 22050);
        EXPECT_EQ(recorder->Channels(), TChannels::Mono);
        EXPECT_EQ(recorder->BitsPerSample(), TBPS::_16);
        EXPECT_TRUE(frmWave->rb22->isChecked());
        EXPECT_TRUE(frmWave->rbMono->isChecked());
        ASSERT_TRUE(QTest::qWaitFor([] { return dmData->RA->Status() != raEncoding; }, 30000));
    }
    // The next wave run records what the window shows, and that is what is stored.
    Click(frmMain->cbDestRA);
    Click(frmMain->cbDestWave);
    frmWave->edOutput->setText(Folder());
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    QFile wave(Folder() + S("/Track 1.wav"));
    ASSERT_TRUE(wave.open(QIODevice::ReadOnly));
    const QByteArray header = wave.read(44);
    ASSERT_EQ(header.size(), 44);
    quint16 channels = 0;
    quint32 rate = 0;
    std::memcpy(&channels, header.constData() + 22, 2);
    std::memcpy(&rate, header.constData() + 24, 4);
    EXPECT_EQ(rate, 22050u);
    EXPECT_EQ(channels, 1);
    Restart();
    EXPECT_EQ(dmData->Wave->Recorder()->SampleRate(), 22050);
    EXPECT_EQ(dmData->Wave->Recorder()->Channels(), TChannels::Mono);
}

TEST_F(RACopyRunTest, AHungEncoderIsStoppedWithItsReasonOnTheMarqueeAndItsWaveKept) {
    // Hangs: writes nothing and never ends.
    QFile batch(FEnc + S("/rvbatch.exe"));
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly | QIODevice::Truncate));
    batch.write("#!/bin/sh\necho $$ > \"$(dirname \"$0\")/pid\"\nexec sleep 1000\n");
    batch.close();
    LoadDisc(1);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    ASSERT_TRUE(QTest::qWaitFor([] { return dmData->RA->Status() == raReady; }, 30000));
    EXPECT_EQ(frmMain->Streamer->Caption(),
              S("Track 1.wav: the encoder wrote nothing for 120 s and was stopped; its wave "
                "file is kept"));
    EXPECT_EQ(Files(), QStringList{S("Track 1.wav")});
    EXPECT_TRUE(Sim().SimSaver().Active);
}

namespace {

// The process number an encoder noted, once it is there.
qint64 NotedPid(const QString& file) {
    qint64 pid = 0;
    const bool noted = QTest::qWaitFor(
        [&] {
            QFile f(file);
            pid = f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toLongLong() : 0;
            return pid > 0;
        },
        20000);
    return noted ? pid : 0;
}

} // namespace

TEST_F(RACopyRunTest, AtExitARunningEncoderIsStoppedOrWaitedForAsTheUserAnswers) {
    QFile(FEnc + S("/wait")).open(QIODevice::WriteOnly);
    LoadDisc(1);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    const qint64 pid = NotedPid(FEnc + S("/pid"));
    ASSERT_GT(pid, 0);
    auto& dialogs = Sim().SimDialog();
    // Wait: the program stays, and says why.
    dialogs.Script.push_back({true, S("Wait")});
    frmMain->close();
    ASSERT_EQ(dialogs.Texts(S("question")).size(), 1);
    EXPECT_TRUE(dialogs.Texts(S("question"))[0].startsWith(
        S("The encoder is still encoding Track 1.wav.\nWait until it is done, or stop it now?")));
    EXPECT_FALSE(Program().Terminated());
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_EQ(frmMain->Streamer->Caption(),
              S("encoding Track 1.wav; Corvelle ends when the encoder is done"));
    // Asked again: stop it. It is gone, its wave kept, and the program ends.
    dialogs.Script.push_back({true, S("Stop")});
    frmMain->close();
    EXPECT_EQ(dialogs.Texts(S("question")).size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([this] { return Program().Terminated(); }, 5000));
    EXPECT_NE(kill(static_cast<pid_t>(pid), 0), 0);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_TRUE(Files().contains(S("Track 1.wav")));
    Program().Finish();
}

TEST_F(RACopyRunTest, AtExitTheProgramWaitsForTheEncoderAndThenEnds) {
    QFile(FEnc + S("/wait")).open(QIODevice::WriteOnly);
    LoadDisc(2);
    StartWithRealAudioOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return dmData->RA->Source().Count() == 1; }));
    // Closed during the run: the run is stopped, the file being encoded is waited for.
    Sim().SimDialog().Script.push_back({true, S("Stop and exit")});
    Sim().SimDialog().Script.push_back({true, S("Wait")});
    frmMain->close();
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Program().Terminated());
    QFile::remove(FEnc + S("/wait"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return Program().Terminated(); }, 30000));
    EXPECT_TRUE(QFile::exists(FOut + S("/Track 1.rm")));
    EXPECT_FALSE(QFile::exists(FOut + S("/Track 1.wav")));
    EXPECT_TRUE(QFile::exists(FOut + S("/Track 2.wav"))); // aborted: never encoded
    Program().Finish();
}
