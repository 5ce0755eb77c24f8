#pragma once

// A drive for the discs the program makes itself (the audio files' disc): the program puts a
// disc in, and it plays as a CD drive plays, into the CD line.

#include <functional>
#include <memory>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/DiscImage.h"
#include "platform/SoundOut.h"

namespace platform {

class DiscDrive : public CDAudio {
public:
    // The disc in the closed drive from now on, in place of any before (a play of that one
    // ends as aborted); no notice.
    virtual void Load(std::unique_ptr<DiscImage> disc) = 0;
};

// A drive that plays its disc digitally in real time, as a real drive read digitally does:
// to the sound output that `output` opens at each disc (the sound card, say) and to the line,
// at the pace the output keeps.
std::unique_ptr<DiscDrive> CreateImageDrive(CDLine& line,
                                            std::function<std::unique_ptr<SoundOutput>()> output);

} // namespace platform
