/*
 * Turns a stream of sample blocks into loudness figures. Each channel passes a shelf and then a
 * high-pass filter, and the squares gather in one sum that finishHop turns into a mean energy
 * every 100 ms. These hop energies sit in a ring from which windowEnergy averages the sliding
 * windows. Full windows also feed two histograms, from which the integrated loudness and the range
 * are worked out on request. prepare must come first, since it sizes the histograms and sets the
 * filters.
 */
#include "render/LoudnessMeter.h"

#include "dsp/KWeighting.h"

#include <cmath>
#include <limits>

namespace
{
constexpr double kAbsoluteGateLufs = -70.0;

// Silence would ask for the logarithm of zero, so it is mapped to minus infinity here; a NaN fails
// the comparison and ends there too.
double toLufs (double energy)
{
    return energy > 0.0 ? -0.691 + 10.0 * std::log10 (energy) : -std::numeric_limits<double>::infinity();
}
} // namespace

void LoudnessMeter::Histogram::clear()
{
    counts.assign (kBins, 0);
    energies.assign (kBins, 0.0);
}

int LoudnessMeter::Histogram::binOf (double lufs)
{
    // -23.0 LUFS falls in bin (-23 + 70) * 100 = 4700. Values beyond the range go to the end bins,
    // which keeps the index valid for both arrays.
    return juce::jlimit (0, kBins - 1, (int) std::floor ((lufs - kLowLufs) * kBinsPerLu));
}

void LoudnessMeter::Histogram::add (double energy)
{
    const auto lufs = toLufs (energy);
    if (! (lufs >= kAbsoluteGateLufs))
        return;
    const auto bin = binOf (lufs);
    ++counts[(size_t) bin];
    energies[(size_t) bin] += energy;
}

void LoudnessMeter::prepare (double sampleRate, int numChannels)
{
    channels = juce::jlimit (1, 2, numChannels);
    // Rounded to a whole number of samples: 48000 Hz gives 4800, 11025 Hz gives 1103.
    hopLength = (int) ((sampleRate + 5.0) / 10.0);

    // New sections start with zeroed filter memory, so nothing of an earlier signal rings on into
    // this one.
    shelf.fill (Section::from (KWeighting::shelf (sampleRate)));
    highPass.fill (Section::from (KWeighting::highPass (sampleRate)));

    hopSum = 0.0;
    hopCount = 0;
    hopEnergies.fill (0.0);
    hopIndex = 0;
    hopsDone = 0;
    gatingBlocks.clear();
    shortTermValues.clear();
}

void LoudnessMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    if (used == 2)
    {
        processStereo (buffer.getReadPointer (0, startSample), buffer.getReadPointer (1, startSample), numSamples,
                       [] (float, float) {});
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < used; ++c)
        {
            const auto k = highPass[(size_t) c].run (shelf[(size_t) c].run (buffer.getSample (c, startSample + i)));
            hopSum += k * k; // both channels of a stereo file weigh 1
        }
        if (++hopCount == hopLength)
            finishHop();
    }
}

void LoudnessMeter::finishHop() noexcept
{
    hopEnergies[(size_t) hopIndex] = hopSum / hopLength;
    hopIndex = (hopIndex + 1) % kShortTermHops;
    hopSum = 0.0;
    hopCount = 0;
    ++hopsDone;

    // Gating blocks of 400 ms overlap by 75 %. The 3 s short-term windows for the
    // loudness range step by 1 s (2 s overlap), as libebur128 steps them.
    if (hopsDone >= kMomentaryHops)
        gatingBlocks.add (windowEnergy (kMomentaryHops));
    if (hopsDone >= kShortTermHops && (hopsDone - kShortTermHops) % kRangeStepHops == 0)
        shortTermValues.add (windowEnergy (kShortTermHops));
}

double LoudnessMeter::windowEnergy (int hops) const noexcept
{
    const auto available = (int) std::min<juce::int64> (hops, hopsDone);
    if (available == 0)
        return 0.0;
    double sum = 0.0;
    // hopIndex is the slot to be written next, so the newest hop lies one behind it. Adding the
    // ring's length keeps the index from going negative: hopIndex 2 with h 4 reads slot 28.
    for (int h = 1; h <= available; ++h)
        sum += hopEnergies[(size_t) ((hopIndex - h + kShortTermHops) % kShortTermHops)];
    return sum / available;
}

double LoudnessMeter::shortTermLufs() const { return toLufs (windowEnergy (kShortTermHops)); }
double LoudnessMeter::momentaryLufs() const { return toLufs (windowEnergy (kMomentaryHops)); }

double LoudnessMeter::integratedLufs() const
{
    double sum = 0.0;
    juce::uint64 count = 0;
    for (int b = 0; b < Histogram::kBins; ++b)
    {
        sum += gatingBlocks.energies[(size_t) b];
        count += gatingBlocks.counts[(size_t) b];
    }
    if (count == 0)
        return -std::numeric_limits<double>::infinity();

    const auto relativeGate = toLufs (sum / (double) count) - 10.0;
    sum = 0.0;
    count = 0;
    // A mean of -20 LUFS puts the gate at -30, bin 4000. The gate's own bin counts whole, but the
    // bins hold summed energies, so the result is not rounded to a bin's width.
    for (int b = Histogram::binOf (relativeGate); b < Histogram::kBins; ++b)
    {
        sum += gatingBlocks.energies[(size_t) b];
        count += gatingBlocks.counts[(size_t) b];
    }
    return count > 0 ? toLufs (sum / (double) count) : -std::numeric_limits<double>::infinity();
}

double LoudnessMeter::loudnessRangeLu() const
{
    double sum = 0.0;
    juce::uint64 count = 0;
    for (int b = 0; b < Histogram::kBins; ++b)
    {
        sum += shortTermValues.energies[(size_t) b];
        count += shortTermValues.counts[(size_t) b];
    }
    if (count == 0)
        return 0.0;

    const auto firstBin = Histogram::binOf (toLufs (sum / (double) count) - 20.0);
    juce::uint64 gated = 0;
    for (int b = firstBin; b < Histogram::kBins; ++b)
        gated += shortTermValues.counts[(size_t) b];
    if (gated < 2)
        return 0.0;

    // The 10th and 95th percentiles of the gated values, by rank as in a sorted list.
    auto valueAtRank = [&] (juce::uint64 rank) {
        juce::uint64 seen = 0;
        for (int b = firstBin; b < Histogram::kBins; ++b)
        {
            seen += shortTermValues.counts[(size_t) b];
            if (seen > rank)
                return Histogram::lufsOfBin (b);
        }
        return Histogram::lufsOfBin (Histogram::kBins - 1);
    };
    // Ranks count from zero and are rounded to the nearest: 21 gated values give ranks 2 and 19,
    // two values give 0 and 1.
    const auto low = valueAtRank ((juce::uint64) ((double) (gated - 1) * 0.10 + 0.5));
    const auto high = valueAtRank ((juce::uint64) ((double) (gated - 1) * 0.95 + 0.5));
    return high - low;
}
