/*
 * Measures levels from raw samples and turns finished measurements into a pass or fail for each
 * delivery target. The meter needs prepare first and then consecutive blocks through process; its
 * getters only combine the running sums, so they can be read at any point after that. Squares
 * gather in a hop of about 50 ms, and a full hop moves both into the file's total and into a ring
 * of ten, whose sum is one noise floor window. judge does not touch the meter: it takes plain
 * numbers.
 */
#include "render/DeliveryCheck.h"

#include "processor/LevelModes.h"

#include <cmath>

double toDecibels (double amplitude, double floorDb)
{
    return amplitude > 0.0 ? std::max (floorDb, 20.0 * std::log10 (amplitude)) : floorDb;
}

void AudiobookLevelMeter::prepare (double sampleRate, int numChannels)
{
    channels = juce::jlimit (1, 2, numChannels);
    // At 48000 Hz this gives 2400 samples. The lower bound of 1 keeps a hop from being empty at a
    // tiny rate.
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
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < used; ++c)
        {
            const auto x = buffer.getSample (c, startSample + i);
            hopSquares += (double) x * x;
            peak = std::max (peak, std::abs (x));
        }
        if (++hopCount < hopLength)
            continue;

        // Only full hops reach totalSquares. The tail of the file stays in hopSquares, which is
        // why rmsDb adds the two, while the noise floor leaves the tail out.
        totalSquares += hopSquares;
        hopRing[(size_t) ringIndex] = hopSquares;
        ringIndex = (ringIndex + 1) % kHopsPerWindow;
        hopSquares = 0.0;
        hopCount = 0;
        // Before ten hops the ring still holds zeros from prepare, and its sum would pass for a
        // far too quiet window.
        if (++hopsDone >= kHopsPerWindow)
        {
            double window = 0.0;
            for (auto s : hopRing)
                window += s;
            if (quietestWindowSquares < 0.0 || window < quietestWindowSquares)
                quietestWindowSquares = window;
        }
    }
    totalSamples += numSamples;
}

double AudiobookLevelMeter::rmsDb() const
{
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
std::vector<Verdict> judge (const DeliveryMeasurements& measured, int aimedLevelMode)
{
    // Judged on the values as the report prints them (0.1 dB), so a file limited
    // to exactly -3.0 dBTP passes however the last decimals fall.
    const auto oneDecimal = [] (double v) { return std::isfinite (v) ? std::round (v * 10.0) / 10.0 : v; };
    // Infinite values go through unrounded. A true peak of -2.96 becomes -3.0 and passes the ACX
    // limit; -2.94 becomes -2.9 and fails.
    const DeliveryMeasurements m { oneDecimal (measured.integratedLufs), oneDecimal (measured.truePeakDb),
                                   oneDecimal (measured.rmsDb), oneDecimal (measured.noiseFloorDb) };

    std::vector<Verdict> verdicts;

    Verdict acx { LevelModes::names[0], true, aimedLevelMode == 0, {} };
    juce::StringArray acxFaults;
    using namespace DeliveryTargets;
    if (m.rmsDb < acxMinRmsDb || m.rmsDb > acxMaxRmsDb)
        acxFaults.add ("RMS " + juce::String (m.rmsDb, 1) + " dB outside -23..-18");
    if (m.truePeakDb > acxMaxPeakDbtp)
        acxFaults.add ("peak " + juce::String (m.truePeakDb, 1) + " dBTP above -3");
    if (m.noiseFloorDb > acxMaxFloorDb)
        acxFaults.add ("floor " + juce::String (m.noiseFloorDb, 1) + " dB above -60");
    acx.pass = acxFaults.isEmpty();
    acx.reason = acxFaults.joinIntoString ("; ");
    verdicts.push_back (acx);

    for (const auto& target : DeliveryTargets::loudness)
    {
        Verdict v { LevelModes::names[(size_t) target.levelMode], true, aimedLevelMode == target.levelMode, {} };
        juce::StringArray faults;
        // Written as a negated "<=" so that a NaN loudness fails too; -inf fails because its
        // distance is infinite.
        if (! (std::abs (m.integratedLufs - target.lufs) <= DeliveryTargets::reportWindowLu))
            faults.add ("loudness " + juce::String (m.integratedLufs, 1) + " LUFS not within 1 LU of "
                        + juce::String (target.lufs, 0));
        if (m.truePeakDb > target.ceilingDbtp)
            faults.add ("true peak " + juce::String (m.truePeakDb, 1) + " dBTP above " + juce::String (target.ceilingDbtp, 1));
        v.pass = faults.isEmpty();
        v.reason = faults.joinIntoString ("; ");
        verdicts.push_back (v);
    }
    return verdicts;
}
} // namespace DeliveryCheck
