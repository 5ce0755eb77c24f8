#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <thread>

#include "app/Streamer.h"
#include "app/Trbutton.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cd/dmCD.h"
#include "common/ProgramFixture.h"
#include "discinfo/LocalWebServer.h"
#include "platform/Platform.h"
#include "platform/VirtualDrive.h"
#include "run/Engine.h"
#include "tests/files/AudioFixtures.h"
#include "verify/AccurateRip.h"
#include "verify/Checksums.h"
#include "verify/CopyLog.h"
#include "wave/Audio.h"
#include "wave/WaveFile.h"
#include "wave/dmWave.h"
#include "widgets/MarsCaption.h"
#include "widgets/Palette.h"
#include "widgets/Panel.h"
#include "widgets/RotateLabel.h"
#include "widgets/SortGrid.h"

namespace {

using platform::DiscImage;

// The whole program with a disc of short tracks in the virtual drive, copied to wave files
// by clicks on the real controls while the stepped clock plays the disc.
class CopyRunTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        FOut = Folder() + QStringLiteral("/out");
        ASSERT_TRUE(QDir().mkpath(FOut));
    }

    // A disc of `tracks` tracks of `sectors` sectors each, every sample different.
    void LoadDisc(int tracks, qint64 sectors = 40, const platform::CDText& text = {}) {
        FSectors = sectors;
        FSamples.resize(static_cast<size_t>(tracks * sectors * DiscImage::SectorBytes));
        quint32 x = 7;
        for (char& b : FSamples) {
            x = x * 1103515245u + 12345u;
            b = static_cast<char>(x >> 23);
        }
        Sim().Drive().Load(platform::CreateMemoryImage(std::vector<qint64>(tracks, sectors),
                                                       FSamples, QStringLiteral("disc"), text));
    }
    // The same disc as a BIN file and its CUE sheet, opened as the program opens an image;
    // the path of the BIN.
    QString LoadImageFile(int tracks, qint64 sectors) {
        LoadDisc(tracks, sectors);
        const QString bin = Folder() + QStringLiteral("/disc.bin");
        QFile image(bin);
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        image.write(FSamples.data(), qint64(FSamples.size()));
        image.close();
        QByteArray cue = "FILE \"disc.bin\" BINARY\n";
        for (int n = 0; n < tracks; ++n) {
            const qint64 at = n * sectors;
            cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2:%3:%4\n")
                       .arg(n + 1, 2, 10, QLatin1Char('0'))
                       .arg(at / 75 / 60, 2, 10, QLatin1Char('0'))
                       .arg(at / 75 % 60, 2, 10, QLatin1Char('0'))
                       .arg(at % 75, 2, 10, QLatin1Char('0'))
                       .toLatin1();
        }
        QFile sheet(Folder() + QStringLiteral("/disc.cue"));
        EXPECT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(cue);
        sheet.close();
        QString error;
        std::unique_ptr<DiscImage> disc = platform::OpenCueImage(sheet.fileName(), &error);
        EXPECT_TRUE(disc) << error.toStdString();
        Sim().Drive().Load(std::move(disc));
        return bin;
    }
    // Handles the events, the clock standing still, until `done` or a minute has passed.
    static bool WaitUntil(const std::function<bool()>& done) {
        return QTest::qWaitFor(done, 60000);
    }
    // Starts the program, chooses wave output into the test's folder.
    void StartWithWaveOutput() {
        StartProgram();
        frmWave->edOutput->setText(FOut);
        if (!frmMain->cbDestWave->isChecked()) Click(frmMain->cbDestWave);
    }
    // Fast copy off: the run plays the disc at its pace, on the stepped clock.
    static void Click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
    }
    void Name(int track, const QString& name) { frmCD->gridCD->SetCells(2, track, name); }
    // Lets the clock play until `done`, handling the events at every step.
    bool RunUntil(const std::function<bool()>& done, double seconds = 120) {
        return RunClockUntil(done, seconds);
    }
    bool RunToTheEnd() {
        return RunUntil([] { return !dmData->Running(); });
    }
    // The files of the tracks: the run's copy log beside them is not one.
    QStringList Files() const {
        QStringList files = QDir(FOut).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeIf([](const QString& f) { return f.endsWith(QLatin1String(".log")); });
        return files;
    }
    QByteArray Track(int n) const {
        return QByteArray(FSamples.data() + (n - 1) * FSectors * DiscImage::SectorBytes,
                          FSectors * DiscImage::SectorBytes);
    }
    // The file is a finished wave file of CD audio that holds the track's samples and nothing
    // else: the whole file is compared, header and data.
    void ExpectHoldsTrack(const QString& file, int n) {
        QFile f(FOut + QLatin1Char('/') + file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
        const QByteArray bytes = f.readAll();
        const QByteArray track = Track(n);
        QByteArray header(44, '\0');
        const char head[] = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0"
                            "\x10\xB1\x02\0\x04\0\x10\0data";
        std::memcpy(header.data(), head, 40);
        qToLittleEndian<quint32>(quint32(36 + track.size()), header.data() + 4);
        qToLittleEndian<quint32>(quint32(track.size()), header.data() + 40);
        EXPECT_EQ(bytes.size(), 44 + track.size()) << file.toStdString();
        EXPECT_TRUE(bytes == header + track) << file.toStdString() << " is not exactly track " << n;
    }
    // The lines of the copy logs in the output folder, the oldest first.
    QStringList LogLines(int n = 0) const {
        const QStringList logs = QDir(FOut).entryList({QStringLiteral("Corvelle *.log")},
                                                      QDir::Files, QDir::Time | QDir::Reversed);
        QFile f(FOut + QLatin1Char('/') + logs.value(n));
        if (logs.size() <= n || !f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    }
    qint64 HeaderDataSize(const QString& file) {
        QFile f(FOut + QLatin1Char('/') + file);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        const QByteArray bytes = f.readAll();
        quint32 data = 0;
        std::memcpy(&data, bytes.constData() + 40, 4);
        return bytes.size() - 44 == qint64(data) ? qint64(data) : -2;
    }

    QString FOut;
    qint64 FSectors = 0;
    std::vector<char> FSamples;
};

TEST_F(CopyRunTest, AWholeDiscWithoutNamesBecomesOneFilePerTrack) {
    LoadDisc(12);
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_TRUE(frmMain->pnlProgress->isVisible());
    EXPECT_EQ(frmMain->lblRecordingTrack->Caption(), QStringLiteral("Track 1.wav"));
    EXPECT_EQ(frmMain->lblRecordingStats->Caption(),
              QStringLiteral("track 1   [1 of 12]   duration 0:00"));
    EXPECT_FALSE(frmMain->btnStart->Enabled());
    EXPECT_FALSE(frmMain->btnExit->Enabled());
    EXPECT_TRUE(frmMain->btnAbort->Enabled());
    EXPECT_FALSE(frmMain->cbDestWave->isEnabled());
    ASSERT_TRUE(RunToTheEnd());
    QStringList expected;
    for (int n = 1; n <= 12; ++n)
        expected << QStringLiteral("Track %1.wav").arg(n);
    QStringList files = Files();
    std::sort(files.begin(), files.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files, expected);
    for (int n = 1; n <= 12; ++n)
        ExpectHoldsTrack(QStringLiteral("Track %1.wav").arg(n), n);
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_TRUE(frmMain->btnStart->Enabled());
    EXPECT_TRUE(frmMain->btnExit->Enabled());
}

TEST_F(CopyRunTest, NamedTracksAloneAreCopiedUnderTheirNames) {
    LoadDisc(6);
    StartWithWaveOutput();
    Name(2, QStringLiteral("Second Song"));
    Name(3, QStringLiteral("   "));
    Name(5, QStringLiteral("Fifth"));
    Click(frmMain->btnStart);
    EXPECT_EQ(frmMain->lblRecordingStats->Caption(),
              QStringLiteral("track 2   [1 of 2]   duration 0:00"));
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Files(),
              (QStringList{QStringLiteral("Fifth.wav"), QStringLiteral("Second Song.wav")}));
    ExpectHoldsTrack(QStringLiteral("Second Song.wav"), 2);
    ExpectHoldsTrack(QStringLiteral("Fifth.wav"), 5);
}

