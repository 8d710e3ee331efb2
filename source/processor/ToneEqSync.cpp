#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kHpfStepHz = 0.1f;  // smaller moves do not redesign
constexpr float kGainStepDb = 0.02f;

// Stores `value` when it moved by more than `step`; true when it did.
bool moved (float& stored, float value, float step) noexcept
{
    if (std::abs (value - stored) <= step)
        return false;
    stored = value;
    return true;
}
} // namespace

void MarloProcessor::syncVoiceEqFromParams()
{
    if (pEqOn == nullptr)
        return;

    voiceEq.enabled = pEqOn->get() && ! isLearningNoise();
    voiceEq.cleanOn = isOn (pEqClean);
    voiceEq.deMudOn = isOn (pEqDeMud);
    voiceEq.presenceOn = isOn (pEqPresence);
    voiceEq.airOn = isOn (pEqAir);

    // Band switches only move the mixes; only the values below redesign.
    bool changed = false;
    if (pEqHpfHz != nullptr)
        changed |= moved (voiceEq.hpfHz, std::clamp (pEqHpfHz->get(), 40.0f, 160.0f), kHpfStepHz);
    if (pEqDeMudDb != nullptr)
        changed |= moved (voiceEq.deMudDb, std::clamp (pEqDeMudDb->get(), -6.0f, 0.0f), kGainStepDb);
    if (pEqPresenceDb != nullptr)
        changed |= moved (voiceEq.presenceDb, std::clamp (pEqPresenceDb->get(), 0.0f, 4.5f), kGainStepDb);
    if (pEqAirDb != nullptr)
        changed |= moved (voiceEq.airDb, std::clamp (pEqAirDb->get(), 0.0f, 4.5f), kGainStepDb);
    if (changed)
        voiceEq.design();
}
