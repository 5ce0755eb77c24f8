#pragma once

// The RealAudio output: each recorded track's wave handed to the outside encoder, which makes
// a RealAudio file of it in the output folder, one file after another behind the recording.
// The encoder is a component of its own (the RealAudio window configures the program's); the
// plan's encoder settings are put into it when a run is checked. A wave that only serves the
// encoder goes once its file is made; one that could not be encoded is kept for the user.

#include <QString>
#include <utility>
#include <vector>

#include "realaudio/RAEncoder.h"
#include "run/Output.h"

namespace realaudio {

class TRealAudioOutput : public run::TOutput {
public:
    // The encoder outlives the output; its events are the output's while it lives.
    explicit TRealAudioOutput(TRAEncoder& encoder);
    ~TRealAudioOutput() override;

    TRAEncoder& Encoder() const { return FEncoder; }

    QString Kind(const run::TPlan&) const override { return QStringLiteral("ra"); }
    bool InPlan(const run::TPlan& plan) const override { return plan.RealAudio.has_value(); }
    QString Check(const run::TPlan& plan) override;
    bool WindowsNames(const run::TPlan& plan) const override;
    void RunStarting(const run::TPlan& plan) override;
    std::optional<int> WaveTurn(const run::TPlan& plan) const override;
    void TakeWave(const run::TPlan& plan, const run::TWave& wave) override;
    void Abort() override;
    std::optional<TRunSummary::TFiles> Files(const run::TPlan& plan) const override;
    bool Busy() const override { return FEncoder.Status() == raEncoding; }
    QString WorkingOn() const override;
    QStringList WavesInUse() const override { return FEncoder.Source().List(); }
    bool StopAfterCurrent() override;
    void StopNow() override { FEncoder.StopNow(); }

private:
    int TrackOf(const QString& wave) const;

    TRAEncoder& FEncoder;
    // The waves this run handed to the encoder, with their tracks: its RealAudio files are
    // made of them.
    std::vector<std::pair<QString, int>> FRunWaves;
    // The run was aborted while a file was being encoded: the queue behind it stopped.
    bool FStopped = false;
};

// The plan's encoder settings put into `encoder`, each only where it differs: the encoder's
// generation is recognised anew only for another path.
void ApplyRealAudioPlan(TRAEncoder& encoder, const run::TRealAudioPlan& plan);
// The encoder's settings as a plan's.
run::TRealAudioPlan RealAudioPlanOf(TRAEncoder& encoder);
// The settings the RealAudio window stores.
run::TRealAudioPlan StoredRealAudioPlan();

} // namespace realaudio
