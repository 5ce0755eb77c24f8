#pragma once

// The calibration tone: a 1 kHz sine in both channels whose peak stands at the tape's target
// in dBFS, so that BS.1770 measures it at the target in LUFS. It is the level a deck's meter
// should show at its reference mark: played before a side, it lets the deck's record level be
// set; the leader of a side may begin with it.

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/SoundOut.h"

namespace cassette {

inline constexpr int ToneHz = 1000;
// A stored tone longer than the leader, or below 0, is held to it.
int ValidToneSeconds(int stored, int leader);

class TTone {
public:
    explicit TTone(int targetLufs);
    // The peak, on the 16-bit scale (32768 is full scale).
    int Amplitude() const { return FAmplitude; }
    // The next `count` stereo frames of the tone, carrying on from the last.
    void Fill(qint16* frames, qsizetype count);

private:
    int FAmplitude;
    std::vector<qint16> FCycle; // ten periods: 441 samples at 44100 Hz
    size_t FAt = 0;
};

// Plays the tone to a sound output on a thread of its own, until it is stopped or for a
// number of frames. Made and used on the GUI thread.
class TTonePlayer {
public:
    explicit TTonePlayer(std::unique_ptr<platform::SoundOutput> output);
    ~TTonePlayer();
    TTonePlayer(const TTonePlayer&) = delete;
    TTonePlayer& operator=(const TTonePlayer&) = delete;

    // Plays the tone of `target` for `frames` frames, or until Stop() when below 0; a tone
    // that is playing stops first. `ended` (may be empty) is called on the GUI thread once the
    // tone has played out by itself, as long as this player lives.
    void Play(int target, qint64 frames = -1, std::function<void()> ended = {});
    // Stops at once (what is queued at the device is dropped).
    void Stop();
    bool Playing() const { return FPlaying.load(); }

private:
    std::unique_ptr<platform::SoundOutput> FOutput;
    std::thread FThread;
    std::atomic<bool> FPlaying = false;
    std::atomic<bool> FStop = false;
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

} // namespace cassette
