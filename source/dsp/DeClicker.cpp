#include "dsp/DeClicker.h"
#include "dsp/AlsoForAvx.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define MARLO_DECLICK_AVX 1
#endif

namespace
{
// The scanned hop's level comes from kPastHops hops before it and kFutureHops after it,
// leaving out kGuardHops on either side, where a click's own error may reach.
constexpr int kGuardHops = 1;
constexpr int kPastHops = 8;
constexpr int kFutureHops = 3;
// The interpolation error of a hop needs the prediction error of the next one: the scanned
// hop is this many hops behind the newest.
constexpr int kScanLagHops = 1 + kGuardHops + kFutureHops;
// The model that whitens a hop has learnt the hops up to this many before it: a click up to
// that long is never learnt before it is found and repaired, and what the model learns of a
// hop is the hop as repaired.
constexpr int kModelLagHops = kScanLagHops + 2;

constexpr int kGapTolerance = 24; // samples below the extension threshold that still join one click
constexpr int kMarginSamples = 2; // repaired beside the click
// A repair must land before its first sample is played: a stretch that closes in the
// scanned hop starts at most this far before it.
static_assert ((kScanLagHops + 1) * DeClicker::kHopSize + kGapTolerance + kMarginSamples + DeClicker::kMaxGapSamples
               <= DeClicker::kLatencySamples);

constexpr float kExtendThreshold = 3.5f; // times the local level: part of a stretch once it is above
constexpr float kDetectFloor = 1.0e-3f;  // interpolation errors below this (-60 dBFS) are never clicks
constexpr float kExtendFloor = 3.0e-4f;
constexpr float kLocateShare = 0.1f;   // a click's ends: where its two-sided error falls below this share of its peak
constexpr float kKeptBandShare = 0.6f; // the input is kept below this share of the HF focus
constexpr float kTailOverLevel = 9.0f; // a click's tail: its power above 9 times (10 dB) the level before it,
constexpr float kTailDepth = 1.0e-3f;  // ... and above -30 dB of its peak,
constexpr int kTailGapSamples = 16;    // ... with gaps no longer than this

constexpr int kHopsPerFit = 4;
constexpr double kModelSeconds = 0.03;           // the model's window
constexpr double kRecentSeconds = 0.005;         // its newest part, longer than most pitch periods
constexpr float kLevelDrop = 10.0f;              // 10 dB: older hops louder than the newest part by more end the window
constexpr double kPitchContextSeconds = 0.0135;  // the longest pitch period looked back over (74 Hz)
constexpr double kShortestPeriodSeconds = 0.002; // the shortest (500 Hz)
constexpr double kLagBandwidthHz = 50.0;         // Gaussian lag window: no resonance sharper than this
constexpr double kWhiteNoiseCorrection = 1.0e-6; // -60 dB: the model whitens no deeper
constexpr double kSilentLag = 1.0e-12;           // digital silence fits the identity

constexpr float kMixCoeff = 0.005f; // per-sample on/off smoothing, about 200 samples
constexpr float kMixSnap = 1.0e-6f; // closer than this to its target, the mix lands on it

// Both thresholds fall with the sensitivity alike, so that more sensitive finds a superset.
// On the local level of the detection signal: 72 exp (-1.26 s), 36 at the default 0.55.
float levelThresholdFor (float sensitivity) noexcept
{
    return 72.0f * std::exp (-1.26f * sensitivity);
}

// On the loudest error of the pitch periods around: 6 exp (-1.26 s), 3 at the default.
float pulseThresholdFor (float sensitivity) noexcept
{
    return 6.0f * std::exp (-1.26f * sensitivity);
}

int ringIndex (int64_t sample) noexcept
{
    return (int) (sample & 4095);
}

template <typename Ring>
void copyFromRing (const Ring& ring, int64_t first, int count, float* out) noexcept
{
    const auto start = ringIndex (first), firstPiece = std::min (count, (int) ring.size() - start);
    std::copy_n (ring.begin() + start, firstPiece, out);
    std::copy_n (ring.begin(), count - firstPiece, out + firstPiece);
}

// The fifth smallest of eight values (their upper median) by a sorting network: no branch
// to mispredict, and the value nth_element finds where none is NaN.
float fifthSmallestOfEight (std::array<float, 8> v) noexcept
{
    constexpr std::pair<int, int> kExchanges[] = { { 0, 2 }, { 1, 3 }, { 4, 6 }, { 5, 7 }, { 0, 4 }, { 1, 5 }, { 2, 6 }, { 3, 7 }, { 0, 1 }, { 2, 3 }, { 4, 5 }, { 6, 7 }, { 2, 4 }, { 3, 5 }, { 1, 4 }, { 3, 6 }, { 1, 2 }, { 3, 4 }, { 5, 6 } };
    for (const auto& [a, b] : kExchanges)
    {
        const auto low = std::min (v[(size_t) a], v[(size_t) b]), high = std::max (v[(size_t) a], v[(size_t) b]);
        v[(size_t) a] = low;
        v[(size_t) b] = high;
    }
    return v[4];
}

float medianOfThree (float a, float b, float c) noexcept
{
    return std::max (std::min (a, b), std::min (std::max (a, b), c));
}

// The k-th smallest of the first n values, n at most 8.
float kthSmallest (std::array<float, 8> values, int n, int k) noexcept
{
    std::nth_element (values.begin(), values.begin() + k, values.begin() + n);
    return values[(size_t) k];
}

#if MARLO_DECLICK_AVX
// The hop's filters eight samples or eight lags at a time. Each output is summed in the
// order of the plain loops, product then sum (no fused multiply-add), so both paths give
// the same result bit for bit.

// One hop's 32 sums in four vectors: sums[i] += factor p[8 i ..].
__attribute__ ((target ("avx"))) inline void addProducts (__m256 (&sums)[4], __m256 factor, const float* p) noexcept
{
    for (int i = 0; i < 4; ++i)
        sums[i] = _mm256_add_ps (sums[i], _mm256_mul_ps (factor, _mm256_loadu_ps (p + 8 * i)));
}

__attribute__ ((target ("avx"))) inline void storeSums (const __m256 (&sums)[4], float* out) noexcept
{
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_ps (out + 8 * i, sums[i]);
}

// out[n] += taps[k] x[n + direction k] for k = firstTap .. lastTap, n over one hop.
__attribute__ ((target ("avx"))) void avxAccumulateTaps (const float* taps, int firstTap, int lastTap, const float* x,
                                                         int direction, float* out) noexcept
{
    static_assert (DeClicker::kHopSize == 32);
    __m256 sums[4] = { _mm256_loadu_ps (out), _mm256_loadu_ps (out + 8), _mm256_loadu_ps (out + 16), _mm256_loadu_ps (out + 24) };
    for (int k = firstTap; k <= lastTap; ++k)
        addProducts (sums, _mm256_set1_ps (taps[k]), x + direction * k);
    storeSums (sums, out);
}

// sums[k] = the sum over the hop's n of x[n] x[n - k], k < lags, with reversed the hop and
// the samples before it in reverse order (x[n - k] = reversed[hop - 1 - n + k]). Lags 0 .. 31
// in four vectors of eight side by side (sums past `lags` are not used), lag 32 alone.
__attribute__ ((target ("avx"))) void avxLagProducts (const float* x, const float* reversed, int lags, float* sums) noexcept
{
    constexpr int hop = DeClicker::kHopSize;
    static_assert ((hop - 1) + 31 < hop + DeClicker::kMaxOrder, "the last lane reads inside the reversed frame");
    __m256 lanes[4] = { _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps() };
    for (int n = 0; n < hop; ++n)
        addProducts (lanes, _mm256_set1_ps (x[n]), reversed + (hop - 1 - n));
    storeSums (lanes, sums);
    for (int k = 32; k < lags; ++k)
    {
        float sum = 0.0f;
        for (int n = 0; n < hop; ++n)
            sum += x[n] * reversed[hop - 1 - n + k];
        sums[k] = sum;
    }
}
#endif

} // namespace

