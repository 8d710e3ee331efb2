// The levelling stage of the chain: a slow block-rate AGC that steers the voice
// towards the loudness target, then the look-ahead compressor.
#include "processor/PluginProcessor.h"

#include "dsp/SpeechThreshold.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double kButterworthQ = 1.0 / 1.41421356;
constexpr float kHoldSeconds = 0.35f;       // a pause right after speech keeps the gain this long
constexpr float kPrimeSeconds = 0.055f;     // contiguous speech needed for the first estimate
constexpr float kMaxRiseDbPerSecond = 6.0f; // the gain never swells faster than this
constexpr float kPauseDriftPerSecond = 0.125f; // 8 s drift back to 0 dB in long pauses
constexpr float kBypassFallSeconds = 0.015f;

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

void MarloProcessor::prepareLevelling()
{
    const auto highPass = BiquadCoefficients::highPass (sr, 140.0, kButterworthQ);
    primeFilters[0].setCoefficients (highPass);
    primeFilters[1].setCoefficients (highPass);
    primeFilters[2].setCoefficients (BiquadCoefficients::lowPass (sr, 3400.0, kButterworthQ));
    for (auto& f : primeFilters)
        f.prepare (numChannels);
}

void MarloProcessor::resetAgc() noexcept
{
    agcGainDb = 0.0f;
    agcAppliedGain = 1.0f;
    agcCellStartGain = 1.0f;
    agcHoldSeconds = 0.0f;
    agcPrimed = false;
    primeSeconds = 0.0f;
    primeEnergy = 0.0;
    primeSamples = 0;
    for (auto& f : primeFilters)
        f.reset();
}

bool MarloProcessor::primingActive() const noexcept
{
    return params.level.on.get() && ! agcPrimed && ! isLearningNoise();
}

// Channel by channel, like the levelAnalyzer: a fold of the channels misreads
// stereo (and rectifies the voice before the band filters). Both sums count the
// channels as the style does (added for loudness, averaged for RMS), so the first
// estimate agrees with the tracking and the gate with the speech threshold.
void MarloProcessor::feedPrimingDetector (const juce::AudioBuffer<float>& buffer, int i) noexcept
{
    const auto m = std::min (buffer.getNumChannels(), primeFilters[0].getNumChannels());
    if (m <= 0)
        return;

    double squares = 0.0, bandSquares = 0.0;
    for (int c = 0; c < m; ++c)
    {
        const auto x = buffer.getSample (c, i);
        // Voice band only, so rumble or hiss alone does not count as speech.
        const auto y = primeFilters[2].processSample (c, primeFilters[1].processSample (c, primeFilters[0].processSample (c, x)));
        squares += (double) x * x;
        bandSquares += (double) y * y;
    }
    const auto perChannel = isRmsStyle() ? 1.0 / m : 1.0;
    blockPrimeFilteredEnergy += bandSquares * perChannel;
    blockPrimeDetectorEnergy += squares * perChannel;
}

// At a grid point, from the level measured up to it and the previous cell's priming
// energy: the AGC steps by one cell and the compressor takes its settings.
void MarloProcessor::stepLevelling (bool notLearning) noexcept
{
    const auto n = kControlGridSamples;
    const auto blockSeconds = n / sr;
    const auto active = params.level.on.get() && notLearning;

    const auto previousGainDb = agcGainDb;
    if (active)
    {
        // Index 0 ("ACX") measures RMS and aims 1 dB higher; every other mode measures LUFS.
        const auto rmsStyle = params.level.mode.getIndex() == ACX;
        const auto levelDb = levelAnalyzer.getLevelDb (rmsStyle);
        auto floorDb = levelAnalyzer.getNoiseFloorDb();
        if (const auto profileFloor = learnedProfileFloorDb())
            floorDb = std::min (floorDb, *profileFloor);
        // The floor in the level's measure, so a dual-mono voice gates as a mono one.
        floorDb += channelSumDb (rmsStyle, numChannels);
        const auto loudDb = levelAnalyzer.getLoudBlockDb() + channelSumDb (rmsStyle, numChannels);
        const auto speechThreshold = SpeechThreshold::fromLevels (floorDb, loudDb);
        const auto target = params.level.targetDb.get() + (rmsStyle ? 1.0f : 0.0f);
        const auto density = params.level.density.get();

        if (agcPrimed)
            stepAgcTracking (levelDb, speechThreshold, target, density, blockSeconds);
        else
            stepAgcPriming (speechThreshold, target, blockSeconds, n);
        setCompressorForBlock (target, density);
    }
    else
    {
        agcGainDb += (0.0f - agcGainDb) * (float) (1.0 - std::exp (-blockSeconds / kBypassFallSeconds));
        auto off = compressor.settings();
        off.enabled = false;
        compressor.setSettings (off);
    }

    // A non-finite measurement keeps the last gain; the priming filters would stay NaN for good.
    if (! std::isfinite (agcGainDb))
        agcGainDb = previousGainDb;
    if (! std::isfinite (blockPrimeFilteredEnergy))
        for (auto& f : primeFilters)
            f.reset();

    agcCellStartGain = agcAppliedGain;
    agcAppliedGain = agcGainDb <= -100.0f ? 0.0f : std::pow (10.0f, agcGainDb / 20.0f);
}

