#include "cassette/CassetteOutput.h"

namespace cassette {

QString TCassetteOutput::StartPrompt(const run::TPlan&) const {
    return QStringLiteral("Please start recording on     \nside one of your cassette     \nthen "
                          "click OK.");
}

QString TCassetteOutput::MarkerPrompt(const run::TPlan& plan, int index) const {
    // An empty side two gets no prompt to record it: nothing would go onto it. After side two
    // the prompt to stop the tape comes before the tracks that follow it, or, when none do,
    // as the last word of the run (the deck would record silence on).
    const std::vector<int>& order = plan.Order;
    const int size = int(order.size());
    if (index < 0 || index >= size || order[size_t(index)] >= 0) return {};
    const bool last = index + 1 == size;
    if (order[size_t(index)] == -1)
        return !last && order[size_t(index + 1)] >= 0
                   ? QStringLiteral("Please start recording on     \nside two of your cassette     "
                                    "\nthen click OK to restart     \nCorvelle.")
                   : QString();
    if (!last)
        return QStringLiteral("Please stop your cassette     \nthen click OK to encode     \nthe "
                              "remaining tracks.     ");
    return QStringLiteral("Please stop your cassette     \nthen click OK.");
}

run::TTapeWait TCassetteOutput::WaitBefore(const run::TPlan& plan, int index) const {
    return {TapeWaitMs(plan.Order, index, plan.Cassette->Spacing),
            IsFirstOfSide(plan.Order, index)};
}

int TCassetteOutput::TapeTracks(const run::TPlan& plan, int index) const {
    if (!InPlan(plan)) return 0;
    // The tracks played to their end before side two's marker.
    int taped = 0;
    for (int i = 0; i < int(plan.Order.size()) && i < index && plan.Order[size_t(i)] != -2; ++i)
        if (plan.Order[size_t(i)] >= 0) ++taped;
    return taped;
}

} // namespace cassette
