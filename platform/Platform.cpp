/*
 * Keeps the one installed platform in a function-local static shared by the static methods;
 * Install() must come before the first Get().
 */
#include "platform/Platform.h"

#include <QTimer>
#include <cstdlib>

#include "platform/WaveInCDLine.h"

namespace platform {

namespace {
std::unique_ptr<Platform>& Current() {
    static std::unique_ptr<Platform> current;
    return current;
}
} // namespace

Platform::~Platform() = default;

Platform& Platform::Get() {
    if (!Current()) {
        // Reaching a service before main() or a test installed a platform is a bug.
        std::abort();
    }
    return *Current();
}

bool Platform::Installed() {
    return Current() != nullptr;
}

void Platform::Install(std::unique_ptr<Platform> platform) {
    Current() = std::move(platform);
}

WaveIn& Platform::LineInput() {
    if (FWaveIn->IsCDLine()) return *FWaveIn;
    // Built on the first call and kept, so later calls return the same object.
    if (!FLineIn) FLineIn = std::make_unique<WaveInCDLine>(*FLine, FWaveIn->OutNumDevs());
    return *FLineIn;
}

void Platform::After(int ms, QObject* context, std::function<void()> done) {
    QTimer::singleShot(Time().Interval(ms), context, std::move(done));
}

void Platform::Uninstall() {
    // reset() nulls the pointer before it deletes the platform, so a Get() from a destructor here
    // aborts.
    Current().reset();
}

} // namespace platform
