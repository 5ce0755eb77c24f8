#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>

#include "app/DemoCheck.h"
#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "common/QtPrint.h"
#include "compressed/CompressedOutput.h"
#include "compressed/Encoder.h"
#include "compressed/dmCompress.h"
#include "platform/SimPlatform.h"
#include "platform/VirtualDrive.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/dmReal.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"
#include "wave/dmWave.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

using compressed::TFormat;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 TrackSectors = 150; // two seconds
constexpr int Tracks = 3;

// The Vorbis comments of a FLAC file, by their names in capitals.
std::map<QString, QString> FlacTags(const QString& path) {
    std::map<QString, QString> tags;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return tags;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("fLaC")) return tags;
    for (qsizetype at = 4; at + 4 <= bytes.size();) {
        const int type = quint8(bytes[at]) & 0x7f;
        const bool last = quint8(bytes[at]) & 0x80;
        const qsizetype length = qFromBigEndian<quint32>(bytes.constData() + at) & 0xffffff;
        const qsizetype body = at + 4;
        if (body + length > bytes.size()) break;
        if (type == 4) {
            auto u32 = [&](qsizetype i) {
                return qFromLittleEndian<quint32>(bytes.constData() + i);
            };
            qsizetype i = body + 4 + u32(body);
            const quint32 count = u32(i);
            i += 4;
            for (quint32 n = 0; n < count && i + 4 <= body + length; ++n) {
                const qsizetype size = u32(i);
                const QString entry = QString::fromUtf8(bytes.mid(i + 4, size));
                const qsizetype equals = entry.indexOf(u'=');
                tags[entry.left(equals).toUpper()] = entry.mid(equals + 1);
                i += 4 + size;
            }
        }
        if (last) break;
        at = body + length;
    }
    return tags;
}

// The batch tool of a fake RealAudio encoder: copies the wave it is given to where /O says.
const char* kCopyingBatch = R"(#!/bin/sh
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
cp "$in" "$out"
)";

// The whole program copying a disc of three short named tracks (a tone of its own level on
// each) to FLAC files, the compressed output alone chosen.
class CompressRunTest : public ProgramTest {
protected:
    double Scale() const override { return 100.0; }

    void SetUp() override {
        ProgramTest::SetUp();
        FOut = QDir::cleanPath(Folder() + u"/music"_s);
        ASSERT_TRUE(QDir().mkpath(FOut));
        std::vector<char> samples(size_t(Tracks * TrackSectors * platform::DiscImage::SectorBytes));
        const qsizetype frames = qsizetype(samples.size() / 4);
        for (qsizetype f = 0; f < frames; ++f) {
            const int track = int(f / (TrackSectors * 588));
            const double level = 0.5 / (track + 1);
            const auto left = qint16(std::lround(32767 * level * std::sin(f * 0.0627)));
            const auto right = qint16(std::lround(32767 * level * std::sin(f * 0.0431)));
            qToLittleEndian(left, samples.data() + 4 * f);
            qToLittleEndian(right, samples.data() + 4 * f + 2);
        }
        FDisc = QByteArray(samples.data(), qsizetype(samples.size()));
        platform::CDText text;
        text.Title = u"Café Hits"_s;
        text.Performer = u"Various"_s;
        text.Date = u"1998"_s;
        text.Tracks = {{u"One"_s, u"Various"_s, {}},
                       {u"Two"_s, u"Guest"_s, {}},
                       {u"Три ▶ Drei"_s, u"Various"_s, {}}};
        Sim().Drive().Load(platform::CreateMemoryImage(std::vector<qint64>(Tracks, TrackSectors),
                                                       samples, u"disc"_s, text));
    }
    void TearDown() override {
        Release();
        if (dmData) {
            EXPECT_TRUE(QTest::qWaitFor([] { return !dmData->CompressedOut->Busy(); }, 30000));
        }
        compressed::WorkerHooks().Block = nullptr;
        ProgramTest::TearDown();
    }

