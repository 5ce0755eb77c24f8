// How a tape sounds: tracks levelled to the target by their loudness (checked with libebur128
// and with ffmpeg's own EBU R128 meter), the peak ceiling, the calibration tone (checked with
// sox), the level meter's readings of known signals, and the side files, sample for sample.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>
#include <numbers>
#include <random>
#include <vector>

#include "TapeSignals.h"
#include "cassette/LevelMeasurer.h"
#include "cassette/LevelMeter.h"
#include "cassette/SideRender.h"
#include "cassette/TapeLevel.h"
#include "cassette/Tone.h"
#include "cassette/TrackSource.h"
#include "compressed/Loudness.h"
#include "platform/DiscImage.h"

using namespace cassette;
using namespace tapesignals;
using namespace Qt::Literals::StringLiterals;

namespace {

TPlan PlanOf(std::vector<int> sideA, std::vector<int> sideB = {}) {
    TPlan plan;
    for (int t : sideA)
        plan.Lists[0].push_back({u"Track %1"_s.arg(t), t});
    for (int t : sideB)
        plan.Lists[1].push_back({u"Track %1"_s.arg(t), t});
    return plan;
}

std::map<int, TTrackLoudness> MeasureAll(TTrackSource& source) {
    std::map<int, TTrackLoudness> measured;
    for (int t = 1; t <= source.Tracks(); ++t) {
        std::optional<TTrackLoudness> l = MeasureTrack(source, t);
        EXPECT_TRUE(l && l->Failure.isEmpty());
        if (l) measured[t] = *l;
    }
    return measured;
}

Samples Played(const Samples& track, double gainDb) {
    Samples out = track;
    TGainStage stage(gainDb);
    stage.Process(out.data(), qsizetype(out.size() / 2));
    return out;
}

Samples ReadWave(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    Samples s(size_t(std::max<qsizetype>(0, bytes.size() - 44) / 2));
    qFromLittleEndian<qint16>(bytes.constData() + 44, qsizetype(s.size()), s.data());
    return s;
}

bool WriteWave(const QString& path, const Samples& samples) {
    TSideWriter writer;
    return writer.Open(path, nullptr) &&
           writer.Samples(samples.data(), qsizetype(samples.size() / 2)) && writer.Close(nullptr);
}

// ffmpeg's own EBU R128 meter (not libebur128): integrated loudness and true peak. Nothing
// when ffmpeg is not installed.
std::optional<Measured> FfmpegMeasure(const QString& wave) {
    const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_s);
    if (ffmpeg.isEmpty()) return std::nullopt;
    QProcess p;
    p.start(ffmpeg, {u"-nostats"_s, u"-hide_banner"_s, u"-i"_s, wave, u"-af"_s,
                     u"ebur128=peak=true"_s, u"-f"_s, u"null"_s, u"-"_s});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed on " << wave.toStdString();
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(p.readAllStandardError());
    const auto summary = text.mid(text.lastIndexOf(u"Summary:"_s));
    const QRegularExpressionMatch i =
        QRegularExpression(u"I:\\s+(-?[\\d.]+) LUFS"_s).match(summary);
    const QRegularExpressionMatch peak =
        QRegularExpression(u"Peak:\\s+(-?[\\d.]+) dBFS"_s).match(summary);
    if (!i.hasMatch() || !peak.hasMatch()) {
        ADD_FAILURE() << "ffmpeg's summary has no loudness: " << summary.toStdString();
        return std::nullopt;
    }
    return Measured{i.captured(1).toDouble(), peak.captured(1).toDouble()};
}

class TapeSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FDisc.Tracks = {AtLoudness(0, 8 * Rate, -30), AtLoudness(1, 8 * Rate + 100, -18),
                        AtLoudness(2, 8 * Rate + 300, -8)};
    }
    QString Path(const QString& name) const { return FDir.filePath(name); }

    // Each track as it is played with `mode`, measured by libebur128 and (when it is here)
    // ffmpeg.
    std::vector<std::pair<Measured, std::optional<Measured>>> Levelled(TLevelMode mode,
                                                                       int target) {
        std::unique_ptr<TTrackSource> source = FDisc.Source();
        const std::map<int, TTrackLoudness> measured = MeasureAll(*source);
        TAlbums albums;
        for (int t = 1; t <= 3; ++t)
            albums[t] = u"disc"_s;
        const std::map<int, TTrackGain> gains =
            TapeGains(PlanOf({1, 2}, {3}), measured, albums, mode, target);
        EXPECT_EQ(gains.size(), 3u);
        std::vector<std::pair<Measured, std::optional<Measured>>> out;
        for (int t = 1; t <= 3; ++t) {
            const Samples played = Played(FDisc.Track(t), gains.at(t).Db);
            const QString wave = Path(u"played-%1.wav"_s.arg(t));
            EXPECT_TRUE(WriteWave(wave, played));
            out.emplace_back(Measure(played), FfmpegMeasure(wave));
        }
        return out;
    }

    QTemporaryDir FDir;
    Disc FDisc;
};

