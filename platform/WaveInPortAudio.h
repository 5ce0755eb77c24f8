#pragma once

// Wave input from a sound card through PortAudio. There is one device, number 0, and the
// wave mapper maps to it: the default input, or the first input whose name contains the name
// asked for. Without a sound card there is none.

#include <QString>

#include "platform/WaveIn.h"

namespace platform {

class WaveInPortAudio : public WaveIn {
public:
    // `cardName` empty: the default input.
    explicit WaveInPortAudio(const QString& cardName = {});
    ~WaveInPortAudio() override;
    WaveInPortAudio(const WaveInPortAudio&) = delete;
    WaveInPortAudio& operator=(const WaveInPortAudio&) = delete;

    int NumDevs() override { return FDevice >= 0 ? 1 : 0; }
    int OutNumDevs() override { return FOutputs; }
    int Open(std::unique_ptr<WaveInDevice>& device, int id, const WaveFormat& format,
             QObject* receiver) override;

    // The name of the card captured from; empty when there is none.
    QString CardName() const { return FCardName; }

private:
    bool FInitialized = false;
    int FDevice = -1; // PortAudio's device index
    QString FCardName;
    int FOutputs = 0;
};

// The sound card outputs PortAudio lists (0 without a sound card).
int SoundCardOutputs();

} // namespace platform
