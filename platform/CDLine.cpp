#include "platform/CDLine.h"

#include <algorithm>

namespace platform {

int CDLine::AddListener(Listener listener, MarkListener marks) {
    std::lock_guard lock(FMutex);
    const int id = FNextId++;
    FListeners.push_back({id, std::move(listener), std::move(marks)});
    return id;
}

void CDLine::RemoveListener(int id) {
    std::lock_guard lock(FMutex);
    std::erase_if(FListeners, [id](const Entry& e) { return e.Id == id; });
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