TEST(TapeLevelSettings, NamesAndTargets) {
    EXPECT_EQ(LevelModeFromName(u" Track "_s), TLevelMode::Track);
    EXPECT_EQ(LevelModeFromName(u"off"_s), TLevelMode::Off);
    EXPECT_EQ(LevelModeFromName(u"ALBUM"_s), TLevelMode::Album);
    EXPECT_EQ(LevelModeFromName(u"loud"_s), std::nullopt);
    EXPECT_EQ(LevelModeName(TLevelMode::Album), u"album"_s);
    EXPECT_EQ(ValidTarget(-23), -23);
    EXPECT_EQ(ValidTarget(-11), DefaultTarget);
    EXPECT_EQ(ValidTarget(-24), DefaultTarget);
    struct Case {
        QString Answer;
        std::optional<int> Target;
    };
    const Case cases[] = {
        {u"-16"_s, -16}, {u" -12 LUFS"_s, -12}, {u"\u221223"_s, -23}, {u"-24"_s, {}},
        {u"-11"_s, {}},  {u"-16.5"_s, {}},      {u"eighteen"_s, {}},  {u""_s, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(TargetFromAnswer(c.Answer), c.Target) << c.Answer.toStdString();
    EXPECT_EQ(GainText(3.24), u"+3.2 dB"_s);
    EXPECT_EQ(GainText(-0.04), u"0.0 dB"_s);
    EXPECT_EQ(GainText(-6), u"-6.0 dB"_s);
}

// Three tracks at -30, -18 and -8 LUFS come out at the target, whatever it is.
TEST_F(TapeSound, TrackModeBringsEachTrackToTheTarget) {
    for (int target : {-18, -23, -12}) {
        SCOPED_TRACE(target);
        const auto levelled = Levelled(TLevelMode::Track, target);
        for (const auto& [ours, ffmpeg] : levelled) {
            EXPECT_NEAR(ours.Lufs, target, 0.5);
            EXPECT_LE(ours.TruePeakDb, PeakCeilingDb + 0.05);
            if (ffmpeg) {
                EXPECT_NEAR(ffmpeg->Lufs, target, 0.5);
            }
        }
    }
}

// In album mode the disc's tracks keep their differences, and the album as a whole is at the
// target.
TEST_F(TapeSound, AlbumModeKeepsTheDifferences) {
    const auto levelled = Levelled(TLevelMode::Album, -18);
    EXPECT_NEAR(levelled[1].first.Lufs - levelled[0].first.Lufs, 12, 0.2);
    EXPECT_NEAR(levelled[2].first.Lufs - levelled[1].first.Lufs, 10, 0.2);
    if (levelled[0].second) {
        EXPECT_NEAR(levelled[1].second->Lufs - levelled[0].second->Lufs, 12, 0.3);
        EXPECT_NEAR(levelled[2].second->Lufs - levelled[1].second->Lufs, 10, 0.3);
    }
    std::vector<Samples> all;
    Samples album;
    for (int t = 1; t <= 3; ++t)
        for (qint16 s : Played(FDisc.Track(t), 0))
            album.push_back(s);
    const double gain = levelled[2].first.Lufs - Measure(FDisc.Track(3)).Lufs;
    EXPECT_NEAR(Measure(Played(album, gain)).Lufs, -18, 0.5);

    // Off plays the samples as they are.
    const auto off = Levelled(TLevelMode::Off, -18);
    EXPECT_NEAR(off[0].first.Lufs, -30, 0.1);
    EXPECT_NEAR(off[2].first.Lufs, -8, 0.1);
}

// A quiet track with loud clicks would pass the ceiling at the gain its loudness asks for: it
// is held so that its true peak stays at -1 dBTP, and marked so.
TEST_F(TapeSound, APeakThatWouldPassTheCeilingIsHeldBelowIt) {
    FDisc.Tracks = {AtLoudness(0, 8 * Rate, -30, -3), AtLoudness(1, 8 * Rate, -18)};
    std::unique_ptr<TTrackSource> source = FDisc.Source();
    const std::map<int, TTrackLoudness> measured = MeasureAll(*source);
    const std::map<int, TTrackGain> gains =
        TapeGains(PlanOf({1, 2}), measured, {}, TLevelMode::Track, -18);
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_TRUE(gains.at(1).Held);
    EXPECT_FALSE(gains.at(2).Held);
    EXPECT_LT(gains.at(1).Db, 12 - 5);
    const Samples played = Played(FDisc.Track(1), gains.at(1).Db);
    EXPECT_NEAR(Measure(played).TruePeakDb, -1.0, 0.1);
    ASSERT_TRUE(WriteWave(Path(u"held.wav"_s), played));
    if (const auto ffmpeg = FfmpegMeasure(Path(u"held.wav"_s))) {
        EXPECT_LE(ffmpeg->TruePeakDb, -0.9);
        EXPECT_GE(ffmpeg->TruePeakDb, -1.3);
    }
}

// An album is the tracks on the tape with the same album tags; another album, an untagged
// track and the tracks not on the tape are no part of it, and an album's gain waits until
// all of its tracks on the tape are measured.
TEST_F(TapeSound, AlbumsOfFilesAreTheirTagsOnTheTape) {
    FDisc.Tracks = {AtLoudness(0, 4 * Rate, -24), AtLoudness(1, 4 * Rate, -12),
                    AtLoudness(2, 4 * Rate, -20), AtLoudness(0, 4 * Rate, -10)};
    std::unique_ptr<TTrackSource> source = FDisc.Source();
    std::map<int, TTrackLoudness> measured = MeasureAll(*source);
    const TAlbums albums = {{1, AlbumKey(u"Blue"_s, u"Band"_s)},
                            {2, AlbumKey(u"Blue"_s, u"Band"_s)},
                            {3, AlbumKey(u"Blue"_s, u"Other Band"_s)},
                            {4, AlbumKey(u"Blue"_s, u"Band"_s)}};
    EXPECT_TRUE(AlbumKey(QString(), u"Band"_s).isEmpty());
    TPlan plan = PlanOf({1, 2}, {3});
    plan.Lists[2].push_back({u"Track 4"_s, 4}); // unplaced: no part of the tape's album
    const std::map<int, TTrackGain> gains =
        TapeGains(plan, measured, albums, TLevelMode::Album, -18);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_NEAR(gains.at(1).Db, gains.at(2).Db, 1e-9);
    const double blue =
        compressed::TLoudness::Lufs({measured.at(1).Measure.get(), measured.at(2).Measure.get()});
    EXPECT_NEAR(gains.at(1).Db, -18 - blue, 1e-9);
    EXPECT_NEAR(gains.at(3).Db, 2, 0.3);

    measured.erase(2);
    const std::map<int, TTrackGain> waiting =
        TapeGains(plan, measured, albums, TLevelMode::Album, -18);
    EXPECT_EQ(waiting.count(1), 0u);
    EXPECT_EQ(waiting.count(3), 1u);
    // A track that could not be read plays as it is.
    measured[2] = TTrackLoudness{};
    measured[2].Failure = u"read error"_s;
    EXPECT_EQ(TapeGains(plan, measured, albums, TLevelMode::Track, -18).at(2).Db, 0);
}

// The tone: 1 kHz in both channels, its peak at the target in dBFS, so that BS.1770 reads the
// target in LUFS; checked by sox and ffmpeg as well.
TEST_F(TapeSound, TheToneIsAThousandHertzAtTheTarget) {
    for (int target : {-18, -12, -23}) {
        SCOPED_TRACE(target);
        TTone tone(target);
        Samples s(size_t(3 * Rate) * 2);
        // In pieces that do not divide its cycle: it carries on seamlessly.
        for (size_t at = 0; at < s.size() / 2; at += 1000)
            tone.Fill(s.data() + 2 * at, qsizetype(std::min<size_t>(1000, s.size() / 2 - at)));
        EXPECT_EQ(tone.Amplitude(), std::lround(32768 * std::pow(10.0, target / 20.0)));
        int peak = 0;
        int rising = 0;
        for (size_t i = 0; i + 2 < s.size(); i += 2) {
            ASSERT_EQ(s[i], s[i + 1]);
            peak = std::max(peak, std::abs(int(s[i])));
            rising += s[i] < 0 && s[i + 2] >= 0;
        }
        // The first period starts at the first sample, with no crossing before it.
        EXPECT_EQ(rising, 3 * ToneHz - 1);
        EXPECT_NEAR(20 * std::log10(peak / 32768.0), target, 0.01);
        EXPECT_NEAR(Measure(s).Lufs, target, 0.05);

        const QString wave = Path(u"tone.wav"_s);
        ASSERT_TRUE(WriteWave(wave, s));
        if (const auto ffmpeg = FfmpegMeasure(wave)) {
            EXPECT_NEAR(ffmpeg->Lufs, target, 0.1);
        }
        const QString sox = QStandardPaths::findExecutable(u"sox"_s);
        if (sox.isEmpty()) continue;
        QProcess p;
        p.start(sox, {wave, u"-n"_s, u"remix"_s, u"1"_s, u"stat"_s});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardError());
        const auto frequency =
            QRegularExpression(u"Rough\\s+frequency:\\s+(\\d+)"_s).match(text).captured(1);
        const auto maximum =
            QRegularExpression(u"Maximum amplitude:\\s+([\\d.]+)"_s).match(text).captured(1);
        EXPECT_NEAR(frequency.toInt(), 1000, 10);
        EXPECT_NEAR(20 * std::log10(maximum.toDouble()), target, 0.01);
    }
    EXPECT_EQ(ValidToneSeconds(3, 5), 3);
    EXPECT_EQ(ValidToneSeconds(9, 5), 5);
    EXPECT_EQ(ValidToneSeconds(-1, 5), 0);
}

// The tone played for a number of frames: exactly those, drained to the end, and the player
// says when it is over; played until stopped, it stops at once.
TEST(TonePlayer, PlaysForItsFramesOrUntilStopped) {
    struct Recorder : platform::SoundOutput {
        std::mutex Lock;
        Samples Heard;
        int Begins = 0, Drains = 0;
        std::atomic<bool> Cut = false;
        void Begin() override {
            std::lock_guard lock(Lock);
            ++Begins;
            Cut = false;
        }
        bool Write(const qint16* frames, qsizetype count) override {
            std::lock_guard lock(Lock);
            Heard.insert(Heard.end(), frames, frames + 2 * count);
            return !Cut;
        }
        bool Finish(bool drain) override {
            std::lock_guard lock(Lock);
            Drains += drain;
            return !Cut;
        }
        void Interrupt() override { Cut = true; }
    };
    auto output = std::make_unique<Recorder>();
    Recorder& out = *output;
    TTonePlayer player(std::move(output));
    bool ended = false;
    player.Play(-18, 10000, [&] { ended = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
    EXPECT_FALSE(player.Playing());
    {
        std::lock_guard lock(out.Lock);
        ASSERT_EQ(out.Heard.size(), 20000u);
        Samples tone(20000);
        TTone(-18).Fill(tone.data(), 10000);
        EXPECT_EQ(out.Heard, tone);
        EXPECT_EQ(out.Drains, 1);
    }
    player.Play(-12);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::lock_guard lock(out.Lock);
            return out.Heard.size() > 100000;
        },
        10000));
    player.Stop();
    EXPECT_FALSE(player.Playing());
    std::lock_guard lock(out.Lock);
    EXPECT_EQ(out.Begins, 2);
    EXPECT_EQ(out.Drains, 1);
}

