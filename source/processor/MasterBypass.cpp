#include "processor/MasterBypass.h"
#include "dsp/FadeRest.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMinRingSamples = 16384;
constexpr int kMinBlockSamples = 8192;

int nextPowerOfTwo (int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

void MasterBypass::prepare (double sampleRate, int latencySamples, int maximumBlock)
{
    latency = latencySamples;
    const auto size = nextPowerOfTwo (std::max (kMinRingSamples, std::max (maximumBlock, kMinBlockSamples) + latencySamples));
    ringMask = size - 1;
    inputPeakRing.assign ((size_t) size, 0.0f);
    dryRing.assign ((size_t) size * 2, 0.0f);
    writeIndex = 0;

    mixCoeff = (float) (1.0 - std::exp (-1.0 / (0.015 * sampleRate)));
    mix = settings.masterOn ? 1.0f : 0.0f;
}

void MasterBypass::reset() noexcept
{
    writeIndex = 0;
    std::fill (inputPeakRing.begin(), inputPeakRing.end(), 0.0f);
    std::fill (dryRing.begin(), dryRing.end(), 0.0f);
}

float MasterBypass::writeInput (const juce::AudioBuffer<float>& buffer, bool measurePeaks) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (m > 1 ? 1 : 0);

    if (! measurePeaks)
    {
        if (peaksMeasured)
            std::fill (inputPeakRing.begin(), inputPeakRing.end(), 0.0f);
        peaksMeasured = false;
        // In runs up to the ring's end.
        auto w = writeIndex;
        for (int i = 0; i < n;)
        {
            const auto run = std::min (n - i, ringMask + 1 - w);
            auto* slot = dryRing.data() + 2 * (size_t) w;
            for (int j = 0; j < run; ++j)
            {
                slot[2 * j] = left[i + j];
                slot[2 * j + 1] = right[i + j];
            }
            i += run;
            w = (w + run) & ringMask;
        }
        writeIndex = w;
        return 0.0f;
    }
    peaksMeasured = true;

    float blockPeak = 0.0f;
    auto w = writeIndex;
    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < m; ++c)
            peak = std::max (peak, std::abs (buffer.getReadPointer (c)[i]));
        dryRing[(size_t) (2 * w)] = left[i];
        dryRing[(size_t) (2 * w + 1)] = right[i];
        inputPeakRing[(size_t) w] = peak;
        blockPeak = std::max (blockPeak, peak);
        w = (w + 1) & ringMask;
    }
    writeIndex = w;
    return blockPeak;
}

float MasterBypass::process (juce::AudioBuffer<float>& buffer, bool measurePeak) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    const auto target = settings.masterOn ? 1.0f : 0.0f;
    auto mixNow = mix;
    auto r = (writeIndex - n - latency) & ringMask;
    // Settled on the processed side (the one-pole no longer moves): nothing to mix.
    if (target == 1.0f && mixNow >= 0.9999f && mixNow + (target - mixNow) * mixCoeff == mixNow)
        return 0.0f;
    // Settled on the dry side: the output is the delayed input (the mix at 0 gave the same
    // samples, but for the sign of a zero).
    if (target == 0.0f && mixNow == 0.0f)
        return copyDelayedInput (buffer, r, measurePeak);
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        mixNow += (target - mixNow) * mixCoeff;
        // Going off, the mix lands on 0 about 260 ms after the switch: the processed share is
        // then under -150 dB of the signals mixed, and the crossfade rests on the input.
        if (target == 0.0f && mixNow < kNegligibleMix)
            mixNow = 0.0f;
        if (mixNow < 0.9999f)
        {
            for (int c = 0; c < m; ++c)
            {
                auto* out = buffer.getWritePointer (c);
                const auto dry = dryRing[(size_t) (2 * r + (c == 0 ? 0 : 1))];
                out[i] = dry + (out[i] - dry) * mixNow;
                if (measurePeak)
                    peak = std::max (peak, std::abs (out[i]));
            }
        }
        r = (r + 1) & ringMask;
    }
    mix = mixNow;
    return peak;
}

float MasterBypass::copyDelayedInput (juce::AudioBuffer<float>& buffer, int readIndex, bool measurePeak) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = std::min (buffer.getNumChannels(), 2);
    float peak = 0.0f;
    for (int c = 0; c < m; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        // In runs up to the ring's end.
        auto r = readIndex;
        for (int i = 0; i < n;)
        {
            const auto run = std::min (n - i, ringMask + 1 - r);
            const auto* slot = dryRing.data() + 2 * (size_t) r + (size_t) c;
            for (int j = 0; j < run; ++j)
                out[i + j] = slot[2 * j];
            i += run;
            r = (r + run) & ringMask;
        }
        if (measurePeak)
            peak = std::max (peak, buffer.getMagnitude (c, 0, n));
    }
    // Channels beyond the second mix the second's delayed input, as the crossfade does.
    for (int c = 2; c < buffer.getNumChannels(); ++c)
        buffer.copyFrom (c, 0, buffer, 1, 0, n);
    return peak;
}