// The AGC's gain ramps across the whole cell, each sample's gain from its place in the cell.
void MarloProcessor::runLevelling (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto from = agcCellStartGain, to = agcAppliedGain;
    if (from == to)
    {
        if (to != 1.0f)
            buffer.applyGain (to);
    }
    else
    {
        const auto step = (to - from) / (float) kControlGridSamples;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            auto* x = buffer.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                x[i] *= from + step * (float) (gridPhase + i);
        }
    }

    compressor.process (buffer);
}

void MarloProcessor::stepAgcPriming (float speechThreshold, float target, double blockSeconds, int n) noexcept
{
    const auto primeLevelDb = primingThisBlock ? energyToDb (blockPrimeFilteredEnergy / std::max (n, 1)) : -100.0f;
    if (! (primeLevelDb > speechThreshold))
    {
        // The first estimate needs contiguous speech.
        primeSeconds = 0.0f;
        primeEnergy = 0.0;
        primeSamples = 0;
        return;
    }

    primeSeconds += (float) blockSeconds;
    primeEnergy += blockPrimeDetectorEnergy;
    primeSamples += n;
    if (primeSeconds >= kPrimeSeconds && primeSamples > 0)
    {
        const auto levelDb = energyToDb (primeEnergy / primeSamples);
        agcGainDb = std::clamp (target - levelDb, -18.0f, 28.0f);
        agcHoldSeconds = kHoldSeconds;
        agcPrimed = true;
    }
}

void MarloProcessor::stepAgcTracking (float levelDb, float speechThreshold, float target, float density, double blockSeconds) noexcept
{
    if (levelDb > speechThreshold)
    {
        agcHoldSeconds = kHoldSeconds;
        const auto desired = std::clamp (target - levelDb, -18.0f, 36.0f);
        // Falls fast when the voice gets loud; rises slower, and slower still at low density.
        const auto tau = agcGainDb > desired ? 0.25 : 1.4 - 0.6 * density;
        const auto a = (float) (1.0 - std::exp (-blockSeconds / tau));
        agcGainDb = std::min (agcGainDb + kMaxRiseDbPerSecond * (float) blockSeconds, agcGainDb + (desired - agcGainDb) * a);
    }
    else if (agcHoldSeconds > 0.0f)
    {
        agcHoldSeconds -= (float) blockSeconds;
    }
    else
    {
        agcGainDb += (0.0f - agcGainDb) * (float) (1.0 - std::exp (-kPauseDriftPerSecond * blockSeconds));
    }
}

void MarloProcessor::setCompressorForBlock (float target, float density) noexcept
{
    Compressor::Settings s;
    s.enabled = true;
    s.attackMs = std::clamp (params.level.attackMs.get(), 0.5f, 60.0f);
    s.releaseMs = std::clamp (params.level.releaseMs.get(), 20.0f, 800.0f);
    // A loudness target counts every channel's power, the side chain sees one channel's level:
    // the threshold sits where a voice on every channel at the target meets it, as in mono.
    const auto channelTarget = target - channelSumDb (isRmsStyle(), numChannels);
    s.thresholdDb = -10.5f * density + 5.5f + channelTarget;
    s.ratio = std::max (1.0f, 3.65f * density + 1.4f);
    s.kneeDb = 8.0f;
    s.makeupDb = std::max (0.0f, 6.6f * density - 0.8f);
    compressor.setSettings (s);
}