// The meter's readings of a known signal: a stereo 1 kHz sine at -12 dBFS is -12 LUFS; the
// peak holds two seconds after the sound has gone, the momentary loudness 400 ms.
TEST(LevelMeter, ReadsAKnownSignal) {
    TLevelMeter meter;
    EXPECT_EQ(meter.Reading().PeakDb, -HUGE_VAL);
    EXPECT_EQ(meter.Reading().MomentaryLufs, -HUGE_VAL);
    TTone tone(-12);
    Samples s(size_t(Rate) * 2);
    tone.Fill(s.data(), Rate);
    // In blocks of the size a play writes.
    for (qint64 at = 0; at < Rate; at += 2352)
        meter.Add(s.data() + 2 * at, qsizetype(std::min<qint64>(2352, Rate - at)));
    TLevelReading r = meter.Reading();
    EXPECT_NEAR(r.PeakDb, -12, 0.01);
    EXPECT_NEAR(r.HeldPeakDb, -12, 0.01);
    EXPECT_NEAR(r.MomentaryLufs, -12, 0.05);

    const Samples quiet(size_t(2 * Rate) * 2, 0);
    meter.Add(quiet.data(), Rate / 2);
    r = meter.Reading();
    EXPECT_EQ(r.PeakDb, -HUGE_VAL);
    EXPECT_NEAR(r.HeldPeakDb, -12, 0.01);
    EXPECT_LT(r.MomentaryLufs, -70);
    // 1.9 s after the sine the peak still holds; at 2 s it has gone.
    meter.Add(quiet.data(), Rate * 14 / 10);
    EXPECT_NEAR(meter.Reading().HeldPeakDb, -12, 0.01);
    meter.Add(quiet.data(), Rate / 10);
    EXPECT_EQ(meter.Reading().HeldPeakDb, -HUGE_VAL);

    // A full-scale sample reads 0 dBFS; a louder passage shows at once.
    Samples click(4, 0);
    click[0] = -32768;
    meter.Add(click.data(), 2);
    EXPECT_EQ(meter.Reading().PeakDb, 0);
    meter.Reset();
    EXPECT_EQ(meter.Reading().HeldPeakDb, -HUGE_VAL);
}

