#pragma once

namespace platform {

// The desktop's automatic start of programs when an audio CD is inserted.
class AutoPlay {
public:
    virtual ~AutoPlay() = default;
    // Turns automatic start of audio CDs off, keeping the setting as it was found.
    virtual void Suppress() = 0;
    // Puts the kept setting back. Nothing when Suppress() changed nothing.
    virtual void Restore() = 0;
};

} // namespace platform
