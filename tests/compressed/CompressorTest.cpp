// The queue: its worker, its events on the window's thread, and what it leaves on disk when
// a job fails, when it is stopped and when it goes away mid-job.

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>

#include "SoundFiles.h"
#include "TagFiles.h"
#include "compressed/Encoder.h"
#include "compressed/Job.h"
#include "platform/DiscFiles.h"

using namespace compressed;
using namespace soundfiles;
using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int Bound = 60000; // ms: what a job may take at most on a busy machine

class CompressorTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
    void TearDown() override { WorkerHooks() = {}; }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // A job for a new wave of `seconds` of a tone, its file in the "out" folder.
    TJob Job(const QString& name, TFormat format = TFormat::Flac, double seconds = 0.3) {
        TJob job;
        job.Wave = Path(name + u".wav"_s);
        EXPECT_TRUE(WriteWave(job.Wave, Tone({}, seconds, 440, 0.5), {}));
        job.Target = Path(u"out/"_s + name + Extension(format));
        job.Format = format;
        job.Quality = DefaultQuality(format);
        job.Tags.Title = name;
        return job;
    }

    // What the queue leaves in the out folder, hidden files included.
    QStringList Out() const { return FilesBelow(Path(u"out"_s)); }

    QTemporaryDir FDir;
};

struct Event {
    QString Kind;
    int Index = -1;
    bool Ok = false;
    bool OnWindowThread = false;
    bool operator==(const Event&) const = default;
};

void PrintTo(const Event& e, std::ostream* out) {
    *out << e.Kind.toStdString() << ' ' << e.Index << (e.Ok ? " ok" : "")
         << (e.OnWindowThread ? "" : " (other thread)");
}

// Records every event of a queue, and where it came.
void Record(TCompressor& queue, std::vector<Event>& events) {
    const auto here = [] { return QThread::currentThread() == qApp->thread(); };
    queue.OnBegin = [&events, here](int i, const TJob&) {
        events.push_back({u"begin"_s, i, false, here()});
    };
    queue.OnEnd = [&events, here](int i, const TJob&, const TResult& r) {
        events.push_back({u"end"_s, i, r.Ok, here()});
    };
    queue.OnAlbumDone = [&events, here](int a) { events.push_back({u"album"_s, a, true, here()}); };
}

