#pragma once

namespace platform {

// The system screen saver. Switching it off lasts until it is switched on again or the
// program ends.
class ScreenSaver {
public:
    virtual ~ScreenSaver() = default;
    virtual bool IsActive() = 0;
    virtual void SetActive(bool active) = 0;
};

} // namespace platform
