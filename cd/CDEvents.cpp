#include "cd/CDEvents.h"

#include "platform/Platform.h"

TAudioCDEvents::TAudioCDEvents(QObject* owner) : QObject(owner) {
    platform::Platform::Get().AutoStart().Suppress();
}

TAudioCDEvents::~TAudioCDEvents() {
    platform::Platform::Get().AutoStart().Restore();
}
