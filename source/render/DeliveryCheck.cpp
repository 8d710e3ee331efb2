/*
 * Measures audio block by block for RMS, noise floor and sample peak, then compares a file's
 * figures with delivery limits. prepare() must run before the first block; each block then adds
 * squares to an open 50 ms hop, and finishHop() moves a full hop into the total and the ring
 * behind the quietest window. Stereo and mono blocks take different loops but share the same hop
 * state, so results do not depend on where blocks are cut. judge() works separately, on finished
 * figures.
 */
#include "render/DeliveryCheck.h"

#include "processor/LevelModes.h"
#include "render/SamplePeak.h"

#include <cmath>

// Zero has no logarithm, so it gives the floor directly; tiny amplitudes are raised to it. With
// the default floor, 0.5 gives about -6.02 and 1e-7, which would be -140, gives -120.
double toDecibels (double amplitude, double floorDb)
{
    return amplitude > 0.0 ? std::max (floorDb, 20.0 * std::log10 (amplitude)) : floorDb;
}

void AudiobookLevelMeter::prepare (double sampleRate, int numChannels)
{
    channels = juce::jlimit (1, 2, numChannels);
    // 50 ms is 2400 samples at 48000 Hz and 2205 at 44100 Hz. The minimum of 1 matters because the
    // count is raised before it is compared, so a length of 0 would never match.
    hopLength = std::max (1, (int) std::lround (0.05 * sampleRate));
    totalSquares = 0.0;
    totalSamples = 0;
    hopSquares = 0.0;
    hopCount = 0;
    hopRing.fill (0.0);
    ringIndex = 0;
    hopsDone = 0;
    quietestWindowSquares = -1.0;
    peak = 0.0f;
}

void AudiobookLevelMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    if (used == 2)
    {
        auto frames = takeStereoFrames();
        const auto* left = buffer.getReadPointer (0, startSample);
        const auto* right = buffer.getReadPointer (1, startSample);
        for (int i = 0; i < numSamples; ++i)
            frames.add (left[i], right[i]);
        putBack (frames, buffer, startSample, numSamples);
        return;
    }
    // The open hop is summed in locals, which finishHop() resets through its references; both must
    // be stored again after the loop or the next block would resume from stale sums.
    auto squares = hopSquares;
    auto count = hopCount;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < used; ++c)
        {
            const auto x = buffer.getSample (c, startSample + i);
            squares += (double) x * x;
        }
        if (++count == hopLength)
            finishHop (squares, count);
    }
    hopSquares = squares;
    hopCount = count;
    addPeakAndLength (buffer, startSample, numSamples);
}

// Hops completed during the loop have already reached the meter through finishHop(), so only the
// open hop is copied back. The range must be the frames that were added, or length and sums
// disagree.
void AudiobookLevelMeter::putBack (const StereoFrames& frames, const juce::AudioBuffer<float>& buffer, int startSample,
                                   int numSamples) noexcept
{
    hopSquares = frames.squares;
    hopCount = frames.count;
    addPeakAndLength (buffer, startSample, numSamples);
}

void AudiobookLevelMeter::finishHop (double& squares, int& count) noexcept
{
    totalSquares += squares;
    hopRing[(size_t) ringIndex] = squares;
    ringIndex = (ringIndex + 1) % kHopsPerWindow;
    squares = 0.0;
    count = 0;
    // From the tenth hop on, the ring holds the latest 500 ms, so every further hop completes
    // another overlapping window. The order of hops in the ring does not matter to the sum.
    if (++hopsDone >= kHopsPerWindow)
    {
        double window = 0.0;
        for (auto s : hopRing)
            window += s;
        if (quietestWindowSquares < 0.0 || window < quietestWindowSquares)
            quietestWindowSquares = window;
    }
}

void AudiobookLevelMeter::addPeakAndLength (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    for (int c = 0; c < used; ++c)
        peak = largestMagnitude (buffer.getReadPointer (c, startSample), numSamples, peak);
    // Counted once per block, not per channel; the RMS multiplies by the channel count instead.
    totalSamples += numSamples;
}

