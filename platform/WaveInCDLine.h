#pragma once

// Wave input from the CD line: the sound of the playing CD, converted to the open format.
// A capture takes each play that begins after its start, whole: from the play's first frame
// to its last, the converter drained at its end. There is one device, number 0, and the wave
// mapper maps to it.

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
    bool IsCDLine() const override { return true; }

private:
    CDLine& FLine;
    const int FOutputs;
};

} // namespace platform