// A disc that its CD-Text names is copied whole under those names; a name cleared leaves its
// track out, as a blank name always does.
TEST_F(CopyRunTest, NamesThatCameWithTheDiscCountAsNames) {
    platform::CDText text;
    text.Tracks = {{QStringLiteral("Alpha"), {}, {}},
                   {QStringLiteral("Beta/Gamma"), {}, {}},
                   {QStringLiteral("Delta"), {}, {}},
                   {QStringLiteral("Omega"), {}, {}}};
    LoadDisc(4, 40, text);
    StartWithWaveOutput();
    ASSERT_EQ(frmCD->TrackName(2), QStringLiteral("Beta/Gamma"));
    frmCD->gridCD->SetRow(3);
    ASSERT_TRUE(frmCD->gridCD->Editor());
    QTest::keyClick(frmCD->gridCD->Editor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frmCD->gridCD->Editor(), Qt::Key_Delete);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Alpha.wav"), QStringLiteral("Beta-Gamma.wav"),
                                    QStringLiteral("Omega.wav")}));
    ExpectHoldsTrack(QStringLiteral("Beta-Gamma.wav"), 2);
    ExpectHoldsTrack(QStringLiteral("Omega.wav"), 4);
}

TEST_F(CopyRunTest, NamesAreMadeSafeAndUniqueWithinARun) {
    LoadDisc(3);
    StartWithWaveOutput();
    Name(1, QStringLiteral("../AC/DC"));
    Name(2, QStringLiteral("Same"));
    Name(3, QStringLiteral("Same"));
    Click(frmMain->btnStart);
    EXPECT_EQ(frmMain->lblRecordingTrack->Caption(), QStringLiteral("..-AC-DC.wav"));
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("..-AC-DC.wav"), QStringLiteral("Same (2).wav"),
                                    QStringLiteral("Same.wav")}));
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/AC")));
    ExpectHoldsTrack(QStringLiteral("Same.wav"), 2);
    ExpectHoldsTrack(QStringLiteral("Same (2).wav"), 3);
}

