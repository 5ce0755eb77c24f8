#pragma once

// Where digital CD play sends its sound: 44100 Hz 16-bit stereo, interleaved left then right,
// the format of the CD line. The play thread calls Begin, Write and Finish, in that order for
// each play; Interrupt may come from any thread. Made and destroyed on the GUI thread.

#include <QString>
#include <QtGlobal>
#include <memory>

namespace platform {

class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // A play starts: pacing counts from now, and an earlier Interrupt no longer holds.
    virtual void Begin() = 0;
    // Hands `count` frames to the output and blocks until it has taken them, which keeps the
    // caller at about real-time pace. False when Interrupt() cut it short: the frames may
    // not have been played.
    virtual bool Write(const qint16* frames, qsizetype count) = 0;
    // The play is over. With `drain`, waits until what was written has been heard (false if
    // interrupted); without, drops what is still queued.
    virtual bool Finish(bool drain) = 0;
    // Makes a blocked Write or Finish return soon, and every later one until Begin().
    virtual void Interrupt() = 0;
};

// Plays nothing, paced by the wall clock: the output of a machine without a sound card, so
// that the play and the CD line still run at the pace of the disc.
std::unique_ptr<SoundOutput> CreateClockOutput();

// An output of the sound card through PortAudio, to the device the process has chosen (see
// SoundDevices); nothing, with `why` saying so, when PortAudio does not start or lists no
// device to play to. A card that fails during a play is replaced by the clock for the rest of
// that play.
std::unique_ptr<SoundOutput> OpenSoundCardOutput(QString* why);

// ALSA and JACK print their errors and notes on the standard error stream, some 65 lines on
// a machine without a card. Called before PortAudio starts, this keeps them quiet.
void SilenceAudioLibraries();

} // namespace platform
