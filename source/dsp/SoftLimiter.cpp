#include "dsp/SoftLimiter.h"
#include "dsp/FadeRest.h"
#include "dsp/InterleavedDelay.h"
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
// A sinc windowed by a Kaiser window (beta 6) half the taps wide on each side, each phase
// scaled to unit gain at DC so a constant reads as itself. 48 taps keep every phase's gain
// within -0.01 / +0.015 dB of 1 up to 0.46 of the rate (the sibilance of a voice at 44.1 kHz
// reaches 20 kHz); 12 taps read such peaks several dB low.
void InterSamplePeakHistory::prepare (double sampleRate)
{
    // Half the window is the estimate's delay, which must leave the limiter a look-ahead.
    const auto lookaheadTaps = 2 * (int) (0.00125 * std::max (sampleRate, 0.0));
    tapsPerPhase = std::clamp (lookaheadTaps, 2, kMaxTapsPerPhase);
    const auto halfWidth = (double) (tapsPerPhase / 2);
    const auto middle = getDelaySamples() - 1; // window index of the sample the estimate is for
    for (auto& t : taps)
        t.fill (0.0f);
    taps[(size_t) middle][0] = 1.0f;
    firstTap.fill (0);
    endTap.fill (tapsPerPhase);
    for (int lane = 1; lane < kEighths; ++lane)
    {
        std::array<float, kMaxTapsPerPhase> phase {};
        WindowedSinc::kaiserPhase (-middle - (double) lane / kEighths, tapsPerPhase, halfWidth, 6.0, WindowedSinc::Scaling::exact,
                                   phase.data());
        for (int t = 0; t < tapsPerPhase; ++t)
            taps[(size_t) t][(size_t) lane] = phase[(size_t) t];
    }
    // The meter's phase p takes the 16 samples up to the one 8 after the middle, newest first.
    constexpr int meterAhead = WindowedSinc::kMeterTapsPerPhase / 2;
    const auto meterFits = middle + meterAhead < tapsPerPhase && middle + meterAhead + 1 >= WindowedSinc::kMeterTapsPerPhase;
    for (int p = 0; p < WindowedSinc::kMeterFactor; ++p)
    {
        const auto lane = kEighths + p;
        if (! meterFits)
        {
            endTap[(size_t) lane] = 0;
            continue;
        }
        std::array<float, WindowedSinc::kMeterTapsPerPhase> phase {};
        WindowedSinc::meterPhase (p, phase.data());
        for (int t = 0; t < WindowedSinc::kMeterTapsPerPhase; ++t)
            taps[(size_t) (middle + meterAhead - t)][(size_t) lane] = phase[(size_t) t];
        firstTap[(size_t) lane] = middle + meterAhead + 1 - WindowedSinc::kMeterTapsPerPhase;
        endTap[(size_t) lane] = middle + meterAhead + 1;
    }
    for (int lane = 1; lane < kPoints; ++lane)
        for (int t = 0; t < kMaxTapsPerPhase; ++t)
            laneTaps[(size_t) lane - 1][(size_t) t].fill (taps[(size_t) t][(size_t) lane]);
    gainBound = 0.0f;
    for (int lane = 1; lane < kPoints; ++lane)
    {
        std::array<float, kMaxTapsPerPhase> column {};
        for (int t = 0; t < tapsPerPhase; ++t)
            column[(size_t) t] = taps[(size_t) t][(size_t) lane];
        gainBound = std::max (gainBound, WindowedSinc::gainBound (column.data(), tapsPerPhase));
    }
    reset();
}

void InterSamplePeakHistory::allowWideVectors ([[maybe_unused]] bool allowed) noexcept
{
#if MARLO_PEAK_AVX
    useAvx = allowed && __builtin_cpu_supports ("avx");
#endif
}

void InterSamplePeakHistory::pushBlock (int channel, const float* x, int n, float* estimates, float floor) noexcept
{
    for (int start = 0; start < n; start += kChunk)
        pushChunk (channel, x + start, std::min (kChunk, n - start), estimates + start, floor);
}

