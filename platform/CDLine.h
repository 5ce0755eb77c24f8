#pragma once

// The CD line: the sound that the playing CD sends to the sound card, 44100 Hz 16-bit
// stereo PCM, interleaved left then right. It carries the played audio and nothing else:
// each play opens with a mark, brings its frames, and closes with a mark once its last frame
// has been pushed, whether it ran out, was stopped or superseded, or failed. Between plays
// the line is quiet. Sources push from whatever thread they run on; listeners are called on
// that thread, in order, and must not block.
// A listener may also say how many frames it can take now without losing any (a capture
// with free buffers). A source that is not tied to the disc's pace (a fast copy) pushes no
// more than that and waits for room: the line's back-pressure.

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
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
    // Frames the listener can take now without losing any; -1 when it takes any number.
    using RoomListener = std::function<qsizetype()>;

    // A listener stays until it is removed with the id returned here. `marks` and `room` may
    // be empty; a listener without `room` takes any number of frames.
    int AddListener(Listener listener, MarkListener marks = {}, RoomListener room = {});
    void RemoveListener(int id);

    // The least room of the listeners that count theirs; -1 when none does.
    qsizetype Room() const;
    // Waits until Room() is not 0 and answers it, or answers 0 once `giveUp` (asked at every
    // wake, without the line's lock held elsewhere by the caller) says so. Wake() and
    // RoomGrew() wake it.
    qsizetype WaitForRoom(const std::function<bool()>& giveUp);
    // A listener's room has grown (a buffer came back to it), or it has gone.
    void RoomGrew();
    // Makes a waiting WaitForRoom ask `giveUp` again.
    void Wake();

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
        RoomListener Room;
    };
    void Tell(Mark mark);         // locked
    qsizetype RoomLocked() const; // locked

    mutable std::mutex FMutex;
    std::condition_variable FRoomChanged;
    // Sources in WaitForRoom: with none, a listener's news of room costs nothing.
    std::atomic<int> FWaiting = 0;
    std::vector<Entry> FListeners;
    int FNextId = 1;
    qint64 FPushed = 0;
    bool FPlaying = false;
};

} // namespace platform
