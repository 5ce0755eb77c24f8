#pragma once

// The wave output: the tracks' waves are files of the user's, named after the tracks, in the
// wave folder and the recorder's format. The engine records them; this output checks their
// folder and tells of each file made.

#include "run/Output.h"

namespace wave {

class TWaveOutput : public run::TOutput {
public:
    QString Kind(const run::TPlan&) const override { return QStringLiteral("wav"); }
    bool InPlan(const run::TPlan& plan) const override { return plan.Wave.has_value(); }
    QString Check(const run::TPlan& plan) override;
    void RunStarting(const run::TPlan& plan) override;
    void TrackStarting(const run::TPlan& plan, int track, const QString& wave) override;
    std::optional<int> WaveTurn(const run::TPlan& plan) const override;
    void TakeWave(const run::TPlan& plan, const run::TWave& wave) override;
    std::optional<TRunSummary::TFiles> Files(const run::TPlan& plan) const override;

private:
    int FMade = 0; // the waves the last run recorded, cut short or whole
};

// The wave files as the wave window stores them: its folder and the recorder's format.
run::TWavePlan StoredWavePlan();

} // namespace wave