void InterSamplePeakHistory::settleBefore (Channel& h) const noexcept
{
    alignas (16) std::array<float, kPoints> sums {};
    windowSums (h.samples.data() + h.position + 1, sums);
    float after = 0.0f;
    for (int lane = 1; lane < kPoints; ++lane)
        after = std::max (after, std::abs (sums[(size_t) lane]));
    h.before = after;
    h.beforeKnown = true;
}

// Group g holds the windows that start at line[g * group] .. line[g * group + group - 1]; it
// needs filtering unless its largest sample times the taps' bound stays at or below the floor.
// The line must be readable (zeros past its samples) up to a whole eight beyond lineLength.
int InterSamplePeakHistory::groupsToFilter (const float* line, int lineLength, int windows, int group, float floor,
                                            bool* wanted) const noexcept
{
    const auto groups = windows / group;
    if (floor < 0.0f)
    {
        std::fill (wanted, wanted + groups, true);
        return groups;
    }
    // The largest magnitude of each eight samples, then of the eights each group's windows cover.
    std::array<float, (kChunk + kMaxTapsPerPhase + 16) / 8> eights {};
    const auto eightCount = (lineLength + 7) / 8;
    for (int e = 0; e < eightCount; ++e)
    {
        auto largest = 0.0f;
        for (int i = 0; i < 8; ++i)
            largest = std::max (largest, std::abs (line[8 * e + i]));
        eights[(size_t) e] = largest;
    }
    int count = 0;
    for (int g = 0; g < groups; ++g)
    {
        const auto first = g * group, last = std::min (first + group - 1 + tapsPerPhase - 1, lineLength - 1);
        auto largest = 0.0f;
        for (int e = first / 8; e <= last / 8; ++e)
            largest = std::max (largest, eights[(size_t) e]);
        wanted[g] = ! (largest * gainBound <= floor);
        count += wanted[g] ? 1 : 0;
    }
    return count;
}

// A group that needs no filtering gets -1 for its points (below every magnitude).
#if defined(__SSE2__)
// The largest magnitude of the interpolated points after each of `count` (a multiple of 16)
// samples whose windows start at line[0], line[1], ...: one vector holds four successive
// windows' sums of one phase, so each lane sums its taps in push()'s order (the zero taps
// push() adds leave a finite sum as it is). wanted[i / 8]: whether windows i .. i + 7 are needed.
void InterSamplePeakHistory::largestPoints (const float* line, int count, const bool* wanted, float* after) const noexcept
{
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    for (int i = 0; i < count; i += 8)
    {
        if (! wanted[i / 8])
        {
            _mm_storeu_ps (after + i, _mm_set1_ps (-1.0f));
            _mm_storeu_ps (after + i + 4, _mm_set1_ps (-1.0f));
            continue;
        }
        const auto* window = line + i;
        // _mm_max_ps (b, a) is std::max (a, b), NaN and all: a NaN point is passed over as in push().
        auto largestA = _mm_setzero_ps(), largestB = _mm_setzero_ps();
        for (int lane = 1; lane < kPoints; ++lane)
        {
            const auto& phase = laneTaps[(size_t) lane - 1];
            auto a = _mm_setzero_ps(), b = _mm_setzero_ps();
            for (int t = firstTap[(size_t) lane]; t < endTap[(size_t) lane]; ++t)
            {
                const auto tap = _mm_load_ps (phase[(size_t) t].data());
                a = _mm_add_ps (a, _mm_mul_ps (tap, _mm_loadu_ps (window + t)));
                b = _mm_add_ps (b, _mm_mul_ps (tap, _mm_loadu_ps (window + 4 + t)));
            }
            largestA = _mm_max_ps (_mm_and_ps (a, magnitude), largestA);
            largestB = _mm_max_ps (_mm_and_ps (b, magnitude), largestB);
        }
        _mm_storeu_ps (after + i, largestA);
        _mm_storeu_ps (after + i + 4, largestB);
    }
}
#endif