// The tape's filter plays each play at the stage set for it, and its meter reads what went
// out after the gain.
TEST(TapeFilter, AppliesTheNextStageFromItsPlayOnAndMetersTheResult) {
    TTapeFilter filter;
    TTone tone(-12);
    Samples s(size_t(Rate) * 2);
    tone.Fill(s.data(), Rate);
    filter.SetNext(TGainStage(-6));
    Samples before = s;
    filter.Process(s.data(), Rate); // still the last play's stage: unity
    EXPECT_EQ(s, before);
    filter.Begin();
    filter.Process(s.data(), Rate);
    EXPECT_EQ(s, Played(before, -6));
    EXPECT_NEAR(filter.Meter().Reading().PeakDb, -18, 0.05);
    EXPECT_NEAR(filter.Meter().Reading().MomentaryLufs, -18, 0.1);
}

// A pre-stage (a de-emphasis) works before the gain, on floats.
TEST(GainStage, RoundsAndHoldsToSixteenBitsAfterItsPreStage) {
    struct Double : TPreStage {
        void Process(float* samples, qsizetype frames) override {
            for (qsizetype i = 0; i < 2 * frames; ++i)
                samples[i] *= 2;
        }
    };
    Samples s = {1000, -1000, 20000, -20000, 3, -3};
    TGainStage unity;
    EXPECT_TRUE(unity.PassesThrough());
    TGainStage half(20 * std::log10(0.5), std::make_unique<Double>());
    EXPECT_FALSE(half.PassesThrough());
    half.Process(s.data(), 3);
    EXPECT_EQ(s, (Samples{1000, -1000, 20000, -20000, 3, -3}));
    TGainStage loud(6.0);
    Samples t = {30000, -30000, 101, -101};
    loud.Process(t.data(), 2);
    const double f = std::pow(10.0, 0.3);
    EXPECT_EQ(
        t, (Samples{32767, -32768, qint16(std::lround(101 * f)), qint16(std::lround(-101 * f))}));
}

