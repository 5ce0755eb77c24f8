// The commands that copy, run as processes without a display: `rip` of a disc image to wave
// and FLAC files, `convert` of a folder of audio files, `tape --play` answered on standard
// input, their JSON events, Ctrl-C in the middle of a run, and the names they store.

#include <QJsonArray>
#include <QRegularExpression>
#include <QtEndian>
#include <csignal>
#include <cstring>

#include "cd/CatalogueLock.h"
#include "cli/CommandFixture.h"
#include "discinfo/LocalWebServer.h"
#include "realaudio/Codec.h"
#include "verify/AccurateRip.h"
#include "verify/Checksums.h"

namespace {

using clitest::Ran;
using namespace Qt::Literals::StringLiterals;

constexpr qint64 SectorBytes = platform::DiscImage::SectorBytes;

class RunCommandTest : public clitest::CommandTest {
protected:
    void SetUp() override {
        CommandTest::SetUp();
        OwnProgram();
    }

    // `sectors` of audio in which every sample differs from its neighbours.
    static QByteArray Samples(qint64 sectors, quint32 seed) {
        QByteArray bytes(sectors * SectorBytes, '\0');
        quint32 x = seed;
        for (char& b : bytes) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 23);
        }
        return bytes;
    }
    // A disc of these tracks, their sheet naming them Quay, Tide and Fog, its samples kept.
    QString Disc(const QString& name, const std::vector<int>& sectors) {
        qint64 total = 0;
        for (int s : sectors)
            total += s;
        FDisc = Samples(total, 7);
        FStarts.clear();
        qint64 at = 0;
        for (int s : sectors) {
            FStarts.push_back(at);
            at += s;
        }
        FSectors = sectors;
        return Image(name, sectors, u"PERFORMER \"Night Ferry\"\nTITLE \"Harbour Lights\"\n"_s,
                     {u"Quay"_s, u"Tide"_s, u"Fog"_s}, FDisc);
    }
    QByteArray Track(int n) const {
        return FDisc.mid(FStarts[size_t(n - 1)] * SectorBytes,
                         FSectors[size_t(n - 1)] * SectorBytes);
    }
    // A wave file of CD audio that holds exactly `samples`, header and data.
    static QByteArray WaveOf(const QByteArray& samples) {
        QByteArray header(44, '\0');
        const char head[] = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0"
                            "\x10\xB1\x02\0\x04\0\x10\0data";
        std::memcpy(header.data(), head, 40);
        qToLittleEndian<quint32>(quint32(36 + samples.size()), header.data() + 4);
        qToLittleEndian<quint32>(quint32(samples.size()), header.data() + 40);
        return header + samples;
    }
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The samples of a FLAC file as the reference decoder gives them.
    static QByteArray Decoded(const QString& flac) {
        QProcess decoder;
        decoder.start(u"flac"_s, {u"-d"_s, u"-s"_s, u"-c"_s, u"--force-raw-format"_s,
                                  u"--endian=little"_s, u"--sign=signed"_s, flac});
        EXPECT_TRUE(decoder.waitForFinished(30000)) << "flac is not installed";
        return decoder.readAllStandardOutput();
    }
    static std::vector<QJsonObject> Events(const QString& out) {
        std::vector<QJsonObject> events;
        for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
            EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
            events.push_back(doc.object());
        }
        return events;
    }
    QStringList LogLines(const QString& folder) const {
        const QStringList logs = QDir(folder).entryList({u"Corvelle *.log"_s}, QDir::Files);
        EXPECT_EQ(logs.size(), 1) << logs.join(u' ').toStdString();
        return QString::fromUtf8(Read(QDir(folder).filePath(logs.value(0)))).split(u'\n');
    }

    QByteArray FDisc;
    std::vector<qint64> FStarts;
    std::vector<int> FSectors;
};

