#include "cassette/LevelMeasurer.h"

#include <QMetaObject>
#include <algorithm>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "cassette/TrackSource.h"

namespace cassette {

struct TLevelMeasurer::TShared {
    std::mutex Lock;
    std::condition_variable Wake;
    std::shared_ptr<TTrackSource> Source;
    std::deque<int> Queue;  // tracks still to measure, in order
    int Current = 0;        // the track under way
    quint64 Generation = 0; // counts sources: a result of an earlier one is dropped
    bool Held = false;
    bool Quit = false;
};

TLevelMeasurer::TLevelMeasurer() : F(std::make_shared<TShared>()) {
    FThread = std::thread([this] { Run(); });
}

TLevelMeasurer::~TLevelMeasurer() {
    {
        std::lock_guard lock(F->Lock);
        F->Quit = true;
    }
    F->Wake.notify_all();
    FThread.join();
}

void TLevelMeasurer::SetSource(std::unique_ptr<TTrackSource> source, const QString& key) {
    const bool same = key == FKey && !key.isEmpty();
    if (same) {
        // The same disc or files, read afresh (the disc may have left and come back): the
        // measure under way goes on, and what comes next is read through the new reader.
        {
            std::lock_guard lock(F->Lock);
            F->Source = std::move(source);
        }
        Queue();
        return;
    }
    FKnown.clear();
    FKey = key;
    FFrames.clear();
    {
        std::lock_guard lock(F->Lock);
        F->Source = std::move(source);
        ++F->Generation;
        F->Queue.clear();
    }
    FUnderWay = 0;
    FUnderWayDone = 0;
    Queue();
}

void TLevelMeasurer::Want(const std::vector<int>& tracks) {
    FWanted = tracks;
    Queue();
}

void TLevelMeasurer::Queue() {
    std::deque<int> queue;
    FFrames.clear();
    {
        std::lock_guard lock(F->Lock);
        if (!F->Source) {
            F->Queue.clear();
            return;
        }
        for (int track : FWanted) {
            FFrames[track] = F->Source->Frames(track);
            if (!FKnown.count(track) && std::find(queue.begin(), queue.end(), track) == queue.end())
                queue.push_back(track);
        }
        // The measure under way goes on.
        if (const auto current = std::find(queue.begin(), queue.end(), F->Current);
            current != queue.end() && current != queue.begin()) {
            queue.erase(current);
            queue.push_front(F->Current);
        }
        F->Queue = std::move(queue);
    }
    F->Wake.notify_all();
    emit Progressed(Progress());
    if (AllKnown(FWanted)) emit AllMeasured();
}

void TLevelMeasurer::Hold(bool held) {
    {
        std::lock_guard lock(F->Lock);
        F->Held = held;
    }
    F->Wake.notify_all();
}

const TTrackLoudness* TLevelMeasurer::Loudness(int track) const {
    const auto found = FKnown.find(track);
    return found == FKnown.end() ? nullptr : &found->second;
}

bool TLevelMeasurer::AllKnown(const std::vector<int>& tracks) const {
    for (int track : tracks)
        if (!FKnown.count(track)) return false;
    return true;
}

double TLevelMeasurer::Progress() const {
    qint64 total = 0, done = 0;
    for (int track : FWanted) {
        const auto frames = FFrames.find(track);
        const qint64 n = frames == FFrames.end() ? 0 : frames->second;
        total += n;
        if (FKnown.count(track))
            done += n;
        else if (track == FUnderWay)
            done += std::min(FUnderWayDone, n);
    }
    return total > 0 ? double(done) / double(total) : 1.0;
}

void TLevelMeasurer::Take(quint64 generation, int track, TTrackLoudness loudness) {
    {
        std::lock_guard lock(F->Lock);
        if (generation != F->Generation) return;
    }
    FKnown[track] = std::move(loudness);
    if (FUnderWay == track) {
        FUnderWay = 0;
        FUnderWayDone = 0;
    }
    emit Measured(track);
    emit Progressed(Progress());
    if (AllKnown(FWanted)) emit AllMeasured();
}

void TLevelMeasurer::Advance(quint64 generation, int track, qint64 frames) {
    {
        std::lock_guard lock(F->Lock);
        if (generation != F->Generation) return;
    }
    FUnderWay = track;
    FUnderWayDone = frames;
    emit Progressed(Progress());
}

void TLevelMeasurer::Run() {
    // Measuring waits for nothing the user does: it takes what the machine has to spare.
    setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 19);
    std::unique_lock lock(F->Lock);
    for (;;) {
        F->Wake.wait(lock, [&] { return F->Quit || (!F->Held && !F->Queue.empty() && F->Source); });
        if (F->Quit) return;
        const int track = F->Queue.front();
        const quint64 generation = F->Generation;
        const std::shared_ptr<TTrackSource> source = F->Source;
        F->Current = track;
        lock.unlock();

        qint64 told = 0;
        // Between blocks: on while this is still the source and the track still wanted.
        auto going = [&](qint64 done) {
            std::unique_lock held(F->Lock);
            F->Wake.wait(held, [&] { return F->Quit || !F->Held || F->Generation != generation; });
            const bool on = !F->Quit && F->Generation == generation && !F->Queue.empty() &&
                            F->Queue.front() == track;
            held.unlock();
            if (on && done - told >= 10 * TTrackSource::Rate) {
                told = done;
                QMetaObject::invokeMethod(
                    this, [this, generation, track, done] { Advance(generation, track, done); },
                    Qt::QueuedConnection);
            }
            return on;
        };
        std::optional<TTrackLoudness> loudness = MeasureTrack(*source, track, nullptr, going);

        lock.lock();
        F->Current = 0;
        if (F->Quit) return;
        if (!loudness || F->Generation != generation) continue;
        // A reader that failed after a newer one came for the same source is tried again
        // through the new one.
        if (!loudness->Failure.isEmpty() && F->Source != source) continue;
        if (!F->Queue.empty() && F->Queue.front() == track) F->Queue.pop_front();
        // Queued to the GUI thread, where the measurer lives and is destroyed: once it has
        // gone, the event loop drops what was queued to it.
        QMetaObject::invokeMethod(
            this,
            [this, generation, track, result = std::move(*loudness)]() mutable {
                Take(generation, track, std::move(result));
            },
            Qt::QueuedConnection);
    }
}

} // namespace cassette
