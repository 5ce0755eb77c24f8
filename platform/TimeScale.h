#pragma once

#include <QElapsedTimer>

namespace platform {

// Every interval of the program runs through one time scale: an interval of t ms becomes
// max(1, round(t / scale)) ms, and "now" is the wall clock run faster by the same factor.
class TimeScale {
public:
    explicit TimeScale(double scale = 1.0);

    // CORVELLE_TIME_SCALE, or 1 when it is unset or not a positive number.
    static double FromEnvironment();

    double Scale() const { return FScale; }
    int Interval(int ms) const;

    // Milliseconds of program time since this object was made (wall time x scale).
    qint64 NowMs() const;

    // Processes pending events until at least `ms` of program time have passed since
    // `startMs` (a value of NowMs()), as the splash waits do.
    void WaitProcessingEvents(qint64 startMs, qint64 ms) const;

private:
    double FScale;
    QElapsedTimer FClock;
};

} // namespace platform