// A disc image to FLAC and wave files in one folder: each wave is the track byte for byte, each
// FLAC file decodes to it with the reference decoder, the log beside them, exit 0; the names
// are the sheet's, and are kept in the catalogue as the windows keep them.
TEST_F(RunCommandTest, RipAnImageToFlacAndWaveFiles) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    const QString out = Path(u"out"_s);
    const Ran ran =
        Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav,flac"_s, u"--output"_s, out,
             u"--pattern"_s, u"{track:02} {title}"_s, u"--no-lookup"_s, u"--jobs"_s, u"2"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString() << ran.Out.toStdString();
    const QStringList names = {u"Quay"_s, u"Tide"_s, u"Fog"_s};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const QString name = names[n - 1];
        EXPECT_TRUE(Read(out + u'/' + name + u".wav"_s) == WaveOf(Track(n)));
        EXPECT_TRUE(
            Decoded(u"%1/%2 %3.flac"_s.arg(out).arg(n, 2, 10, QLatin1Char('0')).arg(name)) ==
            Track(n));
        EXPECT_TRUE(ran.Out.contains(u"%1  %2  done\n"_s.arg(n, 4).arg(name)))
            << ran.Out.toStdString();
    }
    EXPECT_TRUE(ran.Out.startsWith(u"Copying disc image "_s + cue + u'\n'))
        << ran.Out.toStdString();
    const QStringList log = LogLines(out);
    EXPECT_TRUE(log.contains(u"Outcome: done"_s));
    EXPECT_TRUE(ran.Out.contains(QRegularExpression(u"\nDone: 6 files, 3 tracks not checked; "
                                                    u"copy log: .*/out/Corvelle [^/]*\\.log\n$"_s)))
        << ran.Out.toStdString();
    // Nothing but the files and the log; the settings are not written.
    EXPECT_EQ(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
              7);
    EXPECT_FALSE(QFileInfo::exists(SettingsFile()));

    // The names went into the catalogue as the windows store them: a later command finds them
    // there.
    const Ran info = Run({u"info"_s, u"--image"_s, cue, u"--no-lookup"_s});
    EXPECT_TRUE(info.Out.contains(u"\nCatalogue: names for 3 of 3 tracks\n"_s))
        << info.Out.toStdString();
    EXPECT_TRUE(
        info.Out.contains(u"\nNames from the catalogue: Night Ferry \u2013 Harbour Lights\n"_s))
        << info.Out.toStdString();
}

// With --json standard output is nothing but one object per event, each of which parses; they
// name every track, and the run's end names its log.
TEST_F(RunCommandTest, JsonEventsParseAndNameEveryTrack) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    const Ran ran = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s,
                         Path(u"out"_s), u"--json"_s, u"--no-lookup"_s, u"--tracks"_s, u"1,3"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    const std::vector<QJsonObject> events = Events(ran.Out);
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events.front(), (QJsonObject{{u"event"_s, u"run-started"_s},
                                           {u"message"_s, u"disc image "_s + cue}}));
    const QJsonObject end = events.back();
    EXPECT_EQ(end[u"event"_s].toString(), u"run-ended"_s);
    EXPECT_EQ(end[u"outcome"_s].toString(), u"done"_s);
    EXPECT_TRUE(end[u"file"_s].toString().endsWith(u".log"_s));
    QStringList started, done, files;
    for (const QJsonObject& e : events) {
        const QString kind = e[u"event"_s].toString();
        if (kind == u"track-started"_s)
            started << u"%1 %2"_s.arg(e[u"track"_s].toInt()).arg(e[u"message"_s].toString());
        if (kind == u"track-done"_s) done << QString::number(e[u"track"_s].toInt());
        if (kind == u"file-done"_s)
            files << u"%1 %2 %3"_s.arg(e[u"track"_s].toInt())
                         .arg(e[u"format"_s].toString(),
                              QFileInfo(e[u"file"_s].toString()).fileName());
        if (kind == u"progress"_s) {
            EXPECT_GE(e[u"percent"_s].toDouble(), 0.0);
            EXPECT_LE(e[u"percent"_s].toDouble(), 100.0);
            EXPECT_TRUE(e.contains(u"track"_s));
        }
        if (kind == u"verified"_s) {
            EXPECT_EQ(e[u"verdict"_s].toString(), u"not-checked"_s);
        }
    }
    EXPECT_EQ(started, (QStringList{u"1 Quay"_s, u"3 Fog"_s}));
    EXPECT_EQ(done, (QStringList{u"1"_s, u"3"_s}));
    EXPECT_EQ(files, (QStringList{u"1 wav Quay.wav"_s, u"3 wav Fog.wav"_s}));
    EXPECT_TRUE(ran.Err.isEmpty()) << ran.Err.toStdString();
}

