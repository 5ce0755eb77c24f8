#include "cd/CDEvents.h"

#include "cd/CompactDisc.h"
#include "platform/Platform.h"

TCDEvents::TCDEvents(QObject* owner, platform::CDAudio* service)
    : QObject(owner), FService(service ? *service : platform::Platform::Get().CD()) {
    platform::CDAudio& cd = FService;
    connect(&cd, &platform::CDAudio::MediumArrived, this, [this](QChar letter) {
        if (auto handler = AfterArrival) handler(letter);
    });
    connect(&cd, &platform::CDAudio::MediumRemoved, this, [this](QChar letter) {
        if (auto handler = AfterRemove) handler(letter);
    });
}

void TCDEvents::OpenDoor() {
    SetCDDoor(true, FService);
}

void TCDEvents::CloseDoor() {
    SetCDDoor(false, FService);
}

TAudioCDEvents::TAudioCDEvents(QObject* owner, bool autoPlayOff)
    : TCDEvents(owner), FAutoPlayOff(autoPlayOff) {
    if (FAutoPlayOff) platform::Platform::Get().AutoStart().Suppress();
}

TAudioCDEvents::~TAudioCDEvents() {
    if (FAutoPlayOff) platform::Platform::Get().AutoStart().Restore();
}
