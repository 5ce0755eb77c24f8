#pragma once

// The CD line: the sound that the playing CD sends to the sound card, 44100 Hz 16-bit
// stereo PCM, interleaved left then right. It carries the played audio and nothing else:
// each play opens with a mark, brings its frames, and closes with a mark once its last frame
// has been pushed, whether it ran out, was stopped or superseded, or failed. Between plays
// the line is quiet. Sources push from whatever thread they run on; listeners are called on
// that thread, in order, and must not block.

#include <QtGlobal>
#include <functional>
#include <mutex>
#include <vector>

namespace platform {

class CDLine {
public:
    static constexpr int Rate = 44100;
    static constexpr int Channels = 2;

    enum class Mark { PlayBegins, PlayEnds };

    using Listener = std::function<void(const qint16* frames, qsizetype count)>;
    using MarkListener = std::function<void(Mark mark)>;

    // A listener stays until it is removed with the id returned here. `marks` may be empty.
    int AddListener(Listener listener, MarkListener marks = {});
    void RemoveListener(int id);

    // A play begins: the frames pushed from now on are its own. A play still open is ended
    // first.
    void BeginPlay();
    // Hands `count` stereo frames of the open play to every listener; outside a play they
    // are nobody's and go unheard.
    void Push(const qint16* frames, qsizetype count);
    // The open play has pushed its last frame. Nothing when none is open.
    void EndPlay();

    // A play is open.
    bool Playing() const;
    // Frames pushed since the line was made.
    qint64 FramesPushed() const;

private:
    struct Entry {
        int Id;
        Listener Frames;
        MarkListener Marks;
    };
    void Tell(Mark mark); // locked

    mutable std::mutex FMutex;
    std::vector<Entry> FListeners;
    int FNextId = 1;
    qint64 FPushed = 0;
    bool FPlaying = false;
};

} // namespace platform
