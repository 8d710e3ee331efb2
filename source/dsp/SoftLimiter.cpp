#include "dsp/SoftLimiter.h"
#include "dsp/WindowedSinc.h"

#include <limits>
#include <type_traits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
struct SpeedTimes
{
    double gainSeconds, releaseSeconds;
};

// AUTO, FAST, SMOOTH
constexpr SpeedTimes kSpeedTimes[] = { { 0.035, 0.140 }, { 0.018, 0.065 }, { 0.065, 0.260 } };

float onePole (double seconds, double sampleRate)
{
    return (float) std::exp (-1.0 / (seconds * sampleRate));
}

float linearFromDb (float db)
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

} // namespace

//==============================================================================
// A sinc windowed by a Kaiser window (beta 5) half the taps wide on each side, each
// phase scaled to unit gain at DC so a constant reads as itself. At 44.1 and 48 kHz
// this keeps the estimate within 0.1 dB of a BS.1770 meter's reading (12 taps per
// phase) for sines up to 0.45 of the rate, edges and noise; at 88.2 kHz and above the
// longer window matches the meters that oversample those rates twice with 24 taps.
void InterSamplePeakHistory::prepare (double sampleRate)
{
    tapsPerPhase = sampleRate >= 88200.0 ? kMaxTapsPerPhase : kMaxTapsPerPhase / 2;
    const auto halfWidth = (double) (tapsPerPhase / 2);
    const auto middle = getDelaySamples() - 1; // window index of the sample the estimate is for
    for (auto& t : taps)
        t.fill (0.0f);
    taps[(size_t) middle][0] = 1.0f;
    for (int lane = 1; lane < 4; ++lane)
    {
        std::array<float, kMaxTapsPerPhase> phase {};
        WindowedSinc::kaiserPhase (-middle - 0.25 * lane, tapsPerPhase, halfWidth, 5.0, WindowedSinc::Scaling::exact, phase.data());
        for (int t = 0; t < tapsPerPhase; ++t)
            taps[(size_t) t][(size_t) lane] = phase[(size_t) t];
    }
    reset();
}

//==============================================================================
SoftLimiter::SoftLimiter()
{
    updateSpeedCoefficients();
}

void SoftLimiter::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 48000.0;
    numChannels = std::clamp (newNumChannels, 1, InterSamplePeakHistory::kMaxChannels);
    delaySamples = delaySamplesFor (sampleRate);
    // A sample's peak estimate is complete getDelaySamples() after it entered the delay. A
    // required gain binds until the step before its slot is written again, so a ring this long
    // makes it bind exactly up to the step its own sample leaves the delay.
    peaks.prepare (sampleRate);
    lookaheadSamples = std::max (1, delaySamples - peaks.getDelaySamples() + 1);
    // The coefficients follow the speed already chosen, so a new rate keeps the speed.
    updateSpeedCoefficients();
    mixCoeff = (float) (1.0 - std::exp (-1.0 / (0.01 * sampleRate)));
    delay.assign ((size_t) (delaySamples * numChannels), SampleType (0));
    gainRing.assign ((size_t) lookaheadSamples, 1.0f);
    minimaGain.assign ((size_t) lookaheadSamples + 1, 1.0f);
    minimaSample.assign ((size_t) lookaheadSamples + 1, 0);
    distances.resize ((size_t) lookaheadSamples);
    for (int j = 0; j < lookaheadSamples; ++j)
        distances[(size_t) j] = (float) (j + 1);
    reset();
}

void SoftLimiter::reset() noexcept
{
    std::fill (delay.begin(), delay.end(), SampleType (0));
    std::fill (gainRing.begin(), gainRing.end(), 1.0f);
    peaks.reset();
    delayIndex = 0;
    ringIndex = 0;
    // The ring holds look-ahead ones; the newest of them stands for all.
    sampleNumber = 0;
    minimaFront = 0;
    minimaCount = minimaGain.empty() ? 0 : 1;
    if (minimaCount == 1)
    {
        minimaGain[0] = 1.0f;
        minimaSample[0] = -1;
    }
    gain = 1.0f;
    releaseState = 1.0f;
    gainReductionDb = 0.0f;
    mix = settings.enabled ? 1.0f : 0.0f;
    resting = false;
    warmUp = 0;
}

