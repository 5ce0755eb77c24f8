#pragma once

// Ctrl-C during a run, as the abort button: the first asks the run to abort (the file so far
// is kept, the log says "aborted"), a second ends the process at once with ExitFailed.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace cli {

class TInterrupt : public QObject {
public:
    // From now on SIGINT calls `abort` once, on the event loop of the thread that made this.
    // One at a time.
    explicit TInterrupt(std::function<void()> abort, QObject* parent = nullptr);
    // Puts back what SIGINT did before.
    ~TInterrupt() override;

    TInterrupt(const TInterrupt&) = delete;
    TInterrupt& operator=(const TInterrupt&) = delete;

    // Ctrl-C has been pressed (the abort may still be on its way).
    bool Interrupted() const;

private:
    std::function<void()> FAbort;
    QSocketNotifier* FNotifier = nullptr;
    bool FCalled = false;
};

} // namespace cli
