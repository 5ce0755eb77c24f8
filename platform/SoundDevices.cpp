/*
 * Decides which device a play goes to, words the message when that is not the chosen one, and
 * passes it to the program. Outputs read the choice and filter from SoundShared, which they hold
 * together with the service, and report through SoundShared::FellBack(); the service's setters
 * change the same state under the same lock. That lock is not recursive, so the SoundShared
 * methods must be called without holding it.
 */
#include "platform/SoundDevices.h"

#include <QMetaObject>
#include <QRegularExpression>

namespace platform {

namespace {

using namespace Qt::Literals::StringLiterals;

QString Named(const SoundDevice& device) {
    return u"\"%1\" (%2)"_s.arg(device.Name, device.HostApi);
}

QString Named(const SoundChoice& choice) {
    return choice.HostApi.isEmpty() ? u"\"%1\""_s.arg(choice.Name)
                                    : u"\"%1\" (%2)"_s.arg(choice.Name, choice.HostApi);
}

} // namespace

QString StableDeviceName(const QString& name) {
    // Anchored at the end, so a similar group in the middle of a name stays.
    static const QRegularExpression card(u"\\s*\\(hw:\\d+,\\d+\\)\\s*$"_s);
    return QString(name).remove(card).trimmed();
}

SoundChoice ChoiceOf(const SoundDevice& device) {
    return {StableDeviceName(device.Name), device.HostApi};
}

// The first match wins: two cards of the same model, differing just in "(hw:1,0)" and "(hw:2,0)",
// both match the same choice.
int FindDevice(const std::vector<SoundDevice>& devices, const SoundChoice& choice) {
    if (choice.IsDefault()) return -1;
    for (size_t i = 0; i < devices.size(); ++i)
        if (ChoiceOf(devices[i]) == choice) return int(i);
    return -1;
}

int DefaultDevice(const std::vector<SoundDevice>& devices) {
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].Default) return int(i);
    return -1;
}

SoundRoute RouteSound(const std::vector<SoundDevice>& devices, const SoundChoice& choice,
                      const std::function<bool(int)>& open) {
    const int fallback = DefaultDevice(devices);
    // The first half of the message; it stays empty when the default device was asked for, and a
    // play that reaches that device then reports nothing.
    QString why;
    if (!choice.IsDefault()) {
        const int chosen = FindDevice(devices, choice);
        if (chosen >= 0 && open(chosen)) return {chosen, {}};
        why = chosen < 0 ? u"The sound output %1 is not there"_s.arg(Named(choice))
                         : u"The sound output %1 is busy"_s.arg(Named(choice));
        if (chosen == fallback) {
            return {-1, why + u"; it is the default output, so nothing is heard."_s};
        }
    }
    if (fallback >= 0 && open(fallback)) {
        if (why.isEmpty()) return {fallback, {}};
        return {fallback, why + u"; the sound goes to the default output, %1, instead."_s.arg(
                                    Named(devices[size_t(fallback)]))};
    }
    if (fallback < 0) {
        return {-1, why.isEmpty() ? QString() : why + u", and there is no default output."_s};
    }
    const QString named = Named(devices[size_t(fallback)]);
    return {-1, why.isEmpty()
                    ? u"The default sound output %1 is busy: nothing is heard."_s.arg(named)
                    : why + u", and so is the default output, %1: nothing is heard."_s.arg(named)};
}

SoundChoice SoundShared::CurrentChoice() {
    std::lock_guard lock(Lock);
    return Choice;
}

std::shared_ptr<PlayFilter> SoundShared::CurrentFilter() {
    std::lock_guard lock(Lock);
    return Filter;
}

void SoundShared::FellBack(const QString& message) {
    std::lock_guard lock(Lock);
    if (message.isEmpty() || message == Told) return;
    // Remembered even when no listener is there to hear it.
    Told = message;
    if (!Listener) return;
    // Posted under the lock: the service cannot go before the event is queued, and once it
    // has gone, the event loop drops what was queued to it.
    QMetaObject::invokeMethod(
        Listener.data(),
        [listener = Listener, message] {
            // Runs later from the event loop, outside the lock, so a slot may call Choose() or
            // List() without blocking on it.
            if (auto* devices = qobject_cast<SoundDevices*>(listener.data()))
                emit devices->FellBack(message);
        },
        Qt::QueuedConnection);
}

SoundDevices::SoundDevices(std::shared_ptr<SoundShared> shared) : FShared(std::move(shared)) {
    std::lock_guard lock(FShared->Lock);
    FShared->Listener = this;
}

SoundDevices::~SoundDevices() {
    std::lock_guard lock(FShared->Lock);
    // Another service on the same shared state may have become the listener since; it must not be
    // cut off.
    if (FShared->Listener == this) FShared->Listener = nullptr;
}

void SoundDevices::Choose(const SoundChoice& choice) {
    std::lock_guard lock(FShared->Lock);
    // Choosing the same device again keeps Told, so its fall-back is not repeated.
    if (FShared->Choice == choice) return;
    FShared->Choice = choice;
    FShared->Told.clear();
}

SoundChoice SoundDevices::Choice() const {
    return FShared->CurrentChoice();
}

void SoundDevices::SetFilter(std::shared_ptr<PlayFilter> filter) {
    std::lock_guard lock(FShared->Lock);
    FShared->Filter = std::move(filter);
}

std::shared_ptr<PlayFilter> SoundDevices::Filter() const {
    return FShared->CurrentFilter();
}

void SoundDevices::Listed() {
    std::lock_guard lock(FShared->Lock);
    FShared->Told.clear();
}

} // namespace platform
