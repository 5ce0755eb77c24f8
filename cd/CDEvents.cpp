#include "cd/CDEvents.h"

#include "cd/CompactDisc.h"
#include "platform/Platform.h"

TCDEvents::TCDEvents(QObject* owner) : QObject(owner) {
    platform::CDAudio& cd = platform::Platform::Get().CD();
    connect(&cd, &platform::CDAudio::MediumArrived, this, [this](QChar letter) {
        if (auto handler = AfterArrival) handler(letter);
    });
    connect(&cd, &platform::CDAudio::MediumRemoved, this, [this](QChar letter) {
        if (auto handler = AfterRemove) handler(letter);
    });
}

void TCDEvents::OpenDoor() {
    SetCDDoor(true);
}

void TCDEvents::CloseDoor() {
    SetCDDoor(false);
}

TAudioCDEvents::TAudioCDEvents(QObject* owner, bool autoPlayOff)
    : TCDEvents(owner), FAutoPlayOff(autoPlayOff) {
    if (FAutoPlayOff) platform::Platform::Get().AutoStart().Suppress();
}

TAudioCDEvents::~TAudioCDEvents() {
    if (FAutoPlayOff) platform::Platform::Get().AutoStart().Restore();
}
