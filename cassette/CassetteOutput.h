#pragma once

// The cassette output: the planned tracks played to a tape deck in real time, side one, then
// side two, then (when files are made as well) the tracks the tape had no room for. The user
// starts the tape, turns it and stops it at the prompts; the tape runs on in silence for the
// leader before the first track of a side and for the gap between two tracks.

#include "run/Output.h"

namespace cassette {

class TCassetteOutput : public run::TOutput {
public:
    QString Kind(const run::TPlan&) const override { return QStringLiteral("tape"); }
    bool InPlan(const run::TPlan& plan) const override { return plan.Cassette.has_value(); }
    QString StartPrompt(const run::TPlan& plan) const override;
    QString MarkerPrompt(const run::TPlan& plan, int index) const override;
    run::TTapeWait WaitBefore(const run::TPlan& plan, int index) const override;
    int TapeTracks(const run::TPlan& plan, int index) const override;
};

} // namespace cassette