    // The disc is played at its pace: the queue's work is watched while the tracks after it
    // are still recorded. (A fast copy to compressed files is the demo's and the files
    // source's.)
    void StartWithCompressedOutput() {
        StartProgram();
        PlayAtTheDiscsPace();
        frmCompress->edOutput->setText(FOut);
        ASSERT_EQ(frmCompress->Format(), TFormat::Flac);
        if (!frmMain->cbDestCompressed->isChecked()) Click(frmMain->cbDestCompressed);
    }
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    bool RunUntil(const std::function<bool()>& done, double seconds = 120) {
        return RunClockUntil(done, seconds);
    }
    static bool Idle() { return !dmData->Running() && !dmData->CompressedOut->Busy(); }
    // The run to its end on the simulated clock, then the queue on the worker's own time.
    bool RunToIdle() {
        return RunUntil([] { return !dmData->Running(); }) && QTest::qWaitFor(Idle, 60000);
    }
    // Every file below `folder`, hidden ones too, by their paths below it; the run's copy log
    // is not one of the tracks' files.
    static QStringList Files(const QString& folder) {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir(folder).relativeFilePath(it.next());
            if (!file.endsWith(u".log"_s)) files << file;
        }
        files.sort();
        return files;
    }
    static QStringList Sorted(QStringList list) {
        list.sort();
        return list;
    }
    QByteArray TrackSamples(int track) const {
        const qsizetype bytes = TrackSectors * platform::DiscImage::SectorBytes;
        return FDisc.mid((track - 1) * bytes, bytes);
    }
    // The file decodes to exactly the track's samples.
    void ExpectWhole(const QString& path, int track) {
        QString error;
        const auto contents = demo::ReadCompressed(path, &error);
        ASSERT_TRUE(contents) << path.toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(contents->Audio.IsCDFormat());
        EXPECT_TRUE(contents->Audio.Samples == TrackSamples(track)) << path.toStdString();
    }

    // Holds the queue's worker inside the job of one track until Release().
    void HoldTrack(int track) {
        compressed::WorkerHooks().Block = [this, track](const compressed::TJob& job, qint16*,
                                                        qint64,
                                                        const std::atomic<bool>& cancelled) {
            if (job.Tags.Track != track) return;
            std::unique_lock lock(FHoldMutex);
            FHeld = true;
            // A queue that abandons the job (the program closing) is not held up.
            while (!FReleased && !cancelled)
                FHoldWake.wait_for(lock, std::chrono::milliseconds(20));
        };
    }
    bool Held() const { return FHeld; }
    void Release() {
        {
            std::lock_guard lock(FHoldMutex);
            FReleased = true;
        }
        FHoldWake.notify_all();
    }

    QString FOut;
    QByteArray FDisc;

private:
    std::mutex FHoldMutex;
    std::condition_variable FHoldWake;
    std::atomic<bool> FHeld{false};
    bool FReleased = false;
};

} // namespace