void DeClicker::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);
    allowWideVectors (true);

    // Half a millisecond of prediction holds the formants of a voice at any rate.
    order = std::clamp ((int) std::lround (sampleRate / 2000.0), 16, kMaxOrder);
    contextHops = std::clamp ((int) std::lround (kPitchContextSeconds * sampleRate / kHopSize), 4,
                              kHopSlots - 2 * (kGuardHops + 1) - kFutureHops - kPastHops - kMaxRunSamples / kHopSize - 2);
    for (int k = 0; k <= kMaxOrder; ++k)
    {
        const auto x = 2.0 * std::numbers::pi * kLagBandwidthHz * k / sampleRate;
        lagWindow[(size_t) k] = std::exp (-0.5 * x * x);
    }
    // The model window: a half Hann over windowHops hops, the newest weighing most.
    windowHops = std::clamp ((int) std::lround (kModelSeconds * sampleRate / kHopSize), 8, kLagSlots - 1);
    recentHops = std::clamp ((int) std::lround (kRecentSeconds * sampleRate / kHopSize), 2, windowHops);
    shortestPeriodHops = std::max (1 + kGuardHops, (int) std::lround (kShortestPeriodSeconds * sampleRate / kHopSize));
    interpolator.prepare (kMaxGapSamples, kMaxOrder);
    detectionEdgeHz = 0.0; // the high-pass is designed afresh for the rate
    setSettings (settings);

    chans.resize ((size_t) numChannels);
    reset();
}

void DeClicker::allowWideVectors ([[maybe_unused]] bool allowed) noexcept
{
#if MARLO_DECLICK_AVX
    useAvx = allowed && __builtin_cpu_supports ("avx");
#endif
}

