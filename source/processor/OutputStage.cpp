#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMonoSilence = 0.00001f;
} // namespace

// A missing switch leaves the ceiling protection on, as its default does.
bool MarloProcessor::isOutputActive() const noexcept
{
    return params.output.on.get() && ! isLearningNoise();
}

// At a grid point: the switch, trim, ceiling and speed for the cell, so that no setting
// depends on where a host block starts.
void MarloProcessor::beginOutputCell() noexcept
{
    const auto outputActive = isOutputActive();
    cellOutputActive = outputActive;
    const auto trimDb = params.output.trimDb.get();
    // Before the limiter, so a boost can never push the output over the ceiling.
    cellTrimGain = outputActive && std::abs (trimDb) > 0.01f ? std::pow (10.0f, trimDb / 20.0f) : 1.0f;

    syncOutputUnitsFromParams (outputActive);

    cellMonoCheck = outputActive && params.output.monoCheck.get();
    if (! cellMonoCheck)
        monoQuiet = { kMonoQuietSamples, kMonoQuietSamples };
}

void MarloProcessor::syncOutputUnitsFromParams (bool outputActive) noexcept
{
    const auto ceilingDb = params.output.ceilingDbtp.get();
    limiter.setSettings ({ .enabled = outputActive,
                           .ceilingDb = ceilingDb,
                           .speed = (SoftLimiter::Speed) params.output.limiterSpeed.getIndex() });
    safetyClipper.setSettings ({ .enabled = outputActive, .ceilingDb = ceilingDb });
}

void MarloProcessor::runOutputStage (juce::AudioBuffer<float>& buffer) noexcept
{
    if (cellTrimGain != 1.0f)
        buffer.applyGain (cellTrimGain);

    limiter.process (buffer);
    safetyClipper.process (buffer);
    cell.clipperPeak = std::max (cell.clipperPeak, safetyClipper.getBlockPeak());
    const auto reductionDb = std::max (safetyClipper.getClipDb(), limiter.getSettings().enabled ? limiter.getGainReductionDb() : 0.0f);
    cell.limiterDb = std::max (cell.limiterDb, reductionDb);

    if (cellMonoCheck && buffer.getNumChannels() >= 2)
        applyMonoCheck (buffer);
}

// A voice on one side only is copied to the other at full level rather than halved by
// the sum; otherwise both channels carry their average. A side counts as empty once it
// stayed under the silence level for a grid cell's length, sample by sample, so the
// choice does not depend on where blocks start.
void MarloProcessor::applyMonoCheck (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto [quietLeft, quietRight] = monoQuiet;

    for (int i = 0; i < n; ++i)
    {
        quietLeft = std::abs (left[i]) >= kMonoSilence ? 0 : std::min (quietLeft + 1, kMonoQuietSamples);
        quietRight = std::abs (right[i]) >= kMonoSilence ? 0 : std::min (quietRight + 1, kMonoQuietSamples);
        const auto leftEmpty = quietLeft >= kMonoQuietSamples, rightEmpty = quietRight >= kMonoQuietSamples;
        if (rightEmpty && ! leftEmpty)
            right[i] = left[i];
        else if (leftEmpty && ! rightEmpty)
            left[i] = right[i];
        else
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
    }
    monoQuiet = { quietLeft, quietRight };
}