#if MARLO_PEAK_AVX
// largestPoints() eight windows to a vector: the same operations in each lane (no fused
// multiply-add). wanted[i / 16]: whether windows i .. i + 15 are needed.
__attribute__ ((target ("avx"))) void InterSamplePeakHistory::largestPointsAvx (const float* line, int count, const bool* wanted,
                                                                                float* after) const noexcept
{
    const auto magnitude = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7fffffff));
    for (int i = 0; i < count; i += 16)
    {
        if (! wanted[i / 16])
        {
            _mm256_storeu_ps (after + i, _mm256_set1_ps (-1.0f));
            _mm256_storeu_ps (after + i + 8, _mm256_set1_ps (-1.0f));
            continue;
        }
        const auto* window = line + i;
        auto largestA = _mm256_setzero_ps(), largestB = _mm256_setzero_ps();
        for (int lane = 1; lane < kPoints; ++lane)
        {
            auto a = _mm256_setzero_ps(), b = _mm256_setzero_ps();
            for (int t = firstTap[(size_t) lane]; t < endTap[(size_t) lane]; ++t)
            {
                const auto tap = _mm256_broadcast_ss (&taps[(size_t) t][(size_t) lane]);
                a = _mm256_add_ps (a, _mm256_mul_ps (tap, _mm256_loadu_ps (window + t)));
                b = _mm256_add_ps (b, _mm256_mul_ps (tap, _mm256_loadu_ps (window + 8 + t)));
            }
            largestA = _mm256_max_ps (_mm256_and_ps (a, magnitude), largestA);
            largestB = _mm256_max_ps (_mm256_and_ps (b, magnitude), largestB);
        }
        _mm256_storeu_ps (after + i, largestA);
        _mm256_storeu_ps (after + i + 8, largestB);
    }
}
#endif