void DeClicker::reset() noexcept
{
    for (auto& ch : chans)
        clearChannel (ch);
    clickCount = 0;
    clickEvent = false;
}

void DeClicker::clearChannel (Chan& ch) noexcept
{
    ch.inRing.fill (0.0f);
    ch.wetRing.fill (0.0f);
    ch.samplesIn = 0;
    ch.hopFill = 0;
    ch.mix = 1.0f;
    ch.idle = false;
    ch.warmUpSamples = 0;
    clearAnalysis (ch);
}

void DeClicker::clearAnalysis (Chan& ch) noexcept
{
    ch.detectRing.fill (0.0f);
    ch.hopsSeen = 0;
    for (auto& l : ch.hopLags)
        l.fill (0.0f);
    ch.windowLags.fill (0.0);
    ch.learntHop = 0;
    for (auto& m : ch.models)
    {
        m.fill (0.0);
        m[0] = 1.0;
    }
    ch.forwardError.fill (0.0f);
    ch.highPass = {};
    ch.hopLevels.fill (0.0f);
    ch.hopPeaks.fill (0.0f);
    ch.hopErrorPowers.fill (0.0f);
    ch.run = {};
    ch.lastClickAt = std::numeric_limits<int64_t>::min() / 2;
}

void DeClicker::setSettings (const Settings& wanted) noexcept
{
    const auto s = wanted; // prepare passes the stored settings back in
    settings.enabled = s.enabled;
    settings.listen = s.listen;
    if (std::isfinite (s.sensitivity))
        settings.sensitivity = std::clamp (s.sensitivity, 0.0f, 1.0f);
    if (std::isfinite (s.reduceDb))
        settings.reduceDb = std::clamp (s.reduceDb, 6.0f, 36.0f);
    if (std::isfinite (s.hfFocus))
        settings.hfFocus = std::clamp (s.hfFocus, 0.0f, 1.0f);

    levelThreshold = levelThresholdFor (settings.sensitivity);
    pulseThreshold = pulseThresholdFor (settings.sensitivity);
    floorGain = std::pow (10.0f, -settings.reduceDb / 20.0f);
    const auto edgeHz = 1400.0 + 2000.0 * settings.hfFocus;
    if (edgeHz != detectionEdgeHz)
        highPassCoefficients = BiquadCoefficients::highPass (sampleRate, edgeHz, 1.0 / std::numbers::sqrt2);
    detectionEdgeHz = edgeHz;
}

bool DeClicker::takeClickEvent() noexcept
{
    const auto event = clickEvent;
    clickEvent = false;
    return event;
}

void DeClicker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), (int) chans.size());
    for (int c = 0; c < channels; ++c)
        processChannel (chans[(size_t) c], buffer.getWritePointer (c), buffer.getNumSamples(), c == 0);
}

// Detection starts once every level and pitch period it compares with has been analysed.
int DeClicker::detectFromHops() const noexcept
{
    return kScanLagHops + contextHops + kGuardHops + kPastHops + 4;
}

// Switched on from idle, the mix waits until every model window and every level it compares
// with hold only hops analysed since: every sample played after this long is repaired as it
// would have been had the unit never gone idle.
int DeClicker::getWarmUpSamples() const noexcept
{
    return (detectFromHops() + windowHops + kModelLagHops + 2) * kHopSize + kLatencySamples;
}

void DeClicker::processChannel (Chan& ch, float* data, int numSamples, bool countsClicks) noexcept
{
    if (! settings.enabled && ch.mix == 0.0f)
    {
        ch.warmUpSamples = 0;
        runIdle (ch, data, numSamples);
        return;
    }
    if (ch.idle)
        startWarmUp (ch);

    const auto target = settings.enabled ? 1.0f : 0.0f;
    const auto playsRemoved = settings.enabled && settings.listen;
    auto write = ringIndex (ch.samplesIn);
    auto mix = ch.mix;
    // Fading out, the channel goes idle from the sample after its mix lands on 0, wherever
    // the block ends: the rest then starts at the same place in the stream for any block size.
    auto idleFrom = numSamples;
    // One sample into the rings and out of them, mixed at `mixNow`.
    const auto step = [&] (float x, float mixNow) noexcept {
        ch.inRing[(size_t) write] = x;
        ch.wetRing[(size_t) write] = x;
        const auto read = (write - kLatencySamples) & kRingMask;
        const auto dry = ch.inRing[(size_t) read];
        const auto wet = ch.wetRing[(size_t) read];
        write = (write + 1) & kRingMask;
        const auto y = dry + (wet - dry) * mixNow;
        return playsRemoved ? (dry - y) * kListenGain : y;
    };

    // Hop by hop: a hop is analysed once its last input is in. Its repairs land only on
    // samples not yet played, so reading the hop's outputs first gives what reading them
    // around it gives.
    for (int i = 0; i < numSamples;)
    {
        const auto end = std::min (numSamples, i + kHopSize - ch.hopFill);
        const auto from = i;
        // A click found while the mix still waits is not removed, so it is not counted: what
        // counts is the wait before the hop's last sample.
        auto waitBeforeLast = ch.warmUpSamples;
        auto stopped = false;
        if (mix == target && ch.warmUpSamples == 0)
        {
            // Settled: the ramp would leave the mix where it is.
            for (; i < end; ++i)
                data[i] = step (data[i], mix);
        }
        else
        {
            for (; i < end; ++i)
            {
                waitBeforeLast = ch.warmUpSamples;
                if (ch.warmUpSamples > 0)
                {
                    --ch.warmUpSamples;
                }
                else
                {
                    mix += (target - mix) * kMixCoeff;
                    if (std::abs (target - mix) < kMixSnap)
                        mix = target;
                }
                data[i] = step (data[i], mix);
                if (target == 0.0f && mix == 0.0f)
                {
                    ++i;
                    stopped = true;
                    break;
                }
            }
        }

        ch.samplesIn += i - from;
        ch.hopFill += i - from;
        if (ch.hopFill == kHopSize)
        {
            ch.hopFill = 0;
            runHop (ch, countsClicks && waitBeforeLast == 0);
        }
        if (stopped)
        {
            idleFrom = i;
            break;
        }
    }

    ch.mix = mix;
    if (idleFrom < numSamples)
        runIdle (ch, data + idleFrom, numSamples - idleFrom);
}

