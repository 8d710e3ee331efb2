/*
 * Measures the level of incoming audio and estimates how quiet and how loud its recent stretches
 * are. Each sample frame yields two powers, an unweighted mean over the channels and a K-weighted
 * sum over them, which feed slow and fast one-pole averages read back in dB. The unweighted power
 * is also summed into 50 ms blocks; blocks that are not near silence enter a ring, and percentiles
 * over that ring give the noise floor and the loud end. prepare() must come before process(),
 * since it sets the coefficients, the block length and the filter channels.
 */
#include "dsp/LoudnessAnalyzer.h"
#include "dsp/BiquadLanes.h"
#include "dsp/KWeighting.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

void LoudnessAnalyzer::prepare (double newSampleRate, int numChannels)
{
    // The comparison also sends NaN to 48 kHz, as it does a rate of exactly 8000.
    sampleRate = newSampleRate > 8000.0 ? newSampleRate : 48000.0;
    // One-pole step for a time constant of 0.3 s: after a jump in power the average has covered
    // about 63 % of it in that time. At 48 kHz the step is 1 - exp(-1 / 14400), about 0.0000694.
    rawCoeff = 1.0 - std::exp (-1.0 / (0.3 * sampleRate));
    kCoeff = 1.0 - std::exp (-1.0 / (0.4 * sampleRate));
    fastCoeff = 1.0 - std::exp (-1.0 / (kFastSeconds * sampleRate));
    // 50 ms in samples: 2400 at 48 kHz, 2205 at 44.1 kHz.
    blockLength = std::max (1, (int) std::lround (0.05 * sampleRate));
    shelf.prepare (std::max (1, numChannels));
    highPass.prepare (std::max (1, numChannels));
    shelf.setCoefficients (KWeighting::shelf (sampleRate));
    highPass.setCoefficients (KWeighting::highPass (sampleRate));
    reset();
}

// Clears the signal history but keeps coefficients and block length, so it can be called between
// streams without prepare(). The floor stays marked invalid until four blocks above the silence
// threshold have arrived, at least 0.2 s of audio.
void LoudnessAnalyzer::reset() noexcept
{
    rawPower = 0.0;
    kPower = 0.0;
    fastRawPower = fastKPower = 0.0;
    noiseFloor = kInitialNoiseFloor;
    floorValid = false;
    loudBlockPower = 0.0;
    recentFloorPower = recentMedianPower = recentLoudPower = 0.0;
    blockSum = 0.0;
    blockCount = 0;
    blockPowers.fill (0.0f);
    ringIndex = 0;
    ringCount = 0;
    shelf.reset();
    highPass.reset();
}

// Per sample: the channels' squares, unweighted (averaged) and K-weighted (summed).
// A non-finite sample counts as silence: one bad host sample must not leave the
// meters and the noise floor stuck (a NaN also breaks the ordering the percentile
// relies on).
void LoudnessAnalyzer::process (const juce::AudioBuffer<SampleType>& buffer) noexcept
{
    // Channels beyond the prepared count are ignored, as there is no filter state for them. With
    // none left nothing is processed, which also keeps the division by m away from 0.
    const auto m = std::min (buffer.getNumChannels(), shelf.getNumChannels());
#if defined(__SSE2__)
    if (m == 2)
    {
        processStereo (buffer.getReadPointer (0), buffer.getReadPointer (1), buffer.getNumSamples());
        return;
    }
#endif
    if (m > 0)
        processChannels (buffer.getArrayOfReadPointers(), m, buffer.getNumSamples());
}

// One sample's powers into the smoothed levels (kept in the caller's registers) and the block.
inline void LoudnessAnalyzer::addSample (double power, double weightedSquares, Levels& l) noexcept
{
    l.raw += (power - l.raw) * rawCoeff;
    l.weighted += (weightedSquares - l.weighted) * kCoeff;
    l.fastRaw += (power - l.fastRaw) * fastCoeff;
    l.fastWeighted += (weightedSquares - l.fastWeighted) * fastCoeff;
    blockSum += power;
    // The count carries over between process() calls, so block edges do not depend on the host's
    // buffer size.
    if (++blockCount >= blockLength)
        finishBlock();
}