TEST_F(CopyRunTest, AnExistingFileIsReplaced) {
    LoadDisc(1);
    QFile old(FOut + QStringLiteral("/Track 1.wav"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(500000, 'x'));
    old.close();
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    EXPECT_LT(QFileInfo(old).size(), 500000);
}

TEST_F(CopyRunTest, AbortStopsTheCdAndCompletesTheFile) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    Click(frmMain->btnAbort);
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_FALSE(frmMain->pnlProgress->isVisible());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Track 1.wav")});
    EXPECT_GT(HeaderDataSize(QStringLiteral("Track 1.wav")), 44100 * 4 / 2);
    RunUntil([] { return false; }, 5.0);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Track 1.wav")});
}

// The control panel's close box stays open during a run, while exit is disabled: closing
// asks first. Going on leaves the run at work; stopping ends it as abort does (the file is
// whole as far as it got, the log says aborted) and then the program.
TEST_F(CopyRunTest, ClosingThePanelDuringARunAsksFirst) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    ASSERT_TRUE(dmData->Running());
    EXPECT_FALSE(frmMain->btnExit->Enabled());
    widgets::TMarsCaption* caption = frmMain->CaptionBar();
    const QString question =
        QStringLiteral("A copy run is in progress (1 of 3).\nGo on with it, or stop it and exit? "
                       "What it has recorded so far is kept.");
    Sim().SimDialog().Script.push_back({true, QStringLiteral("Go on")});
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseBoxRect().center());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("question")), QStringList{question});
    EXPECT_FALSE(Program().Terminated());
    EXPECT_TRUE(frmMain->isVisible());
    EXPECT_TRUE(dmData->Running());
    ASSERT_TRUE(RunUntil([] { return dmData->Engine->Index() == 1; }));
    RunUntil([] { return false; }, 1.0);

    Sim().SimDialog().Script.push_back({true, QStringLiteral("Stop and exit")});
    QTest::mouseClick(caption, Qt::LeftButton, {}, caption->CloseBoxRect().center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Program().Terminated(); }, 5000));
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("question")).size(), 2);
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Track 1.wav"), QStringLiteral("Track 2.wav")}));
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    EXPECT_GT(HeaderDataSize(QStringLiteral("Track 2.wav")), 0);
    EXPECT_TRUE(LogLines().contains(QStringLiteral("Outcome: aborted")));
    EXPECT_TRUE(Sim().SimSaver().Active);
    // The exit splash turns the event loop; the clock runs on meanwhile, and starts nothing.
    RunUntil([] { return false; }, 10.0);
    Program().Finish();
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Track 1.wav"), QStringLiteral("Track 2.wav")}));
}

TEST_F(CopyRunTest, ANewRunClearsTheMarqueeOfTheLastOne) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    Click(frmMain->btnAbort);
    // Stopped: the run's word, not "stopping ... please wait", passes in the text colour.
    ASSERT_TRUE(frmMain->Streamer->Caption().startsWith(QStringLiteral("aborted: 1 wave file in ") +
                                                        FOut + QLatin1Char(';')))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_EQ(frmMain->Streamer->FontColor(), widgets::SystemColor(widgets::SysColor::WindowText));
    ASSERT_TRUE(frmMain->Streamer->Active());
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Running());
    EXPECT_EQ(frmMain->Streamer->Caption(), QString());
    EXPECT_FALSE(frmMain->Streamer->Active());
    RunUntil([] { return false; }, 1.0);
    const QImage shown = frmMain->Streamer->grab().toImage();
    bool blank = true;
    for (int y = 0; y < shown.height() && blank; ++y)
        for (int x = 0; x < shown.width() && blank; ++x)
            blank = shown.pixelColor(x, y) == frmMain->Streamer->Color();
    EXPECT_TRUE(blank) << "the marquee still shows a message";
}

// However fast the clock runs, and whether it is stepped or paced, each track of a run becomes
// a file of exactly its samples: the tracks end inside a buffer, and follow one another.
TEST_F(CopyRunTest, EveryFileIsExactlyItsTrackAtAnyPace) {
    LoadDisc(3, 45);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    for (double scale : {0.0, 40.0, 400.0}) {
        SCOPED_TRACE(scale);
        for (const QString& file : Files())
            QFile::remove(FOut + QLatin1Char('/') + file);
        if (scale > 0) {
            Sim().Clock().SetScale(scale);
            Sim().Clock().SetMode(platform::SimClock::Mode::Paced);
        }
        Click(frmMain->btnStart);
        if (scale > 0)
            ASSERT_TRUE(QTest::qWaitFor([] { return !dmData->Running(); }, 60000));
        else
            ASSERT_TRUE(RunToTheEnd());
        Sim().Clock().SetMode(platform::SimClock::Mode::Stepped);
        ASSERT_EQ(Files().size(), 3);
        for (int n = 1; n <= 3; ++n)
            ExpectHoldsTrack(QStringLiteral("Track %1.wav").arg(n), n);
        EXPECT_FALSE(Sim().Clock().Ticking());
    }
}

