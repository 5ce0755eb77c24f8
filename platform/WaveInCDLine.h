#pragma once

// Wave input from the CD line: the sound of the playing CD, captured as a sound card's line
// input would capture it and converted to the open format. There is one device, number 0,
// and the wave mapper maps to it.

#include <atomic>

#include "platform/CDLine.h"
#include "platform/WaveIn.h"

namespace platform {

class WaveInCDLine : public WaveIn {
public:
    // `outputDevices`: the machine's wave output devices, which the service only counts.
    // The line outlives the service.
    WaveInCDLine(CDLine& line, int outputDevices);

    int NumDevs() override { return 1; }
    int OutNumDevs() override { return FOutputs; }
    int Open(std::unique_ptr<WaveInDevice>& device, int id, const WaveFormat& format,
             QObject* receiver) override;
    qint64 DroppedFrames() const override { return FDropped.load(); }

private:
    CDLine& FLine;
    const int FOutputs;
    std::atomic<qint64> FDropped{0};
};

} // namespace platform
