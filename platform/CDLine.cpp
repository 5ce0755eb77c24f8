#include "platform/CDLine.h"

#include <algorithm>

namespace platform {

int CDLine::AddListener(Listener listener) {
    std::lock_guard lock(FMutex);
    const int id = FNextId++;
    FListeners.emplace_back(id, std::move(listener));
    return id;
}

void CDLine::RemoveListener(int id) {
    std::lock_guard lock(FMutex);
    std::erase_if(FListeners, [id](const auto& l) { return l.first == id; });
}

void CDLine::Push(const qint16* frames, qsizetype count) {
    std::lock_guard lock(FMutex);
    FPushed += count;
    for (const auto& [id, listener] : FListeners)
        listener(frames, count);
}

qint64 CDLine::FramesPushed() const {
    std::lock_guard lock(FMutex);
    return FPushed;
}

} // namespace platform