// The side files: exactly leader + tracks + (n - 1) x gap frames, the tone at the start of the
// leader, each track in its place at its gain, bit for bit with the level off.
TEST_F(TapeSound, TheSidesAreWrittenExactlyAsTheTapeGetsThem) {
    const TPlan plan = PlanOf({1, 2}, {3});
    TTapeSound sound;
    sound.Spacing = {2, 3};
    sound.ToneSeconds = 1;
    sound.Target = -18;
    for (const bool levelled : {false, true}) {
        SCOPED_TRACE(levelled ? "at their gains" : "level off");
        std::unique_ptr<TTrackSource> source = FDisc.Source();
        const std::map<int, TTrackGain> gains =
            levelled ? TapeGains(plan, MeasureAll(*source), {}, TLevelMode::Track, -18)
                     : TapeGains(plan, {}, {}, TLevelMode::Off, -18);
        ASSERT_EQ(gains.size(), 3u);
        qint64 lastDone = -1, lastTotal = -1;
        const TRenderResult result = RenderSides(
            plan, *source, [&](int track) { return TGainStage(gains.at(track).Db); }, sound,
            FDir.path(),
            [&](qint64 done, qint64 total) {
                lastDone = done;
                lastTotal = total;
                return true;
            });
        ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
        ASSERT_EQ(result.Files, (QStringList{Path(u"Side A.wav"_s), Path(u"Side B.wav"_s)}));

        Samples tone(size_t(Rate) * 2);
        TTone(-18).Fill(tone.data(), Rate);
        auto expect = [&](std::vector<int> tracks) {
            Samples side = tone;
            side.resize(size_t(3 * Rate) * 2, 0);
            for (size_t i = 0; i < tracks.size(); ++i) {
                if (i > 0) side.resize(side.size() + size_t(2 * Rate) * 2, 0);
                const Samples t = Played(FDisc.Track(tracks[i]), gains.at(tracks[i]).Db);
                side.insert(side.end(), t.begin(), t.end());
            }
            return side;
        };
        const Samples a = ReadWave(Path(u"Side A.wav"_s));
        const Samples b = ReadWave(Path(u"Side B.wav"_s));
        const qint64 frames1 = qint64(FDisc.Track(1).size() / 2);
        const qint64 frames2 = qint64(FDisc.Track(2).size() / 2);
        const qint64 frames3 = qint64(FDisc.Track(3).size() / 2);
        EXPECT_EQ(qint64(a.size() / 2), 3 * Rate + frames1 + 2 * Rate + frames2);
        EXPECT_EQ(qint64(b.size() / 2), 3 * Rate + frames3);
        EXPECT_EQ(lastDone, lastTotal);
        EXPECT_EQ(lastTotal, qint64(a.size() / 2 + b.size() / 2));
        EXPECT_TRUE(a == expect({1, 2}));
        EXPECT_TRUE(b == expect({3}));
        if (!levelled) {
            // The track's own samples, at the place the leader and gap give it.
            const Samples& t2 = FDisc.Tracks[1];
            EXPECT_TRUE(std::equal(t2.begin(), t2.end(), a.begin() + (5 * Rate + frames1) * 2));
        }
        // What others read of the files: their length in samples.
        const QString soxi = QStandardPaths::findExecutable(u"soxi"_s);
        if (!soxi.isEmpty()) {
            QProcess p;
            p.start(soxi, {u"-s"_s, Path(u"Side A.wav"_s)});
            ASSERT_TRUE(p.waitForFinished(30000));
            EXPECT_EQ(p.readAllStandardOutput().trimmed().toLongLong(), qint64(a.size() / 2));
        }
    }
    // An empty side gets no file, and the file an earlier plan left is gone.
    std::unique_ptr<TTrackSource> source = FDisc.Source();
    const TRenderResult one = RenderSides(PlanOf({3}), *source, {}, sound, FDir.path());
    EXPECT_EQ(one.Files, QStringList{Path(u"Side A.wav"_s)});
    EXPECT_FALSE(QFile::exists(Path(u"Side B.wav"_s)));
    // Stopped part way: nothing half written is left.
    const TRenderResult stopped = RenderSides(PlanOf({1, 2}), *source, {}, sound, FDir.path(),
                                              [](qint64 done, qint64) { return done < 5 * Rate; });
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_FALSE(QFile::exists(Path(u"Side A.wav"_s)));
}

