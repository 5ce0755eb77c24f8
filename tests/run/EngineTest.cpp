// The run engine without windows: plans run on the simulated platform by a test front end
// that keeps the events, answers the prompts and may abort at any time.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <bit>
#include <cstring>

#include "cassette/CassetteOutput.h"
#include "cd/CompactDisc.h"
#include "common/QtPrint.h"
#include "common/SimFixture.h"
#include "compressed/CompressedOutput.h"
#include "platform/DiscImage.h"
#include "realaudio/Codec.h"
#include "realaudio/RAEncoder.h"
#include "realaudio/RealAudioOutput.h"
#include "run/Engine.h"
#include "verify/CopyVerifier.h"
#include "wave/Audio.h"
#include "wave/WaveOutput.h"

namespace {

using namespace Qt::Literals::StringLiterals;
using run::TEvent;
using run::TEventKind;

// The RealAudio batch tool of the tests: copies the wave it is given to where /O says, after
// writing dots there while a file "wait" lies beside it.
const char* kCopyingBatch = R"(#!/bin/sh
dir=$(dirname "$0")
prev=; in=; out=
for a in "$@"; do
  [ "$prev" = /I ] && [ -z "$in" ] && in=$a
  [ "$prev" = /O ] && [ -z "$out" ] && out=$a
  prev=$a
done
while [ -e "$dir/wait" ]; do printf . >> "$out"; sleep 0.01; done
cp "$in" "$out"
)";

// The tests compare prompts whole, so the spaces before each line break are part of the expected
// text and must stay.
const QString SideOne =
    u"Please start recording on     \nside one of your cassette     \nthen click OK."_s;
const QString SideTwo = u"Please start recording on     \nside two of your cassette     \nthen "
                        u"click OK to restart     \nCorvelle."_s;
// Ends a tape after which no track is left; StopTape takes its place when a track that goes to a
// file alone still follows.
const QString StopLast = u"Please stop your cassette     \nthen click OK."_s;
const QString StopTape =
    u"Please stop your cassette     \nthen click OK to encode     \nthe remaining tracks.     "_s;

// The outputs a case asks for.
enum Out : unsigned { Wave = 1, Flac = 2, Ra = 4, Tape = 8 };

// Tests with several cases call TearDown and SetUp themselves between cases, so both must stand
// being run many times in one test. A test then calls Make, which builds the engine, and Plan,
// which needs the samples Make laid down.
class EngineTest : public SimTest {
public:
    // The encoder's ticks are 10 ms of wall time: one held for a while is not taken as hung.
    double Scale() const override { return 100.0; }

