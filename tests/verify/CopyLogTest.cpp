// The copy log of a run, from the checksums its verifier takes of the CD line to the
// AccurateRip answer written into it afterwards: its lines for a good run, an aborted run and
// a run that lost frames, and its name.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>

#include "discinfo/LocalWebServer.h"
#include "discinfo/ScopedEnv.h"
#include "verify/CopyVerifier.h"

namespace {

using verify::TCopyVerifier;

// Two tracks of 8 and 6 sectors.
platform::DiscToc Toc() {
    platform::DiscToc toc;
    toc.Starts = {0, 8};
    toc.LeadOut = 14;
    return toc;
}

std::vector<qint16> TrackSamples(int track, qint64 frames) {
    std::vector<qint16> samples(std::size_t(frames * 2));
    quint32 x = quint32(track) * 977u;
    for (qint16& s : samples) {
        x = x * 1103515245u + 12345u;
        s = qint16(x >> 15);
    }
    return samples;
}

class CopyLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FEnv.Set("CORVELLE_NET_TIMEOUT_MS", QStringLiteral("3000"));
        FEnv.Set("CORVELLE_ACCURATERIP_URL", FServer.Base());
        FVerifier = std::make_unique<TCopyVerifier>(FLine);
        FVerifier->OnVerified = [this](const QString& note) {
            FNote = note;
            FVerified = true;
        };
    }

    // Plays track `track` on the line, `frames` of it (all when -1), into its file, which then
    // holds what was played.
    void Copy(int track, qint64 lost = 0, qint64 frames = -1) {
        const platform::DiscToc& toc = FToc;
        const qint64 end = track < toc.Tracks() ? toc.Starts[std::size_t(track)] : toc.LeadOut;
        const qint64 whole = (end - toc.Starts[std::size_t(track - 1)]) * 588;
        FVerifier->TrackStarting(track, FDir.filePath(QStringLiteral("Track %1.wav").arg(track)));
        const std::vector<qint16> samples = TrackSamples(track, whole);
        FLine.BeginPlay();
        const qint64 played = frames < 0 ? whole : frames;
        for (qint64 at = 0; at < played; at += 1000)
            FLine.Push(samples.data() + 2 * at, std::min<qint64>(1000, played - at));
        FLine.EndPlay();
        FVerifier->TrackDone(lost, {2, 1}, played);
    }
    verify::TrackSums SumsOf(int track) {
        const platform::DiscToc& toc = FToc;
        const qint64 end = track < toc.Tracks() ? toc.Starts[std::size_t(track)] : toc.LeadOut;
        const qint64 frames = (end - toc.Starts[std::size_t(track - 1)]) * 588;
        verify::TrackChecksum sum(frames, track == 1, track == toc.Tracks());
        sum.Add(TrackSamples(track, frames).data(), frames);
        return sum.Sums();
    }
    QStringList LogLines() {
        QFile file(FVerifier->LogPath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    }
    bool WaitForVerdict() {
        return QTest::qWaitFor([this] { return FVerified; }, 10000);
    }
    static QString Hex(quint32 v) {
        return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
    }
    QByteArray DbarFor(quint32 crc1, quint32 crc2) { return DbarFor({{5, crc1}, {5, crc2}}); }
    // The answer for the disc: per entry its confidence and checksum.
    QByteArray DbarFor(const std::vector<std::pair<int, quint32>>& entries) {
        const verify::ArDiscIds ids = *verify::AccurateRipIds(FToc);
        QByteArray out(1, char(entries.size()));
        char b[4];
        for (const quint32 v : {ids.Id1, ids.Id2, ids.Cddb}) {
            qToLittleEndian(v, b);
            out.append(b, 4);
        }
        for (const auto& [confidence, crc] : entries) {
            out.append(char(confidence));
            qToLittleEndian(crc, b);
            out.append(b, 4);
            out.append(4, '\0');
        }
        return out;
    }

    QTemporaryDir FDir;
    ScopedEnv FEnv;
    LocalWebServer FServer;
    platform::CDLine FLine;
    platform::DiscToc FToc = Toc();
    std::unique_ptr<TCopyVerifier> FVerifier;
    QString FNote;
    bool FVerified = false;
};

