#pragma once

// Which wave input the program captures from. CORVELLE_WAVE_INPUT=soundcard[:name] asks for
// a sound card (the first input whose name contains `name`, or the default input); otherwise
// the CD line is captured when the CD service plays into it, and the sound card when the CD
// plays through the drive's own audio output.

#include <QString>
#include <memory>

#include "platform/CDLine.h"
#include "platform/WaveIn.h"

namespace platform {

struct WaveInChoice {
    enum Source { CDLineInput, SoundCard };
    Source From = SoundCard;
    QString CardName; // a sound card's name, or empty for the default input
};

// The choice for a value of CORVELLE_WAVE_INPUT (empty when unset).
WaveInChoice ChooseWaveIn(const QString& setting, bool cdPlaysIntoLine);

// The wave input for this machine, chosen by ChooseWaveIn() from the environment. The line
// outlives the service.
std::unique_ptr<WaveIn> CreateWaveIn(CDLine& line, bool cdPlaysIntoLine);

} // namespace platform