    void SetUp() override {
        SimTest::SetUp();
        // The copy log's AccurateRip lookup finds nobody on this machine.
        for (const char* name : {"CORVELLE_ACCURATERIP_URL", "CORVELLE_MUSICBRAINZ_URL"}) {
            // An unset variable is kept as nullopt and not as an empty value, so that TearDown can
            // unset it again instead of leaving it set to nothing.
            FOldEnv.emplace_back(name, qEnvironmentVariableIsSet(name)
                                           ? std::optional<QByteArray>(qgetenv(name))
                                           : std::nullopt);
            // With nobody listening on the port, a lookup is refused on this machine and never
            // reaches a real server.
            qputenv(name, ClosedPort().toUtf8());
        }
        FOut = Folder() + u"/out"_s;
        FEnc = Folder() + u"/enc"_s;
        // A case of a test starts afresh.
        QDir(FOut).removeRecursively();
        QDir(FEnc).removeRecursively();
        FEvents.clear();
        FPrompts.clear();
        FAnswers.clear();
        FAnswerLater = false;
        FOnEvent = nullptr;
        for (const QString& folder : {FOut + u"/wave"_s, FOut + u"/flac"_s, FOut + u"/ra"_s, FEnc})
            ASSERT_TRUE(QDir().mkpath(folder));
        // The plan names this file as its encoder and it stays empty; the script that does the
        // copying goes into rvbatch.exe beside it.
        QFile encoder(FEnc + u"/rvencode.exe"_s);
        ASSERT_TRUE(encoder.open(QIODevice::WriteOnly));
        QFile batch(FEnc + u"/rvbatch.exe"_s);
        ASSERT_TRUE(batch.open(QIODevice::WriteOnly));
        batch.write(kCopyingBatch);
        // Closing writes out the buffered script, so it is whole on disk before a run starts it.
        batch.close();
        // A file made through QFile has no execute right, and without one the script could not be
        // started.
        batch.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Undoes SetUp and Make in an order that matters: first the encoder is let go, then the
    // engine, then what the engine refers to. Without a Make there is no engine, and the resets do
    // nothing.
    void TearDown() override {
        // The batch script loops while this file exists, so it has to go before the wait below;
        // otherwise a held encoder would keep the engine busy until the 30 seconds ran out.
        QFile::remove(FEnc + u"/wait"_s);
        if (FEngine) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return !FEngine->BehindBusy(); }, 30000));
        }
        // The engine holds references to the disc, the wave and the RealAudio encoder's object,
        // and a plain pointer to the verifier, so it goes before them. FRealAudio and FCompressed
        // point into it and mean nothing from here until the next Make.
        FEngine.reset();
        FRA.reset();
        FVerifier.reset();
        FWave.reset();
        FDisc.reset();
        for (const auto& [name, value] : FOldEnv) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        // Emptied because the next SetUp appends the names again; old entries would pile up from
        // case to case.
        FOldEnv.clear();
        SimTest::TearDown();
    }

    // Listening on port 0 lets the system choose a free port. The number is read while the server
    // still listens, and the server closes as the function returns, which leaves an address that
    // refuses connections. If listening fails, port 1 is given instead.
    static QString ClosedPort() {
        QTcpServer gone;
        if (!gone.listen(QHostAddress::LocalHost, 0)) return u"http://127.0.0.1:1"_s;
        return u"http://127.0.0.1:%1"_s.arg(gone.serverPort());
    }

    // A disc of `tracks` tracks of `sectors` sectors each, every sample different, in the
    // drive, and the engine with the program's four outputs in the control panel's order.
    void Make(int tracks, qint64 sectors = 40, bool load = true) {
        // Kept for Plan, TrackSamples and WaveOf, which work out track counts and offsets from it.
        // Three tracks of 40 sectors of 2352 bytes fill 282240 bytes.
        FSectors = sectors;
        FSamples.resize(size_t(tracks * sectors * platform::DiscImage::SectorBytes));
        // A fixed seed gives the same bytes in each run, so a failure can be repeated. The
        // unsigned product wraps at 32 bits by design, and the byte comes from bits 23 to 30, as
        // the low bits of such a generator repeat after short periods. The first step gives x =
        // 3548745448, which shifted right by 23 is 423, so the first byte is 0xA7.
        quint32 x = 11;
        for (char& b : FSamples) {
            x = x * 1103515245u + 12345u;
            b = char(x >> 23);
        }
        // The samples are filled even when no disc is loaded, because Plan counts the tracks from
        // them.
        if (load)
            Sim().Drive().Load(platform::CreateMemoryImage(
                std::vector<qint64>(size_t(tracks), sectors), FSamples, u"disc"_s));
        // Built from the bottom up: the engine takes the disc, the wave and the verifier, and the
        // RealAudio output takes FRA, so these must exist first and outlive it.
        FDisc = std::make_unique<TCompactDisc>(nullptr);
        FWave = std::make_unique<TAudio>();
        FVerifier = std::make_unique<verify::TCopyVerifier>(platform::Platform::Get().Line());
        FRA = std::make_unique<TRAEncoder>();
        FEngine = std::make_unique<run::TEngine>(*FDisc, *FWave, FVerifier.get());
        // The engine owns each output from here on. The order of adding shows in the tests: with
        // both folders missing, RealAudio's fault is the one told, not the wave folder's.
        FRealAudio = FEngine->Add(std::make_unique<realaudio::TRealAudioOutput>(*FRA));
        FCompressed = FEngine->Add(std::make_unique<compressed::TCompressedOutput>());
        FEngine->Add(std::make_unique<wave::TWaveOutput>());
        FEngine->Add(std::make_unique<cassette::TCassetteOutput>());
        // The event is stored before the hook sees it and before a prompt is answered. An answer
        // given inside the event may make the engine send further events at once, and these must
        // land after the prompt in FEvents.
        FEngine->OnEvent = [this](const TEvent& e) {
            if (e.Kind != TEventKind::Progress) FEvents.push_back(e);
            if (FOnEvent) FOnEvent(e);
            if (e.Kind != TEventKind::Prompt) return;
            FPrompts << e.Text;
            const bool ok = FAnswers.empty() || FAnswers.front();
            // Taken off the list before Answer is called, so that a prompt raised from within that
            // call finds the next answer and not this one again.
            if (!FAnswers.empty()) FAnswers.erase(FAnswers.begin());
            // The engine is the timer's context object, so a late answer is dropped if the engine
            // is gone by then.
            if (FAnswerLater)
                QTimer::singleShot(0, FEngine.get(), [this, ok] { FEngine->Answer(ok); });
            else
                FEngine->Answer(ok);
        };
    }

    // The plan of a run of every track, named One, Two, ..., to the outputs asked for; the
    // tape holds tracks 1 and 2 on side one and the rest on side two.
    run::TPlan Plan(unsigned outputs) const {
        // Needs Make to have run, since the track count is the size of FSamples divided by that of
        // one track. The plan it gives is valid as it stands; tests then change the single thing
        // they are about.
        run::TPlan plan;
        const int tracks =
            int(FSamples.size() / size_t(FSectors * platform::DiscImage::SectorBytes));
        const QStringList names = {u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s, u"Five"_s};
        // Beyond five tracks, value() gives an empty name instead of reading past the list.
        for (int n = 1; n <= tracks; ++n) {
            plan.Order.push_back(n);
            plan.Names << names.value(n - 1);
        }
        plan.TotalTracks = tracks;
        plan.Album.Title = u"Album"_s;
        // An output that is not asked for stays unset in the plan, so tests may reach through `->`
        // just for those they asked for.
        if (outputs & Wave) plan.Wave = run::TWavePlan{FOut + u"/wave"_s, {}};
        if (outputs & Flac)
            plan.Compressed = run::TCompressedPlan{
                compressed::TFormat::Flac, 5, u"{track:02} {title}"_s, FOut + u"/flac"_s, false};
        if (outputs & Ra) {
            run::TRealAudioPlan ra;
            ra.Folder = FOut + u"/ra"_s;
            ra.Encoder = FEnc + u"/rvencode.exe"_s;
            ra.Codec = QString::fromLatin1(TCodec::Table(u"5.1"_s)[8].Name);
            plan.RealAudio = ra;
        }
        if (outputs & Tape) {
            run::TCassettePlan tape;
            // A gap of one second and a leader of two, which the cassette test measures on the
            // clock.
            tape.Spacing = {1, 2};
            for (int n = 1; n <= tracks; ++n)
                tape.Plan.Lists[n <= 2 ? 0 : 1].push_back({plan.Names[n - 1], n});
            plan.Cassette = tape;
            // Replaces the plain order and must follow the filling of the lists it is made from.
            // Its negative entries mark the stops between sides: the cassette test gets 1, 2, -1,
            // 3, -2, 4, with a prompt at -1 and at -2.
            plan.Order = cassette::CassetteTrackList(tape.Plan, plan.Records());
        }
        plan.Fast = false;
        // Worked out from the plan, so it comes after the outputs and their folders are set.
        plan.LogFolder = run::LogFolderOf(plan);
        return plan;
    }

    // Plays the stepped clock until `done`; a fast copy and the encoders are given real time.
    bool RunUntil(const std::function<bool()>& done, double seconds = 120) {
        // Qt's events are handled at each check, because prompts answered later and encoders that
        // finish reach the engine through the event loop, which the stepped clock alone does not
        // turn.
        const auto check = [&] {
            QCoreApplication::processEvents();
            return done();
        };
        // The clock counts 44100 frames a second, so the default of 120 seconds allows 5292000
        // frames. If these pass without `done`, the clock stands still and `done` is polled for up
        // to a minute of real time; false means that neither was enough.
        if (Sim().Clock().AdvanceUntil(check, qint64(seconds * 44100))) return true;
        return QTest::qWaitFor(done, 60000);
    }
    // Waits for both conditions, since a run can be over while an encoder still works behind it;
    // files read before that could be unfinished.
    bool RunToTheEnd() {
        return RunUntil([this] { return !FEngine->Running() && !FEngine->BehindBusy(); });
    }

    // Tracks count from 1. With 40 sectors a track is 94080 bytes, so track 2 starts at byte
    // 94080. The bytes are copied, and the result does not depend on FSamples afterwards.
    QByteArray TrackSamples(int n) const {
        const qint64 bytes = FSectors * platform::DiscImage::SectorBytes;
        return QByteArray(FSamples.data() + (n - 1) * bytes, bytes);
    }
    // The wave file of CD audio that holds exactly the track: header and data.
    QByteArray WaveOf(int n) const {
        // The first 40 bytes are fixed: PCM, two channels, 44100 Hz, 176400 bytes a second, 4
        // bytes a frame, 16 bits. Two sizes are then written in little-endian order: at 4 the RIFF
        // size, which leaves out its own first 8 bytes, and at 40 the data size. A track of 94080
        // bytes gives 94116 and 94080.
        const QByteArray track = TrackSamples(n);
        QByteArray header(44, '\0');
        const char head[] = "RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x02\0\x44\xAC\0\0"
                            "\x10\xB1\x02\0\x04\0\x10\0data";
        std::memcpy(header.data(), head, 40);
        qToLittleEndian<quint32>(quint32(36 + track.size()), header.data() + 4);
        qToLittleEndian<quint32>(quint32(track.size()), header.data() + 40);
        return header + track;
    }
    // A file that cannot be opened reads as empty, so a missing file fails the comparison with its
    // expected bytes and does not stop the test.
    static QByteArray Read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The samples of a FLAC file as the reference decoder gives them: raw, little-endian.
    static QByteArray Decoded(const QString& flac) {
        // Needs the flac command on the path. Signed little-endian output without a header has the
        // byte layout of the disc's samples, so it can be compared with TrackSamples directly. If
        // the command does not start or finish, the result is empty and that comparison fails.
        QProcess decoder;
        decoder.start(u"flac"_s, {u"-d"_s, u"-s"_s, u"-c"_s, u"--force-raw-format"_s,
                                  u"--endian=little"_s, u"--sign=signed"_s, flac});
        if (!decoder.waitForFinished(30000)) return {};
        EXPECT_EQ(decoder.exitCode(), 0) << decoder.readAllStandardError().toStdString();
        return decoder.readAllStandardOutput();
    }
    QStringList Files(const QString& folder) const {
        // Hidden files are listed too, so that a leftover one breaks the exact comparisons. Logs
        // are taken out because the copy log lies in the same folder as the files. Sorting is by
        // name: One, Three, Two.
        QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        files.removeIf([](const QString& f) { return f.endsWith(u".log"_s); });
        return files;
    }
    QStringList LogLines() const {
        const QString log = FVerifier->LogPath();
        return QString::fromUtf8(Read(log)).split(u'\n');
    }

    // The run's own course: each event's kind and track, with the output of an output's event.
    QStringList Course() const {
        // Turns the events into short words that a test can compare as one list. Kinds without a
        // case, such as Fault, Stopping and Settled, add no word and are counted or searched for
        // separately.
        QStringList course;
        for (const TEvent& e : FEvents) {
            switch (e.Kind) {
            case TEventKind::Starting:
                course << u"starting"_s;
                break;
            case TEventKind::RunStarted:
                course << u"started"_s;
                break;
            case TEventKind::Prompt:
                course << u"prompt"_s;
                break;
            case TEventKind::Recording:
                course << u"recording"_s;
                break;
            // The event's text tells the kind of wait and its track the one that follows: "wait
            // leader 1" or "wait gap 2".
            case TEventKind::TapeWait:
                course << u"wait %1 %2"_s.arg(e.Text).arg(e.Track);
                break;
            case TEventKind::TrackStarted:
                course << u"track %1"_s.arg(e.Track);
                break;
            case TEventKind::TrackDone:
                course << u"done %1"_s.arg(e.Track);
                break;
            // Named after the output that made the file, as in "wav 1", "flac 1" or "ra 1".
            case TEventKind::FileMade:
                course << u"%1 %2"_s.arg(e.Output).arg(e.Track);
                break;
            case TEventKind::RunEnded:
                course << u"ended "_s + e.Outcome;
                break;
            default:
                break;
            }
        }
        return course;
    }
    int Count(TEventKind kind) const {
        return int(std::count_if(FEvents.begin(), FEvents.end(),
                                 [kind](const TEvent& e) { return e.Kind == kind; }));
    }
    QStringList Faults() const {
        QStringList faults;
        for (const TEvent& e : FEvents)
            if (e.Kind == TEventKind::Fault) faults << e.Text;
        return faults;
    }

    QString FOut, FEnc;
    qint64 FSectors = 0;
    // The reference for the exactness checks: the disc image is made from these bytes and the
    // files are compared with them, so nothing may change them after Make.
    std::vector<char> FSamples;
    // This object and the three below are declared before the engine, so that they are also
    // destroyed after it should TearDown not have reset them.
    std::unique_ptr<TCompactDisc> FDisc;
    std::unique_ptr<TAudio> FWave;
    std::unique_ptr<verify::TCopyVerifier> FVerifier;
    std::unique_ptr<TRAEncoder> FRA;
    std::unique_ptr<run::TEngine> FEngine;
    // Owned by FEngine, as is FCompressed; valid from Make until the engine is reset.
    realaudio::TRealAudioOutput* FRealAudio = nullptr;
    compressed::TCompressedOutput* FCompressed = nullptr;
    // Progress events are left out, so tests that need them use FOnEvent.
    std::vector<TEvent> FEvents;
    QStringList FPrompts;
    std::vector<bool> FAnswers; // OK or Abort, in order; OK when none is left
    bool FAnswerLater = false;  // from the event loop, as a user would, not inside the event
    std::function<void(const TEvent&)> FOnEvent; // every event, Progress too
    std::vector<std::pair<const char*, std::optional<QByteArray>>> FOldEnv;
};

