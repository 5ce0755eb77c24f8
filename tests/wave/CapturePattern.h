#pragma once

// The audio the capture child feeds its recorder, so that a test can check what the file
// holds: 16-bit stereo buffers of 8192 frames, each frame's samples a function of its
// place in the stream.

#include <QByteArray>

constexpr int CaptureFrames = 8192;
constexpr int CaptureBufferBytes = CaptureFrames * 4;

inline qint16 CaptureLeft(qint64 frame) {
    return qint16(frame % 30000 + 1);
}

inline qint16 CaptureRight(qint64 frame) {
    return qint16(-(frame % 20000));
}

inline QByteArray CaptureBuffer(int index) {
    QByteArray bytes(CaptureBufferBytes, '\0');
    for (int f = 0; f < CaptureFrames; ++f) {
        const qint64 frame = qint64(index) * CaptureFrames + f;
        const auto l = quint16(CaptureLeft(frame));
        const auto r = quint16(CaptureRight(frame));
        bytes[4 * f] = char(l & 0xFF);
        bytes[4 * f + 1] = char(l >> 8);
        bytes[4 * f + 2] = char(r & 0xFF);
        bytes[4 * f + 3] = char(r >> 8);
    }
    return bytes;
}