// AccurateRip, from a server of the test's own, knows the disc: the first track matches the
// copy in its database, the second does not. The run went through, but a track did not
// verify: exit 3, and the summary says which.
TEST_F(RunCommandTest, ATrackThatDoesNotVerifyEndsWithThree) {
    const QString cue = Disc(u"harbour"_s, {75, 120});
    platform::DiscToc toc;
    toc.Starts = {0, 75};
    toc.LeadOut = 195;
    const verify::ArDiscIds ids = *verify::AccurateRipIds(toc);
    verify::TrackChecksum first(75 * 588, true, false);
    first.Add(reinterpret_cast<const qint16*>(Track(1).constData()), 75 * 588);
    // The database's answer: per track its confidence and checksum; the second is another's.
    QByteArray dbar(1, char(2));
    char b[4];
    for (const quint32 v : {ids.Id1, ids.Id2, ids.Cddb}) {
        qToLittleEndian(v, b);
        dbar.append(b, 4);
    }
    for (const quint32 crc : {first.Sums().ArV2, quint32(0x12345678)}) {
        dbar.append(char(7));
        qToLittleEndian(crc, b);
        dbar.append(b, 4).append(4, '\0');
    }
    LocalWebServer server({{200, dbar}});
    ASSERT_TRUE(server.Listening());
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_ACCURATERIP_URL"_s, server.Base());
    const Ran ran = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s,
                         Path(u"out"_s), u"--no-lookup"_s},
                        env);
    EXPECT_EQ(ran.Exit, 3) << ran.Err.toStdString() << ran.Out.toStdString();
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_TRUE(server.Received()[0].Target.endsWith("/" + ids.FileName().toUtf8()))
        << server.Received()[0].Target.toStdString();
    EXPECT_TRUE(ran.Out.contains(u"\n   1  accurately ripped (confidence 7)\n"_s))
        << ran.Out.toStdString();
    EXPECT_TRUE(ran.Err.contains(u"   2  does NOT match"_s)) << ran.Err.toStdString();
    EXPECT_TRUE(ran.Out.contains(u"\nDone: 2 files, 1 of 2 tracks accurately ripped, 1 NOT "
                                 u"matching; copy log: "_s))
        << ran.Out.toStdString();
}

// Bad usage that only the disc or the settings can tell: exit 2, the usage on standard error.
TEST_F(RunCommandTest, UsageTheDiscOrTheSettingsRefuse) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    const Ran beyond = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--tracks"_s,
                            u"2-4"_s, u"--no-lookup"_s});
    EXPECT_EQ(beyond.Exit, 2);
    EXPECT_TRUE(beyond.Err.startsWith(
        u"corvelle rip: --tracks: there is no track 4; the disc has 3 tracks\nUsage: corvelle rip "_s))
        << beyond.Err.toStdString();
    // Nothing ticked in the control panel, nothing asked for.
    const Ran nothing = Run({u"rip"_s, u"--image"_s, cue, u"--no-lookup"_s});
    EXPECT_EQ(nothing.Exit, 2);
    EXPECT_TRUE(nothing.Err.contains(u"nothing to make: give --to"_s)) << nothing.Err.toStdString();
    EXPECT_TRUE(beyond.Out.isEmpty() && nothing.Out.isEmpty());
}

// Ctrl-C once the run has said its progress: the run is aborted as the abort button does, the
// wave recorded so far is kept, the log says "aborted", exit 1.
TEST_F(RunCommandTest, CtrlCAbortsTheRunAndKeepsTheFileSoFar) {
    const QString cue = Disc(u"long"_s, {75 * 30, 75 * 30});
    const QString out = Path(u"out"_s);
    QProcessEnvironment env = Environment();
    // The disc plays at ten times its pace: still long enough to be cut short.
    env.insert(u"CORVELLE_TIME_SCALE"_s, u"10"_s);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardInputFile(QProcess::nullDevice());
    QByteArray seen;
    bool interrupted = false;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        seen += process.readAllStandardOutput();
        if (!interrupted && seen.contains("\"event\":\"progress\"")) {
            interrupted = true;
            ::kill(pid_t(process.processId()), SIGINT);
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(Command(), {u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s, out,
                              u"--real-time"_s, u"--json"_s, u"--no-lookup"_s});
    loop.exec();
    ASSERT_EQ(process.state(), QProcess::NotRunning) << "the command did not end";
    seen += process.readAllStandardOutput();
    ASSERT_TRUE(interrupted) << seen.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1) << process.readAllStandardError().toStdString();
    const std::vector<QJsonObject> events = Events(QString::fromUtf8(seen));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back()[u"event"_s].toString(), u"run-ended"_s);
    EXPECT_EQ(events.back()[u"outcome"_s].toString(), u"aborted"_s);
    // The first track is cut short where it was, its file whole as far as it goes; the second
    // never started.
    const QByteArray kept = Read(out + u"/Quay.wav"_s);
    ASSERT_GT(kept.size(), 44) << QDir(out).entryList().join(u' ').toStdString();
    EXPECT_LT(kept.size(), WaveOf(Track(1)).size());
    EXPECT_TRUE(kept.mid(44) == Track(1).left(kept.size() - 44));
    EXPECT_EQ(qFromLittleEndian<quint32>(kept.constData() + 40), quint32(kept.size() - 44));
    EXPECT_FALSE(QFileInfo::exists(out + u"/Tide.wav"_s));
    EXPECT_TRUE(LogLines(out).contains(u"Outcome: aborted"_s));
}

