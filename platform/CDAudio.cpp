#include "platform/CDAudio.h"

#include "platform/SectorSource.h"

namespace platform {

QString CDAudio::ErrorText(int error) const {
    switch (error) {
    case cdeNone:
        return QStringLiteral("The specified command was carried out.");
    case cdeNoDrive:
        return QStringLiteral("There is no CD drive on this computer.");
    case cdeDeviceInUse:
        return QStringLiteral("The CD audio device is already in use by another program. Wait "
                              "until it is free, and then try again.");
    case cdeNoPermission:
        return QStringLiteral("The CD drive cannot be opened: you have no permission to use it.");
    case cdeNotReady:
        return QStringLiteral("The CD drive is not ready. Make sure a disc is in the drive and "
                              "the tray is closed.");
    case cdeBadTrack:
        return QStringLiteral("The specified track does not exist on this disc.");
    case cdeOutOfRange:
        return QStringLiteral("The specified position is outside the range of the disc.");
    case cdeHardware:
        return QStringLiteral("The CD drive reported a hardware error. Make sure it is connected "
                              "and working.");
    case cdeNotSupported:
        return QStringLiteral("The CD drive cannot carry out this command.");
    case cdeReadFailed:
        return QStringLiteral("The audio of the disc could not be read.");
    case cdeNoAudioOutput:
        return QStringLiteral("There is no sound card to play the CD through.");
    default:
        return QStringLiteral("Unknown CD audio error %1.").arg(error);
    }
}

std::unique_ptr<SectorSource> CDAudio::OpenSectorReader() {
    return nullptr;
}

namespace {

// A machine without a CD drive: nothing opens and no letter is a CD drive.
class NoCDAudio : public CDAudio {
public:
    std::unique_ptr<CDAudioDevice> Open(bool, int& error) override {
        error = cdeNoDrive;
        return nullptr;
    }
    bool IsCDDrive(QChar) override { return false; }
    bool MediumPresent(QChar) override { return false; }
};

} // namespace

std::unique_ptr<CDAudio> CreateNoCDAudio() {
    return std::make_unique<NoCDAudio>();
}

} // namespace platform