TEST_F(EngineTest, EachOutputAloneAndAllTogetherMakeTheirFilesExactly) {
    struct Case {
        const char* What;
        unsigned Outputs;
        QStringList Course; // without the outputs' files, which come as they are made
    };
    const QStringList files = {u"track 1"_s, u"done 1"_s,  u"track 2"_s,
                               u"done 2"_s,  u"track 3"_s, u"done 3"_s};
    // Tracks 1 and 2 share side one, so a leader comes before 1 and a gap before 2. The prompt to
    // turn the tape comes before 3, which has a leader again as the first of its side. Recording
    // is told after the first prompt here, and right after the start without a tape.
    const QStringList taped = {u"prompt"_s, u"recording"_s,     u"wait leader 1"_s, u"track 1"_s,
                               u"done 1"_s, u"wait gap 2"_s,    u"track 2"_s,       u"done 2"_s,
                               u"prompt"_s, u"wait leader 3"_s, u"track 3"_s,       u"done 3"_s,
                               u"prompt"_s};
    const std::vector<Case> cases = {
        {"wave files", Wave, QStringList{u"starting"_s, u"started"_s, u"recording"_s} + files},
        {"FLAC files", Flac, QStringList{u"starting"_s, u"started"_s, u"recording"_s} + files},
        {"RealAudio files", Ra, QStringList{u"starting"_s, u"started"_s, u"recording"_s} + files},
        {"FLAC and RealAudio files of one wave", Flac | Ra,
         QStringList{u"starting"_s, u"started"_s, u"recording"_s} + files},
        {"a tape", Tape, QStringList{u"starting"_s, u"started"_s} + taped},
        {"all of them", Wave | Flac | Ra | Tape, QStringList{u"starting"_s, u"started"_s} + taped},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // GoogleTest has already run SetUp once, so each case tears down first. The last case is
        // left standing for GoogleTest's own TearDown.
        TearDown();
        SetUp();
        Make(3);
        const run::TPlan plan = Plan(c.Outputs);
        ASSERT_TRUE(FEngine->Start(plan));
        ASSERT_TRUE(RunToTheEnd());
        EXPECT_TRUE(Faults().isEmpty()) << Faults().join(u'\n').toStdString();

        // The run's course, and each output's file after the track it is made of.
        // Files made behind the run may come after its end; every track was done before it.
        QStringList course = Course();
        // Looked up by place, because files of encoders working in real time may follow it in the
        // list.
        const qsizetype end = course.indexOf(u"ended done"_s);
        ASSERT_GE(end, 0) << course.join(u", "_s).toStdString();
        EXPECT_GT(end, course.lastIndexOf(QRegularExpression(u"^done "_s)));
        // Files and the end of the run are taken out, as their places depend on how fast the
        // encoders are; what remains has one fixed order.
        QStringList own;
        for (const QString& step : course)
            if (!step.startsWith(u"wav "_s) && !step.startsWith(u"flac "_s) &&
                !step.startsWith(u"ra "_s) && step != u"ended done"_s)
                own << step;
        EXPECT_EQ(own, c.Course);
        for (const QString& kind : {u"wav"_s, u"flac"_s, u"ra"_s}) {
            const bool asked = (kind == u"wav"_s && (c.Outputs & Wave)) ||
                               (kind == u"flac"_s && (c.Outputs & Flac)) ||
                               (kind == u"ra"_s && (c.Outputs & Ra));
            for (int n = 1; n <= 3; ++n) {
                // A file of an output that was not asked for must not appear at all, and one that
                // was must come after its track is done, since it is made from that track.
                const qsizetype made = course.indexOf(u"%1 %2"_s.arg(kind).arg(n));
                EXPECT_EQ(made >= 0, asked) << kind.toStdString() << " " << n;
                if (made >= 0) {
                    EXPECT_GT(made, course.indexOf(u"done %1"_s.arg(n)));
                }
            }
        }

        const QStringList names = {u"One"_s, u"Two"_s, u"Three"_s};
        if (c.Outputs & Wave) {
            // By name, Three comes before Two; the FLAC names below begin with the track number
            // and so stay in track order.
            EXPECT_EQ(Files(FOut + u"/wave"_s),
                      (QStringList{u"One.wav"_s, u"Three.wav"_s, u"Two.wav"_s}));
            // Comparing inside EXPECT_TRUE makes a failure print the message alone and not the
            // bytes of both files.
            for (int n = 1; n <= 3; ++n)
                EXPECT_TRUE(Read(FOut + u"/wave/"_s + names[n - 1] + u".wav"_s) == WaveOf(n))
                    << "the wave of track " << n << " is not exactly the track";
        }
        if (c.Outputs & Flac) {
            EXPECT_EQ(Files(FOut + u"/flac"_s),
                      (QStringList{u"01 One.flac"_s, u"02 Two.flac"_s, u"03 Three.flac"_s}));
            for (int n = 1; n <= 3; ++n)
                EXPECT_TRUE(Decoded(u"%1/flac/%2 %3.flac"_s.arg(FOut)
                                        .arg(n, 2, 10, QLatin1Char('0'))
                                        .arg(names[n - 1])) == TrackSamples(n))
                    << "flac does not decode track " << n << " to its samples";
        }
        if (c.Outputs & Ra) {
            // The fake encoder's file is the wave it was given.
            EXPECT_EQ(Files(FOut + u"/ra"_s),
                      (QStringList{u"One.rm"_s, u"Three.rm"_s, u"Two.rm"_s}));
            for (int n = 1; n <= 3; ++n)
                EXPECT_TRUE(Read(FOut + u"/ra/"_s + names[n - 1] + u".rm"_s) == WaveOf(n)) << n;
        }
        // Waves that served the encoders alone are gone, with their working folder.
        if (!(c.Outputs & Wave)) {
            // Subfolders are listed with hidden ones included, so a working folder left behind
            // shows up here.
            for (const QString& folder : {u"/flac"_s, u"/ra"_s})
                EXPECT_EQ(QDir(FOut + folder)
                              .entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot),
                          QStringList());
        }

        const TRunSummary summary = FEngine->Summary();
        // The run's end says what it made so far; once nothing works behind it, all of it.
        const auto last = std::find_if(FEvents.rbegin(), FEvents.rend(), [](const TEvent& e) {
            // Searched from the back, this finds Settled when work went on behind the run, and
            // otherwise the run's end itself.
            return e.Kind == TEventKind::RunEnded || e.Kind == TEventKind::Settled;
        });
        ASSERT_NE(last, FEvents.rend());
        // (How the copies were checked may have changed since: the lookup answers later.)
        EXPECT_EQ(last->Text.section(u"; "_s, 0, 0), summary.Text().section(u"; "_s, 0, 0));
        EXPECT_EQ(summary.TapeTracks, (c.Outputs & Tape) ? 3 : 0);
        int made = 0;
        for (const TRunSummary::TFiles& f : summary.Files)
            made += f.Made;
        // Each file output makes one file per track. popcount counts the bits of the file outputs,
        // with the tape masked out: all together give 3 * 3 = 9, a tape alone gives 0.
        EXPECT_EQ(made, 3 * std::popcount(c.Outputs & (Wave | Flac | Ra)));
        if (c.Outputs & (Wave | Flac | Ra)) {
            EXPECT_TRUE(LogLines().contains(u"Outcome: done"_s));
            EXPECT_EQ(FVerifier->Log().Tracks.size(), 3u);
        } else {
            // A tape alone makes no file to keep a log beside.
            EXPECT_TRUE(FVerifier->LogPath().isEmpty());
        }
        if (c.Outputs & Tape) {
            EXPECT_EQ(FPrompts, (QStringList{SideOne, SideTwo, StopLast}));
        }
    }
}