// A folder of audio files to FLAC: each file decodes to the source's samples; a file that is
// no audio is passed over and said.
TEST_F(RunCommandTest, ConvertAFolderOfFiles) {
    const QString music = Path(u"music"_s);
    ASSERT_TRUE(QDir().mkpath(music));
    const QByteArray first = Samples(60, 3), second = Samples(90, 5);
    ASSERT_TRUE(discfiles::WriteFile(music + u"/01 Morning.wav"_s, WaveOf(first)));
    ASSERT_TRUE(discfiles::WriteFile(music + u"/02 Evening.wav"_s, WaveOf(second)));
    ASSERT_TRUE(discfiles::WriteFile(music + u"/03 Notes.wav"_s, "not a wave at all"));
    const QString out = Path(u"out"_s);
    const Ran ran = Run({u"convert"_s, music, u"--to"_s, u"flac"_s, u"--output"_s, out,
                         u"--pattern"_s, u"{track:02} {title}"_s});
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString() << ran.Out.toStdString();
    EXPECT_TRUE(Decoded(out + u"/01 01 Morning.flac"_s) == first)
        << QDir(out).entryList().join(u' ').toStdString();
    EXPECT_TRUE(Decoded(out + u"/02 02 Evening.flac"_s) == second);
    EXPECT_TRUE(
        ran.Err.contains(u"corvelle convert: passed over "_s + music + u"/03 Notes.wav: "_s))
        << ran.Err.toStdString();
    EXPECT_TRUE(ran.Out.startsWith(u"Copying audio files\n"_s)) << ran.Out.toStdString();
    EXPECT_TRUE(ran.Out.contains(u"\nDone: 2 files; copy log: "_s)) << ran.Out.toStdString();

    const Ran none = Run({u"convert"_s, music + u"/03 Notes.wav"_s, u"--to"_s, u"flac"_s});
    EXPECT_EQ(none.Exit, 1);
    EXPECT_TRUE(none.Err.contains(u"There is no audio file to convert."_s));
}

// The tape played: the prompts on the terminal, answered by lines of standard input; a line
// "a" aborts.
TEST_F(RunCommandTest, TapePlayIsAnsweredOnStandardInput) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_TIME_SCALE"_s, u"20"_s);
    const QStringList args = {u"tape"_s,        u"--image"_s,  cue,     u"--play"_s,
                              u"--no-lookup"_s, u"--gap"_s,    u"1"_s,  u"--leader"_s,
                              u"2"_s,           u"--length"_s, u"C90"_s};
    const Ran played = Run(args, env, "\n\n\n");
    ASSERT_EQ(played.Exit, 0) << played.Err.toStdString() << played.Out.toStdString();
    // All three fit on side A: the tape is started, and stopped at the end.
    EXPECT_TRUE(
        played.Out.contains(u"\n>>> Please start recording on side one of your cassette then "
                            u"press Enter. (a and Enter aborts)\n"_s))
        << played.Out.toStdString();
    EXPECT_TRUE(played.Out.contains(
        u"\n>>> Please stop your cassette then press Enter. (a and Enter aborts)\n"_s));
    EXPECT_EQ(played.Out.count(u">>> "_s), 2);
    for (const QString& name : {u"Quay"_s, u"Tide"_s, u"Fog"_s})
        EXPECT_TRUE(played.Out.contains(u"  "_s + name + u"  done\n"_s)) << name.toStdString();
    EXPECT_TRUE(played.Out.contains(u"\nDone: 0 files\n"_s)) << played.Out.toStdString();
    // No file is made of a tape, no log either.
    EXPECT_EQ(QDir(FDir.path()).entryList({u"*.wav"_s, u"*.log"_s}, QDir::Files), QStringList());

    const Ran aborted = Run(args, env, "a\n");
    EXPECT_EQ(aborted.Exit, 1);
    EXPECT_FALSE(aborted.Out.contains(u"  Quay  "_s)) << aborted.Out.toStdString();
    EXPECT_TRUE(aborted.Err.contains(u"Aborted: 0 files"_s)) << aborted.Err.toStdString();

    // Standard input that ends before the prompt is answered leaves nobody to go on.
    const Ran unanswered = Run(args, env, "\n");
    EXPECT_EQ(unanswered.Exit, 1);
    EXPECT_TRUE(unanswered.Err.contains(u"no answer on standard input"_s))
        << unanswered.Err.toStdString();
}

