#include "processor/OutputStage.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMonoSilence = 0.00001f;
} // namespace

void OutputStage::prepare (double sampleRate, int numChannels)
{
    limiter.prepare (sampleRate, numChannels);
    safetyClipper.prepare (sampleRate);
}

void OutputStage::reset() noexcept
{
    monoQuiet = { monoQuietSamples, monoQuietSamples };
    limiter.reset();
    safetyClipper.reset();
}

void OutputStage::setSettings (const Settings& wanted) noexcept
{
    settings = wanted;
    trimGain = wanted.enabled && std::abs (wanted.trimDb) > 0.01f ? std::pow (10.0f, wanted.trimDb / 20.0f) : 1.0f;
    limiter.setSettings ({ .enabled = wanted.enabled, .ceilingDb = wanted.ceilingDbtp, .speed = wanted.limiterSpeed });
    safetyClipper.setSettings ({ .enabled = wanted.enabled, .ceilingDb = wanted.ceilingDbtp, .measure = wanted.measureTruePeak });

    monoCheckOn = wanted.enabled && wanted.monoCheck;
    if (! monoCheckOn)
        monoQuiet = { monoQuietSamples, monoQuietSamples };
}

void OutputStage::process (juce::AudioBuffer<float>& buffer) noexcept
{
    if (trimGain != 1.0f)
        buffer.applyGain (trimGain);

    limiter.process (buffer);
    safetyClipper.process (buffer);

    if (monoCheckOn && buffer.getNumChannels() >= 2)
        applyMonoCheck (buffer);
}

float OutputStage::getReductionDb() const noexcept
{
    return std::max (safetyClipper.getClipDb(), limiter.getSettings().enabled ? limiter.getGainReductionDb() : 0.0f);
}

// A voice on one side only is copied to the other at full level rather than halved by
// the sum; otherwise both channels carry their average. A side counts as empty once it
// stayed under the silence level for monoQuietSamples, sample by sample, so the choice
// does not depend on where blocks start.
void OutputStage::applyMonoCheck (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    auto [quietLeft, quietRight] = monoQuiet;

    for (int i = 0; i < n; ++i)
    {
        quietLeft = std::abs (left[i]) >= kMonoSilence ? 0 : std::min (quietLeft + 1, monoQuietSamples);
        quietRight = std::abs (right[i]) >= kMonoSilence ? 0 : std::min (quietRight + 1, monoQuietSamples);
        const auto leftEmpty = quietLeft >= monoQuietSamples, rightEmpty = quietRight >= monoQuietSamples;
        if (rightEmpty && ! leftEmpty)
            right[i] = left[i];
        else if (leftEmpty && ! rightEmpty)
            left[i] = right[i];
        else
            left[i] = right[i] = 0.5f * (left[i] + right[i]);
    }
    monoQuiet = { quietLeft, quietRight };
}