TEST_F(EngineTest, AFastCopyOfTheFilesIsAsExactAndSaysItsPace) {
    // At 75 sectors a second, 300 sectors are four seconds a track.
    Make(2, 300);
    run::TPlan plan = Plan(Wave);
    plan.Fast = true;
    std::vector<TEvent> paces;
    // Progress events reach this hook but not FEvents; those without a speed are passed over.
    FOnEvent = [&](const TEvent& e) {
        if (e.Kind == TEventKind::Progress && e.Speed) paces.push_back(e);
    };
    ASSERT_TRUE(FEngine->Start(plan));
    EXPECT_TRUE(FEngine->FastRun());
    ASSERT_TRUE(RunToTheEnd());
    // A run that came to its own end leaves the outcome empty, where an aborted one says
    // "aborted".
    EXPECT_EQ(FEngine->Outcome(), QString());
    for (int n = 1; n <= 2; ++n)
        EXPECT_TRUE(Read(FOut + u"/wave/"_s + (n == 1 ? u"One"_s : u"Two"_s) + u".wav"_s) ==
                    WaveOf(n));
    // The disc plays at its own pace again after the run.
    EXPECT_FALSE(FDisc->FastPlay());
    for (const TEvent& e : paces) {
        EXPECT_GT(*e.Speed, 0.0);
        EXPECT_TRUE(e.Ok);
        EXPECT_TRUE(e.Text.contains(u"left: track "_s)) << e.Text.toStdString();
    }
}

