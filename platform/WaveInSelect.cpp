#include "platform/WaveInSelect.h"

#include "platform/WaveInCDLine.h"
#include "platform/WaveInPortAudio.h"

namespace platform {

WaveInChoice ChooseWaveIn(const QString& setting, bool cdPlaysIntoLine) {
    const QString card = QStringLiteral("soundcard");
    const QString value = setting.trimmed();
    if (value.compare(card, Qt::CaseInsensitive) == 0) return {WaveInChoice::SoundCard, {}};
    if (value.startsWith(card + QLatin1Char(':'), Qt::CaseInsensitive))
        return {WaveInChoice::SoundCard, value.mid(card.size() + 1).trimmed()};
    return {cdPlaysIntoLine ? WaveInChoice::CDLineInput : WaveInChoice::SoundCard, {}};
}

std::unique_ptr<WaveIn> CreateWaveIn(CDLine& line, bool cdPlaysIntoLine) {
    const WaveInChoice choice =
        ChooseWaveIn(qEnvironmentVariable("CORVELLE_WAVE_INPUT"), cdPlaysIntoLine);
    if (choice.From == WaveInChoice::CDLineInput)
        return std::make_unique<WaveInCDLine>(line, SoundCardOutputs());
    return std::make_unique<WaveInPortAudio>(choice.CardName);
}

} // namespace platform
