#pragma once

// The head of a RIFF WAVE file: where its samples are and whether they are CD audio; and what
// the head of any file of a disc image shows it to be. Only bytes in, values out; needs
// nothing but Qt Core, so the fuzz build links it alone.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct WaveData {
    qint64 Offset = 0; // of the first sample byte in the file
    qint64 Bytes = 0;  // of samples, cut to what the file holds
    bool operator==(const WaveData&) const = default;
};

// Gives up to `size` bytes of the file from `offset`; fewer (or none) at its end.
using WaveReader = std::function<QByteArray(qint64 offset, qint64 size)>;

// Walks the chunks up to "data" and reads only their headers and "fmt ", so that chunks of
// any size before the samples cost nothing. Accepts only 16-bit stereo PCM at 44100 Hz.
// Nothing on failure, with `error` saying what the file is or has instead (to follow the
// file's name and a colon).
std::optional<WaveData> ParseWaveHeader(qint64 fileSize, const WaveReader& read, QString* error);

// The same over bytes in memory: `head` is the start of a file of `fileSize` bytes.
std::optional<WaveData> ParseWaveHeader(const QByteArray& head, qint64 fileSize, QString* error);

// What a file's first bytes show it to be: a wave file (RIFF or RF64), a file of audio of
// another kind (AIFF, FLAC, Ogg, MP3, CAF, AU, W64; or Monkey's Audio, WavPack, MP4 ... that
// a decoder may refuse), or none of these: raw samples. An MP3 file without an ID3 tag is
// told by frame headers that follow one another, so `head` needs some kilobytes of it
// (ContainerHeadBytes).
enum class AudioContainer { None, Wave, Other };
constexpr qsizetype ContainerHeadBytes = 8192;
AudioContainer AudioContainerOf(QByteArrayView head);

} // namespace platform
