#include "dsp/AutoLeveller.h"

#include "dsp/SpeechThreshold.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kButterworthQ = 1.0 / 1.41421356;
constexpr float kHoldSeconds = 5.0f;           // a pause keeps the gain this long after speech
constexpr float kCatchUpBelowDb = 8.0f;        // the gain this far under what the voice needs ...
constexpr float kCatchUpAfterSeconds = 0.5f;   // ... for this much speech in a row: the level dropped
constexpr float kCatchUpCloseDb = 1.0f;        // catching up ends this close
constexpr float kCatchUpDbPerSecond = 24.0f;   // how fast it may rise while catching up
constexpr double kCatchUpSeconds = 0.2;        // and the time constant it rises with
constexpr float kPrimeSeconds = 0.055f;        // contiguous speech needed for the first estimate
constexpr float kMaxRiseDbPerSecond = 6.0f;    // the gain never swells faster than this
constexpr float kPauseDriftPerSecond = 0.125f; // 8 s drift back to 0 dB in long pauses
constexpr float kBypassFallSeconds = 0.015f;
// The compressor's make-up: what its curve took is averaged over about this much speech,
// weighed against the density's expectation as if that were this much, and moves the make-up
// at most this fast and this far from the expectation.
constexpr float kReductionSeconds = 10.0f;
constexpr float kReductionPriorSeconds = 1.0f;
constexpr float kMakeupCorrectionDbPerSecond = 0.25f;
constexpr float kMaxMakeupCorrectionDb = 6.0f;
constexpr float kSettledAfterSeconds = 2.0f; // speech tracked after priming before the curve is measured
constexpr float kOverAimDb = 6.0f;           // a gain this far over the voice's need is still coming down

float energyToDb (double meanSquare) noexcept
{
    return meanSquare > 1.0e-12 ? (float) (10.0 * std::log10 (meanSquare)) : -100.0f;
}

// The loudness styles add the channels' powers (BS.1770) where the RMS style, the noise
// floor and each channel's own level take their mean: a power that counts every channel
// equally reads this much higher in the loudness styles.
float channelSumDb (bool rmsStyle, int channels) noexcept
{
    return rmsStyle ? 0.0f : 10.0f * std::log10 ((float) std::max (1, channels));
}
} // namespace

void AutoLeveller::prepare (double newSampleRate, int newNumChannels, int cellSamples)
{
    sampleRate = newSampleRate;
    numChannels = std::max (1, newNumChannels);
    cellLength = std::max (1, cellSamples);
    const auto highPass = BiquadCoefficients::highPass (sampleRate, 140.0, kButterworthQ);
    primeFilters[0].setCoefficients (highPass);
    primeFilters[1].setCoefficients (highPass);
    primeFilters[2].setCoefficients (BiquadCoefficients::lowPass (sampleRate, 3400.0, kButterworthQ));
    for (auto& f : primeFilters)
        f.prepare (numChannels);
    reset();
}

void AutoLeveller::reset() noexcept
{
    agcGainDb = 0.0f;
    cellEndGain = 1.0f;
    cellBeginGain = 1.0f;
    agcHoldSeconds = 0.0f;
    agcPrimed = false;
    belowSeconds = 0.0f;
    catchingUp = false;
    metEnergy = leftEnergy = 0.0;
    reductionSpeechSeconds = 0.0f;
    makeupCorrectionDb = 0.0f;
    trackedSpeechSeconds = 0.0f;
    lastDensity = -1.0f;
    cellPosition = 0;
    primeSeconds = 0.0f;
    primeEnergy = 0.0;
    primeSamples = 0;
    for (auto& f : primeFilters)
        f.reset();
    // The next step starts a fresh stream: nothing from before the reset may count as its speech.
    primingThisCell = false;
    resting = false;
    cellFilteredEnergy = 0.0;
    cellDetectorEnergy = 0.0;
}

// Channel by channel, like the level analyser: a fold of the channels misreads stereo
// (and rectifies the voice before the band filters). Both sums count the channels as the
// style does (added for loudness, averaged for RMS), so the first estimate agrees with
// the tracking and the gate with the speech threshold.
void AutoLeveller::feedPrimingDetector (const juce::AudioBuffer<float>& input, bool rmsStyle) noexcept
{
    const auto m = std::min (input.getNumChannels(), primeFilters[0].getNumChannels());
    if (! primingThisCell || m <= 0)
        return;

    const auto n = input.getNumSamples();
    const auto perChannel = rmsStyle ? 1.0 / m : 1.0;
    auto filteredEnergy = cellFilteredEnergy, detectorEnergy = cellDetectorEnergy;
    for (int i = 0; i < n; ++i)
    {
        double squares = 0.0, bandSquares = 0.0;
        for (int c = 0; c < m; ++c)
        {
            const auto x = input.getSample (c, i);
            // Voice band only, so rumble or hiss alone does not count as speech.
            const auto y = primeFilters[2].processSample (c, primeFilters[1].processSample (c, primeFilters[0].processSample (c, x)));
            squares += (double) x * x;
            bandSquares += (double) y * y;
        }
        filteredEnergy += bandSquares * perChannel;
        detectorEnergy += squares * perChannel;
    }
    cellFilteredEnergy = filteredEnergy;
    cellDetectorEnergy = detectorEnergy;
}