void SoftLimiter::setSettings (const Settings& wanted) noexcept
{
    settings.enabled = wanted.enabled;
    if (std::isfinite (wanted.ceilingDb))
    {
        settings.ceilingDb = wanted.ceilingDb;
        ceilingLin = linearFromDb (wanted.ceilingDb);
    }
    const auto speed = (Speed) std::clamp ((int) wanted.speed, (int) autoSpeed, (int) smoothSpeed);
    if (speed == settings.speed)
        return;
    settings.speed = speed;
    updateSpeedCoefficients();
}

void SoftLimiter::updateSpeedCoefficients() noexcept
{
    const auto& times = kSpeedTimes[settings.speed];
    gainCoeff = onePole (times.gainSeconds, sampleRate);
    releaseCoeff = onePole (times.releaseSeconds, sampleRate);
}

namespace
{
// One contiguous run of ring slots and their distances ahead. The attack candidate
// is the smallest of max(g0 + (r - g0) / d, r) over the required gains r below g0:
// the gain that follows the steepest straight ramp from g0 to any of them. A minimum
// does not depend on the order it is taken in, so four lanes at once give the same
// result as one slot after another.
struct ScanState
{
    float candidate = 1.0f;
    float smallest = std::numeric_limits<float>::max();
};

void scanRun (const float* required, const float* distance, int count, float g0, ScanState& state) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        const auto g = _mm_set1_ps (g0);
        const auto one = _mm_set1_ps (1.0f);
        auto candidate = _mm_set1_ps (state.candidate);
        auto smallest = _mm_set1_ps (state.smallest);
        for (; i + 4 <= count; i += 4)
        {
            const auto r = _mm_loadu_ps (required + i);
            const auto d = _mm_loadu_ps (distance + i);
            const auto ramp = _mm_max_ps (_mm_add_ps (g, _mm_div_ps (_mm_sub_ps (r, g), d)), r);
            const auto below = _mm_cmplt_ps (r, g);
            candidate = _mm_min_ps (candidate, _mm_or_ps (_mm_and_ps (below, ramp), _mm_andnot_ps (below, one)));
            smallest = _mm_min_ps (smallest, r);
        }
        alignas (16) float lanes[8];
        _mm_store_ps (lanes, candidate);
        _mm_store_ps (lanes + 4, smallest);
        state.candidate = std::min ({ lanes[0], lanes[1], lanes[2], lanes[3] });
        state.smallest = std::min ({ lanes[4], lanes[5], lanes[6], lanes[7] });
    }
#endif
    for (; i < count; ++i)
    {
        const auto r = required[i];
        if (r < g0)
            state.candidate = std::min (state.candidate, std::max (g0 + (r - g0) / distance[i], r));
        state.smallest = std::min (state.smallest, r);
    }
}
} // namespace

// Slots ringIndex + 1 .. end lie 1, 2, ... samples ahead, then slots 0 .. ringIndex
// (the newest, a whole look-ahead ahead).
SoftLimiter::RingScan SoftLimiter::scanRing (const float* ring, const float* distances, int length, int newestSlot,
                                             float g0) noexcept
{
    ScanState state;
    const auto firstRun = length - 1 - newestSlot;
    scanRun (ring + newestSlot + 1, distances, firstRun, g0, state);
    scanRun (ring, distances + firstRun, newestSlot + 1, g0, state);
    return { state.candidate, std::min (1.0f, state.smallest) };
}

// Drops the queue's entries that the new gain makes irrelevant (not smaller than it)
// and the one that left the ring, then appends the new gain.
void SoftLimiter::pushRequiredGain (float required) noexcept
{
    const auto capacity = (int) minimaGain.size();
    while (minimaCount > 0)
    {
        const auto back = (minimaFront + minimaCount - 1) % capacity;
        if (minimaGain[(size_t) back] < required)
            break;
        --minimaCount;
    }
    if (minimaCount > 0 && minimaSample[(size_t) minimaFront] <= sampleNumber - lookaheadSamples)
    {
        minimaFront = (minimaFront + 1) % capacity;
        --minimaCount;
    }
    const auto at = (size_t) ((minimaFront + minimaCount) % capacity);
    minimaGain[at] = required;
    minimaSample[at] = sampleNumber;
    ++minimaCount;
    ++sampleNumber;
}

