#include "platform/CDLine.h"

#include <algorithm>

namespace platform {

int CDLine::AddListener(Listener listener, MarkListener marks, RoomListener room) {
    std::lock_guard lock(FMutex);
    const int id = FNextId++;
    FListeners.push_back({id, std::move(listener), std::move(marks), std::move(room)});
    return id;
}

void CDLine::RemoveListener(int id) {
    {
        std::lock_guard lock(FMutex);
        std::erase_if(FListeners, [id](const Entry& e) { return e.Id == id; });
    }
    // A source that waited for this listener's room waits no more.
    FRoomChanged.notify_all();
}

qsizetype CDLine::RoomLocked() const {
    qsizetype least = -1;
    for (const Entry& e : FListeners) {
        if (!e.Room) continue;
        const qsizetype room = e.Room();
        if (room >= 0 && (least < 0 || room < least)) least = room;
    }
    return least;
}

qsizetype CDLine::Room() const {
    std::lock_guard lock(FMutex);
    return RoomLocked();
}

qsizetype CDLine::WaitForRoom(const std::function<bool()>& giveUp) {
    std::unique_lock lock(FMutex);
    qsizetype room = RoomLocked();
    if (room != 0) return room;
    // Counted before the room is asked again: news that came before the count is seen in
    // the answer, news after it wakes the wait.
    FWaiting.fetch_add(1);
    FRoomChanged.wait(lock, [&] {
        room = RoomLocked();
        return room != 0 || giveUp();
    });
    FWaiting.fetch_sub(1);
    return room;
}

void CDLine::RoomGrew() {
    if (FWaiting.load() == 0) return;
    Wake();
}

void CDLine::Wake() {
    // Taken and let go, so that a waiter between its test and its wait cannot miss this.
    { std::lock_guard lock(FMutex); }
    FRoomChanged.notify_all();
}

void CDLine::Tell(Mark mark) {
    for (const Entry& e : FListeners)
        if (e.Marks) e.Marks(mark);
}

void CDLine::BeginPlay() {
    std::lock_guard lock(FMutex);
    if (FPlaying) Tell(Mark::PlayEnds);
    FPlaying = true;
    Tell(Mark::PlayBegins);
}

void CDLine::Push(const qint16* frames, qsizetype count) {
    std::lock_guard lock(FMutex);
    if (!FPlaying || count <= 0) return;
    FPushed += count;
    for (const Entry& e : FListeners)
        e.Frames(frames, count);
}

void CDLine::EndPlay() {
    std::lock_guard lock(FMutex);
    if (!FPlaying) return;
    FPlaying = false;
    Tell(Mark::PlayEnds);
}

bool CDLine::Playing() const {
    std::lock_guard lock(FMutex);
    return FPlaying;
}

qint64 CDLine::FramesPushed() const {
    std::lock_guard lock(FMutex);
    return FPushed;
}

} // namespace platform
