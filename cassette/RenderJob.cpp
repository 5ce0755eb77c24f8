/*
 * Runs RenderSides on a worker thread and brings its progress and result back as queued calls, so
 * the signals are emitted on the thread the job lives in. The worker learns of a stop only by
 * reading FStop between blocks. FRunning is left alone by the worker: Start, Stop and the queued
 * result set it.
 */
#include "cassette/RenderJob.h"

#include <QMetaObject>

#include "cassette/TrackSource.h"

namespace cassette {

TRenderJob::TRenderJob() = default;

TRenderJob::~TRenderJob() {
    Stop();
}

bool TRenderJob::Start(const TPlan& plan, std::unique_ptr<TTrackSource> source,
                       const std::map<int, TTrackGain>& gains, const TTapeSound& sound,
                       const QString& folder) {
    if (FRunning || !source) return false;
    // Assigning to a std::thread that is still joinable would end the program.
    Join();
    FStop = false;
    FRunning = true;
    std::shared_ptr<TTrackSource> from = std::move(source);
    // Plan, gains, sound and folder are captured by copy, as the caller's own may be gone while
    // the thread runs.
    FThread = std::thread([this, plan, from, gains, sound, folder] {
        qint64 told = -1;
        const TRenderResult result = RenderSides(
            plan, *from,
            [&](int track) {
                const auto gain = gains.find(track);
                return TGainStage(gain == gains.end() ? 0.0 : gain->second.Db);
            },
            sound, folder,
            [&](qint64 done, qint64 total) {
                // A hundred steps at most: the window need not hear of every second.
                const qint64 step = total > 0 ? done * 100 / total : 100;
                if (step != told) {
                    told = step;
                    const double fraction = total > 0 ? double(done) / double(total) : 1.0;
                    QMetaObject::invokeMethod(
                        this, [this, fraction] { emit Progressed(fraction); },
                        Qt::QueuedConnection);
                }
                return !FStop.load();
            });
        QMetaObject::invokeMethod(
            this,
            [this, result] {
                // This call is posted as the worker's last act, so Join waits only for the thread
                // to return.
                FRunning = false;
                Join();
                emit Finished(result);
            },
            Qt::QueuedConnection);
    });
    return true;
}

void TRenderJob::Stop() {
    FStop = true;
    Join();
    FRunning = false;
}

void TRenderJob::Join() {
    if (FThread.joinable()) FThread.join();
}

} // namespace cassette