// The sample's own point (lane 0 of push(), a single tap of 1 among
// zeros) reads as that sample exactly while the window is finite; any inf or NaN in the chunk
// makes it a NaN there, so such a chunk takes push()'s own steps.
void InterSamplePeakHistory::pushChunk (int channel, const float* x, int n, float* estimates, float floor) noexcept
{
#if defined(__SSE2__)
    auto& h = history[(size_t) channel];
    const auto windowLength = tapsPerPhase;
    const auto older = windowLength - 1; // samples of the history each chunk needs before x

    // The line holds the history's older samples, then x, then zeros up to a whole step of
    // sixteen estimates (two vectors per phase, enough sums in flight to hide the adds' latency)
    // and on to a whole eight, for the groups' largest samples.
    alignas (32) std::array<float, kChunk + kMaxTapsPerPhase + 16> line;
    std::copy (h.samples.data() + h.position + 2, h.samples.data() + h.position + 1 + windowLength, line.data());
    std::copy (x, x + n, line.data() + older);
    const auto rounded = (n + 15) & ~15;
    const auto lineLength = older + rounded;
    std::fill (line.data() + older + n, line.data() + ((lineLength + 7) & ~7), 0.0f);

    auto nonFinite = _mm_setzero_ps();
    {
        const auto zero = _mm_setzero_ps();
        int i = 0;
        for (; i + 4 <= older + n; i += 4)
        {
            const auto v = _mm_load_ps (line.data() + i);
            nonFinite = _mm_or_ps (nonFinite, _mm_cmpneq_ps (_mm_sub_ps (v, v), zero));
        }
        for (; i < older + n; ++i)
            if (! std::isfinite (line[(size_t) i]))
                nonFinite = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    }
    if (_mm_movemask_ps (nonFinite) != 0)
    {
        for (int i = 0; i < n; ++i)
            estimates[i] = push (channel, x[i]);
        return;
    }

    // afters[1 + j]: the largest interpolated point after the sample of estimate j; afters[0]
    // the one before the chunk. An estimate is the largest of its sample, its points after and
    // the points after the previous sample. A point left as a bound under an earlier floor
    // counts as unneeded (-1) if that floor is not above this one.
    if (! h.beforeKnown && h.before > floor)
        settleBefore (h);
    alignas (32) std::array<float, kChunk + 16 + 8> afters;
    afters[0] = h.beforeKnown ? h.before : -1.0f;
    std::array<bool, kChunk / 8> wanted;
 #if MARLO_PEAK_AVX
    if (useAvx)
    {
        if (groupsToFilter (line.data(), lineLength, rounded, 16, floor, wanted.data()) > 0)
            largestPointsAvx (line.data(), rounded, wanted.data(), afters.data() + 1);
        else
            std::fill (afters.data() + 1, afters.data() + 1 + rounded, -1.0f);
    }
    else
 #endif
    {
        if (groupsToFilter (line.data(), lineLength, rounded, 8, floor, wanted.data()) > 0)
            largestPoints (line.data(), rounded, wanted.data(), afters.data() + 1);
        else
            std::fill (afters.data() + 1, afters.data() + 1 + rounded, -1.0f);
    }

    const auto middle = getDelaySamples() - 1;
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    alignas (16) std::array<float, kChunk + 16> out;
    for (int i = 0; i < n; i += 4)
    {
        // _mm_max_ps (b, a) is std::max (a, b), NaN and all, as push() takes them.
        const auto own = _mm_add_ps (_mm_setzero_ps(), _mm_mul_ps (_mm_set1_ps (1.0f), _mm_loadu_ps (line.data() + i + middle)));
        const auto around = _mm_max_ps (_mm_loadu_ps (afters.data() + 1 + i), _mm_loadu_ps (afters.data() + i));
        _mm_store_ps (out.data() + i, _mm_max_ps (_mm_and_ps (own, magnitude), around));
    }
    std::copy (out.data(), out.data() + n, estimates);
    h.beforeKnown = afters[(size_t) n] >= 0.0f;
    h.before = h.beforeKnown ? afters[(size_t) n] : floor;

    // The history ends as n pushes leave it: the position moved on by n, the last samples in place.
    const auto kept = std::min (n, windowLength);
    auto position = (h.position + n - kept) % windowLength;
    for (int i = n - kept; i < n; ++i)
    {
        position = position + 1 >= windowLength ? 0 : position + 1;
        h.samples[(size_t) position] = h.samples[(size_t) (position + windowLength)] = x[i];
    }
    h.position = position;
#else
    for (int i = 0; i < n; ++i)
        estimates[i] = push (channel, x[i]);
#endif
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
// One contiguous run of ring slots and their distances ahead. A minimum does not depend
// on the order it is taken in, so four lanes at once give the same result as one slot
// after another.
float scanRun (const float* required, const float* distance, int count, float g0, float candidate) noexcept
{
    int i = 0;
#if defined(__SSE2__)
    if (count >= 4)
    {
        const auto g = _mm_set1_ps (g0);
        const auto one = _mm_set1_ps (1.0f);
        auto lanes = _mm_set1_ps (candidate);
        for (; i + 4 <= count; i += 4)
        {
            const auto r = _mm_loadu_ps (required + i);
            const auto d = _mm_loadu_ps (distance + i);
            const auto ramp = _mm_max_ps (_mm_add_ps (g, _mm_div_ps (_mm_sub_ps (r, g), d)), r);
            const auto below = _mm_cmplt_ps (r, g);
            lanes = _mm_min_ps (lanes, _mm_or_ps (_mm_and_ps (below, ramp), _mm_andnot_ps (below, one)));
        }
        alignas (16) float values[4];
        _mm_store_ps (values, lanes);
        candidate = std::min ({ values[0], values[1], values[2], values[3] });
    }
#endif
    for (; i < count; ++i)
    {
        const auto r = required[i];
        if (r < g0)
            candidate = std::min (candidate, std::max (g0 + (r - g0) / distance[i], r));
    }
    return candidate;
}
} // namespace

// Slots ringIndex + 1 .. end lie 1, 2, ... samples ahead, then slots 0 .. ringIndex
// (the newest, a whole look-ahead ahead).
float SoftLimiter::scanRing (const float* ring, const float* distances, int length, int newestSlot, float g0,
                             int nearest) noexcept
{
    nearest = std::clamp (nearest, 0, length);
    const auto firstRun = std::min (length - 1 - newestSlot, nearest);
    const auto candidate = scanRun (ring + newestSlot + 1, distances, firstRun, g0, 1.0f);
    return scanRun (ring, distances + firstRun, nearest - firstRun, g0, candidate);
}