// A run to FLAC alone: each file named by the pattern, tagged from the disc player's names
// and album data, holding its track; the waves served the queue only and are gone. The last
// file, held back, is encoded after the run: the marquee says so, and then that all is done.
TEST_F(CompressRunTest, CompressedOutputAloneLeavesTaggedFlacFilesAndNoWaves) {
    StartWithCompressedOutput();
    // The wave window's format does not apply.
    dmData->Wave->Recorder()->SetSampleRate(22050);
    HoldTrack(3);
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    const QString album = u"Various/Café Hits/"_s;
    // The held job's begin reaches the window after the hold: its number in the queue depends
    // on whether the first two were done before it came, so the marquee is what tells.
    const QString third = u"encoding "_s + FOut + u'/' + album + u"03 Три ▶ Drei.flac"_s;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Held() && frmMain->Streamer->Caption() == third; }, 30000))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_FALSE(Sim().SimSaver().Active);
    // Until it is whole, the file is only under a hidden name.
    EXPECT_FALSE(QFile::exists(FOut + u'/' + album + u"03 Три ▶ Drei.flac"_s));
    EXPECT_TRUE(QFile::exists(FOut + u'/' + album + u".03 Три ▶ Drei.flac.part"_s));
    Release();
    ASSERT_TRUE(QTest::qWaitFor(Idle, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return !frmMain->Streamer->Caption().contains(u"asking AccurateRip"_s); }, 10000));
    EXPECT_EQ(frmMain->Streamer->Caption(),
              u"encoding complete: 3 FLAC files in "_s + FOut + u"; checksums in the log"_s);
    EXPECT_EQ(frmMain->Streamer->FontColor(), widgets::SystemColor(widgets::SysColor::WindowText));
    EXPECT_TRUE(Sim().SimSaver().Active);

    const QStringList names = {u"01 One.flac"_s, u"02 Two.flac"_s, u"03 Три ▶ Drei.flac"_s};
    QStringList expected;
    for (const QString& name : names)
        expected << album + name;
    EXPECT_EQ(Files(FOut), expected);
    for (int track = 1; track <= Tracks; ++track)
        ExpectWhole(FOut + u'/' + expected[track - 1], track);
    // The copy log names the files the tracks became, not the waves that are gone.
    const QString log = dmData->Verifier->LogPath();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& name : expected)
        EXPECT_TRUE(lines.contains(u"  File: "_s + FOut + u'/' + name)) << name.toStdString();
    EXPECT_TRUE(lines.filter(u".wav"_s).isEmpty());

    const auto tags = FlacTags(FOut + u'/' + expected[1]);
    const std::pair<const char*, QString> wanted[] = {
        {"TITLE", u"Two"_s},           {"ARTIST", u"Guest"_s}, {"ALBUM", u"Café Hits"_s},
        {"ALBUMARTIST", u"Various"_s}, {"DATE", u"1998"_s},    {"TRACKNUMBER", u"2"_s},
        {"TRACKTOTAL", u"3"_s},
    };
    for (const auto& [name, value] : wanted) {
        const auto it = tags.find(QLatin1String(name));
        ASSERT_NE(it, tags.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
    EXPECT_TRUE(tags.at(u"COMMENT"_s).startsWith(u"Corvelle "_s));
    EXPECT_EQ(FlacTags(FOut + u'/' + expected[2]).at(u"TITLE"_s), u"Три ▶ Drei"_s);
    // Each track's own gain, and the album's written to all of them after the run.
    const auto first = FlacTags(FOut + u'/' + expected[0]);
    EXPECT_TRUE(first.count(u"REPLAYGAIN_TRACK_GAIN"_s));
    EXPECT_NE(first.at(u"REPLAYGAIN_TRACK_GAIN"_s), tags.at(u"REPLAYGAIN_TRACK_GAIN"_s));
    EXPECT_EQ(first.at(u"REPLAYGAIN_ALBUM_GAIN"_s), tags.at(u"REPLAYGAIN_ALBUM_GAIN"_s));
    EXPECT_EQ(dmData->Wave->Recorder()->SampleRate(), 22050);
}

// With wave output the waves stay in the wave folder, each beside its compressed file's
// twin; ReplayGain off leaves no gain in the files.
TEST_F(CompressRunTest, WaveAndCompressedOutputLeaveBoth) {
    const QString waves = Folder() + u"/waves"_s;
    ASSERT_TRUE(QDir().mkpath(waves));
    StartWithCompressedOutput();
    frmWave->edOutput->setText(waves);
    Click(frmMain->cbDestWave);
    Click(frmCompress->chkReplayGain);
    frmCompress->cbFormat->setCurrentIndex(frmCompress->cbFormat->findData(int(TFormat::Vorbis)));
    frmCompress->edPattern->setText(u"{track} {title}"_s);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToIdle());
    EXPECT_EQ(Files(waves), QStringList({u"One.wav"_s, u"Two.wav"_s, u"Три ▶ Drei.wav"_s}));
    EXPECT_EQ(Files(FOut), QStringList({u"1 One.ogg"_s, u"2 Two.ogg"_s, u"3 Три ▶ Drei.ogg"_s}));
    for (const auto& file : dmData->CompressedOut->RunFiles()) {
        EXPECT_TRUE(file.Result.Ok) << file.Result.Reason.toStdString();
        EXPECT_FALSE(file.Job.ReplayGain);
        QString error;
        const auto contents = demo::ReadCompressed(file.Result.Target, &error);
        ASSERT_TRUE(contents) << error.toStdString();
        EXPECT_NEAR(contents->Audio.Seconds(), 2.0, 0.01);
    }
}

