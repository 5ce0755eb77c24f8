#include "platform/WaveIn.h"

namespace platform {

QEvent::Type WaveInEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QString WaveIn::ErrorText(int error) const {
    switch (error) {
    case wieError:
        return QStringLiteral("An unspecified error occurred in the wave input device.");
    case wieBadDeviceId:
        return QStringLiteral("There is no wave input device with this number.");
    case wieAllocated:
        return QStringLiteral("The wave input device is already in use. Wait until it is free, "
                              "and then try again.");
    case wieInvalidHandle:
        return QStringLiteral("The wave input device is not open.");
    case wieNoDriver:
        return QStringLiteral("There is no wave input device on this computer.");
    case wieNoMemory:
        return QStringLiteral("There is not enough memory for the wave input device.");
    case wieInvalidParam:
        return QStringLiteral("An invalid parameter was passed to the wave input device.");
    case wieBadFormat:
        return QStringLiteral("The wave input device cannot record in this format.");
    case wieStillPlaying:
        return QStringLiteral("Buffers are still queued on the wave input device.");
    case wieUnprepared:
        return QStringLiteral("The wave buffer was not prepared.");
    default:
        return {};
    }
}

} // namespace platform