// Off and faded out: the output is the delayed input, exactly what the crossfade gives
// at mix 0, and the peak estimate and the gain rest, from startSample on.
void SoftLimiter::restAsDelay (juce::AudioBuffer<SampleType>& buffer, int channels, int startSample) noexcept
{
    resting = true;
    warmUp = 0;
    gainReductionDb = 0.0f;
    auto* const* channelData = buffer.getArrayOfWritePointers();
    for (int i = startSample; i < buffer.getNumSamples(); ++i)
    {
        auto* slot = delay.data() + (size_t) (delayIndex * numChannels);
        for (int c = 0; c < channels; ++c)
            std::swap (slot[c], channelData[c][i]);
        delayIndex = delayIndex + 1 == delaySamples ? 0 : delayIndex + 1;
    }
}

// Back from rest: the gain starts afresh as after a reset (the delay keeps its samples) and
// the mix waits until every required gain in the ring comes from a complete estimate.
void SoftLimiter::wakeUp() noexcept
{
    resting = false;
    std::fill (gainRing.begin(), gainRing.end(), 1.0f);
    peaks.reset();
    minimaFront = 0;
    minimaCount = 1;
    minimaGain[0] = 1.0f;
    minimaSample[0] = sampleNumber - 1;
    gain = 1.0f;
    releaseState = 1.0f;
    warmUp = getWarmUpSamples();
}

void SoftLimiter::process (juce::AudioBuffer<SampleType>& buffer) noexcept
{
    if (gainRing.empty())
        return;

    const auto k = std::min (buffer.getNumChannels(), numChannels);
    const auto n = buffer.getNumSamples();
    if (! settings.enabled && mix == 0.0f)
    {
        restAsDelay (buffer, k, 0);
        return;
    }
    if (resting)
        wakeUp();
    auto* const* channelData = buffer.getArrayOfWritePointers();
    const auto mixTarget = settings.enabled ? 1.0f : 0.0f;
    std::array<SampleType, InterSamplePeakHistory::kMaxChannels> delayed {};
    float smallestOutGain = 1.0f;
    // Fading out, the limiter rests from the sample after its mix drops to 0, wherever the
    // block ends: the rest then starts at the same place in the stream for any block size.
    int restsFrom = n;

    // The inter-sample peaks of a chunk are estimated before the chunk's samples are
    // overwritten with the delayed output.
    constexpr int chunk = 64;
    std::array<float, chunk> chunkPeaks {};
    std::array<float, chunk> channelPeaks {};
    for (int i = 0; i < n; ++i)
    {
        const auto inChunk = i % chunk;
        if (inChunk == 0)
        {
            const auto length = std::min (chunk, n - i);
            chunkPeaks.fill (0.0f);
            for (int c = 0; c < k; ++c)
            {
                if constexpr (std::is_same_v<SampleType, float>)
                    peaks.pushBlock (c, channelData[c] + i, length, channelPeaks.data());
                else
                    for (int j = 0; j < length; ++j)
                        channelPeaks[(size_t) j] = peaks.push (c, (float) channelData[c][i + j]);
                for (int j = 0; j < length; ++j)
                    chunkPeaks[(size_t) j] = std::max (chunkPeaks[(size_t) j], channelPeaks[(size_t) j]);
            }
        }
        const auto peak = chunkPeaks[(size_t) inChunk];

        auto* slot = delay.data() + (size_t) (delayIndex * numChannels);
        for (int c = 0; c < k; ++c)
        {
            delayed[(size_t) c] = slot[c];
            slot[c] = channelData[c][i];
        }

        const auto required = (peak > 0.0f && ceilingLin < peak) ? ceilingLin / peak : 1.0f;
        gainRing[(size_t) ringIndex] = required;
        pushRequiredGain (required);

        const auto g0 = gain;
        const auto smallest = std::min (1.0f, minimaGain[(size_t) minimaFront]);
        const auto scan = smallest < g0 ? scanRing (gainRing.data(), distances.data(), lookaheadSamples, ringIndex, g0)
                                        : RingScan { 1.0f, smallest };
        if (g0 > scan.attackCandidate)
        {
            gain = scan.attackCandidate;
        }
        else
        {
            const auto m = scan.smallestRequired;
            releaseState = m + (releaseState - m) * releaseCoeff;
            const auto towardsNeeded = m + (g0 - m) * gainCoeff;
            gain = std::min (std::max (releaseState, g0), towardsNeeded);
        }

        float delayedPeak = 0.0f;
        for (int c = 0; c < k; ++c)
            delayedPeak = std::max (delayedPeak, (float) std::abs (delayed[(size_t) c]));
        const auto outGain = (delayedPeak > 0.0f && ceilingLin < delayedPeak * gain) ? ceilingLin / delayedPeak : gain;

        if (warmUp > 0)
            --warmUp;
        else
            mix += (mixTarget - mix) * mixCoeff;
        // Below 2^-25 the mix moves no sample by even half a step of its float, so it may as
        // well be 0 (without this it would stop at the smallest normal float, never resting).
        if (mixTarget == 0.0f && mix < 2.9802322e-8f)
            mix = 0.0f;
        for (int c = 0; c < k; ++c)
        {
            const auto d = delayed[(size_t) c];
            channelData[c][i] = d + (SampleType (outGain) * d - d) * SampleType (mix);
        }

        smallestOutGain = std::min (smallestOutGain, outGain);
        delayIndex = delayIndex + 1 == delaySamples ? 0 : delayIndex + 1;
        ringIndex = ringIndex + 1 == lookaheadSamples ? 0 : ringIndex + 1;
        if (mix == 0.0f && mixTarget == 0.0f)
        {
            restsFrom = i + 1;
            break;
        }
    }

    // The reduction is monotonic in the gain, so the block's smallest gain gives its largest reduction.
    const auto largestReductionDb = smallestOutGain <= 0.0f ? 120.0f : -std::max (20.0f * std::log10 (smallestOutGain), -120.0f);
    gainReductionDb = settings.enabled ? largestReductionDb : 0.0f;
    if (restsFrom < n)
        restAsDelay (buffer, k, restsFrom);
}

