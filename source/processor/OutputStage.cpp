#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMonoSilence = 0.00001f;

float largestMagnitude (const float* x, int n) noexcept
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max (peak, std::abs (x[i]));
    return peak;
}
} // namespace

// A missing switch leaves the ceiling protection on, as its default does.
bool MarloProcessor::isOutputActive() const noexcept
{
    return params.output.on.get() && ! isLearningNoise();
}

void MarloProcessor::runOutputStage (juce::AudioBuffer<float>& buffer, bool masterOn) noexcept
{
    const auto outputActive = isOutputActive();
    const auto ceilingDb = params.output.ceilingDbtp.get();

    // Before the limiter, so a boost can never push the output over the ceiling.
    if (outputActive && std::abs (params.output.trimDb.get()) > 0.01f)
        buffer.applyGain (std::pow (10.0f, params.output.trimDb.get() / 20.0f));

    limiter.setEnabled (outputActive);
    limiter.setCeilingDb (ceilingDb);
    limiter.setSpeedMode (params.output.limiterSpeed.getIndex());
    limiter.process (buffer);

    safetyClipper.setEnabled (outputActive);
    safetyClipper.setCeilingDb (ceilingDb);
    safetyClipper.process (buffer);

    if (outputActive && params.output.monoCheck.get() && buffer.getNumChannels() >= 2)
        applyMonoCheck (buffer);

    const auto reductionDb = std::max (safetyClipper.getClipDb(), limiter.isEnabled() ? limiter.getGainReductionDb() : 0.0f);
    meters.publishLimiterReduction (masterOn && outputActive ? reductionDb : 0.0f);
}

// A voice on one side only is copied to the other at full level rather than
// halved by the sum; otherwise both channels carry their average.
void MarloProcessor::applyMonoCheck (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const auto peakLeft = largestMagnitude (left, n);
    const auto peakRight = largestMagnitude (right, n);

    if (peakRight < kMonoSilence && peakLeft >= kMonoSilence)
    {
        std::copy (left, left + n, right);
    }
    else if (peakLeft < kMonoSilence && peakRight >= kMonoSilence)
    {
        std::copy (right, right + n, left);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
    }
}
