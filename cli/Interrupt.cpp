#include "cli/Interrupt.h"

#include <QSocketNotifier>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "cli/ExitStatus.h"

namespace cli {

namespace {

// The handler may only write to a pipe and end the process: the rest happens on the event
// loop, which the pipe's reading end wakes.
int WakeFds[2] = {-1, -1};
std::atomic<int> Presses{0};
struct sigaction Before {};

void OnSignal(int) {
    if (Presses.fetch_add(1) >= 1) {
        static const char said[] = "\ncorvelle: stopped\n";
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, said, sizeof said - 1);
        ::_exit(ExitFailed);
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(WakeFds[1], &byte, 1);
}

} // namespace

TInterrupt::TInterrupt(std::function<void()> abort, QObject* parent)
    : QObject(parent), FAbort(std::move(abort)) {
    Presses = 0;
    if (::pipe2(WakeFds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    FNotifier = new QSocketNotifier(WakeFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(WakeFds[0], bytes, sizeof bytes) > 0) {
        }
        if (FCalled) return;
        FCalled = true;
        if (FAbort) FAbort();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // A read or a write the signal cuts short goes on.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &Before);
}

TInterrupt::~TInterrupt() {
    if (WakeFds[0] < 0) return;
    ::sigaction(SIGINT, &Before, nullptr);
    delete FNotifier;
    ::close(WakeFds[0]);
    ::close(WakeFds[1]);
    WakeFds[0] = WakeFds[1] = -1;
}

bool TInterrupt::Interrupted() const {
    return Presses > 0;
}

} // namespace cli