//==============================================================================
void SafetyClipper::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    peaks.prepare (newSampleRate);
}

void SafetyClipper::setSettings (const Settings& wanted) noexcept
{
    settings.enabled = wanted.enabled;
    settings.measure = wanted.measure;
    if (std::isfinite (wanted.ceilingDb))
    {
        settings.ceilingDb = wanted.ceilingDb;
        ceilingLin = linearFromDb (wanted.ceilingDb);
    }
}

void SafetyClipper::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), InterSamplePeakHistory::kMaxChannels);
    const auto n = buffer.getNumSamples();
    const auto knee = getKneeLinear();
    const auto span = std::max (ceilingLin - knee, 0.000001f);
    float overRatio = 1.0f;
    float peak = 0.0f;
    if (settings.measure && ! measuredLastBlock)
        peaks.reset();
    measuredLastBlock = settings.measure;

    for (int c = 0; c < channels; ++c)
    {
        auto* x = buffer.getWritePointer (c);
        if (settings.enabled)
            for (int i = 0; i < n; ++i)
            {
                const auto magnitude = std::abs (x[i]);
                if (magnitude > knee)
                {
                    const auto clipped = std::min (knee + span * std::tanh ((magnitude - knee) / span), ceilingLin);
                    if (magnitude > ceilingLin && ceilingLin > 0.0f)
                        overRatio = std::max (overRatio, magnitude / ceilingLin);
                    x[i] = std::copysign (clipped, x[i]);
                }
            }
        if (! settings.measure)
            continue;
        // The meter reads the clipped samples, a chunk of estimates at a time.
        std::array<float, 64> estimates {};
        for (int start = 0; start < n; start += (int) estimates.size())
        {
            const auto length = std::min ((int) estimates.size(), n - start);
            peaks.pushBlock (c, x + start, length, estimates.data());
            // Written so that a NaN sample cannot become the meter's peak.
            for (int i = 0; i < length; ++i)
                if (estimates[(size_t) i] > peak)
                    peak = estimates[(size_t) i];
        }
    }

    blockPeak = peak;
    clipDb = std::max (20.0f * std::log10 (overRatio), -100.0f);
}
