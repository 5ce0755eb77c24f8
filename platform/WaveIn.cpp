#include "platform/WaveIn.h"

namespace platform {

QEvent::Type WaveInEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QString WaveIn::ErrorText(int error) const {
    switch (error) {
    case wieNone:
        return {};
    case wieError:
        return QStringLiteral("An unspecified error occurred in the wave input device.");
    case wieBadDeviceId:
        return QStringLiteral("There is no wave input device with this number.");
    case wieAllocated:
        return QStringLiteral("The wave input device is already in use.");
    case wieInvalidHandle:
        return QStringLiteral("The wave input device is not open.");
    case wieNoDriver:
        return QStringLiteral("No wave input device is installed.");
    case wieNoMemory:
        return QStringLiteral("There is not enough memory for the wave input device.");
    case wieInvalidParam:
        return QStringLiteral("A value passed to the wave input device is not valid.");
    case wieBadFormat:
        return QStringLiteral("The wave input device cannot record in this format.");
    case wieStillPlaying:
        return QStringLiteral("Buffers are still queued on the wave input device.");
    case wieUnprepared:
        return QStringLiteral("The buffer header is not prepared.");
    default:
        return QStringLiteral("Wave input error %1.").arg(error);
    }
}

} // namespace platform