// A track that cannot be read ends the render with the reason, and leaves no side behind.
TEST_F(TapeSound, AReadErrorEndsTheRender) {
    std::vector<char> bytes(size_t(2 * 750) * 2352 / 2, 0); // the first track and a half
    std::unique_ptr<TTrackSource> source =
        ImageTrackSource(platform::CreateMemoryImage({750, 750}, bytes, u"scratched"_s));
    const TRenderResult result = RenderSides(PlanOf({1, 2}), *source, {}, {}, FDir.path());
    EXPECT_TRUE(result.Files.isEmpty());
    EXPECT_TRUE(result.Error.startsWith(u"Track 2 (track 2): "_s)) << result.Error.toStdString();
    EXPECT_FALSE(QFile::exists(Path(u"Side A.wav"_s)));
    const std::optional<TTrackLoudness> failed = MeasureTrack(*source, 2);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->Failure.isEmpty());
}

// The background measure: the tracks wanted, one after another, each told once; held while
// a copy reads the disc; kept for the same source, forgotten for another.
TEST_F(TapeSound, TracksAreMeasuredInTheBackgroundAsTheyAreWanted) {
    TLevelMeasurer measurer;
    QSignalSpy measured(&measurer, &TLevelMeasurer::Measured);
    QSignalSpy all(&measurer, &TLevelMeasurer::AllMeasured);
    measurer.Hold(true);
    measurer.SetSource(FDisc.Source(), u"disc 1"_s);
    measurer.Want({3, 1});
    EXPECT_FALSE(measurer.AllKnown({3, 1}));
    EXPECT_EQ(measurer.Progress(), 0);
    // Held: nothing is read.
    EXPECT_FALSE(QTest::qWaitFor([&] { return measured.count() > 0; }, 300));
    measurer.Hold(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return measurer.AllKnown({3, 1}); }, 60000));
    EXPECT_EQ(measured.count(), 2);
    EXPECT_EQ(measured[0][0].toInt(), 3);
    EXPECT_GE(all.count(), 1);
    EXPECT_EQ(measurer.Progress(), 1.0);
    EXPECT_NEAR(measurer.Loudness(3)->Lufs, -8, 0.1);
    EXPECT_NEAR(measurer.Loudness(1)->Lufs, -30, 0.1);
    EXPECT_EQ(measurer.Loudness(2), nullptr);

    // The same disc again keeps what is known; a track more is measured alone.
    measurer.SetSource(FDisc.Source(), u"disc 1"_s);
    measurer.Want({1, 2, 3});
    ASSERT_TRUE(QTest::qWaitFor([&] { return measurer.AllKnown({1, 2, 3}); }, 60000));
    EXPECT_EQ(measured.count(), 3);
    EXPECT_NEAR(measurer.Loudness(2)->Lufs, -18, 0.1);

    // Another source starts afresh; a track that cannot be read is known with its failure.
    measurer.SetSource(ImageTrackSource(platform::CreateMemoryImage({750}, {}, u"empty"_s)),
                       u"disc 2"_s);
    EXPECT_EQ(measurer.Loudness(1), nullptr);
    measurer.Want({1});
    ASSERT_TRUE(QTest::qWaitFor([&] { return measurer.AllKnown({1}); }, 60000));
    EXPECT_FALSE(measurer.Loudness(1)->Failure.isEmpty());
}

} // namespace