// Switched off and faded out: the output is the delayed input, exactly what the
// crossfade gives at mix 0, and the analysis rests.
void DeClicker::runIdle (Chan& ch, float* data, int numSamples) noexcept
{
    ch.idle = true;
    auto write = ringIndex (ch.samplesIn);
    for (int i = 0; i < numSamples; ++i)
    {
        ch.inRing[(size_t) write] = data[i];
        data[i] = ch.inRing[(size_t) ((write - kLatencySamples) & kRingMask)];
        write = (write + 1) & kRingMask;
    }
    ch.samplesIn += numSamples;
    ch.hopFill = (ch.hopFill + numSamples) % kHopSize;
}

// Back from idle: the dry delay kept the input the analysis reads, so it starts afresh on
// the same hop grid and the mix waits until it is warm.
void DeClicker::startWarmUp (Chan& ch) noexcept
{
    ch.idle = false;
    ch.wetRing = ch.inRing;
    clearAnalysis (ch);
    ch.warmUpSamples = getWarmUpSamples();
}

void DeClicker::runHop (Chan& ch, bool countsClicks) noexcept
{
    const auto hop = ch.samplesIn / kHopSize - 1; // the newest, complete hop
    whitenNewestHop (ch, hop);
    interpolationErrorOf (ch, hop - 1);
    ch.hopsSeen = std::min (ch.hopsSeen + 1, INT_MAX / 2);
    if (settings.enabled && ch.hopsSeen >= detectFromHops())
        scan (ch, hop - kScanLagHops, countsClicks);
    fitNextModel (ch, hop);
}

// Prediction error of the newest hop with the model fitted to the hops before it.
void DeClicker::whitenNewestHop (Chan& ch, int64_t hop) noexcept
{
    copyFromRing (ch.inRing, hop * kHopSize - order, kHopSize + order, frame.data());

    const auto& model = ch.models[(size_t) (hop % kModelSlots)];
    for (int k = 0; k <= order; ++k)
        filter[(size_t) k] = (float) model[(size_t) k];

    std::copy (ch.forwardError.begin() + kHopSize, ch.forwardError.end(), ch.forwardError.begin());
    auto* error = ch.forwardError.data() + kHopSize;
    const auto* x = frame.data() + order;
    for (int n = 0; n < kHopSize; ++n)
        error[n] = x[n];
#if MARLO_DECLICK_AVX
    if (useAvx)
        avxAccumulateTaps (filter.data(), 1, order, x, -1, error);
    else
#endif
        for (int k = 1; k <= order; ++k)
        {
            const auto a = filter[(size_t) k];
            for (int n = 0; n < kHopSize; ++n)
                error[n] += a * x[n - k];
        }
    float power = 0.0f;
    for (int n = 0; n < kHopSize; ++n)
        power += error[n] * error[n];
    ch.hopErrorPowers[(size_t) (hop % kHopSlots)] = std::isfinite (power) ? power / kHopSize : INFINITY;
}