void LoudnessAnalyzer::processChannels (const SampleType* const* channels, int m, int n) noexcept
{
    const auto shelfCoeffs = shelf.getCoefficients();
    const auto highPassCoeffs = highPass.getCoefficients();
    // finishBlock() can run in the middle of this loop while the members still hold the old
    // levels; it must not read them, as they are written back only after the last sample.
    Levels levels { rawPower, kPower, fastRawPower, fastKPower };
    for (int i = 0; i < n; ++i)
    {
        double squares = 0.0, weightedSquares = 0.0;
        for (int c = 0; c < m; ++c)
        {
            auto x = (double) channels[c][i];
            if (! std::isfinite (x))
                x = 0.0;
            const auto k = Biquad::processSample (highPassCoeffs, highPass.state[(size_t) c],
                                                  Biquad::processSample (shelfCoeffs, shelf.state[(size_t) c], x));
            squares += x * x;
            weightedSquares += k * k;
        }
        addSample (squares / m, weightedSquares, levels);
    }
    rawPower = levels.raw;
    kPower = levels.weighted;
    fastRawPower = levels.fastRaw;
    fastKPower = levels.fastWeighted;
}

#if defined(__SSE2__)
// The same steps as processChannels with both channels in the two lanes of one register:
// every lane does the scalar code's operations in its order, so the sums are bit for bit
// the same.
void LoudnessAnalyzer::processStereo (const SampleType* left, const SampleType* right, int n) noexcept
{
    // Lane 0 carries channel 0 and lane 1 channel 1; the load below and the store at the end must
    // keep that order.
    auto lanes = [] (const Biquad& section) {
        const auto& c = section.getCoefficients();
        const auto& first = section.state[0];
        const auto& second = section.state[1];
        return BiquadLanes::from (c.b0, c.b1, c.b2, c.a1, c.a2, first.s1, first.s2, second.s1, second.s2);
    };
    auto shelfLanes = lanes (shelf), highPassLanes = lanes (highPass);
    const auto zero = _mm_setzero_pd();

    Levels levels { rawPower, kPower, fastRawPower, fastKPower };
    for (int i = 0; i < n; ++i)
    {
        // _mm_set_pd takes the upper lane first, so left lands in lane 0.
        auto x = _mm_set_pd ((double) right[i], (double) left[i]);
        x = _mm_and_pd (x, _mm_cmpeq_pd (_mm_sub_pd (x, x), zero)); // x - x is 0 only when x is finite
        const auto k = highPassLanes.run (shelfLanes.run (x));

        const auto squares = BiquadLanes::sumOfLanes (_mm_mul_pd (x, x));
        const auto weightedSquares = BiquadLanes::sumOfLanes (_mm_mul_pd (k, k));
        addSample (squares / 2, weightedSquares, levels);
    }
    rawPower = levels.raw;
    kPower = levels.weighted;
    fastRawPower = levels.fastRaw;
    fastKPower = levels.fastWeighted;
    // The lanes worked on copies of the filter state; without this the next buffer would start
    // from stale history.
    shelfLanes.store (shelf.state[0].s1, shelf.state[0].s2, shelf.state[1].s1, shelf.state[1].s2);
    highPassLanes.store (highPass.state[0].s1, highPass.state[0].s2, highPass.state[1].s1, highPass.state[1].s2);
}
#endif

void LoudnessAnalyzer::finishBlock() noexcept
{
    const auto meanSquare = blockSum / blockLength;
    blockSum = 0.0;
    blockCount = 0;
    // Near-silent blocks stay out of the ring, so a pause neither drags the floor down nor pushes
    // older blocks out. The sum and count are already cleared, so the next block starts fresh.
    if (meanSquare < kSilentBlockPower)
        return;

    blockPowers[(size_t) ringIndex] = (float) meanSquare;
    ringIndex = (ringIndex + 1) % kRingSize;
    ringCount = std::min (ringCount + 1, kRingSize);
    if (ringCount >= 4)
        updateNoiseFloor();
}

