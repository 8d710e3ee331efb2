#include "dsp/SignalGuard.h"

#include <cmath>

bool SignalGuard::sanitize (juce::AudioBuffer<float>& buffer) noexcept
{
    bool changed = false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = x[i];
            if (std::isfinite (v) && std::abs (v) <= kMaxMagnitude)
                continue;
            x[i] = 0.0f;
            changed = true;
        }
    }
    return changed;
}

bool SignalGuard::isFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        // A sum is finite only when every term is: one test per sample, no branches.
        const auto* x = buffer.getReadPointer (c);
        float sum = 0.0f;
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            sum += x[i] * 0.0f;
        if (std::isnan (sum))
            return false;
    }
    return true;
}