// The progress view shows the file at work as it shows a RealAudio encoder's: its name and
// place in the queue in the window's text colour, then greyed and waiting for the next file.
TEST_F(CompressRunTest, TheProgressViewShowsTheFileAtWork) {
    StartWithCompressedOutput();
    HoldTrack(1);
    Click(frmMain->btnStart);
    // The clock stands while the worker reaches the held block.
    ASSERT_TRUE(RunUntil([] { return dmData->CompressedOut->RunFiles().size() == 1; }));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Held() && !frmMain->lblEncodingTrack->Caption().isEmpty(); }, 30000));
    const QColor text = widgets::SystemColor(widgets::SysColor::WindowText);
    const QColor grey = widgets::SystemColor(widgets::SysColor::BtnShadow);
    EXPECT_TRUE(frmMain->pnlProgress->isVisible());
    EXPECT_EQ(frmMain->lblEncodingTrack->Caption(), u"01 One.flac"_s);
    EXPECT_EQ(frmMain->lblEncodingTrack->FontColor(), text);
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), u"file 1 of 1"_s);
    // The next recorded track joins the queue behind it.
    ASSERT_TRUE(RunUntil([] { return dmData->CompressedOut->RunFiles().size() == 2; }));
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), u"file 1 of 2"_s);
    // With the clock held, the third track is still recording when both files are done.
    Release();
    ASSERT_TRUE(QTest::qWaitFor([] { return dmData->CompressedOut->RunFiles()[1].Ended; }, 30000));
    ASSERT_TRUE(dmData->Running());
    EXPECT_EQ(frmMain->lblEncodingTrack->Caption(), u"02 Two.flac"_s);
    EXPECT_EQ(frmMain->lblEncodingTrack->FontColor(), grey);
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), u"waiting for the next file"_s);
    // Aborted there: the next run's view does not wait for this one's file.
    Click(frmMain->btnAbort);
    EXPECT_TRUE(frmMain->Streamer->Caption().startsWith(u"aborted: 2 FLAC files in "_s + FOut))
        << frmMain->Streamer->Caption().toStdString();
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_EQ(frmMain->lblEncodingTrack->Caption(), QString());
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), QString());
    ASSERT_TRUE(RunToIdle());
    EXPECT_TRUE(frmMain->Streamer->Caption().startsWith(u"encoding complete: 3 FLAC files in "_s))
        << frmMain->Streamer->Caption().toStdString();
}

// Abort while a file is encoded: that file is finished whole, the one queued behind it is
// dropped with its wave kept, and the track being recorded keeps its partial wave. No file
// of the aborted run gets an album gain, and nothing is left half-written.
TEST_F(CompressRunTest, AbortDuringEncodingFinishesTheRunningFileAndDropsTheQueued) {
    StartWithCompressedOutput();
    HoldTrack(1);
    Click(frmMain->btnStart);
    // Track 1 encodes, track 2 waits in the queue, track 3 records.
    ASSERT_TRUE(RunUntil([] { return dmData->CompressedOut->RunFiles().size() == 2; }));
    ASSERT_TRUE(QTest::qWaitFor(
        [this] { return Held() && !frmMain->lblEncodingTrack->Caption().isEmpty(); }, 30000));
    EXPECT_EQ(frmMain->lblEncodingTrack->Caption(), u"01 One.flac"_s);
    EXPECT_EQ(frmMain->lblEncodingStats->Caption(), u"file 1 of 2"_s);
    Click(frmMain->btnAbort);
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().SimSaver().Active);
    Release();
    ASSERT_TRUE(QTest::qWaitFor(Idle, 30000));
    EXPECT_TRUE(Sim().SimSaver().Active);
    const QString album = u"Various/Café Hits/"_s;
    EXPECT_EQ(Files(FOut), Sorted({album + u"01 One.flac"_s, u"Two.wav"_s, u"Три ▶ Drei.wav"_s}));
    ExpectWhole(FOut + u'/' + album + u"01 One.flac"_s, 1);
    const auto tags = FlacTags(FOut + u'/' + album + u"01 One.flac"_s);
    EXPECT_TRUE(tags.count(u"REPLAYGAIN_TRACK_GAIN"_s));
    EXPECT_FALSE(tags.count(u"REPLAYGAIN_ALBUM_GAIN"_s));
    EXPECT_EQ(frmMain->Streamer->Caption(),
              u"encoding ended: 1 of 2 files not made, their waves kept"_s);
}