void LoudnessAnalyzer::updateNoiseFloor() noexcept
{
    // Only the entry at the percentile index matters, so a partial sort does.
    const auto count = (size_t) ringCount;
    std::copy_n (blockPowers.begin(), count, sortScratch.begin());
    // The 15th percentile by rounded index: with 4 entries 0.45 rounds to 0, the quietest block,
    // and the 95th below gives 2.85, rounded to 3, the loudest.
    const auto index = (size_t) std::clamp ((int) std::lround (0.15 * (ringCount - 1)), 0, ringCount - 1);
    std::nth_element (sortScratch.begin(), sortScratch.begin() + (std::ptrdiff_t) index, sortScratch.begin() + (std::ptrdiff_t) count);
    noiseFloor = (double) sortScratch[index];
    floorValid = true;

    // Every entry after the floor's is at least the floor, so the loud end is sought among them.
    const auto loudIndex = (size_t) std::clamp ((int) std::lround (0.95 * (ringCount - 1)), (int) index, ringCount - 1);
    if (loudIndex > index)
        std::nth_element (sortScratch.begin() + (std::ptrdiff_t) index + 1, sortScratch.begin() + (std::ptrdiff_t) loudIndex,
                          sortScratch.begin() + (std::ptrdiff_t) count);
    loudBlockPower = (double) sortScratch[loudIndex];

    // Until enough blocks are stored the recent figures keep the 0 that reset() gave them.
    if (ringCount < kRecentBlocks)
        return;
    // ringIndex is the next slot to write, so the newest block is one before it; adding kRingSize
    // keeps the index from going negative when it wraps. This overwrites the scratch copy, so the
    // whole-ring figures must be read out first.
    for (int k = 0; k < kRecentBlocks; ++k)
        sortScratch[(size_t) k] = blockPowers[(size_t) ((ringIndex - 1 - k + kRingSize) % kRingSize)];
    const auto recent = sortScratch.begin();
    const auto recentFloor = (size_t) std::lround (0.15 * (kRecentBlocks - 1));
    const auto recentLoud = (size_t) std::lround (0.95 * (kRecentBlocks - 1));
    std::nth_element (recent, recent + (std::ptrdiff_t) recentFloor, recent + kRecentBlocks);
    recentFloorPower = (double) sortScratch[recentFloor];
    const auto recentMedian = (size_t) (kRecentBlocks / 2);
    // Each selection leaves nothing smaller behind its element, so the next one searches only the
    // rest. This needs the three indices in rising order.
    std::nth_element (recent + (std::ptrdiff_t) recentFloor + 1, recent + (std::ptrdiff_t) recentMedian, recent + kRecentBlocks);
    recentMedianPower = (double) sortScratch[recentMedian];
    std::nth_element (recent + (std::ptrdiff_t) recentMedian + 1, recent + (std::ptrdiff_t) recentLoud, recent + kRecentBlocks);
    recentLoudPower = (double) sortScratch[recentLoud];
}

float LoudnessAnalyzer::getLevelDb (bool rmsStyle) const noexcept
{
    if (rmsStyle)
        return powerToDb (rawPower);
    // Clamped again after the offset, so that both styles share the same bottom of -100 dB.
    return kPower > 0.0 ? std::max (-100.0f, powerToDb (kPower) + (float) kLufsOffsetDb) : -100.0f;
}

float LoudnessAnalyzer::getFastLevelDb (bool rmsStyle) const noexcept
{
    if (rmsStyle)
        return powerToDb (fastRawPower);
    return fastKPower > 0.0 ? std::max (-100.0f, powerToDb (fastKPower) + (float) kLufsOffsetDb) : -100.0f;
}

float LoudnessAnalyzer::powerToDb (double power) noexcept
{
    // Zero and NaN both fail the test and read as -100 dB; a power of 0.01 gives -20 dB.
    return power > 0.0 ? std::max (-100.0f, (float) (10.0 * std::log10 (power))) : -100.0f;
}
