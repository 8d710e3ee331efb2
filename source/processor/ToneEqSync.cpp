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
    voiceEq.enabled = params.eq.on.get() && ! isLearningNoise();
    voiceEq.cleanOn = params.eq.clean.get();
    voiceEq.deMudOn = params.eq.deMud.get();
    voiceEq.presenceOn = params.eq.presence.get();
    voiceEq.airOn = params.eq.air.get();

    // Band switches only move the mixes; only the values below redesign.
    bool changed = false;
    changed |= moved (voiceEq.hpfHz, std::clamp (params.eq.hpfHz.get(), 40.0f, 160.0f), kHpfStepHz);
    changed |= moved (voiceEq.deMudDb, std::clamp (params.eq.deMudDb.get(), -6.0f, 0.0f), kGainStepDb);
    changed |= moved (voiceEq.presenceDb, std::clamp (params.eq.presenceDb.get(), 0.0f, 4.5f), kGainStepDb);
    changed |= moved (voiceEq.airDb, std::clamp (params.eq.airDb.get(), 0.0f, 4.5f), kGainStepDb);
    if (changed)
        voiceEq.design();
}