void AutoLeveller::stepCell (const Settings& settings, const Readings& readings) noexcept
{
    const auto cellSeconds = cellLength / sampleRate;
    const auto previousGainDb = agcGainDb;
    if (settings.enabled && resting)
    {
        // Back from rest the analyser's readings start afresh too: prime as a new stream does.
        resting = false;
        agcPrimed = false;
        primeSeconds = 0.0f;
        primeEnergy = 0.0;
        primeSamples = 0;
        for (auto& f : primeFilters)
            f.reset();
    }
    if (settings.enabled)
    {
        // The floor and the loud end in the level's measure, so a dual-mono voice gates as a mono one.
        const auto channelsDb = channelSumDb (settings.rmsStyle, numChannels);
        const auto floorDb = readings.noiseFloorDb + channelsDb;
        const auto loudDb = readings.loudBlockDb + channelsDb;
        const SpeechThreshold::Recent recent { readings.recentFloorDb + channelsDb, readings.recentMedianDb + channelsDb,
                                               readings.recentLoudDb + channelsDb };
        const auto speechThreshold = SpeechThreshold::fromLevels (floorDb, loudDb, recent);
        const auto target = settings.targetDb + (settings.rmsStyle ? 1.0f : 0.0f);

        if (agcPrimed)
        {
            if (stepTracking (readings, speechThreshold, target, settings.density, cellSeconds))
                followCompressorReduction (readings.compressorEnergies, settings.rmsStyle, cellSeconds);
        }
        else
            stepPriming (speechThreshold, target, cellSeconds);
        setCompressorForCell (settings, target, cellSeconds);
    }
    else
    {
        agcGainDb += (0.0f - agcGainDb) * (float) (1.0 - std::exp (-cellSeconds / kBypassFallSeconds));
        compressorNow.enabled = false;
    }

    // A non-finite measurement keeps the last gain; the priming filters would stay NaN for good.
    if (! std::isfinite (agcGainDb))
        agcGainDb = previousGainDb;
    if (! std::isfinite (cellFilteredEnergy))
        for (auto& f : primeFilters)
            f.reset();

    cellBeginGain = cellEndGain;
    cellEndGain = agcGainDb <= -100.0f ? 0.0f : std::pow (10.0f, agcGainDb / 20.0f);
    cellPosition = 0;
    resting = ! settings.enabled && cellBeginGain == 1.0f && cellEndGain == 1.0f;

    primingThisCell = settings.enabled && ! agcPrimed;
    cellFilteredEnergy = 0.0;
    cellDetectorEnergy = 0.0;
}

// Each sample's gain from its place in the cell, so the ramp is the same whatever the pieces.
void AutoLeveller::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    jassert (cellPosition + n <= cellLength);
    const auto from = cellBeginGain, to = cellEndGain;
    if (from == to)
    {
        if (to != 1.0f)
            buffer.applyGain (to);
    }
    else
    {
        const auto step = (to - from) / (float) cellLength;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= from + step * (float) (cellPosition + i);
        }
    }
    cellPosition += n;
}

// Before the first estimate: collects contiguous speech, then sets the gain directly.
void AutoLeveller::stepPriming (float speechThreshold, float target, double cellSeconds) noexcept
{
    const auto n = cellLength;
    const auto primeLevelDb = primingThisCell ? energyToDb (cellFilteredEnergy / std::max (n, 1)) : -100.0f;
    if (! (primeLevelDb > speechThreshold))
    {
        // The first estimate needs contiguous speech.
        primeSeconds = 0.0f;
        primeEnergy = 0.0;
        primeSamples = 0;
        return;
    }

    primeSeconds += (float) cellSeconds;
    primeEnergy += cellDetectorEnergy;
    primeSamples += n;
    if (primeSeconds >= kPrimeSeconds && primeSamples > 0)
    {
        const auto levelDb = energyToDb (primeEnergy / primeSamples);
        agcGainDb = std::clamp (target - levelDb, -18.0f, 28.0f);
        agcHoldSeconds = kHoldSeconds;
        agcPrimed = true;
        trackedSpeechSeconds = 0.0f;
    }
}