// Without DISPLAY and without QT_QPA_PLATFORM, as on a console or over ssh.
TEST_F(RunCommandTest, ARunNeedsNoDisplayNorQtPlatform) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    QProcessEnvironment env = Environment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    ASSERT_FALSE(env.contains(u"DISPLAY"_s));
    const Ran ran = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s,
                         Path(u"out"_s), u"--no-lookup"_s, u"--quiet"_s},
                        env);
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    EXPECT_TRUE(ran.Out.isEmpty()) << ran.Out.toStdString();
    EXPECT_TRUE(ran.Err.isEmpty()) << ran.Err.toStdString();
    EXPECT_TRUE(Read(Path(u"out/Tide.wav"_s)) == WaveOf(Track(2)));
}

// While the windows run they keep the catalogue: a command stores no names and says so; once
// they are gone it stores them.
TEST_F(RunCommandTest, NamesAreStoredOnlyWhileTheWindowsAreClosed) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    const QStringList args = {u"rip"_s,       u"--image"_s,    cue,
                              u"--to"_s,      u"wav"_s,        u"--output"_s,
                              Path(u"out"_s), u"--no-lookup"_s};
    {
        const auto windows = TCatalogueLock::Take(Catalogue(), TCatalogueLock::TFor::Windows);
        ASSERT_TRUE(windows);
        const Ran ran = Run(args);
        ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
        EXPECT_TRUE(
            ran.Out.contains(u"Corvelle's windows are open, and keep the catalogue: the disc's "
                             u"names are not stored in it.\n"_s))
            << ran.Out.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Catalogue()));
    }
    const Ran ran = Run(args);
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString();
    EXPECT_FALSE(ran.Out.contains(u"windows are open"_s));
    EXPECT_TRUE(QFileInfo(Catalogue()).size() > 0);
    const Ran info = Run({u"info"_s, u"--image"_s, cue, u"--no-lookup"_s});
    EXPECT_TRUE(info.Out.contains(u"\nCatalogue: names for 3 of 3 tracks\n"_s))
        << info.Out.toStdString();
}