double AudiobookLevelMeter::rmsDb() const
{
    // The open hop is not in totalSquares yet, so it is added here; otherwise up to 50 ms at the
    // end would be missed. A steady 0.1 in both channels gives 0.02 per frame, halved to 0.01,
    // whose root is -20 dB.
    const auto squares = totalSquares + hopSquares;
    return totalSamples > 0 ? toDecibels (std::sqrt (squares / ((double) totalSamples * channels))) : -120.0;
}

double AudiobookLevelMeter::noiseFloorDb() const
{
    if (quietestWindowSquares < 0.0)
        return rmsDb();
    return toDecibels (std::sqrt (quietestWindowSquares / ((double) hopLength * kHopsPerWindow * channels)));
}

double AudiobookLevelMeter::samplePeakDb() const { return toDecibels (peak); }

namespace DeliveryCheck
{
juce::String beside (double value, double limit)
{
    for (int decimals = 1; decimals < 3; ++decimals)
        if (juce::String (value, decimals) != juce::String (limit, decimals))
            return juce::String (value, decimals);
    // Reached when two decimals still look alike: -23.004 against -23 prints as -23.004.
    return juce::String (value, 3);
}

std::vector<Verdict> judge (const DeliveryMeasurements& m, int aimedLevelMode)
{
    // Judged on the figures as measured, not as the report rounds them: a file at -0.96
    // dBTP is over a -1.0 ceiling, however it prints.
    std::vector<Verdict> verdicts;

    Verdict acx { LevelModes::names[0], true, aimedLevelMode == 0, {} };
    juce::StringArray acxFaults;
    using namespace DeliveryTargets;
    if (m.rmsDb < acxMinRmsDb)
        acxFaults.add ("RMS " + beside (m.rmsDb, acxMinRmsDb) + " dB outside -23..-18");
    else if (m.rmsDb > acxMaxRmsDb)
        acxFaults.add ("RMS " + beside (m.rmsDb, acxMaxRmsDb) + " dB outside -23..-18");
    if (m.truePeakDb > acxMaxPeakDbtp)
        acxFaults.add ("peak " + beside (m.truePeakDb, acxMaxPeakDbtp) + " dBTP above -3");
    if (m.noiseFloorDb > acxMaxFloorDb)
        acxFaults.add ("floor " + beside (m.noiseFloorDb, acxMaxFloorDb) + " dB above -60");
    acx.pass = acxFaults.isEmpty();
    acx.reason = acxFaults.joinIntoString ("; ");
    verdicts.push_back (acx);

    for (const auto& target : DeliveryTargets::loudness)
    {
        Verdict v { LevelModes::names[(size_t) target.levelMode], true, aimedLevelMode == target.levelMode, {} };
        juce::StringArray faults;
        // The negated comparison also fails a NaN, which a plain "greater than" would let through;
        // -inf fails as well.
        if (! (std::abs (m.integratedLufs - target.lufs) <= DeliveryTargets::reportWindowLu))
        {
            // The figure is set beside the edge it crossed, not the target. For -16 LUFS and a 1
            // LU window, -17.04 is compared with -17 and so printed with two decimals.
            const auto nearestEdge = m.integratedLufs < target.lufs ? target.lufs - DeliveryTargets::reportWindowLu
                                                                    : target.lufs + DeliveryTargets::reportWindowLu;
            faults.add ("loudness "
                        + (std::isfinite (m.integratedLufs) ? beside (m.integratedLufs, nearestEdge) : juce::String ("-inf"))
                        + " LUFS not within 1 LU of " + juce::String (target.lufs, 0));
        }
        if (m.truePeakDb > target.ceilingDbtp)
            faults.add ("true peak " + beside (m.truePeakDb, target.ceilingDbtp) + " dBTP above " + juce::String (target.ceilingDbtp, 1));
        v.pass = faults.isEmpty();
        v.reason = faults.joinIntoString ("; ");
        verdicts.push_back (v);
    }
    return verdicts;
}
} // namespace DeliveryCheck