// A file that cannot be made, or a FLAC file that does not decode to the recorded samples,
// keeps its wave, with the reason on the marquee; the other files are made as ever.
TEST_F(CompressRunTest, AFailedFileKeepsItsWaveWithTheReasonOnTheMarquee) {
    struct Case {
        const char* What;
        std::function<void(const QString& out)> Break;
        QString Reason;
    };
    const Case cases[] = {
        {"a file where its folder must be",
         [](const QString& out) {
             QFile blocker(out + u"/Guest"_s);
             ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
         },
         u"cannot make the folder %1/Guest"_s},
        {"samples changed on their way to the encoder",
         [](const QString&) {
             compressed::WorkerHooks().Block = [](const compressed::TJob& job, qint16* samples,
                                                  qint64, const std::atomic<bool>&) {
                 if (job.Tags.Track == 2) samples[0] ^= 1;
             };
         },
         u"its file does not decode to the recorded samples"_s},
        {"the disk full while track 2's file is written",
         [](const QString&) {
             static std::atomic<bool> full{false};
             full = false;
             compressed::WorkerHooks().Block = [](const compressed::TJob& job, qint16*, qint64,
                                                  const std::atomic<bool>&) {
                 full = job.Tags.Track == 2;
             };
             compressed::OutputFileIo().Write = [](int fd, const void* data,
                                                   size_t size) -> ssize_t {
                 if (full) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return compressed::SystemOutputFileCalls().Write(fd, data, size);
             };
         },
         u"no space left on the device"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString out = Folder() + u'/' + QString::number(&c - cases);
        ASSERT_TRUE(QDir().mkpath(out));
        c.Break(out);
        StartWithCompressedOutput();
        frmCompress->edOutput->setText(out);
        frmCompress->edPattern->setText(u"{artist}/{title}"_s);
        frmCD->gridCD->SetCells(2, 3, QString()); // tracks 1 and 2 only
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunToIdle());
        const QString reason = c.Reason.contains(u"%1"_s) ? c.Reason.arg(out) : c.Reason;
        EXPECT_EQ(frmMain->Streamer->Caption(), u"kept Two.wav: "_s + reason);
        QStringList files = Files(out);
        files.removeAll(u"Guest"_s);
        EXPECT_EQ(files, QStringList({u"Two.wav"_s, u"Various/One.flac"_s}));
        ASSERT_EQ(dmData->CompressedOut->RunFiles().size(), 2u);
        EXPECT_FALSE(dmData->CompressedOut->RunFiles()[1].Result.Ok);
        // The log names the file that was not made, and why.
        QFile log(dmData->Verifier->LogPath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
        EXPECT_EQ(lines.filter(u"  Not made: "_s),
                  QStringList{u"  Not made: Two.flac: "_s + reason})
            << lines.join(u'\n').toStdString();
        EndProgram();
        compressed::WorkerHooks().Block = nullptr;
        compressed::OutputFileIo() = compressed::SystemOutputFileCalls();
    }
}

// A run without wave output records its waves apart: the user's own waves of the tracks'
// names stay as they were, byte for byte, and a wave kept because its file could not be
// made comes out beside them under a name of its own, which the marquee and the copy log
// give. Nothing of the run's working folder is left.
TEST_F(CompressRunTest, TheUsersOwnWavesOfTheTracksNamesStayByteForByte) {
    const std::map<QString, QByteArray> own = {{u"One.wav"_s, "RIFF my own recording of One"},
                                               {u"Two.wav"_s, "RIFF my own Two"},
                                               {u"Track 2.wav"_s, "RIFF an older run's Track 2"}};
    for (const auto& [name, bytes] : own) {
        QFile file(FOut + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Track 2's folder cannot be made: its wave is kept.
    QFile blocker(FOut + u"/Guest"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    StartWithCompressedOutput();
    frmCompress->edPattern->setText(u"{artist}/{title}"_s);
    frmCD->gridCD->SetCells(2, 3, QString()); // tracks 1 and 2 only
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToIdle());
    for (const auto& [name, bytes] : own) {
        QFile file(FOut + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        EXPECT_EQ(file.readAll(), bytes) << name.toStdString();
    }
    EXPECT_EQ(Files(FOut), Sorted({u"Guest"_s, u"One.wav"_s, u"Track 2.wav"_s, u"Two.wav"_s,
                                   u"Two (2).wav"_s, u"Various/One.flac"_s}));
    ExpectWhole(FOut + u"/Various/One.flac"_s, 1);
    QFile kept(FOut + u"/Two (2).wav"_s);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().mid(44) == TrackSamples(2));
    EXPECT_EQ(frmMain->Streamer->Caption(),
              u"kept Two (2).wav: cannot make the folder %1/Guest"_s.arg(FOut));
    QFile log(dmData->Verifier->LogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n');
    EXPECT_TRUE(lines.contains(u"  File: "_s + FOut + u"/Two (2).wav"_s));
    EXPECT_TRUE(lines.contains(u"  File: "_s + FOut + u"/Various/One.flac"_s));
    EXPECT_EQ(QDir(FOut).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{u"Various"_s});
}

// Names for the drive they go to: on a file system that takes Windows' names only (USB
// sticks, phones, network shares), every part of a compressed file's path and every wave's
// name follows Windows' rules; on any other the names stay as typed.
TEST_F(CompressRunTest, NamesFollowWindowsRulesOnTheDrivesThatTakeNoOthers) {
    using platform::FileSystemKind;
    const QStringList typed = {u"What? Yes: No*"_s, u"CON"_s, u"Intro."_s};
    const QStringList asTyped = {u"What? Yes: No*"_s, u"CON"_s, u"Intro."_s};
    const QStringList windows = {u"What- Yes- No-"_s, u"CON_"_s, u"Intro"_s};
    const struct {
        FileSystemKind Kind;
        bool Windows;
    } cases[] = {{FileSystemKind::Other, false}, {FileSystemKind::Fat, true},
                 {FileSystemKind::ExFat, true},  {FileSystemKind::Ntfs, true},
                 {FileSystemKind::Smb, true},    {FileSystemKind::FuseBlock, true}};
    StartWithCompressedOutput();
    Click(frmMain->cbDestWave);
    frmCompress->edPattern->setText(u"{albumartist}/{album}: Live/{title}"_s);
    for (int row = 1; row <= Tracks; ++row)
        frmCD->gridCD->SetCells(2, row, typed[row - 1]);
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Kind));
        const QString out = Folder() + u"/out%1"_s.arg(int(c.Kind));
        const QString waves = Folder() + u"/waves%1"_s.arg(int(c.Kind));
        ASSERT_TRUE(QDir().mkpath(out) && QDir().mkpath(waves));
        Sim().SimFileSystem().Kinds[out] = c.Kind;
        Sim().SimFileSystem().Kinds[waves] = c.Kind;
        frmCompress->edOutput->setText(out);
        frmWave->edOutput->setText(waves);
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunToIdle());
        const QStringList& names = c.Windows ? windows : asTyped;
        QStringList made, recorded;
        const QString album = c.Windows ? u"Café Hits- Live"_s : u"Café Hits: Live"_s;
        for (const QString& name : names) {
            made << u"Various/"_s + album + u'/' + name + u".flac"_s;
            recorded << name + u".wav"_s;
        }
        EXPECT_EQ(Files(out), Sorted(made));
        EXPECT_EQ(Files(waves), Sorted(recorded));
    }
}