// Afterwards: follows speech slowly, holds through pauses, drifts to 0 dB in long ones.
bool AutoLeveller::stepTracking (const Readings& readings, float speechThreshold, float target, float density, double cellSeconds) noexcept
{
    bool settledSpeech = false;
    // After a phrase the slow level decays through the speech range for a second or so;
    // taken for speech, it would raise the gain for the next phrase. The fast level has
    // fallen to the pause by then.
    const auto levelDb = readings.levelDb;
    if (levelDb > speechThreshold && readings.fastLevelDb > speechThreshold)
    {
        agcHoldSeconds = kHoldSeconds;
        const auto desired = std::clamp (target - levelDb, -18.0f, 36.0f);
        // A voice far under the target for a moment is a quiet word; for a quarter of a
        // second of speech in a row it is a voice that got quieter, which the slow rise
        // would take seconds to follow.
        belowSeconds = desired - agcGainDb > kCatchUpBelowDb ? belowSeconds + (float) cellSeconds : 0.0f;
        if (belowSeconds >= kCatchUpAfterSeconds)
            catchingUp = true;
        if (desired - agcGainDb < kCatchUpCloseDb)
            catchingUp = false;
        // Falls fast when the voice gets loud; rises slower, and slower still at low density.
        const auto tau = agcGainDb > desired ? 0.25 : catchingUp ? kCatchUpSeconds
                                                                 : 1.4 - 0.6 * density;
        const auto riseDbPerSecond = catchingUp ? kCatchUpDbPerSecond : kMaxRiseDbPerSecond;
        const auto a = (float) (1.0 - std::exp (-cellSeconds / tau));
        // The compressor's reduction says what the make-up should return only where the gain
        // has settled on the voice: not in the first seconds after priming, nor while the gain
        // is far over what a voice that got louder needs (the curve takes that for a moment).
        trackedSpeechSeconds = std::min (trackedSpeechSeconds + (float) cellSeconds, kSettledAfterSeconds);
        settledSpeech = trackedSpeechSeconds >= kSettledAfterSeconds && agcGainDb - desired < kOverAimDb && ! catchingUp;
        agcGainDb = std::min (agcGainDb + riseDbPerSecond * (float) cellSeconds, agcGainDb + (desired - agcGainDb) * a);
    }
    else if (agcHoldSeconds > 0.0f)
    {
        // The speech far under the need is counted on across the gaps between words.
        agcHoldSeconds -= (float) cellSeconds;
    }
    else
    {
        belowSeconds = 0.0f;
        agcGainDb += (0.0f - agcGainDb) * (float) (1.0 - std::exp (-kPauseDriftPerSecond * cellSeconds));
    }
    return settledSpeech;
}

void AutoLeveller::setCompressorForCell (const Settings& settings, float target, double cellSeconds) noexcept
{
    const auto density = settings.density;
    if (std::abs (density - lastDensity) > 0.005f)
    {
        // Another curve: what the old one took says nothing about the new one.
        lastDensity = density;
        metEnergy = leftEnergy = 0.0;
        reductionSpeechSeconds = 0.0f;
    }
    compressorNow.enabled = true;
    compressorNow.attackMs = std::clamp (settings.attackMs, 0.5f, 60.0f);
    compressorNow.releaseMs = std::clamp (settings.releaseMs, 20.0f, 800.0f);
    // A loudness target counts every channel's power, the side chain sees one channel's level:
    // the threshold sits where a voice on every channel at the target meets it, as in mono.
    const auto channelTarget = target - channelSumDb (settings.rmsStyle, numChannels);
    compressorNow.thresholdDb = -10.5f * density + 5.5f + channelTarget;
    compressorNow.ratio = std::max (1.0f, 3.65f * density + 1.4f);
    compressorNow.kneeDb = 8.0f;
    const auto prior = expectedReductionDb (density);
    stepMakeupCorrection (prior, cellSeconds);
    compressorNow.makeupDb = std::clamp (prior + makeupCorrectionDb, 0.0f, 18.0f);
}

// The make-up gives back what the curve took of this voice, not what it takes of a typical
// one: the measured reduction, trusted as speech accumulates, moves the make-up off the
// density's expectation no faster than kMakeupCorrectionDbPerSecond, so it never follows a word.
void AutoLeveller::stepMakeupCorrection (float prior, double cellSeconds) noexcept
{
    auto wanted = 0.0f;
    if (metEnergy > 0.0 && leftEnergy > 0.0)
    {
        const auto measured = (float) (10.0 * std::log10 (metEnergy / leftEnergy));
        const auto trust = reductionSpeechSeconds / (kReductionPriorSeconds + reductionSpeechSeconds);
        wanted = std::clamp ((measured - prior) * trust, -kMaxMakeupCorrectionDb, kMaxMakeupCorrectionDb);
    }
    const auto maxStep = kMakeupCorrectionDbPerSecond * (float) cellSeconds;
    makeupCorrectionDb += std::clamp (wanted - makeupCorrectionDb, -maxStep, maxStep);
}

float AutoLeveller::expectedReductionDb (float density) const noexcept
{
    return std::max (0.0f, 6.6f * density - 0.8f);
}

void AutoLeveller::followCompressorReduction (const Compressor::Energies& e, bool rmsStyle, double cellSeconds) noexcept
{
    const auto met = rmsStyle ? e.raw : e.weighted;
    const auto left = rmsStyle ? e.rawReduced : e.weightedReduced;
    if (! (met > 0.0) || ! (left > 0.0) || ! std::isfinite (met) || ! std::isfinite (left))
        return;
    reductionSpeechSeconds = std::min (reductionSpeechSeconds + (float) cellSeconds, kReductionSeconds);
    const auto w = cellSeconds / reductionSpeechSeconds;
    metEnergy += (met - metEnergy) * w;
    leftEnergy += (left - leftEnergy) * w;
}
