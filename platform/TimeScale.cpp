#include "platform/TimeScale.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace platform {

TimeScale::TimeScale(double scale) : FScale(scale > 0 ? scale : 1.0) {
    FClock.start();
}

double TimeScale::FromEnvironment() {
    bool ok = false;
    const double scale = qEnvironmentVariable("CORVELLE_TIME_SCALE").toDouble(&ok);
    return ok && scale > 0 && std::isfinite(scale) ? scale : 1.0;
}

int TimeScale::Interval(int ms) const {
    const double scaled = std::round(ms / FScale);
    return static_cast<int>(std::clamp(scaled, 1.0, 2147483647.0));
}

qint64 TimeScale::NowMs() const {
    return static_cast<qint64>(std::floor(FClock.nsecsElapsed() / 1e6 * FScale));
}

void TimeScale::WaitProcessingEvents(qint64 startMs, qint64 ms) const {
    // The wait keeps the event loop turning, so windows paint and timers fire; it sleeps in
    // the loop rather than spinning, waking when the remaining program time has passed.
    for (;;) {
        const qint64 remaining = startMs + ms - NowMs();
        if (remaining <= 0) break;
        QEventLoop loop;
        const int wall = std::max(1, static_cast<int>(std::ceil(remaining / FScale)));
        QTimer::singleShot(wall, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::processEvents();
}

} // namespace platform
