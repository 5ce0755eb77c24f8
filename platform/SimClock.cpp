#include "platform/SimClock.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The timer ticks often enough that a tick at the clock's pace runs about 8192 frames or
// fewer, and at most every 10 ms; it runs only while a play holds the clock.
int TickMs(double scale) {
    const double ms = 8192.0 / (44.1 * scale);
    return static_cast<int>(std::clamp(std::floor(ms), 1.0, 10.0));
}
constexpr double FramesPerSecond = 44100.0;
// A tick that falls behind (a busy machine, a high scale) hands the event loop back after
// this much wall time and catches up on the next tick, so the program stays responsive.
constexpr qint64 TickBudgetNs = 20'000'000;
// Nor does one tick run more audio than half of what a capture can hold while the program
// is busy (four buffers of 8192 frames): the events of the program get their turn first,
// as they would with a real sound card. A clock held back so lags; it never runs ahead.
constexpr qint64 TickMaxFrames = 16384;

} // namespace

SimClock::SimClock(double scale, Mode mode) : FScale(scale > 0 ? scale : 1.0), FMode(mode) {
    FTimer.setTimerType(Qt::PreciseTimer);
    FTimer.setInterval(TickMs(FScale));
    connect(&FTimer, &QTimer::timeout, this, &SimClock::Tick);
    if (FMode == Mode::Paced) RestartPacing();
}

void SimClock::SetMode(Mode mode) {
    if (mode == FMode) return;
    FMode = mode;
    if (FMode == Mode::Paced)
        RestartPacing();
    else
        FTimer.stop();
}

void SimClock::SetScale(double scale) {
    FScale = scale > 0 ? scale : 1.0;
    FTimer.setInterval(TickMs(FScale));
    if (FMode == Mode::Paced) RestartPacing();
}

void SimClock::RestartPacing() {
    FPacedBase = FFrames;
    FWall.start();
    if (FHolds > 0 && !FTimer.isActive()) FTimer.start();
}

void SimClock::Hold() {
    if (++FHolds == 1 && FMode == Mode::Paced) RestartPacing();
}

void SimClock::Release() {
    if (FHolds == 0) return;
    if (--FHolds == 0) FTimer.stop();
}

void SimClock::Advance(qint64 frames) {
    while (frames > 0) {
        const int step = static_cast<int>(std::min<qint64>(frames, StepFrames));
        Step(step);
        frames -= step;
    }
    if (FMode == Mode::Paced) RestartPacing();
}

bool SimClock::AdvanceUntil(const std::function<bool()>& done, qint64 maxFrames) {
    bool reached = done();
    for (qint64 left = maxFrames; !reached && left > 0;) {
        const int step = static_cast<int>(std::min<qint64>(left, StepFrames));
        Step(step);
        left -= step;
        reached = done();
    }
    if (FMode == Mode::Paced) RestartPacing();
    return reached;
}

int SimClock::AddClient(Client client) {
    const int id = FNextId++;
    FClients.push_back(std::make_shared<Entry>(Entry{id, std::move(client)}));
    return id;
}

void SimClock::RemoveClient(int id) {
    auto it = std::find_if(FClients.begin(), FClients.end(),
                           [id](const auto& entry) { return entry->Id == id; });
    if (it == FClients.end()) return;
    // A step in progress holds its own reference and skips the entry from now on.
    (*it)->Removed = true;
    FClients.erase(it);
}

void SimClock::Tick() {
    if (FMode != Mode::Paced) return;
    const double due = std::floor(FWall.nsecsElapsed() * 1e-9 * FScale * FramesPerSecond);
    const qint64 target = FPacedBase + static_cast<qint64>(due);
    QElapsedTimer budget;
    budget.start();
    const qint64 limit = std::min(target, FFrames + TickMaxFrames);
    while (FFrames < limit && FMode == Mode::Paced && FHolds > 0 &&
           budget.nsecsElapsed() < TickBudgetNs)
        Step(static_cast<int>(std::min<qint64>(limit - FFrames, StepFrames)));
}

void SimClock::Step(int frames) {
    const qint64 first = FFrames;
    FFrames += frames;
    // The list may change while the clients run; the copy keeps every entry alive.
    const std::vector<std::shared_ptr<Entry>> clients = FClients;
    for (const auto& entry : clients)
        if (!entry->Removed) entry->Call(first, frames);
}

} // namespace platform