TEST_F(CopyLogTest, AGoodRunIsProvenTrackByTrack) {
    FServer.SetScript({{200, DbarFor(SumsOf(1).ArV2, SumsOf(2).ArV1)}});
    FVerifier->BeginRun(FDir.path(), QStringLiteral("disc image /discs/x.cue"), Toc(), true);
    EXPECT_TRUE(FVerifier->LogPath().isEmpty()) << "no log before a track starts";
    Copy(1);
    EXPECT_TRUE(QFileInfo(FVerifier->LogPath()).isFile()) << "a log from the first track on";
    Copy(2);
    FVerifier->EndRun(QStringLiteral("done"));
    const QStringList waiting = LogLines();
    EXPECT_TRUE(waiting.contains(QStringLiteral("AccurateRip lookup: looking up "
                                                "dBAR-002-00000016-0000003b-04000002.bin")))
        << waiting.join(u'\n').toStdString();
    EXPECT_EQ(
        waiting.count(QStringLiteral("  AccurateRip: not checked (waiting for the database)")), 2);
    ASSERT_TRUE(WaitForVerdict());
    EXPECT_EQ(FNote, QString());
    const QStringList lines = LogLines();
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(
        lines.front().startsWith(QStringLiteral("Corvelle " CORVELLE_VERSION " copy log, ")))
        << text.toStdString();
    for (const QString& expected : {
             QStringLiteral("Source: disc image /discs/x.cue"),
             QStringLiteral("      1  0:00.00  0:00.08         8"),
             QStringLiteral("      2  0:00.08  0:00.06         6"),
             QStringLiteral("AccurateRip disc ID: 002-00000016-0000003b-04000002"),
             QStringLiteral("Track 01"),
             QStringLiteral("  File: ") + FDir.filePath(QStringLiteral("Track 1.wav")),
             QStringLiteral("  Length: 0:00.08"),
             QStringLiteral("  Frames lost: 0"),
             QStringLiteral("  Re-reads: 2, errors corrected: 1"),
             QStringLiteral("  CRC32: ") + Hex(SumsOf(1).Crc),
             QStringLiteral("  AccurateRip v1: ") + Hex(SumsOf(1).ArV1),
             QStringLiteral("  AccurateRip v2: ") + Hex(SumsOf(1).ArV2),
             QStringLiteral("  CRC32: ") + Hex(SumsOf(2).Crc),
             QStringLiteral("  AccurateRip: accurately ripped (confidence 5)"),
             QStringLiteral("AccurateRip lookup: 2 of 2 tracks accurately ripped"),
             QStringLiteral("Outcome: done"),
         })
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << text.toStdString();
    EXPECT_EQ(lines.count(QStringLiteral("  AccurateRip: accurately ripped (confidence 5)")), 2);
}

TEST_F(CopyLogTest, AnAbortedRunKeepsWhatItCopiedAndSaysWhereItStopped) {
    FServer.SetScript({{200, DbarFor(SumsOf(1).ArV1, 0x1234)}});
    FVerifier->BeginRun(FDir.path(), QStringLiteral("image"), Toc(), true);
    Copy(1);
    Copy(2, 0, 1000);
    FVerifier->EndRun(QStringLiteral("aborted"));
    ASSERT_TRUE(WaitForVerdict());
    const QStringList lines = LogLines();
    const QString text = lines.join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: aborted"))) << text.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("  AccurateRip: accurately ripped (confidence 5)")))
        << text.toStdString();
    const qsizetype cut = lines.indexOf(QStringLiteral("Track 02"));
    ASSERT_GE(cut, 0);
    EXPECT_TRUE(lines.mid(cut).filter(QStringLiteral("AccurateRip v")).isEmpty())
        << "a track cut short has no AccurateRip sums";
    EXPECT_EQ(lines.mid(cut)
                  .filter(QStringLiteral("(of 1000 frames only: the track was cut "
                                         "short)"))
                  .size(),
              1)
        << text.toStdString();
    // Its file holds a sector of the track, the first 1000 frames.
    EXPECT_EQ(lines.mid(cut).filter(QStringLiteral("  Length: ")),
              QStringList{QStringLiteral("  Length: 0:00.01 of the track's 0:00.06")})
        << text.toStdString();
}

// A run that copies nothing (no disc in the drive: its track list is empty) leaves no log
// that could say it is done.
TEST_F(CopyLogTest, ARunThatCopiesNothingKeepsNoLog) {
    FVerifier->BeginRun(FDir.path(), QStringLiteral("CD drive"), platform::DiscToc(), true);
    FVerifier->EndRun(QStringLiteral("done"));
    EXPECT_TRUE(FVerifier->LogPath().isEmpty());
    EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*.log")}, QDir::Files).isEmpty());
    EXPECT_FALSE(FVerifier->LookupBusy());
    EXPECT_TRUE(FServer.Received().empty());
}

TEST_F(CopyLogTest, FramesLostAndAMismatchAreLoggedAndTold) {
    FServer.SetScript({{200, DbarFor(0x1111, 0x2222)}});
    FVerifier->BeginRun(FDir.path(), QStringLiteral("image"), Toc(), true);
    Copy(1, 1234);
    Copy(2);
    FVerifier->EndRun(QStringLiteral("done"));
    ASSERT_TRUE(WaitForVerdict());
    EXPECT_EQ(FNote, QStringLiteral("AccurateRip: 2 of 2 tracks do NOT match"));
    const QStringList lines = LogLines();
    EXPECT_EQ(
        lines.filter(QStringLiteral("  Frames lost: ")),
        (QStringList{QStringLiteral("  Frames lost: 1234"), QStringLiteral("  Frames lost: 0")}));
    EXPECT_EQ(lines.count(QStringLiteral("  AccurateRip: does NOT match (5 other copies)")), 2);
}

