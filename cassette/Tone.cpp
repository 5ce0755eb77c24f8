/*
 * Computes one seamless cycle of the calibration sine in 16-bit stereo and plays it in chunks on a
 * worker thread. TTone builds the cycle once and Fill() copies from it round and round, so a chunk
 * may end anywhere in it. TTonePlayer has one thread at a time: Play() first stops and joins the
 * last, and the worker meets the GUI thread through atomic flags, the output's Interrupt() and a
 * queued call for the end.
 */
#include "cassette/Tone.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace cassette {

namespace {

constexpr int Rate = 44100;
// 1000 Hz at 44100 Hz repeats every 441 samples, after ten periods.
constexpr int CycleFrames = 441;
constexpr qsizetype ChunkFrames = 2048;

} // namespace

// The inner max keeps the upper bound at 0 or more, as std::clamp needs. A stored 12 with a leader
// of 5 gives 5.
int ValidToneSeconds(int stored, int leader) {
    return std::clamp(stored, 0, std::max(0, leader));
}

TTone::TTone(int targetLufs)
    : FAmplitude(int(std::lround(32768.0 * std::pow(10.0, targetLufs / 20.0)))) {
    // A target of 0 would give 32768, one more than a qint16 holds. At -18 the peak is 4125.
    FAmplitude = std::min(FAmplitude, 32767);
    FCycle.resize(CycleFrames * 2);
    for (int n = 0; n < CycleFrames; ++n) {
        const double phase = 2.0 * std::numbers::pi * double(ToneHz) * n / Rate;
        const auto sample = qint16(std::lround(FAmplitude * std::sin(phase)));
        FCycle[size_t(2 * n)] = sample;
        FCycle[size_t(2 * n + 1)] = sample;
    }
}

void TTone::Fill(qint16* frames, qsizetype count) {
    for (qsizetype i = 0; i < count; ++i) {
        frames[2 * i] = FCycle[2 * FAt];
        frames[2 * i + 1] = FCycle[2 * FAt + 1];
        FAt = (FAt + 1) % CycleFrames;
    }
}

TTonePlayer::TTonePlayer(std::unique_ptr<platform::SoundOutput> output)
    : FOutput(std::move(output)) {}

TTonePlayer::~TTonePlayer() {
    *FAlive = false;
    Stop();
}

void TTonePlayer::Play(int target, qint64 frames, std::function<void()> ended) {
    Stop();
    FStop = false;
    FPlaying = true;
    // The output's Begin lifts an earlier Interrupt: it is called here, before the thread
    // runs, so that a Stop right after this call is not undone.
    FOutput->Begin();
    QObject* gui = QCoreApplication::instance();
    FThread = std::thread([this, target, frames, ended = std::move(ended), gui, alive = FAlive] {
        TTone tone(target);
        std::vector<qint16> chunk(size_t(ChunkFrames) * 2);
        bool cut = false;
        for (qint64 done = 0; (frames < 0 || done < frames) && !FStop;) {
            const qsizetype n =
                frames < 0 ? ChunkFrames : qsizetype(std::min<qint64>(ChunkFrames, frames - done));
            tone.Fill(chunk.data(), n);
            if (!FOutput->Write(chunk.data(), n)) {
                cut = true;
                break;
            }
            done += n;
        }
        // Finish() stands first in the condition so that it is called on every way out of the
        // loop, a stop or a failed write included.
        cut = !FOutput->Finish(!cut && !FStop) || cut || FStop;
        FPlaying = false;
        if (!cut && ended && gui)
            QMetaObject::invokeMethod(
                gui,
                [alive, ended] {
                    // Read on the GUI thread just before the call. The flag is shared, so it
                    // outlives a player that was destroyed while this call was queued.
                    if (*alive) ended();
                },
                Qt::QueuedConnection);
    });
}

void TTonePlayer::Stop() {
    // The flag goes up before the Interrupt(), so that a Write() ended by it finds the loop's
    // condition already false.
    FStop = true;
    FOutput->Interrupt();
    if (FThread.joinable()) FThread.join();
    FPlaying = false;
}

} // namespace cassette