// A capture that cannot keep up (the program busy for longer than its four buffers last)
// loses frames. The run says how many, in the progress view once the track is done and on
// the marquee at its end; the next run, which loses none, says nothing of them.
TEST_F(CopyRunTest, FramesLostAreShownAtTheEndOfTheRun) {
    LoadDisc(2, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 0.5);
    Sim().Clock().Advance(2 * 44100); // two seconds of audio while no event is handled
    ASSERT_TRUE(RunUntil([] { return dmData->Engine->Index() == 1; }));
    const qint64 kept = HeaderDataSize(QStringLiteral("Track 1.wav")) / 4;
    const qint64 lost = 300 * 588 - kept;
    ASSERT_GT(lost, 44100);
    const QString text = QStringLiteral("frames lost: %1 (%2 s) in Track 1.wav")
                             .arg(lost)
                             .arg(double(lost) / 44100, 0, 'f', 2);
    EXPECT_TRUE(frmMain->lblFramesLost->isVisible());
    EXPECT_EQ(frmMain->lblFramesLost->Caption(), text);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_TRUE(frmMain->Streamer->Caption().startsWith(QStringLiteral("2 wave files in ") + FOut))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_TRUE(frmMain->Streamer->Caption().endsWith(QStringLiteral("; ") + text))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_EQ(frmMain->Streamer->FontColor(), QColor(Qt::red));
    ExpectHoldsTrack(QStringLiteral("Track 2.wav"), 2);
    EXPECT_EQ(LogLines().filter(QStringLiteral("  Frames lost:")),
              (QStringList{QStringLiteral("  Frames lost: %1").arg(lost),
                           QStringLiteral("  Frames lost: 0")}));

    Click(frmMain->btnStart);
    EXPECT_FALSE(frmMain->lblFramesLost->isVisible());
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_TRUE(frmMain->lblFramesLost->isHidden());
    EXPECT_FALSE(frmMain->Streamer->Caption().contains(QStringLiteral("lost")))
        << frmMain->Streamer->Caption().toStdString();
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
}

