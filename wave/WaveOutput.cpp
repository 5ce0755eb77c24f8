#include "wave/WaveOutput.h"

#include <QFileInfo>

#include "app/Frame.h"
#include "app/Settings.h"

namespace wave {

run::TWavePlan StoredWavePlan() {
    // The window's sampling rates, by the index it stores.
    constexpr quint16 Rates[] = {11025, 22050, 33075, 44100};
    TSettingsGroup store;
    run::TWavePlan plan;
    plan.Folder = ReadText(SettingsSection, QStringLiteral("Wave Output"), DefaultOutputFolder());
    const int rate = ReadNumber(SettingsSection, QStringLiteral("Wave Sampling Rate"), 3);
    if (rate >= 0 && rate <= 3) plan.Format.Rate = Rates[rate];
    plan.Format.Bits =
        ReadFlag(SettingsSection, QStringLiteral("Wave 16 Bit"), true) ? TBPS::_16 : TBPS::_8;
    plan.Format.Channels = ReadFlag(SettingsSection, QStringLiteral("Wave Stereo"), true)
                               ? TChannels::Stereo
                               : TChannels::Mono;
    return plan;
}

QString TWaveOutput::Check(const run::TPlan& plan) {
    if (QFileInfo(plan.Wave->Folder).isDir()) return {};
    return QStringLiteral("The destination folder selected in the Wave Audio window\nis not "
                          "valid. Please enter a valid destination before\ncontining.");
}

void TWaveOutput::RunStarting(const run::TPlan&) {
    FMade = 0;
}

void TWaveOutput::TrackStarting(const run::TPlan& plan, int, const QString& wave) {
    if (InPlan(plan) && !wave.isEmpty()) ++FMade;
}

std::optional<int> TWaveOutput::WaveTurn(const run::TPlan& plan) const {
    // The wave files are there first; the encoders read them.
    return InPlan(plan) ? std::optional<int>(-1) : std::nullopt;
}

void TWaveOutput::TakeWave(const run::TPlan& plan, const run::TWave& wave) {
    run::TEvent e;
    e.Kind = run::TEventKind::FileMade;
    e.Output = Kind(plan);
    e.Track = wave.Track;
    e.File = wave.Path;
    FHost->Report(e);
}

std::optional<TRunSummary::TFiles> TWaveOutput::Files(const run::TPlan& plan) const {
    if (!InPlan(plan)) return std::nullopt;
    return TRunSummary::TFiles{QStringLiteral("wave"), plan.Wave->Folder, FMade, FMade};
}

} // namespace wave