// Off and faded out: the output is the delayed input, exactly what the crossfade gives
// at mix 0, and the peak estimate and the gain rest, from startSample on.
void SoftLimiter::restAsDelay (juce::AudioBuffer<SampleType>& buffer, int channels, int startSample) noexcept
{
    resting = true;
    warmUp = 0;
    gainReductionDb = 0.0f;
    delayIndex = exchangeWithInterleavedRing (delay.data(), numChannels, delaySamples, delayIndex,
                                              buffer.getArrayOfWritePointers(), channels, startSample, buffer.getNumSamples());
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

// The sample loop keeps the state in locals: the stores to the buffer and the rings could
// otherwise alias the members and force a reload of each after every store. Channels is the
// channel count when it is fixed at compile time (0: k at run time). Returns the sample the
// limiter rests from, n when it does not.
template <int Channels>
int SoftLimiter::limit (SampleType* const* channelData, int k, int n, float& smallestOutGain) noexcept
{
    if constexpr (Channels > 0)
        k = Channels;
    const auto mixTarget = settings.enabled ? 1.0f : 0.0f;
    const auto ceiling = ceilingLin;
    // The gain moves while a loud stretch passes the meters' interpolators, which weigh the
    // neighbouring samples at their own gains; aiming this little below the ceiling keeps
    // such a point under it too (the hard check on each sample stays at the ceiling).
    const auto aim = ceilingLin * kAimBelowCeiling;
    const auto attackFollow = gainCoeff, releaseFollow = releaseCoeff, mixStep = mixCoeff;
    const auto length = lookaheadSamples, delayLength = delaySamples, stride = numChannels;
    const auto capacity = (int) minimaGain.size();
    auto* const delayLine = delay.data();
    auto* const ring = gainRing.data();
    const auto* const distance = distances.data();
    auto* const queueGain = minimaGain.data();
    auto* const queueSample = minimaSample.data();
    auto queueFront = minimaFront, queueCount = minimaCount;
    auto number = sampleNumber;
    auto g = gain, release = releaseState, mixNow = mix;
    auto dIndex = delayIndex, rIndex = ringIndex, warm = warmUp;
    auto smallestOut = smallestOutGain;
    int restsFrom = n;

    // The inter-sample peaks of a chunk are estimated before the chunk's samples are
    // overwritten with the delayed output.
    constexpr int chunk = 64;
    std::array<float, chunk> chunkPeaks {};
    std::array<float, chunk> channelPeaks {};
    std::array<SampleType, InterSamplePeakHistory::kMaxChannels> delayed {};
    for (int start = 0; start < n && restsFrom == n; start += chunk)
    {
        const auto chunkLength = std::min (chunk, n - start);
        chunkPeaks.fill (0.0f);
        for (int c = 0; c < k; ++c)
        {
            // Only an estimate above the aim asks for a gain below 1.
            if constexpr (std::is_same_v<SampleType, float>)
                peaks.pushBlock (c, channelData[c] + start, chunkLength, channelPeaks.data(), aim);
            else
                for (int j = 0; j < chunkLength; ++j)
                    channelPeaks[(size_t) j] = peaks.push (c, (float) channelData[c][start + j]);
            for (int j = 0; j < chunkLength; ++j)
                chunkPeaks[(size_t) j] = std::max (chunkPeaks[(size_t) j], channelPeaks[(size_t) j]);
        }

        for (int j = 0; j < chunkLength; ++j)
        {
            const auto i = start + j;
            const auto peak = chunkPeaks[(size_t) j];

            auto* slot = delayLine + (size_t) (dIndex * stride);
            for (int c = 0; c < k; ++c)
            {
                delayed[(size_t) c] = slot[c];
                slot[c] = channelData[c][i];
            }

            const auto required = (peak > 0.0f && aim < peak) ? aim / peak : 1.0f;
            ring[rIndex] = required;

            // The minimum queue: drop the entries the new gain makes irrelevant (not smaller
            // than it) and the one that left the ring, then append the new gain.
            {
                auto back = queueFront + queueCount - 1;
                back -= back >= capacity ? capacity : 0;
                while (queueCount > 0 && queueGain[back] >= required)
                {
                    --queueCount;
                    back = back == 0 ? capacity - 1 : back - 1;
                }
                if (queueCount > 0 && queueSample[queueFront] <= number - length)
                {
                    queueFront = queueFront + 1 == capacity ? 0 : queueFront + 1;
                    --queueCount;
                }
                auto at = queueFront + queueCount;
                at -= at >= capacity ? capacity : 0;
                queueGain[at] = required;
                queueSample[at] = number;
                ++queueCount;
                ++number;
            }

            // The queue's front is the smallest required gain in the ring. Every slot at or beyond
            // its distance d ramps no steeper than the front's own slot (a larger r and a larger d
            // give a larger g0 + (r - g0) / d, rounding included), so only the slots nearer than d
            // need a scan for the attack candidate.
            const auto g0 = g;
            const auto front = queueGain[queueFront];
            const auto smallest = std::min (1.0f, front);
            auto attackCandidate = 1.0f;
            if (smallest < g0)
            {
                const auto frontDistance = length - (int) (number - 1 - queueSample[queueFront]);
                if (front < g0)
                    attackCandidate = std::max (g0 + (front - g0) / distance[frontDistance - 1], front);
                attackCandidate = std::min (attackCandidate, scanRing (ring, distance, length, rIndex, g0, frontDistance - 1));
            }
            if (g0 > attackCandidate)
            {
                g = attackCandidate;
            }
            else
            {
                const auto m = smallest;
                release = m + (release - m) * releaseFollow;
                const auto towardsNeeded = m + (g0 - m) * attackFollow;
                g = std::min (std::max (release, g0), towardsNeeded);
            }

            float delayedPeak = 0.0f;
            for (int c = 0; c < k; ++c)
                delayedPeak = std::max (delayedPeak, (float) std::abs (delayed[(size_t) c]));
            const auto outGain = (delayedPeak > 0.0f && ceiling < delayedPeak * g) ? ceiling / delayedPeak : g;

            if (warm > 0)
                --warm;
            else
                mixNow += (mixTarget - mixNow) * mixStep;
            if (mixTarget == 0.0f && mixNow < kNegligibleMix)
                mixNow = 0.0f;
            for (int c = 0; c < k; ++c)
            {
                const auto d = delayed[(size_t) c];
                channelData[c][i] = d + (SampleType (outGain) * d - d) * SampleType (mixNow);
            }

            smallestOut = std::min (smallestOut, outGain);
            dIndex = dIndex + 1 == delayLength ? 0 : dIndex + 1;
            rIndex = rIndex + 1 == length ? 0 : rIndex + 1;
            if (mixNow == 0.0f && mixTarget == 0.0f)
            {
                restsFrom = i + 1;
                break;
            }
        }
    }

    minimaFront = queueFront;
    minimaCount = queueCount;
    sampleNumber = number;
    gain = g;
    releaseState = release;
    mix = mixNow;
    delayIndex = dIndex;
    ringIndex = rIndex;
    warmUp = warm;
    smallestOutGain = smallestOut;
    return restsFrom;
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
    // Fading out, the limiter rests from the sample after its mix drops to 0, wherever the
    // block ends: the rest then starts at the same place in the stream for any block size.
    float smallestOutGain = 1.0f;
    auto* const* channelData = buffer.getArrayOfWritePointers();
    const auto restsFrom = k == 2 ? limit<2> (channelData, k, n, smallestOutGain)
                         : k == 1 ? limit<1> (channelData, k, n, smallestOutGain)
                                  : limit<0> (channelData, k, n, smallestOutGain);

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
            // Estimates that cannot pass the peak so far need not be computed.
            peaks.pushBlock (c, x + start, length, estimates.data(), peak);
            // Written so that a NaN sample cannot become the meter's peak.
            for (int i = 0; i < length; ++i)
                if (estimates[(size_t) i] > peak)
                    peak = estimates[(size_t) i];
        }
    }

    blockPeak = peak;
    clipDb = std::max (20.0f * std::log10 (overRatio), -100.0f);
}