// RealAudio and compressed output without waves: one wave serves both, the encoder gets it
// once its compressed file is done, and it goes only when both files were made.
TEST_F(CompressRunTest, RealAudioAndCompressedFilesShareTheWaves) {
    const QString ra = Folder() + u"/ra"_s, enc = Folder() + u"/enc"_s;
    ASSERT_TRUE(QDir().mkpath(ra));
    ASSERT_TRUE(QDir().mkpath(enc));
    QFile(enc + u"/rvencode.exe"_s).open(QIODevice::WriteOnly);
    QFile batch(enc + u"/rvbatch.exe"_s);
    ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
    batch.write(kCopyingBatch);
    batch.close();
    batch.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile blocker(FOut + u"/Guest"_s);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    StartWithCompressedOutput();
    frmCompress->edPattern->setText(u"{artist}/{title}"_s);
    frmRA->edEncoder->setText(enc + u"/rvencode.exe"_s);
    frmRA->cbCodec->setCurrentIndex(8);
    frmRA->edOutput->setText(ra);
    Click(frmMain->cbDestRA);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            const TSource& source = dmData->RA->Source();
            return Idle() && dmData->RA->Status() == raReady && source.Count() == Tracks &&
                   source.Index() == Tracks - 1;
        },
        30000));
    EXPECT_EQ(Files(ra), QStringList({u"One.rm"_s, u"Two.rm"_s, u"Two.wav"_s, u"Три ▶ Drei.rm"_s}));
    EXPECT_EQ(Files(FOut),
              QStringList({u"Guest"_s, u"Various/One.flac"_s, u"Various/Три ▶ Drei.flac"_s}));
}
