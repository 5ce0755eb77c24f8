#pragma once

#include <QtGlobal>
#include <memory>

#include "platform/ScreenSaver.h"

QT_FORWARD_DECLARE_CLASS(QDBusConnection)

namespace platform {

// The desktop's org.freedesktop.ScreenSaver service on `bus`: active while the service is
// there and we hold no inhibition. Every call waits at most `timeoutMs`, so a service that
// hangs costs a moment, never the program.
std::unique_ptr<ScreenSaver> CreateDBusScreenSaver(const QDBusConnection& bus,
                                                   int timeoutMs = 2000);

} // namespace platform
