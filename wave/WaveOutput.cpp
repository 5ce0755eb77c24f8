#include "wave/WaveOutput.h"

#include <QFileInfo>

namespace wave {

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