// Lag products of one hop with the `order` samples before it, from the wet ring: the model
// learns the repaired signal, never a click it has repaired.
void DeClicker::learnHop (Chan& ch, int64_t hop) noexcept
{
    copyFromRing (ch.wetRing, hop * kHopSize - order, kHopSize + order, frame.data());
    const auto* x = frame.data() + order;
    auto& lags = ch.hopLags[(size_t) (hop & (kLagSlots - 1))];
    // The hop leaves the window's running sum with what it held and comes back with what it holds.
    for (int k = 0; k <= order; ++k)
        ch.windowLags[(size_t) k] -= lags[(size_t) k];
    // Sample by sample, its products with the samples before it for every lag at once: the
    // frame reversed puts x[n - k] for k = 0 .. order side by side.
    for (int i = 0; i < kHopSize + order; ++i)
        reversed[(size_t) i] = frame[(size_t) (kHopSize + order - 1 - i)];
    std::array<float, kMaxOrder + 1> sums {};
#if MARLO_DECLICK_AVX
    if (useAvx)
        avxLagProducts (x, reversed.data(), order + 1, sums.data());
    else
#endif
        for (int n = 0; n < kHopSize; ++n)
        {
            const auto xn = x[n];
            const auto* before = reversed.data() + (kHopSize - 1 - n);
            for (int k = 0; k <= order; ++k)
                sums[(size_t) k] += xn * before[k];
        }
    std::copy_n (sums.begin(), order + 1, lags.begin());
    // A non-finite input leaves the hop out of every model.
    if (! std::isfinite (lags[0]))
        lags.fill (0.0f);
    for (int k = 0; k <= order; ++k)
        ch.windowLags[(size_t) k] += lags[(size_t) k];
}

// The model for the next hop, from the hops learnt so far under a kModelSeconds window that ends
// kModelLagHops before it; a lag window and a white-noise floor keep the fit well conditioned.
// Its sums of lag products run four doubles at a time where the processor has AVX; the
// compiler's vector loops keep each sum's order, so both builds give the same model.
MARLO_ALSO_FOR_AVX void DeClicker::fitNextModel (Chan& ch, int64_t hop) noexcept
{
    const auto learnt = hop - kModelLagHops;
    // The hop that leaves the window leaves its running sum; once per turn of the window the
    // sum starts afresh, so that rounding never builds up in it.
    auto& leaving = ch.hopLags[(size_t) ((learnt - windowHops) & (kLagSlots - 1))];
    for (int k = 0; k <= order; ++k)
        ch.windowLags[(size_t) k] -= leaving[(size_t) k];
    leaving.fill (0.0f);
    learnHop (ch, learnt);
    ch.learntHop = learnt;
    if (learnt % windowHops == 0)
    {
        ch.windowLags.fill (0.0);
        for (int i = 0; i < windowHops; ++i)
            for (int k = 0; k <= order; ++k)
                ch.windowLags[(size_t) k] += ch.hopLags[(size_t) ((learnt - i) & (kLagSlots - 1))][(size_t) k];
    }

    // The model moves little from one hop to the next: it is fitted afresh every kHopsPerFit
    // hops and carried over in between.
    auto& next = ch.models[(size_t) ((hop + 1) % kModelSlots)];
    if ((hop + 1) % kHopsPerFit != 0)
    {
        next = ch.models[(size_t) (hop % kModelSlots)];
        return;
    }
    // Where the level has fallen far below what came before, the window starts after the loud
    // part: a pause after speech is modelled as itself within a few milliseconds.
    float recent = 0.0f;
    for (int i = 0; i < recentHops; ++i)
        recent = std::max (recent, ch.hopLags[(size_t) ((learnt - i) & (kLagSlots - 1))][0]);
    int count = recentHops;
    while (count < windowHops && ! (ch.hopLags[(size_t) ((learnt - count) & (kLagSlots - 1))][0] > kLevelDrop * recent))
        ++count;
    auto lags = ch.windowLags;
    if (count < windowHops)
    {
        lags.fill (0.0);
        for (int i = 0; i < count; ++i)
            for (int k = 0; k <= order; ++k)
                lags[(size_t) k] += ch.hopLags[(size_t) ((learnt - i) & (kLagSlots - 1))][(size_t) k];
    }
    // The autocorrelation of the window's samples alone (zero before it), which keeps the
    // lags positive definite: the products that reach back before the window's first sample go.
    const auto first = (learnt - count + 1) * kHopSize;
    copyFromRing (ch.wetRing, first - order, 2 * order, frame.data());
    for (int k = 1; k <= order; ++k)
    {
        double before = 0.0;
        for (int n = 0; n < k; ++n)
            before += (double) frame[(size_t) (order + n)] * frame[(size_t) (order + n - k)];
        lags[(size_t) k] -= before;
    }
    for (int k = 0; k <= order; ++k)
        lags[(size_t) k] *= lagWindow[(size_t) k];
    lags[0] = lags[0] * (1.0 + kWhiteNoiseCorrection) + kSilentLag;
    LinearPrediction::fitModel (lags.data(), order, next.data());
}