// Each run leaves its copy log beside the files, with the checksums of the disc's samples;
// an aborted run says so in its own log.
TEST_F(CopyRunTest, EveryRunLeavesItsLogBesideTheFiles) {
    LoadDisc(2, 40);
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    QStringList lines = LogLines();
    const QString text = lines.join(QLatin1Char('\n'));
    for (int n = 1; n <= 2; ++n) {
        const QByteArray track = Track(n);
        verify::Crc32 crc;
        crc.Add(track.constData(), track.size());
        const QString file = QStringLiteral("  File: %1/Track %2.wav").arg(FOut).arg(n);
        const QString sum =
            QStringLiteral("  CRC32: ") +
            QStringLiteral("%1").arg(crc.Value(), 8, 16, QLatin1Char('0')).toUpper();
        EXPECT_TRUE(lines.contains(file)) << text.toStdString();
        EXPECT_TRUE(lines.contains(sum)) << text.toStdString();
    }
    EXPECT_TRUE(lines.contains(QStringLiteral("Source: disc image disc"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: done"))) << text.toStdString();

    LoadDisc(2, 300);
    PlayAtTheDiscsPace(); // so that the abort comes while the first track records
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    Click(frmMain->btnAbort);
    lines = LogLines(1);
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: aborted")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LogLines(0).filter(QStringLiteral("Outcome:")),
              QStringList{QStringLiteral("Outcome: done")});
}

// The database's answer, after the run, is the last part of the run's word: copies that
// other people's confirm, in the text colour; copies they do not, in red.
TEST_F(CopyRunTest, TheDatabasesAnswerEndsTheRunsWord) {
    LoadDisc(2, 40);
    platform::DiscToc toc;
    toc.Starts = {0, 40};
    toc.LeadOut = 80;
    const verify::ArDiscIds ids = *verify::AccurateRipIds(toc);
    std::vector<quint32> ours;
    for (int n = 1; n <= 2; ++n) {
        const QByteArray samples = Track(n);
        verify::TrackChecksum sum(40 * 588, n == 1, n == 2);
        sum.Add(reinterpret_cast<const qint16*>(samples.constData()), samples.size() / 4);
        ours.push_back(sum.Sums().ArV1);
    }
    struct Case {
        const char* what;
        std::vector<quint32> sent;
        QString word;
        QColor colour;
        const char* logged;
    };
    const Case cases[] = {
        {"others' copies like ours", ours, QStringLiteral("; 2 of 2 accurately ripped"),
         widgets::SystemColor(widgets::SysColor::WindowText),
         "  AccurateRip: accurately ripped (confidence 1)"},
        {"others' copies unlike ours",
         {0x11u, 0x22u},
         QStringLiteral("; 0 of 2 accurately ripped, 2 do NOT match"),
         QColor(Qt::red),
         "  AccurateRip: does NOT match (1 other copies)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One pressing of the disc, each track sent in once.
        QByteArray dbar(1, char(2));
        auto put32 = [&dbar](quint32 v) {
            char bytes[4];
            qToLittleEndian(v, bytes);
            dbar.append(bytes, 4);
        };
        for (const quint32 v : {ids.Id1, ids.Id2, ids.Cddb})
            put32(v);
        for (const quint32 crc : c.sent) {
            dbar.append(char(1));
            put32(crc);
            put32(0);
        }
        LocalWebServer server({{200, dbar}});
        qputenv("CORVELLE_ACCURATERIP_URL", server.Base().toUtf8());
        StartWithWaveOutput();
        Click(frmMain->btnStart);
        ASSERT_TRUE(RunToTheEnd());
        const QString word = QStringLiteral("2 wave files in ") + FOut + c.word;
        ASSERT_TRUE(QTest::qWaitFor([&] { return frmMain->Streamer->Caption() == word; }, 10000))
            << frmMain->Streamer->Caption().toStdString();
        EXPECT_EQ(frmMain->Streamer->FontColor(), c.colour);
        ASSERT_EQ(server.Received().size(), 1u);
        EXPECT_TRUE(server.Received()[0].Target.endsWith(ids.FileName().toLatin1()));
        EXPECT_EQ(LogLines().count(QString::fromUtf8(c.logged)), 2);
        EndProgram();
        for (const QString& file : QDir(FOut).entryList(QDir::Files))
            QFile::remove(FOut + QLatin1Char('/') + file);
    }
}

// A disc image whose file is cut short while a track plays: the run stops as the abort button
// stops it, the file recorded so far is kept (the track's samples up to where reading
// failed), and an error box says what failed and which file is cut.
TEST_F(CopyRunTest, ADiscThatCannotBeReadAnyMoreStopsTheRunAndSaysSo) {
    LoadDisc(3, 300);
    const QString bin = Folder() + QStringLiteral("/disc.bin");
    const QString cue = Folder() + QStringLiteral("/disc.cue");
    QFile image(bin);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(FSamples.data(), qint64(FSamples.size()));
    image.close();
    QFile sheet(cue);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"disc.bin\" BINARY\n"
                "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:04:00\n"
                "  TRACK 03 AUDIO\n    INDEX 01 00:08:00\n");
    sheet.close();
    QString error;
    std::unique_ptr<DiscImage> disc = platform::OpenCueImage(cue, &error);
    ASSERT_TRUE(disc) << error.toStdString();
    Sim().Drive().Load(std::move(disc));
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Name(1, QStringLiteral("One"));
    Name(2, QStringLiteral("Two"));
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    ASSERT_TRUE(image.resize(200 * DiscImage::SectorBytes)); // inside track 1
    ASSERT_TRUE(RunUntil([] { return !dmData->Running(); }));

    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "Track 1 could not be read to its end:\ndisc.bin: has become shorter since "
                  "the disc was opened.\nThe run was stopped; \"One.wav\" is cut short there.")});
    EXPECT_EQ(Files(), QStringList{QStringLiteral("One.wav")});
    QFile cut(FOut + QStringLiteral("/One.wav"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray data = cut.readAll().mid(44);
    EXPECT_EQ(HeaderDataSize(QStringLiteral("One.wav")), data.size());
    EXPECT_GE(data.size(), 75 * DiscImage::SectorBytes);
    EXPECT_LE(data.size(), 200 * DiscImage::SectorBytes);
    EXPECT_TRUE(data == Track(1).left(data.size())) << "the file is not the track's beginning";
}

// Fast copy is on by default: a run to wave files reads the image as fast as the files take
// it, with no clock at all, and shows its speed and the time left as it goes. Every file is
// its track, bit for bit, and no frame is lost.
TEST_F(CopyRunTest, AFastCopyOfAnImageIsBitExactAndNeedsNoClock) {
    LoadImageFile(4, 1000);
    StartWithWaveOutput();
    ASSERT_TRUE(dmData->FastCopy());
    ASSERT_TRUE(frmMain->mmOptionsFastCopy->isChecked());
    const qint64 clock = Sim().Clock().Frames();
    Click(frmMain->btnStart);
    ASSERT_TRUE(dmData->Engine->FastRun());
    EXPECT_TRUE(dmData->CD->FastPlay());
    EXPECT_TRUE(frmMain->lblSpeed->isVisible());
    QStringList paces;
    ASSERT_TRUE(WaitUntil([&] {
        const QString pace = frmMain->lblSpeed->Caption();
        if (!pace.isEmpty() && (paces.isEmpty() || paces.back() != pace)) paces << pace;
        return !dmData->Running();
    }));
    EXPECT_EQ(Sim().Clock().Frames(), clock) << "the clock ran";
    ASSERT_EQ(Files().size(), 4);
    for (int n = 1; n <= 4; ++n)
        ExpectHoldsTrack(QStringLiteral("Track %1.wav").arg(n), n);
    EXPECT_EQ(dmData->Engine->FramesLost(), 0);
    EXPECT_EQ(dmData->Engine->LastCaptureFramesLost(), 0);
    // However fast the run was, it says what it made, in the text colour.
    EXPECT_TRUE(frmMain->Streamer->Caption().startsWith(QStringLiteral("4 wave files in ") + FOut +
                                                        QLatin1Char(';')))
        << frmMain->Streamer->Caption().toStdString();
    EXPECT_EQ(frmMain->Streamer->FontColor(), widgets::SystemColor(widgets::SysColor::WindowText));
    EXPECT_TRUE(frmMain->Streamer->Active());
    // "12.4×   left: track 0:42, run 5:10"
    const QRegularExpression pace(
        QStringLiteral("^\\d+\\.\\d\u00D7   left: track \\d+:\\d\\d, run \\d+:\\d\\d$"));
    ASSERT_FALSE(paces.isEmpty());
    for (const QString& text : paces)
        EXPECT_TRUE(pace.match(text).hasMatch()) << text.toStdString();
    // Once the run is over, the disc player plays at the disc's pace again.
    EXPECT_FALSE(dmData->Engine->FastRun());
    EXPECT_FALSE(dmData->CD->FastPlay());
}

// A disk slower than the disc: every write of the wave file waits until the drive has filled
// all the recorder's free buffers and stands waiting for room. The copy goes at the disk's
// pace, never more than the recorder's four buffers ahead of it, and loses nothing.
TEST_F(CopyRunTest, AFastCopyWaitsForASlowDiskAndLosesNothing) {
    LoadImageFile(2, 700);
    StartWithWaveOutput();
    struct Watch {
        platform::CDLine* Line = nullptr;
        qint64 Written = 0; // frames handed to the disk
        qint64 MostAhead = 0;
        int Writes = 0;
        int Stalled = 0; // writes that found the drive waiting for room
        bool TimedOut = false;
    };
    static Watch watch;
    watch = Watch{&platform::Platform::Get().Line()};
    WaveFileIo().Write = [](int fd, const void* data, size_t size) -> ssize_t {
        if (size != WaveHeaderSize) {
            ++watch.Writes;
            QElapsedTimer waited;
            waited.start();
            while (watch.Line->Room() != 0 && watch.Line->Playing()) {
                if (waited.elapsed() > 20000) {
                    watch.TimedOut = true;
                    break;
                }
                std::this_thread::yield();
            }
            if (watch.Line->Room() == 0) ++watch.Stalled;
            watch.MostAhead = std::max(watch.MostAhead, watch.Line->FramesPushed() - watch.Written);
            watch.Written += qint64(size) / 4;
        }
        return SystemWaveFileCalls().Write(fd, data, size);
    };
    Click(frmMain->btnStart);
    const bool ended = WaitUntil([] { return !dmData->Running(); });
    WaveFileIo() = SystemWaveFileCalls();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(watch.TimedOut);
    const qint64 buffers = 4 * qint64(dmData->Wave->Recorder()->NoSamples());
    EXPECT_LE(watch.MostAhead, buffers);
    EXPECT_EQ(watch.Written, 2 * 700 * 588);
    EXPECT_GT(watch.Stalled, watch.Writes / 2) << watch.Stalled << " of " << watch.Writes;
    EXPECT_EQ(dmData->Engine->FramesLost(), 0);
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    ExpectHoldsTrack(QStringLiteral("Track 2.wav"), 2);
}

// Abort in the middle of a fast run stops the drive at once; the track being copied keeps
// what was recorded of it, and no other track is started.
TEST_F(CopyRunTest, AbortStopsAFastCopyAtOnceAndKeepsTheFile) {
    LoadImageFile(3, 3000);
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(
        WaitUntil([] { return dmData->Engine->Index() == 1 && dmData->CD->PositionPC() > 0; }));
    Click(frmMain->btnAbort);
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_FALSE(dmData->Engine->FastRun());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Track 1.wav"), QStringLiteral("Track 2.wav")}));
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    QFile cut(FOut + QStringLiteral("/Track 2.wav"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray data = cut.readAll().mid(44);
    EXPECT_EQ(HeaderDataSize(QStringLiteral("Track 2.wav")), data.size());
    EXPECT_LT(data.size(), Track(2).size());
    EXPECT_TRUE(data == Track(2).left(data.size())) << "the file is not the track's beginning";
    for (int turn = 0; turn < 100; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(Files().size(), 2);
}

// An image that can no longer be read stops a fast run as it stops one at the disc's pace,
// with the image's own reason, and the file keeps the track's samples up to the very sector
// A mixed-mode disc image, its data track first: the player's tracks are its audio tracks,
// and the run copies them alone, each to the very sector.
TEST_F(CopyRunTest, AMixedModeImageCopiesItsAudioTracksAlone) {
    LoadDisc(2, 50);
    const QString bin = Folder() + QStringLiteral("/game.bin");
    QFile image(bin);
    ASSERT_TRUE(image.open(QIODevice::WriteOnly));
    image.write(QByteArray(30 * DiscImage::SectorBytes, 'D'));
    image.write(FSamples.data(), qint64(FSamples.size()));
    image.close();
    QFile sheet(Folder() + QStringLiteral("/game.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(
        "FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n    INDEX 01 00:00:30\n  TRACK 03 AUDIO\n    INDEX 01 00:01:05\n");
    sheet.close();
    QString error;
    std::unique_ptr<DiscImage> disc = platform::OpenCueImage(sheet.fileName(), &error);
    ASSERT_TRUE(disc) << error.toStdString();
    Sim().Drive().Load(std::move(disc));
    StartWithWaveOutput();
    EXPECT_EQ(frmCD->gridCD->RowCount(), 3);
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Track 1.wav"), QStringLiteral("Track 2.wav")}));
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    ExpectHoldsTrack(QStringLiteral("Track 2.wav"), 2);
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("      1  0:00.00  0:00.30        30  data")))
        << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: done")));
}

// that could not be read.
TEST_F(CopyRunTest, AFastCopyOfAnImageCutShortStopsAndSaysWhy) {
    const QString bin = LoadImageFile(2, 300);
    ASSERT_TRUE(QFile::resize(bin, 200 * DiscImage::SectorBytes)); // inside track 1
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(WaitUntil([] { return !dmData->Running(); }));
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "Track 1 could not be read to its end:\ndisc.bin: has become shorter since "
                  "the disc was opened.\nThe run was stopped; \"Track 1.wav\" is cut short "
                  "there.")});
    QFile cut(FOut + QStringLiteral("/Track 1.wav"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray data = cut.readAll().mid(44);
    EXPECT_EQ(data.size(), 200 * DiscImage::SectorBytes);
    EXPECT_TRUE(data == Track(1).left(data.size())) << "the file is not the track's beginning";
}

// A FLAC file inside a sheet, cut short: the run copies what the file holds, stops where it
// ends as for an unreadable disc, names the file, and logs the run as failed.
TEST_F(CopyRunTest, ACutFlacInsideASheetStopsTheRunAndNamesIt) {
    LoadDisc(2, 200);
    const QString flac = Folder() + QStringLiteral("/disc.flac");
    std::vector<qint16> samples(FSamples.size() / 2);
    std::memcpy(samples.data(), FSamples.data(), FSamples.size());
    ASSERT_TRUE(fixtures::WriteAudio(flac, fixtures::Flac16, 44100, 2, samples));
    ASSERT_TRUE(QFile::resize(flac, QFileInfo(flac).size() * 3 / 4));
    QFile sheet(Folder() + QStringLiteral("/disc.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"disc.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    INDEX 01 00:02:50\n");
    sheet.close();
    QString error;
    std::unique_ptr<DiscImage> disc = platform::OpenCueImage(sheet.fileName(), &error);
    ASSERT_TRUE(disc) << error.toStdString();
    Sim().Drive().Load(std::move(disc));
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    ASSERT_TRUE(RunToTheEnd());
    const QStringList shown = Sim().SimDialog().Texts(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(
        QStringLiteral("Track 2 could not be read to its end:\ndisc.flac: ends early, after ")))
        << shown[0].toStdString();
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    QFile cut(FOut + QStringLiteral("/Track 2.wav"));
    ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
    const QByteArray data = cut.readAll().mid(44);
    EXPECT_LT(data.size(), Track(2).size());
    EXPECT_TRUE(data == Track(2).left(data.size())) << "the file is not the track's beginning";
    const QStringList outcome = LogLines().filter(QStringLiteral("Outcome: "));
    ASSERT_EQ(outcome.size(), 1);
    EXPECT_TRUE(outcome[0].startsWith(QStringLiteral(
        "Outcome: failed: Track 2 could not be read to its end: disc.flac: ends early")))
        << outcome[0].toStdString();
}

TEST_F(CopyRunTest, AMissingWaveFolderStopsTheStartWithItsMessage) {
    LoadDisc(2);
    StartWithWaveOutput();
    frmWave->edOutput->setText(Folder() + QStringLiteral("/nowhere"));
    Click(frmMain->btnStart);
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral(
                  "The destination folder selected in the Wave Audio window\nis not valid. Please "
                  "enter a valid destination before\ncontining.")});
    EXPECT_FALSE(dmData->Running());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(Sim().SimSaver().Switches.empty());
}

TEST_F(CopyRunTest, TheDiscTakenOutByHandAbortsTheRun) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    Sim().Drive().PressEject();
    RunUntil([] { return !dmData->Running(); }, 1.0);
    EXPECT_FALSE(dmData->Running());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Track 1.wav")});
    EXPECT_GT(HeaderDataSize(QStringLiteral("Track 1.wav")), 0);
}

// The disc leaves: its tracks leave the grid (its names wait in the catalogue). A start with
// the tray open, or with no disc at all, says there is no disc, runs and ends at once, and
// leaves neither a file nor a log that says it is done.
TEST_F(CopyRunTest, StartWithTheTrayOpenOrNoDiscSaysSoAndCopiesNothing) {
    LoadDisc(3);
    StartWithWaveOutput();
    Name(2, QStringLiteral("Two"));
    Sim().Drive().PressEject();
    ASSERT_TRUE(WaitUntil([] { return frmCD->gridCD->RowCount() == 2; }));
    for (int col = 0; col < 3; ++col)
        EXPECT_EQ(frmCD->gridCD->Cells(col, 1), QString()) << col;
    const QString noDisc = QStringLiteral(
        "There is no disc in the CD drive, so nothing is copied.\nPlease insert a disc before "
        "continuing.");
    Click(frmMain->btnStart);
    EXPECT_FALSE(dmData->Running());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")), QStringList{noDisc});
    EXPECT_TRUE(QDir(FOut).entryList(QDir::Files).isEmpty());

    // The same disc back: its tracks and its name.
    Sim().Drive().CloseTrayByHand();
    ASSERT_TRUE(WaitUntil([] { return frmCD->gridCD->RowCount() == 4; }));
    EXPECT_EQ(frmCD->TrackName(2), QStringLiteral("Two"));

    // No disc at all.
    Sim().Drive().PressEject();
    ASSERT_TRUE(WaitUntil([] { return frmCD->gridCD->RowCount() == 2; }));
    ASSERT_TRUE(Sim().Drive().TakeDisc());
    Sim().Drive().CloseTrayByHand();
    QCoreApplication::processEvents();
    Click(frmMain->btnStart);
    EXPECT_FALSE(dmData->Running());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")), (QStringList{noDisc, noDisc}));
    EXPECT_TRUE(QDir(FOut).entryList(QDir::Files).isEmpty());
}

TEST_F(CopyRunTest, TheScreenSaverIsOffDuringTheRunAndBackAfterIt) {
    LoadDisc(2);
    StartWithWaveOutput();
    Click(frmMain->btnStart);
    EXPECT_FALSE(Sim().SimSaver().Active);
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_TRUE(Sim().SimSaver().Active);
    EXPECT_EQ(Sim().SimSaver().Switches, (std::vector<bool>{false, true}));
}

TEST_F(CopyRunTest, AnInputThatCannotBeOpenedEndsTheRunWithItsReason) {
    LoadDisc(2);
    StartWithWaveOutput();
    dmData->Wave->SetAudioDeviceID(5);
    Click(frmMain->btnStart);
    EXPECT_FALSE(dmData->Running());
    const QStringList shown = Sim().SimDialog().Texts(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(
        shown[0].startsWith(QStringLiteral("Could not open the input device for recording:  ")))
        << shown[0].toStdString();
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
}

TEST_F(CopyRunTest, AFullDiskEndsTheRunAndKeepsWhatWasWritten) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    PlayAtTheDiscsPace();
    Click(frmMain->btnStart);
    RunUntil([] { return false; }, 1.0);
    // From now on every write of sample data finds the disk full.
    static int writes = 0;
    writes = 0;
    WaveFileIo().Write = [](int, const void*, size_t) -> ssize_t {
        ++writes;
        errno = ENOSPC;
        return -1;
    };
    RunUntil([] { return !dmData->Running(); }, 2.0);
    WaveFileIo() = SystemWaveFileCalls();
    EXPECT_GT(writes, 0);
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().Drive().Playing());
    const QStringList shown = Sim().SimDialog().Texts(QStringLiteral("message"));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Track 1.wav"))) << shown[0].toStdString();
    const qint64 written = HeaderDataSize(QStringLiteral("Track 1.wav"));
    EXPECT_GT(written, 0);
    EXPECT_EQ(Files(), QStringList{QStringLiteral("Track 1.wav")});
    // The log tells what the file holds, with the checksums of what was read, and the run's
    // failure.
    const QStringList lines = LogLines();
    const QString text = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("  Length: ") + verify::CdTime(written / 4) +
                               QStringLiteral(" of the track's 0:04.00")))
        << text.toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("  CRC32: ")).size(), 1) << text.toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("Checksums: none")).isEmpty()) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: failed: ") + shown[0]))
        << text.toStdString();
}