TEST_F(CopyLogTest, OfflineTheChecksumsAreStillLogged) {
    FEnv.Set("CORVELLE_ACCURATERIP_URL", QStringLiteral("http://127.0.0.1:1"));
    FVerifier = std::make_unique<TCopyVerifier>(FLine);
    FVerifier->OnVerified = [this](const QString&) { FVerified = true; };
    FVerifier->BeginRun(FDir.path(), QStringLiteral("image"), Toc(), true);
    Copy(1);
    Copy(2);
    FVerifier->EndRun(QStringLiteral("done"));
    ASSERT_TRUE(WaitForVerdict());
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("  CRC32: ") + Hex(SumsOf(2).Crc)));
    EXPECT_EQ(lines.count(QStringLiteral("  AccurateRip: not checked (offline)")), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("AccurateRip lookup: no answer: offline")));
}

TEST_F(CopyLogTest, WithoutTheDiscsOwnSamplesThereIsNoChecksumAndNoLookup) {
    FVerifier->BeginRun(FDir.path(), QStringLiteral("CD drive"), Toc(), false);
    Copy(1);
    FVerifier->EndRun(QStringLiteral("failed: the disc could not be read"));
    EXPECT_FALSE(FVerifier->LookupBusy());
    const QStringList lines = LogLines();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("  Checksums: none (the audio did not come from the disc)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Outcome: failed: the disc could not be read")));
    EXPECT_TRUE(FServer.Received().empty());
}

// A mixed-mode disc: its data track (4 sectors) first, then two audio tracks, the player's
// tracks 1 and 2. The database gives the data track the first entry of its answer: audio
// track k is judged by entry k + 1, and the last one has none.
TEST_F(CopyLogTest, AMixedModeDiscIsJudgedByTheEntriesAfterItsDataTracks) {
    FToc = platform::DiscToc();
    FToc.FirstTrack = 2;
    FToc.LeadingData = 0;
    FToc.Starts = {4, 12};
    FToc.LeadOut = 18;
    FServer.SetScript({{200, DbarFor({{0, 0}, {5, SumsOf(1).ArV1}})}});
    FVerifier->BeginRun(FDir.path(), QStringLiteral("image"), FToc, true);
    Copy(1);
    Copy(2);
    FVerifier->EndRun(QStringLiteral("done"));
    ASSERT_TRUE(WaitForVerdict());
    const QStringList lines = LogLines();
    const QString text = lines.join(u'\n');
    for (const QString& expected : {
             QStringLiteral("      1  0:00.00  0:00.04         4  data"),
             QStringLiteral("      2  0:00.04  0:00.08         8"),
             QStringLiteral("      3  0:00.12  0:00.06         6"),
             QStringLiteral("AccurateRip disc ID: ") + verify::AccurateRipIds(FToc)->Text(),
         })
        EXPECT_TRUE(lines.contains(expected)) << expected.toStdString() << "\n"
                                              << text.toStdString();
    EXPECT_TRUE(verify::AccurateRipIds(FToc)->Text().startsWith(QStringLiteral("002-")));
    EXPECT_EQ(lines.filter(QStringLiteral("  AccurateRip: ")),
              (QStringList{QStringLiteral("  AccurateRip: accurately ripped (confidence 5)"),
                           QStringLiteral("  AccurateRip: not in the database")}))
        << text.toStdString();
}

TEST(CopyLogName, HasNoColonForFatDrives) {
    const QDateTime when(QDate(2026, 12, 25), QTime(22, 5, 31));
    EXPECT_EQ(verify::LogFileName(when), QStringLiteral("Corvelle 2026-12-25 22-05-31.log"));
    EXPECT_EQ(verify::CdTime(588 * (75 * 61 + 74)), QStringLiteral("1:01.74"));
}

// The table of contents shows each track's pregap where the device told the gaps, and says
// which it did not know; a source without gaps shows the table as before.
TEST(CopyLogTable, ShowsThePregapsTheDeviceTold) {
    verify::CopyLog log;
    log.Toc.Starts = {0, 15000, 30150};
    log.Toc.LeadOut = 45000;
    QString text = verify::LogText(log);
    EXPECT_TRUE(text.contains(QStringLiteral("  track    start   length   sectors\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      2  3:20.00  3:22.00     15150\n")));
    log.Pregaps = {0, 150, -1};
    text = verify::LogText(log);
    EXPECT_TRUE(text.contains(QStringLiteral("  track    start   length   sectors    pregap\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      1  0:00.00  3:20.00     15000   0:00.00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      2  3:20.00  3:22.00     15150   0:02.00\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("      3  6:42.00  3:18.00     14850   unknown\n")))
        << text.toStdString();
}

} // namespace
