#pragma once

// The head of a RIFF WAVE file: where its samples are and whether they are CD audio. Only
// bytes in, values out; needs nothing but Qt Core, so the fuzz build links it alone.

#include <QByteArray>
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

} // namespace platform