TEST_F(CopyRunTest, ToolWindowsAreLockedDuringARun) {
    LoadDisc(3, 300);
    StartWithWaveOutput();
    Click(frmMain->btnSrcCD);
    Click(frmMain->btnDestWave);
    Click(frmMain->btnStart);
    EXPECT_FALSE(frmCD->gridCD->isEnabled());
    EXPECT_FALSE(frmCD->lblClear->isEnabled());
    EXPECT_FALSE(frmCD->lblNext->isEnabled());
    EXPECT_FALSE(frmWave->rb44->isEnabled());
    EXPECT_FALSE(frmWave->edOutput->isEnabled());
    // A release on the highlighted play label does not play another track.
    QTest::mousePress(frmCD->lblPlay, Qt::LeftButton);
    QTest::mouseRelease(frmCD->lblPlay, Qt::LeftButton);
    EXPECT_EQ(dmData->CD->CurrentTrack(), 1);
    Click(frmMain->btnAbort);
    EXPECT_TRUE(frmCD->gridCD->isEnabled());
    EXPECT_TRUE(frmWave->rb44->isEnabled());
}

} // namespace

namespace {

TEST_F(CopyRunTest, ANameTheSystemRefusesIsRecordedAsTrackN) {
    LoadDisc(2);
    StartWithWaveOutput();
    Name(1, QString(300, QLatin1Char('x'))); // longer than a file name may be
    Name(2, QStringLiteral("Two"));
    Click(frmMain->btnStart);
    EXPECT_EQ(frmMain->lblRecordingTrack->Caption(), QStringLiteral("Track 1.wav"));
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("Track 1.wav"), QStringLiteral("Two.wav")}));
    ExpectHoldsTrack(QStringLiteral("Track 1.wav"), 1);
    EXPECT_TRUE(Sim().SimDialog().Log.empty());
}

TEST_F(CopyRunTest, AFileThatCannotBeCreatedAtAllEndsTheRunNamingItAndWhy) {
    LoadDisc(2);
    StartWithWaveOutput();
    WaveFileIo().Open = [](const char*, int, mode_t) -> int {
        errno = EACCES;
        return -1;
    };
    Click(frmMain->btnStart);
    WaveFileIo() = SystemWaveFileCalls();
    EXPECT_FALSE(dmData->Running());
    EXPECT_FALSE(Sim().Drive().Playing());
    EXPECT_EQ(Sim().SimDialog().Texts(QStringLiteral("message")),
              QStringList{QStringLiteral("Cannot create file %1/Track 1.wav (%2)")
                              .arg(FOut, QString::fromLocal8Bit(std::strerror(EACCES)))});
    EXPECT_TRUE(frmMain->pnlSource->isVisible());
}

} // namespace