TEST_F(CompressorTest, EventsComeOnTheWindowsThreadInOrder) {
    TCompressor queue;
    std::vector<Event> events;
    Record(queue, events);
    EXPECT_FALSE(queue.Busy());
    const TFormat formats[] = {TFormat::Flac, TFormat::Opus, TFormat::Mp3};
    for (int i = 0; i < 3; ++i) {
        TJob job = Job(u"t%1"_s.arg(i), formats[i]);
        job.Album = 5;
        EXPECT_EQ(queue.Add(job), i);
    }
    queue.EndAlbum(5);
    EXPECT_TRUE(queue.Busy());
    EXPECT_EQ(queue.Count(), 3);
    // Nothing comes before the window's thread runs its events.
    EXPECT_TRUE(events.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    const std::vector<Event> expected = {
        {u"begin"_s, 0, false, true}, {u"end"_s, 0, true, true},    {u"begin"_s, 1, false, true},
        {u"end"_s, 1, true, true},    {u"begin"_s, 2, false, true}, {u"end"_s, 2, true, true},
        {u"album"_s, 5, true, true},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(queue.Index(), 2);
    EXPECT_EQ(Out(), (QStringList{u"t0.flac"_s, u"t1.opus"_s, u"t2.mp3"_s}));

    // An idle queue starts counting again.
    EXPECT_EQ(queue.Add(Job(u"again"_s)), 0);
    EXPECT_EQ(queue.Count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    EXPECT_EQ(queue.Index(), 0);
}

// The wave goes only once its file is in place and checked; a FLAC file that does not decode
// to the wave's samples fails, leaves nothing behind, and an older file of that name stays.
TEST_F(CompressorTest, WaveGoesOnlyWithItsFileInPlace) {
    WorkerHooks().Block = [](const TJob& job, qint16* samples, qint64 frames,
                             const std::atomic<bool>&) {
        if (job.Target.contains(u"bad"_s) && frames > 100) samples[200] ^= 1;
    };
    TCompressor queue;
    std::vector<TResult> results;
    queue.OnEnd = [&](int, const TJob&, const TResult& r) { results.push_back(r); };

    TJob good = Job(u"good"_s);
    good.DeleteWave = true;
    TJob bad = Job(u"bad"_s);
    bad.DeleteWave = true;
    ASSERT_TRUE(QDir().mkpath(Path(u"out"_s)));
    ASSERT_TRUE(discfiles::WriteFile(bad.Target, "an older file"));
    // The same fault in a lossy format is only a change in the sound: no check, no failure.
    TJob lossy = Job(u"bad-but-lossy"_s, TFormat::Vorbis);
    lossy.DeleteWave = true;
    queue.Add(good);
    queue.Add(bad);
    queue.Add(lossy);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    ASSERT_EQ(results.size(), 3u);

    EXPECT_TRUE(results[0].Ok) << results[0].Reason.toStdString();
    EXPECT_EQ(results[0].Target, good.Target);
    EXPECT_NEAR(results[0].Seconds, 0.3, 1e-9);
    EXPECT_FALSE(QFileInfo::exists(good.Wave));
    EXPECT_EQ(Decode(good.Target).Samples, Samples16(Tone({}, 0.3, 440, 0.5)));

    EXPECT_FALSE(results[1].Ok);
    EXPECT_EQ(results[1].Reason, u"its file does not decode to the recorded samples"_s);
    EXPECT_TRUE(QFileInfo::exists(bad.Wave));
    EXPECT_EQ(discfiles::ReadFile(bad.Target), "an older file");

    EXPECT_TRUE(results[2].Ok);
    EXPECT_FALSE(QFileInfo::exists(lossy.Wave));
    EXPECT_EQ(Out(), (QStringList{u"bad-but-lossy.ogg"_s, u"bad.flac"_s, u"good.flac"_s}));
}

// A job that cannot be done says why in a few words and keeps its wave.
TEST_F(CompressorTest, FailedJobsKeepTheirWaves) {
    TJob missing = Job(u"missing"_s);
    QFile::remove(missing.Wave);
    TJob blocked = Job(u"blocked"_s);
    ASSERT_TRUE(discfiles::WriteFile(Path(u"file"_s), "in the way"));
    blocked.Target = Path(u"file/blocked.flac"_s);
    blocked.DeleteWave = true;
    TJob float32 = Job(u"float"_s);
    float32.DeleteWave = true;
    discfiles::Format format;
    format.Tag = 3; // IEEE float
    format.Bits = 32;
    ASSERT_TRUE(discfiles::WriteFile(float32.Wave, discfiles::Wave(QByteArray(800, '\0'), format)));
    std::vector<TJob> jobs = {missing, blocked, float32};
    std::vector<QString> reasons = {
        u"cannot read the wave file"_s,
        u"cannot make the folder "_s + Path(u"file"_s),
        u"the wave file is not 8- or 16-bit PCM in one or two channels"_s,
    };
    // A wave with a header and no audio, in every format.
    for (TFormat f : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
        TJob empty = Job(u"empty-"_s + FormatName(f), f, 0);
        empty.DeleteWave = true;
        jobs.push_back(empty);
        reasons.push_back(u"the wave file holds no audio"_s);
    }

    TCompressor queue;
    std::vector<TResult> results;
    queue.OnEnd = [&](int, const TJob&, const TResult& r) { results.push_back(r); };
    for (const TJob& job : jobs)
        queue.Add(job);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    ASSERT_EQ(results.size(), jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].Target.toStdString());
        EXPECT_FALSE(results[i].Ok);
        EXPECT_EQ(results[i].Reason, reasons[i]);
        if (i > 0) {
            EXPECT_TRUE(QFileInfo::exists(jobs[i].Wave));
        }
    }
    EXPECT_EQ(Out(), QStringList());
}

// Holds the worker in the first block of the job whose target contains `name`, until
// `release` turns true (or the job is abandoned).
struct Gate {
    std::atomic<bool> Entered{false};
    std::atomic<bool> Release{false};

    void Install(const QString& name) {
        WorkerHooks().Block = [this, name](const TJob& job, qint16*, qint64,
                                           const std::atomic<bool>& cancelled) {
            if (!job.Target.contains(name) || Entered.exchange(true)) return;
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(Bound);
            while (!Release && !cancelled && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
        };
    }
};

// Stop drops the jobs not started, and the album end behind them; the running job is
// finished. Every file left is whole, and no partial file stays.
TEST_F(CompressorTest, StopFinishesTheRunningJobAndDropsTheRest) {
    Gate gate;
    gate.Install(u"t1"_s);
    TCompressor queue;
    std::vector<Event> events;
    Record(queue, events);
    std::vector<TJob> jobs;
    for (int i = 0; i < 4; ++i) {
        jobs.push_back(Job(u"t%1"_s.arg(i), TFormat::Flac, 1.0));
        jobs.back().Album = 1;
        jobs.back().DeleteWave = true;
        queue.Add(jobs.back());
    }
    queue.EndAlbum(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Entered.load(); }, Bound));
    queue.Stop();
    EXPECT_TRUE(queue.Busy());
    gate.Release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    // Nothing more comes, whatever the window's thread runs.
    QCoreApplication::processEvents();
    const std::vector<Event> expected = {
        {u"begin"_s, 0, false, true},
        {u"end"_s, 0, true, true},
        {u"begin"_s, 1, false, true},
        {u"end"_s, 1, true, true},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(Out(), (QStringList{u"t0.flac"_s, u"t1.flac"_s}));
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(Decode(jobs[size_t(i)].Target).Seconds(), 1.0, 1e-9);
    for (int i = 2; i < 4; ++i)
        EXPECT_TRUE(QFileInfo::exists(jobs[size_t(i)].Wave));

    // The album was cut short: its end, asked again, writes no album gain.
    queue.EndAlbum(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    EXPECT_EQ(events.back(), (Event{u"album"_s, 1, true, true}));
    for (int i = 0; i < 2; ++i) {
        const tagfiles::Fields fields = tagfiles::ReadFields(jobs[size_t(i)].Target, TFormat::Flac);
        EXPECT_EQ(fields.count("REPLAYGAIN_TRACK_GAIN"), 1u);
        EXPECT_EQ(fields.count("REPLAYGAIN_ALBUM_GAIN"), 0u) << i;
    }
}

// With several workers the jobs are encoded at once: each worker holds its job until every
// one of them has begun, which one worker alone could never see. The album's end still waits
// for all of its files, and gives each the same album gain.
TEST_F(CompressorTest, SeveralWorkersEncodeAtOnceAndTheAlbumWaitsForAllItsFiles) {
    constexpr int Jobs = 3;
    std::mutex mutex;
    std::set<QString> begun;
    std::atomic<bool> together{false};
    WorkerHooks().Block = [&](const TJob& job, qint16*, qint64, const std::atomic<bool>&) {
        std::unique_lock lock(mutex);
        begun.insert(job.Target);
        if (int(begun.size()) == Jobs) together = true;
        lock.unlock();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Bound);
        while (!together && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
    };
    TCompressor queue;
    queue.SetWorkers(Jobs);
    EXPECT_EQ(queue.Workers(), Jobs);
    std::vector<Event> events;
    Record(queue, events);
    std::vector<TJob> jobs;
    for (int i = 0; i < Jobs; ++i) {
        jobs.push_back(Job(u"t%1"_s.arg(i), TFormat::Flac, 1.0));
        jobs.back().Album = 4;
        jobs.back().ReplayGain = true;
        queue.Add(jobs.back());
    }
    queue.EndAlbum(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !queue.Busy(); }, Bound));
    EXPECT_TRUE(together) << "the jobs were not encoded at once";
    ASSERT_EQ(events.size(), size_t(2 * Jobs + 1));
    EXPECT_EQ(events.back(), (Event{u"album"_s, 4, true, true}));
    for (int i = 0; i < Jobs; ++i)
        EXPECT_EQ(std::count(events.begin(), events.end(), Event{u"end"_s, i, true, true}), 1) << i;
    std::set<std::string> albumGains;
    for (const TJob& job : jobs) {
        const tagfiles::Fields fields = tagfiles::ReadFields(job.Target, TFormat::Flac);
        ASSERT_EQ(fields.count("REPLAYGAIN_ALBUM_GAIN"), 1u) << job.Target.toStdString();
        albumGains.insert(fields.find("REPLAYGAIN_ALBUM_GAIN")->second);
        EXPECT_TRUE(SameSamples(job.Target, job.Wave, nullptr));
    }
    EXPECT_EQ(albumGains.size(), 1u);
    queue.SetWorkers(0);
    EXPECT_EQ(queue.Workers(), 1);
}

// A queue that goes away mid-job abandons the job: no file under its name, no partial
// file, and its wave stays.
TEST_F(CompressorTest, DestroyedMidJobLeavesNoHalfFile) {
    for (TFormat format : {TFormat::Flac, TFormat::Opus, TFormat::Vorbis, TFormat::Mp3}) {
        SCOPED_TRACE(FormatName(format).toStdString());
        Gate gate;
        gate.Install(u"mid"_s);
        const TJob done = Job(u"done"_s, format);
        TJob mid = Job(u"mid"_s, format, 1.0);
        mid.DeleteWave = true;
        const TJob next = Job(u"next"_s, format);
        auto queue = std::make_unique<TCompressor>();
        int ended = 0;
        queue->OnEnd = [&](int, const TJob&, const TResult&) { ++ended; };
        queue->Add(done);
        queue->Add(mid);
        queue->Add(next);
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Entered.load() && ended == 1; }, Bound));
        queue.reset();
        EXPECT_EQ(Out(), QStringList{u"done"_s + Extension(format)});
        EXPECT_TRUE(QFileInfo::exists(mid.Wave));
        QDir(Path(u"out"_s)).removeRecursively();
        WorkerHooks() = {};
    }
}

} // namespace
