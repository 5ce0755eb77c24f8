#pragma once

// A render of the tape's sides on a thread of its own, for the planner: it reads as fast as
// the source gives, says how far it is, and can be stopped. Made and used on the GUI thread.

#include <QObject>
#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include "cassette/SideRender.h"

namespace cassette {

class TRenderJob : public QObject {
    Q_OBJECT
public:
    TRenderJob();
    // Stops a render under way; its half-written side is removed.
    ~TRenderJob() override;

    // Renders the plan's sides from `source` into `folder`, each track at its gain in
    // `gains` (0 dB for one that is not there). False when a render is under way.
    bool Start(const TPlan& plan, std::unique_ptr<TTrackSource> source,
               const std::map<int, TTrackGain>& gains, const TTapeSound& sound,
               const QString& folder);
    void Stop();
    bool Running() const { return FRunning; }

signals:
    void Progressed(double fraction);
    void Finished(const cassette::TRenderResult& result);

private:
    void Join();
    std::thread FThread;
    std::atomic<bool> FStop = false;
    bool FRunning = false;
};

} // namespace cassette