// Two-sided interpolation error of `hop`: its prediction error filtered by the time-reversed
// error filter, over the filter's energy, so that a click of amplitude A comes out at about A
// while an excitation pulse of the voice comes out divided by that energy. High-passed at
// the HF focus it is what the scan looks at; per hop its mean square and peak are kept.
void DeClicker::interpolationErrorOf (Chan& ch, int64_t hop) noexcept
{
    const auto& model = ch.models[(size_t) ((hop + kModelSlots) % kModelSlots)];
    double energy = 0.0;
    for (int k = 0; k <= order; ++k)
    {
        filter[(size_t) k] = (float) model[(size_t) k];
        energy += model[(size_t) k] * model[(size_t) k];
    }
    const auto scale = (float) (1.0 / energy);

    std::array<float, kHopSize> error {};
    const auto* e = ch.forwardError.data();
#if MARLO_DECLICK_AVX
    if (useAvx)
        avxAccumulateTaps (filter.data(), 0, order, e, 1, error.data());
    else
#endif
        for (int k = 0; k <= order; ++k)
        {
            const auto a = filter[(size_t) k];
            for (int n = 0; n < kHopSize; ++n)
                error[(size_t) n] += a * e[n + k];
        }

    // The high-pass in single precision (transposed direct form II): its pole pair lies far
    // enough from z = 1 at any rate this unit runs at.
    const auto b0 = (float) highPassCoefficients.b0, b1 = (float) highPassCoefficients.b1, b2 = (float) highPassCoefficients.b2;
    const auto a1 = (float) highPassCoefficients.a1, a2 = (float) highPassCoefficients.a2;
    auto s1 = ch.highPass[0], s2 = ch.highPass[1];
    float level = 0.0f, peak = 0.0f;
    const auto first = hop * kHopSize;
    auto* out = ch.detectRing.data() + ringIndex (first); // a hop never wraps: the ring holds whole hops
    for (int n = 0; n < kHopSize; ++n)
    {
        const auto x = error[(size_t) n] * scale;
        const auto d = b0 * x + s1;
        s1 = b1 * x - a1 * d + s2;
        s2 = b2 * x - a2 * d;
        out[n] = d;
        level += d * d;
        peak = std::max (peak, std::abs (d));
    }
    // A non-finite input leaves the filter as it would find digital silence, and its hops
    // are too loud for anything to stand out against them.
    ch.highPass = std::isfinite (s1) && std::isfinite (s2) ? std::array<float, 2> { s1, s2 } : std::array<float, 2> {};
    const auto slot = (size_t) ((hop + kHopSlots) % kHopSlots);
    ch.hopLevels[slot] = std::isfinite (level) ? level / kHopSize : INFINITY;
    ch.hopPeaks[slot] = std::isfinite (level) ? peak : INFINITY;
}

// Robust level of the detection signal around the hops firstHop .. lastHop: the larger of
// the median level of the hops before them and the second smallest of the hops after them,
// so that a click does not raise its own threshold, and an onset, whose error goes on after
// it, does raise it.
float DeClicker::localLevel (const Chan& ch, int64_t firstHop, int64_t lastHop) const noexcept
{
    std::array<float, 8> past {}, future {};
    for (int i = 0; i < kPastHops; ++i)
        past[(size_t) i] = ch.hopLevels[(size_t) ((firstHop - 1 - kGuardHops - i) % kHopSlots)];
    for (int i = 0; i < kFutureHops; ++i)
        future[(size_t) i] = ch.hopLevels[(size_t) ((lastHop + 1 + kGuardHops + i) % kHopSlots)];
    // The hops' levels are never NaN (a non-finite hop reads infinite).
    static_assert (kPastHops == 8 && kFutureHops == 3);
    const auto meanSquare = std::max (fifthSmallestOfEight (past), medianOfThree (future[0], future[1], future[2]));
    return std::sqrt (meanSquare);
}

// The loudest error of the hops from the shortest to the longest pitch period before the
// stretch: in a voice, the glottal pulse before a pulse. Clicks already repaired are not in it.
float DeClicker::pitchContextPeak (const Chan& ch, int64_t firstHop) const noexcept
{
    float peak = 0.0f;
    for (int i = shortestPeriodHops; i <= contextHops; ++i)
        peak = std::max (peak, ch.hopPeaks[(size_t) ((firstHop - i) % kHopSlots)]);
    return peak;
}

// Follows stretches of the detection signal above the extension threshold through the
// scanned hop; one that has ended is judged.
void DeClicker::scan (Chan& ch, int64_t hop, bool countsClicks) noexcept
{
    // Outside a stretch, a hop whose peak stays at or below the extension threshold opens
    // none: its peak is the largest of the values compared below.
    auto& run = ch.run;
    const auto peak = ch.hopPeaks[(size_t) ((hop + kHopSlots) % kHopSlots)];
    if (! run.open && ! (peak > kExtendFloor))
        return;
    const auto extendAt = std::max (kExtendThreshold * localLevel (ch, hop, hop), kExtendFloor);
    if (! run.open && ! (peak > extendAt))
        return;
    for (auto n = hop * kHopSize; n < (hop + 1) * kHopSize; ++n)
    {
        const auto v = std::abs (ch.detectRing[(size_t) ringIndex (n)]);
        if (v > extendAt)
        {
            if (! run.open)
                run = { .open = true, .start = n, .lastAbove = n, .peakAt = n, .peak = 0.0f };
            run.lastAbove = n;
            if (v > run.peak)
            {
                run.peak = v;
                run.peakAt = n;
            }
        }
        else if (run.open && n - run.lastAbove > kGapTolerance)
        {
            closeRun (ch, countsClicks);
        }
    }
}