// RealAudio files through the encoder the RealAudio window stores (a stand-in that copies the
// wave it is given); the waves served it alone and are gone, and the settings stay as they were.
TEST_F(RunCommandTest, RipToRealAudioThroughTheStoredEncoder) {
    const QString cue = Disc(u"harbour"_s, {75, 120, 60});
    const QString enc = Path(u"enc"_s);
    ASSERT_TRUE(QDir().mkpath(enc));
    ASSERT_TRUE(discfiles::WriteFile(enc + u"/rvencode.exe"_s, ""));
    ASSERT_TRUE(discfiles::WriteFile(enc + u"/rvbatch.exe"_s, R"(#!/bin/sh
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
cp "$in" "$out"
)"));
    QFile::setPermissions(enc + u"/rvbatch.exe"_s, QFile::ReadOwner | QFile::ExeOwner);
    const QString out = Path(u"ra"_s);
    ASSERT_TRUE(QDir().mkpath(out));
    const QByteArray settings =
        "[Corvelle]\nRA Encoder=" + QFile::encodeName(enc) +
        "/rvencode.exe\nRA Codec=" + QByteArray(TCodec::Table(u"5.1"_s)[8].Name) +
        "\nRA Output=" + QFile::encodeName(out) + "\nTo RealAudio=1\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsFile()).absolutePath()));
    ASSERT_TRUE(discfiles::WriteFile(SettingsFile(), settings));
    // The encoder is watched at ticks of program time: a hundred times faster here.
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_TIME_SCALE"_s, u"100"_s);
    const Ran ran = Run({u"rip"_s, u"--image"_s, cue, u"--no-lookup"_s}, env);
    ASSERT_EQ(ran.Exit, 0) << ran.Err.toStdString() << ran.Out.toStdString();
    EXPECT_EQ(QDir(out).entryList({u"*.rm"_s}, QDir::Files, QDir::Name),
              (QStringList{u"Fog.rm"_s, u"Quay.rm"_s, u"Tide.rm"_s}));
    EXPECT_TRUE(Read(out + u"/Tide.rm"_s) == WaveOf(Track(2)));
    EXPECT_EQ(QDir(out).entryList({u"*.wav"_s}, QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(QDir(out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_TRUE(ran.Out.contains(u"      ra    "_s + out + u"/Quay.rm\n"_s))
        << ran.Out.toStdString();
    EXPECT_EQ(Read(SettingsFile()), settings);
}

// MusicBrainz, from a server of the test's own, knows two releases: the command lists them
// and takes the first's names, saying so; --release takes the other's.
TEST_F(RunCommandTest, OfSeveralReleasesTheFirstOrTheOneAskedFor) {
    const QString cue = Image(u"plain"_s, {75, 90, 60}, {}, {}, Samples(225, 9));
    LocalWebServer server;
    ASSERT_TRUE(server.Listening());
    const QByteArray releases = R"json({"id": "@ID@", "releases": [
      {"id": "0a1b2c3d-0000-4000-8000-000000000001", "title": "Harbour Lights", "date": "1998",
       "artist-credit": [{"name": "Night Ferry", "joinphrase": ""}],
       "media": [{"position": 1, "format": "CD", "track-count": 3, "discs": [{"id": "@ID@"}],
         "tracks": [{"position": 1, "title": "Quay"}, {"position": 2, "title": "Tide"},
                    {"position": 3, "title": "Fog"}]}]},
      {"id": "0a1b2c3d-0000-4000-8000-000000000002", "title": "Harbour Lights (Remaster)",
       "date": "2012", "artist-credit": [{"name": "Night Ferry", "joinphrase": ""}],
       "media": [{"position": 1, "format": "CD", "track-count": 3, "discs": [{"id": "@ID@"}],
         "tracks": [{"position": 1, "title": "Quay (2012)"}, {"position": 2, "title": "Tide (2012)"},
                    {"position": 3, "title": "Fog (2012)"}]}]}]})json";
    server.OnRequest = [&](const WebRequestSeen& seen, WebAnswer& answer) {
        const QByteArray id = seen.Target.mid(13, 28); // "/ws/2/discid/" and the ID
        answer.Body = QByteArray(releases).replace("@ID@", id);
    };
    QProcessEnvironment env = Environment();
    env.insert(u"CORVELLE_MUSICBRAINZ_URL"_s, server.Base());
    const QString out = Path(u"out"_s);
    const Ran first =
        Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s, out}, env);
    ASSERT_EQ(first.Exit, 0) << first.Err.toStdString();
    EXPECT_TRUE(first.Out.startsWith(
        u"MusicBrainz knows 2 releases of this disc:\n"
        u"  0a1b2c3d-0000-4000-8000-000000000001  Night Ferry \u2013 Harbour Lights (1998)\n"
        u"  0a1b2c3d-0000-4000-8000-000000000002  Night Ferry \u2013 Harbour Lights (Remaster) "
        u"(2012)\n"
        u"The names are the first one's; --release MBID takes another's.\n"_s))
        << first.Out.toStdString();
    EXPECT_TRUE(QFileInfo::exists(out + u"/Tide.wav"_s));

    // The first run stored the first release's names: the catalogue's win, as in the windows,
    // so the other release is asked for on a disc the catalogue does not know yet.
    QFile::remove(Catalogue());
    const QString other = Path(u"other"_s);
    const Ran second = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--output"_s, other,
                            u"--release"_s, u"0a1b2c3d-0000-4000-8000-000000000002"_s},
                           env);
    ASSERT_EQ(second.Exit, 0) << second.Err.toStdString();
    EXPECT_TRUE(
        second.Out.contains(u"The names are those of 0a1b2c3d-0000-4000-8000-000000000002.\n"_s));
    EXPECT_TRUE(QFileInfo::exists(other + u"/Tide (2012).wav"_s))
        << QDir(other).entryList().join(u' ').toStdString();

    const Ran unknown = Run({u"rip"_s, u"--image"_s, cue, u"--to"_s, u"wav"_s, u"--release"_s,
                             u"0a1b2c3d-0000-4000-8000-000000000009"_s},
                            env);
    EXPECT_EQ(unknown.Exit, 1);
    EXPECT_TRUE(unknown.Err.contains(
        u"No release 0a1b2c3d-0000-4000-8000-000000000009 holds this disc."_s));
}

} // namespace