TEST_F(EngineTest, EveryFaultOfAPlanIsToldInTheWindowsWordsAndStartsNothing) {
    // Spoil breaks a plan that would otherwise run, so the fault told can come from nothing else.
    // Said is matched letter for letter from the start of the text, so a change of wording in the
    // engine must be made here too.
    struct Case {
        const char* What;
        unsigned Outputs;
        std::function<void(run::TPlan&)> Spoil;
        QString Said; // the beginning of the fault
    };
    // The path is named and the folder never made.
    const QString missing = Folder() + u"/missing"_s;
    // FLAC's levels go from 0 to 8, so quality 9 does not exist. /proc is a folder that exists but
    // takes no new files, so the plan gets past the check of its folder and fails when the waves
    // are to be made there.
    const std::vector<Case> cases = {
        {"a wave folder that is not there", Wave, [&](run::TPlan& p) { p.Wave->Folder = missing; },
         u"The destination folder selected in the Wave Audio window\nis not valid. Please enter a "
         u"valid destination before\ncontining."_s},
        {"a compressed folder that is not there", Flac,
         [&](run::TPlan& p) { p.Compressed->Folder = missing; },
         u"The destination folder selected in the Compressed files window\nis not valid. Please "
         u"enter a valid destination before\ncontinuing."_s},
        {"no compressed format", Flac, [](run::TPlan& p) { p.Compressed->Format.reset(); },
         u"The format selected in the Compressed files window\ncannot be used. Please choose a "
         u"format and its quality\nbefore continuing."_s},
        {"a quality the format does not have", Flac,
         [](run::TPlan& p) { p.Compressed->Quality = 9; },
         u"The format selected in the Compressed files window\ncannot be used."_s},
        {"a RealAudio folder that is not there", Ra,
         [&](run::TPlan& p) { p.RealAudio->Folder = missing; },
         u"The destination folder selected in the RealAudio window\nis not valid. Please enter a "
         u"valid destination before\ncontining."_s},
        {"an encoder that is none", Ra,
         [&](run::TPlan& p) { p.RealAudio->Encoder = Folder() + u"/nothing.exe"_s; },
         u"The encoder selected in the RealAudio window\ncannot be used. Please choose an encoder "
         u"and its codec\nbefore continuing."_s},
        {"RealAudio's fault comes before the wave folder's", Wave | Ra,
         [&](run::TPlan& p) {
             // Both folders are missing and still a single fault is expected, so the first one
             // found ends the checking.
             p.Wave->Folder = missing;
             p.RealAudio->Folder = missing;
         },
         u"The destination folder selected in the RealAudio window"_s},
        {"audio files of which none can be played", Wave,
         [](run::TPlan& p) {
             p.Source = run::TPlan::TSource::Files;
             p.Files.clear();
         },
         u"The audio files window lists no file that can be played.\nPlease add files before "
         u"continuing."_s},
        {"a folder the waves cannot be made in", Flac,
         [](run::TPlan& p) { p.Compressed->Folder = u"/proc"_s; },
         u"The wave files of this run cannot be made in\n/proc:\n"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        Make(2);
        run::TPlan plan = Plan(c.Outputs);
        c.Spoil(plan);
        // A refused plan leaves no trace: one fault, no Starting event, no log, and nothing in the
        // output folders, hidden entries included.
        EXPECT_FALSE(FEngine->Start(plan));
        EXPECT_FALSE(FEngine->Running());
        ASSERT_EQ(Faults().size(), 1);
        EXPECT_TRUE(Faults()[0].startsWith(c.Said)) << Faults()[0].toStdString();
        EXPECT_EQ(Count(TEventKind::Starting), 0);
        EXPECT_TRUE(FVerifier->LogPath().isEmpty());
        for (const QString& folder : {u"/wave"_s, u"/flac"_s, u"/ra"_s})
            EXPECT_EQ(QDir(FOut + folder)
                          .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
    }

    // Without a disc the run is told so, and goes through its steps to an end at once.
    TearDown();
    SetUp();
    Make(2, 40, false);
    run::TPlan plan = Plan(Wave);
    plan.Order.clear();
    // Unlike the plans above, this one is accepted and its fault told along the way. The run is
    // already over when Start returns, so no clock has to be stepped.
    ASSERT_TRUE(FEngine->Start(plan));
    EXPECT_EQ(Faults(), QStringList{u"There is no disc in the CD drive, so nothing is copied.\n"
                                    u"Please insert a disc before continuing."_s});
    EXPECT_FALSE(FEngine->Running());
    EXPECT_EQ(Course().back(), u"ended done"_s);
    EXPECT_TRUE(FEngine->Summary().Text().startsWith(u"nothing copied"_s));
}

TEST_F(EngineTest, AnAbortInEveryPhaseEndsTheRunThereAndKeepsWhatItMade) {
    // The abort comes in one of two ways: from a false among the answers, with AbortWhen null, or
    // from AbortWhen, which steps the run into its phase and then calls Abort.
    struct Case {
        const char* What;
        unsigned Outputs;
        std::vector<bool> Answers;
        // Aborts the run once it is in its phase: true when it did.
        std::function<bool(EngineTest&)> AbortWhen;
        int Started;   // tracks started
        bool FileKept; // the track at work keeps its wave, cut short
    };
    // Returns false when the phase is never reached, so a case whose run went another way fails
    // instead of passing without an abort.
    auto abortWhen = [](std::function<bool(EngineTest&)> at) {
        return [at](EngineTest& t) {
            if (!t.RunUntil([&] { return at(t); })) return false;
            t.FEngine->Abort();
            return true;
        };
    };
    // 588 frames are one sector, a 75th of a second. Being past that puts the abort well inside a
    // track of 100 sectors, or 58800 frames, with some samples already recorded.
    auto recorded = [](EngineTest& t) { return t.FWave->Recorder()->FileCDFrames() > 588; };
    const std::vector<Case> cases = {
        {"at the prompt to start the tape", Tape, {false}, nullptr, 0, false},
        {"in the leader before the first track",
         Tape,
         {},
         abortWhen([](EngineTest& t) { return t.Count(TEventKind::TapeWait) == 1; }),
         0,
         false},
        {"while the first track records", Wave, {}, abortWhen(recorded), 1, true},
        {"while the second track records",
         Wave | Flac,
         {},
         abortWhen([recorded](EngineTest& t) { return t.FEngine->Index() == 1 && recorded(t); }),
         2,
         true},
        {"at the prompt to turn the tape", Tape | Wave, {true, false}, nullptr, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown();
        SetUp();
        // Set after SetUp, which empties the answers, and before Start, which may raise the first
        // prompt at once.
        FAnswers = c.Answers;
        Make(3, 100);
        ASSERT_TRUE(FEngine->Start(Plan(c.Outputs)));
        if (c.AbortWhen) {
            ASSERT_TRUE(c.AbortWhen(*this));
        }
        ASSERT_TRUE(RunToTheEnd());
        EXPECT_EQ(FEngine->Outcome(), u"aborted"_s);
        EXPECT_TRUE(Course().contains(u"ended aborted"_s));
        EXPECT_EQ(Count(TEventKind::Stopping), 1);
        EXPECT_EQ(Count(TEventKind::TrackStarted), c.Started);
        // Nothing goes on after the abort: no track starts, no wait ends in one.
        const qint64 frames = Sim().Clock().Frames();
        // Ten seconds are more than the leaders, the gap and the three tracks of 1.33 seconds
        // together, so a wait or track still pending would show up as a further start.
        Sim().Clock().AdvanceMs(10000);
        QCoreApplication::processEvents();
        EXPECT_EQ(Count(TEventKind::TrackStarted), c.Started) << frames;
        if (c.FileKept) {
            const QString last = FEngine->FilesMade().back().second;
            // 44 bytes are the header alone, so a larger file holds samples. The tracks are
            // equally long, so track 1's whole wave, 235244 bytes, is the upper bound for the
            // second track too.
            const qint64 size = QFileInfo(last).size();
            EXPECT_GT(size, 44);
            EXPECT_LT(size, WaveOf(1).size()) << "the wave of the track at work is cut short";
            EXPECT_TRUE(LogLines().contains(u"Outcome: aborted"_s));
            // An aborted album gets no album gain, and the files an abort left unmade are
            // not made behind it: the queue finished only what it was at.
        }
    }
}

TEST_F(EngineTest, ACassetteRunWaitsOnItsPromptsAndRunsTheTapeOnForLeaderAndGaps) {
    // 75 sectors make each track one second long.
    Make(4, 75);
    run::TPlan plan = Plan(Tape | Wave);
    // Side one: 1, 2; side two: 3; track 4 only goes to a file.
    plan.Cassette->Plan.Lists[1] = {{u"Three"_s, 3}};
    plan.Cassette->Plan.Lists[2] = {{u"Four"_s, 4}};
    plan.Order = cassette::CassetteTrackList(plan.Cassette->Plan, true);
    // A negative entry is a stop, not a track: -1 turns the tape to side two, and -2 ends it
    // before track 4 is copied to its file.
    ASSERT_EQ(plan.Order, (std::vector<int>{1, 2, -1, 3, -2, 4}));
    // The front end answers each prompt later, from the event loop, as a user would.
    FAnswerLater = true;
    std::vector<std::pair<QString, qint64>> at; // what happened, and the clock's frames then
    // Runs inside the event, so the clock is read at the very moment of the wait or the start.
    FOnEvent = [&](const TEvent& e) {
        if (e.Kind == TEventKind::TapeWait || e.Kind == TEventKind::TrackStarted)
            at.emplace_back(u"%1 %2"_s.arg(int(e.Kind)).arg(e.Track), Sim().Clock().Frames());
    };
    ASSERT_TRUE(FEngine->Start(plan));
    // Holds because the answer waits in the event loop; answered inside the event, the prompt
    // would already be over when Start returns.
    EXPECT_TRUE(FEngine->Prompting());
    EXPECT_FALSE(FEngine->FastRun());
    ASSERT_TRUE(RunToTheEnd());
    EXPECT_EQ(FPrompts, (QStringList{SideOne, SideTwo, StopTape}));
    EXPECT_EQ(Course(),
              (QStringList{u"starting"_s,      u"started"_s,       u"prompt"_s,  u"recording"_s,
                           u"wait leader 1"_s, u"track 1"_s,       u"done 1"_s,  u"wav 1"_s,
                           u"wait gap 2"_s,    u"track 2"_s,       u"done 2"_s,  u"wav 2"_s,
                           u"prompt"_s,        u"wait leader 3"_s, u"track 3"_s, u"done 3"_s,
                           u"wav 3"_s,         u"prompt"_s,        u"track 4"_s, u"done 4"_s,
                           u"wav 4"_s,         u"ended done"_s}));
    // The leader is two seconds of the clock, a gap one, before the track plays.
    auto frameOf = [&](TEventKind kind, int track) {
        // The kind's number is part of the key, so the wait for a track and its start are found
        // apart.
        const QString key = u"%1 %2"_s.arg(int(kind)).arg(track);
        const auto it =
            std::find_if(at.begin(), at.end(), [&](const auto& p) { return p.first == key; });
        return it == at.end() ? qint64(-1) : it->second;
    };
    // Tracks 1 and 3 begin a side and wait the leader's two seconds; track 2 waits the gap's one.
    // The upper bound allows 882 frames, or 20 ms, for the steps of the clock: a leader lasts at
    // least 88200 frames and less than 89082.
    for (const auto& [track, seconds] :
         std::vector<std::pair<int, qint64>>{{1, 2}, {2, 1}, {3, 2}}) {
        const qint64 waited =
            frameOf(TEventKind::TrackStarted, track) - frameOf(TEventKind::TapeWait, track);
        EXPECT_GE(waited, seconds * 44100) << "track " << track;
        EXPECT_LT(waited, seconds * 44100 + 2 * 441) << "track " << track;
    }
    // Track 4 is on neither side, so there is no wait before it.
    EXPECT_EQ(frameOf(TEventKind::TapeWait, 4), -1);
    const TRunSummary summary = FEngine->Summary();
    EXPECT_EQ(summary.TapeTracks, 3);
    EXPECT_TRUE(summary.Text().startsWith(u"3 tracks played to tape, 4 wave files in "_s))
        << summary.Text().toStdString();
}

TEST_F(EngineTest, AnEncoderStillAtWorkBehindTheRunIsWaitedForOrStoppedAtExit) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "waited for");
        TearDown();
        SetUp();
        Make(2);
        // The encoder works until the test lets it: RealAudio files alone, their waves in the
        // working folder.
        QFile wait(FEnc + u"/wait"_s);
        // Must exist before the run starts, because the script looks for it as soon as it is
        // called and would otherwise copy at once.
        ASSERT_TRUE(wait.open(QIODevice::WriteOnly));
        wait.close();
        ASSERT_TRUE(FEngine->Start(Plan(Ra)));
        // Waits for the run alone; RunToTheEnd would also wait for the encoder, which is held
        // here.
        ASSERT_TRUE(RunUntil([this] { return !FEngine->Running(); }));
        ASSERT_TRUE(FEngine->BehindBusy());
        const auto ended = std::find_if(FEvents.begin(), FEvents.end(), [](const TEvent& e) {
            return e.Kind == TEventKind::RunEnded;
        });
        ASSERT_NE(ended, FEvents.end());
        // The run counts as ended well while its encoder is still busy, and the event names the
        // wave the encoder is at, the same one WorkingOn gives.
        EXPECT_TRUE(ended->Ok);
        EXPECT_EQ(QFileInfo(ended->File).fileName(), u"One.wav"_s);
        EXPECT_EQ(FRealAudio->WorkingOn(), ended->File);
        EXPECT_EQ(Count(TEventKind::Settled), 0);
        if (stop) {
            FRealAudio->StopNow();
            ASSERT_TRUE(QTest::qWaitFor([this] { return !FEngine->BehindBusy(); }, 30000));
            // The wave of the file at work, and of the one behind it, are kept in the output
            // folder: nothing is to encode them any more.
            ASSERT_TRUE(QTest::qWaitFor([this] { return Count(TEventKind::Settled) == 1; }, 30000));
            const QStringList kept = Files(FOut + u"/ra"_s);
            EXPECT_TRUE(kept.contains(u"One.wav"_s)) << kept.join(u' ').toStdString();
            // The stopped script may leave a file of dots under this name; what must not be there
            // is the finished copy.
            EXPECT_FALSE(kept.contains(u"One.rm"_s) && Read(FOut + u"/ra/One.rm"_s) == WaveOf(1));
            const auto failed = std::find_if(FEvents.begin(), FEvents.end(), [](const TEvent& e) {
                return e.Kind == TEventKind::FileFailed && e.Output == u"ra"_s;
            });
            ASSERT_NE(failed, FEvents.end());
            EXPECT_EQ(failed->Track, 1);
            EXPECT_EQ(failed->Text, u"the encoder was stopped"_s);
        } else {
            // Lets the script out of its loop. Its cp then overwrites the dots, so both files end
            // up as exact waves, and Settled follows once the second is made.
            QFile::remove(FEnc + u"/wait"_s);
            ASSERT_TRUE(QTest::qWaitFor([this] { return Count(TEventKind::Settled) == 1; }, 30000));
            EXPECT_EQ(Files(FOut + u"/ra"_s), (QStringList{u"One.rm"_s, u"Two.rm"_s}));
            EXPECT_TRUE(Read(FOut + u"/ra/Two.rm"_s) == WaveOf(2));
        }
        // No working folder is left behind either way.
        EXPECT_EQ(
            QDir(FOut + u"/ra"_s).entryList(QDir::AllDirs | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList());
    }
}

} // namespace