// A finished stretch is a click when it is short and its peak stands out both against the
// local level around it and against the glottal pulses a pitch period around it.
void DeClicker::closeRun (Chan& ch, bool countsClicks) noexcept
{
    auto& run = ch.run;
    run.open = false;
    if (run.lastAbove - run.start + 1 > kMaxRunSamples)
        return;
    const auto firstHop = run.start / kHopSize, lastHop = run.lastAbove / kHopSize;
    if (! (run.peak > std::max (levelThreshold * localLevel (ch, firstHop, lastHop), kDetectFloor))
        || ! (run.peak > pulseThreshold * pitchContextPeak (ch, firstHop)))
        return;

    auto first = run.start, last = run.lastAbove;
    locate (ch, first, last);
    followTail (ch, first, last);
    const auto from = first - kMarginSamples;
    const auto length = (int) (last - first + 1) + 2 * kMarginSamples;
    if (length > kMaxGapSamples || from < ch.samplesIn - kLatencySamples || ! repair (ch, from, length))
        return;
    for (auto h = firstHop; h <= lastHop; ++h)
        ch.hopPeaks[(size_t) (h % kHopSlots)] = 0.0f;

    // Every click restarts the cooldown, so clicks closer than it count once.
    if (countsClicks && run.peakAt - ch.lastClickAt >= kCountCooldownSamples)
    {
        if (clickCount < INT_MAX)
            ++clickCount;
        clickEvent = true;
    }
    ch.lastClickAt = run.peakAt;
}

// Narrows a detected stretch to the click itself. The interpolation error spreads a click
// over the model's order on either side; the forward prediction error holds it from its
// first sample to `order` samples past its last, the backward one from `order` samples
// before it to its last: high-passed like the detection signal, both are large only on the
// click.
void DeClicker::locate (const Chan& ch, int64_t& first, int64_t& last) noexcept
{
    const auto& model = ch.models[(size_t) ((ch.run.peakAt / kHopSize) % kModelSlots)];
    const auto from = first - order;
    const auto count = (int) (last + order - from + 1);
    for (int i = 0; i < count; ++i)
    {
        double f = 0.0, b = 0.0;
        for (int k = 0; k <= order; ++k)
        {
            f += model[(size_t) k] * ch.inRing[(size_t) ringIndex (from + i - k)];
            b += model[(size_t) k] * ch.inRing[(size_t) ringIndex (from + i + k)];
        }
        forwardSpan[(size_t) i] = (float) f;
        backwardSpan[(size_t) i] = (float) b;
    }
    // The backward error runs through the high-pass in reverse time.
    Biquad::State forwardState, backwardState;
    for (int i = 0; i < count; ++i)
        forwardSpan[(size_t) i] = std::abs (Biquad::processSample (highPassCoefficients, forwardState, forwardSpan[(size_t) i]));
    for (int i = count; i-- > 0;)
        backwardSpan[(size_t) i] = std::abs (Biquad::processSample (highPassCoefficients, backwardState, backwardSpan[(size_t) i]));
    const auto both = [&] (int i) { return std::min (forwardSpan[(size_t) i], backwardSpan[(size_t) i]); };

    float peak = 0.0f;
    for (int i = order; i < count - order; ++i)
        peak = std::max (peak, both (i));
    const auto endsAt = kLocateShare * peak;
    auto a = order, b = count - 1 - order;
    while (a < b && both (a) < endsAt)
        ++a;
    while (b > a && both (b) < endsAt)
        --b;
    first = from + a;
    last = from + b;
}

