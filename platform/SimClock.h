#pragma once

// The simulated clock of the virtual devices. It advances in steps of at most StepFrames of
// audio; each step is handed to every client in order (the virtual drive pushes the step's
// audio into the CD line, capture takes it from there). Paced, it follows wall time x the
// time scale from a timer on the GUI thread, and only while a client holds it (a play runs):
// an idle program is not woken. Stepped, a test advances it by hand.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class SimClock : public QObject {
public:
    static constexpr int StepFrames = 441; // 10 ms at 44100 Hz

    enum class Mode { Paced, Stepped };

    explicit SimClock(double scale, Mode mode = Mode::Paced);

    Mode GetMode() const { return FMode; }
    // Switching restarts the paced base, so time spent stepped never comes as a burst.
    void SetMode(Mode mode);
    // A new time scale (the platform's changed); restarts the paced base likewise.
    void SetScale(double scale);

    // Stepped mode: advances by `frames` of audio, in steps, now. (Paced, the same happens
    // and the pacing then counts on from the new time.)
    void Advance(qint64 frames);
    void AdvanceMs(qint64 ms) { Advance(ms * 441 / 10); }
    // Stepped mode: advances until `done` answers true or `maxFrames` have passed; true when
    // `done` did.
    bool AdvanceUntil(const std::function<bool()>& done, qint64 maxFrames);

    // Frames of audio the clock has run since it was made.
    qint64 Frames() const { return FFrames; }

    // Clients get every step: its first frame number and its length. A client may add or
    // remove clients (itself too) from inside a step; one added there gets the next step.
    using Client = std::function<void(qint64 firstFrame, int frames)>;
    int AddClient(Client client);
    void RemoveClient(int id);

    // Paced, the clock runs while at least one hold is taken; time without one is not
    // counted, so pacing begins afresh when the first hold comes.
    void Hold();
    void Release();
    // The paced timer is running.
    bool Ticking() const { return FTimer.isActive(); }

private:
    struct Entry {
        int Id;
        Client Call;
        bool Removed = false;
    };

    void Tick();
    void Step(int frames);
    void RestartPacing();

    double FScale;
    Mode FMode;
    QTimer FTimer;
    QElapsedTimer FWall;
    qint64 FPacedBase = 0; // frames at the last paced restart
    qint64 FFrames = 0;
    int FHolds = 0;
    std::vector<std::shared_ptr<Entry>> FClients;
    int FNextId = 1;
};

} // namespace platform
