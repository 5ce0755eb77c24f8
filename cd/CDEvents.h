#pragma once

#include <QChar>
#include <QObject>
#include <functional>

namespace platform {
class CDAudio;
}

// CD drive notifications and door commands. Arrival and removal of a medium in any CD drive
// come through AfterArrival and AfterRemove with the drive's letter; the door commands go
// through a shareable handle of the CD audio device of their own.
class TCDEvents : public QObject {
    Q_OBJECT
public:
    // The drives of `service`, the platform's CD drives when none is given.
    explicit TCDEvents(QObject* owner, platform::CDAudio* service = nullptr);

    // Raise EMCIDeviceError with the text "error" when the door device cannot be opened.
    void OpenDoor();
    void CloseDoor();

    std::function<void(QChar letter)> AfterArrival;
    std::function<void(QChar letter)> AfterRemove;

private:
    platform::CDAudio& FService;
};

// The same with the desktop's automatic start of audio CDs: when told to, it is switched off
// while the component exists and put back as it was found when the component goes.
class TAudioCDEvents : public TCDEvents {
    Q_OBJECT
public:
    TAudioCDEvents(QObject* owner, bool autoPlayOff);
    ~TAudioCDEvents() override;

private:
    bool FAutoPlayOff;
};
