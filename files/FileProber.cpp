/*
 * Runs ProbeFile over a queue on a worker thread and keeps the answers until they are taken.
 * ProbeOne turns one request into an answer, for the worker and for Finish on its caller's thread
 * alike. One mutex guards the shared state and is let go while a file is read.
 */
#include "files/FileProber.h"

#include <QMetaObject>

namespace files {

TFileProber::TFileProber(QObject* parent) : QObject(parent) {
    FWorker = std::thread([this] { Work(); });
}

TFileProber::~TFileProber() {
    {
        const std::lock_guard lock(FMutex);
        FStop = true;
        FQueue.clear();
    }
    FWake.notify_all();
    FWorker.join();
}

void TFileProber::Probe(std::vector<Request> requests) {
    if (requests.empty()) return;
    {
        const std::lock_guard lock(FMutex);
        for (Request& request : requests)
            FQueue.push_back(std::move(request));
    }
    FWake.notify_all();
}

void TFileProber::Forget() {
    const std::lock_guard lock(FMutex);
    FQueue.clear();
    FAnswers.clear();
    // A file being probed cannot be called back; the raised number makes ProbeOne drop its answer.
    ++FGeneration;
}

bool TFileProber::Busy() const {
    const std::lock_guard lock(FMutex);
    return !FQueue.empty() || FProbing > 0 || !FAnswers.empty();
}

std::vector<TFileProber::Answer> TFileProber::Take() {
    const std::lock_guard lock(FMutex);
    // The worker's next answer may now send a notice again.
    FTold = false;
    return std::exchange(FAnswers, {});
}

void TFileProber::Finish() {
    std::unique_lock lock(FMutex);
    while (!FQueue.empty())
        ProbeOne(lock);
    // The queue is empty, but the worker may still be at the last file it took.
    FAnswer.wait(lock, [this] { return FProbing == 0; });
}

void TFileProber::Hold(bool held) {
    {
        const std::lock_guard lock(FMutex);
        FHeld = held;
    }
    FWake.notify_all();
}

void TFileProber::ProbeOne(std::unique_lock<std::mutex>& lock) {
    const Request request = std::move(FQueue.front());
    FQueue.pop_front();
    const quint64 generation = FGeneration;
    ++FProbing;
    lock.unlock();
    FileRow row = ProbeFile(request.Path, request.Name);
    lock.lock();
    --FProbing;
    if (generation == FGeneration) {
        FAnswers.push_back({request.Id, std::move(row)});
        // Queued to this object's thread; one notice stands for every answer until taken.
        if (!FTold && std::this_thread::get_id() == FWorker.get_id()) {
            // Answers that Finish makes on its caller's thread send no notice.
            FTold = true;
            QMetaObject::invokeMethod(this, &TFileProber::Answered, Qt::QueuedConnection);
        }
    }
    FAnswer.notify_all();
}

void TFileProber::Work() {
    std::unique_lock lock(FMutex);
    while (true) {
        // FStop is tested first, so a held worker still ends.
        FWake.wait(lock, [this] { return FStop || (!FHeld && !FQueue.empty()); });
        if (FStop) return;
        ProbeOne(lock);
    }
}

} // namespace files