// Where the model from before a click predicts part of it (a pause just after speech, a tone
// near a formant of the voice before it), the two prediction errors let go of a ringing click
// before its tail has died away. The stretch goes on while the input's second difference (its
// highs, without a filter's own ringing) stays above kTailOverLevel times its level before the
// click and within kTailDepth of the click's peak, with gaps of at most kTailGapSamples.
void DeClicker::followTail (const Chan& ch, int64_t first, int64_t& last) const noexcept
{
    const auto curvature = [&] (int64_t n) {
        const auto d = ch.inRing[(size_t) ringIndex (n)] - 2.0f * ch.inRing[(size_t) ringIndex (n - 1)] + ch.inRing[(size_t) ringIndex (n - 2)];
        return d * d;
    };
    std::array<float, 8> levels {};
    const auto levelFrom = first - (1 + kPastHops) * kHopSize;
    for (int h = 0; h < kPastHops; ++h)
    {
        float sum = 0.0f;
        for (int j = 0; j < kHopSize; ++j)
            sum += curvature (levelFrom + h * kHopSize + j);
        levels[(size_t) h] = sum / kHopSize;
    }
    float peak = 0.0f;
    for (auto n = first; n <= last; ++n)
        peak = std::max (peak, curvature (n));
    const auto floor = std::max (kTailOverLevel * kthSmallest (levels, kPastHops, kPastHops / 2), kTailDepth * peak);

    // The repair needs `order` samples after the stretch, and fits kMaxGapSamples with its margins.
    const auto end = std::min (ch.samplesIn - 1 - order, first + kMaxGapSamples - 1 - 2 * kMarginSamples);
    for (auto n = last + 1; n <= end && n - last <= kTailGapSamples; ++n)
        if (curvature (n) > floor)
            last = n;
}

// Repairs `length` samples from `from` under the model the hop they start in was whitened
// with, fitted before them. The estimate treats the samples as the voice plus white noise
// of the click's power (least-squares autoregressive interpolation that also weighs what the
// samples hold, Godsill and Rayner's interpolator for noisy data): it keeps of them the
// frequencies where the voice stands far above the click. Below the HF focus, where the
// voice is loud and clicks are not, the input is kept outright: of the difference between
// input and estimate, its smooth part (its projection on the stretch's cosines below that
// band) stays. What is removed is turned down by reduceDb.
bool DeClicker::repair (Chan& ch, int64_t from, int length) noexcept
{
    const auto& model = ch.models[(size_t) ((from / kHopSize) % kModelSlots)];
    for (int n = 0; n < 2 * order + length; ++n)
        around[(size_t) n] = ch.wetRing[(size_t) ringIndex (from - order + n)];

    // The voice's prediction error power before the click, and the click's power.
    std::array<float, 8> powers {};
    const auto hop = from / kHopSize;
    for (int i = 0; i < 8; ++i)
        powers[(size_t) i] = ch.hopErrorPowers[(size_t) ((hop - 2 - i) % kHopSlots)];
    const auto errorPower = (double) kthSmallest (powers, 8, 4);
    double clickPower = 0.0;
    for (int j = 0; j < length; ++j)
        clickPower += (double) ch.detectRing[(size_t) ringIndex (from + j)] * ch.detectRing[(size_t) ringIndex (from + j)];
    clickPower /= length;
    const auto observedWeight = clickPower > 0.0 && std::isfinite (errorPower / clickPower) ? 0.3 * errorPower / clickPower : 0.0;
    if (! interpolator.fill (model.data(), order, around.data(), length, filled.data(), observedWeight))
        return false;

    std::array<double, kMaxGapSamples> removed {}, difference {};
    for (int j = 0; j < length; ++j)
        removed[(size_t) j] = difference[(size_t) j] = (double) around[(size_t) (order + j)] - filled[(size_t) j];
    // The k-th cosine spreads over k +- 1 times half the stretch's frequency step: only those
    // wholly below the band are kept, none over a stretch too short to hold one.
    const auto keptCosines = std::min (length, (int) std::lround (2.0 * length * kKeptBandShare * detectionEdgeHz / sampleRate));
    for (int k = 0; k < keptCosines; ++k)
    {
        // cos (pi k (j + 1/2) / length) by its recurrence over j.
        const auto step = std::numbers::pi * k / length;
        const auto twiceCosStep = 2.0 * std::cos (step);
        double previous = std::cos (-0.5 * step), current = std::cos (0.5 * step), dot = 0.0;
        for (int j = 0; j < length; ++j)
        {
            basis[(size_t) j] = current;
            dot += current * difference[(size_t) j];
            const auto next = twiceCosStep * current - previous;
            previous = current;
            current = next;
        }
        const auto coefficient = dot / (k == 0 ? length : 0.5 * length);
        for (int j = 0; j < length; ++j)
            removed[(size_t) j] -= coefficient * basis[(size_t) j];
    }

    const auto cut = 1.0 - (double) floorGain;
    for (int j = 0; j < length; ++j)
    {
        auto& x = ch.wetRing[(size_t) ringIndex (from + j)];
        x = (float) ((double) x - cut * removed[(size_t) j]);
    }
    relearn (ch, from, length);
    return true;
}

// The model learns the repaired signal, not the click: hops already learnt that the repair
// reaches (by a sample or by a lag product) learn again.
void DeClicker::relearn (Chan& ch, int64_t from, int length) noexcept
{
    const auto firstHop = from / kHopSize, lastHop = std::min ((from + length - 1 + order) / kHopSize, ch.learntHop);
    for (auto h = std::max (firstHop, ch.learntHop - windowHops + 1); h <= lastHop; ++h)
        learnHop (ch, h);
}
