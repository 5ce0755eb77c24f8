#pragma once

// The CD line: the sound that the playing CD sends to the sound card, 44100 Hz 16-bit
// stereo PCM, interleaved left then right. While nothing plays, it carries silence at the
// same pace when its source is a clock (the virtual drive). Sources push from whatever thread
// they run on; listeners are called on that thread, in order, and must not block.

#include <QtGlobal>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class CDLine {
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    using Listener = std::function<void(const qint16* frames, qsizetype count)>;

    // A listener stays until it is removed with the id returned here.
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // Hands `count` stereo frames to every listener.
    void Push(const qint16* frames, qsizetype count);

    // Frames pushed since the line was made.
    qint64 FramesPushed() const;

private:
    mutable std::mutex FMutex;
    std::vector<std::pair<int, Listener>> FListeners;
    int FNextId = 1;
    qint64 FPushed = 0;
};

} // namespace platform
