/*
 * Runs the loudness filters and level sums of two signals through shared SIMD registers, one lane
 * per channel and signal. process() first asks haveKernel() and inStep(), then cuts the block into
 * runs that stop at the next hop end, hands each run to stereo() or mono(), and lets finishHops()
 * close the hops that are full. The kernels load filter states, sums and peaks from the meters at
 * the start of a run and write them back at its end, so the meters are up to date whenever a hop
 * is closed.
 */
#include "render/SideBySideLevels.h"

#include <algorithm>

#if defined(__x86_64__)
 #include <immintrin.h>
 // SSE2 belongs to every x86-64 processor, so mono() needs no target attribute; the AVX functions
 // carry one and run only after haveKernel() has asked the processor.
 #define MARLO_SIDE_BY_SIDE_X86 1
#endif

#if MARLO_SIDE_BY_SIDE_X86
namespace
{
// One second-order section for four lanes (two channels of two signals): transposed direct
// form II, each lane doing the scalar step's operations in its order (no fused multiply-add).
struct FourLanes
{
    // The coefficients are alike in all lanes; only s1 and s2 differ from lane to lane and change
    // as frames pass.
    __m256d b0, b1, b2, a1, a2, s1, s2;
};

__attribute__ ((target ("avx"))) inline __m256d runFour (FourLanes& f, __m256d x) noexcept
{
    const auto y = _mm256_add_pd (_mm256_mul_pd (f.b0, x), f.s1);
    // Needs s2 as the previous frame left it, so s2 is overwritten last. The subtraction comes
    // before s2 is added, since another grouping could round differently.
    f.s1 = _mm256_add_pd (_mm256_sub_pd (_mm256_mul_pd (f.b1, x), _mm256_mul_pd (f.a1, y)), f.s2);
    f.s2 = _mm256_sub_pd (_mm256_mul_pd (f.b2, x), _mm256_mul_pd (f.a2, y));
    return y;
}

// Lane 0 then lane 1 into `first`, lane 2 then lane 3 into `second`: each signal's channels in order.
__attribute__ ((target ("avx"))) inline void addInOrder (__m256d v, double& first, double& second) noexcept
{
    const auto low = _mm256_castpd256_pd128 (v), high = _mm256_extractf128_pd (v, 1);
    // Each lane joins the running sum on its own: adding left to right first, and the pair to the
    // sum, could round differently.
    first += _mm_cvtsd_f64 (low);
    first += _mm_cvtsd_f64 (_mm_unpackhi_pd (low, low));
    second += _mm_cvtsd_f64 (high);
    second += _mm_cvtsd_f64 (_mm_unpackhi_pd (high, high));
}
// One section's coefficients in every lane; the states of a's left and right, b's left and right.
template <typename Section>
__attribute__ ((target ("avx"))) inline FourLanes fourLanes (const Section& aLeft, const Section& aRight, const Section& bLeft,
                                                             const Section& bRight) noexcept
{
    // The coefficients come from aLeft alone, which holds only because inStep() found all four
    // filters equal. _mm256_set_pd lists the highest lane first, so aLeft, named last, lands in
    // lane 0.
    return { _mm256_set1_pd (aLeft.b0),
             _mm256_set1_pd (aLeft.b1),
             _mm256_set1_pd (aLeft.b2),
             _mm256_set1_pd (aLeft.a1),
             _mm256_set1_pd (aLeft.a2),
             _mm256_set_pd (bRight.s1, bLeft.s1, aRight.s1, aLeft.s1),
             _mm256_set_pd (bRight.s2, bLeft.s2, aRight.s2, aLeft.s2) };
}

// The way back from fourLanes(): only the states are written, as a run leaves the coefficients
// unchanged.
template <typename Section>
__attribute__ ((target ("avx"))) inline void storeStates (const FourLanes& f, Section& aLeft, Section& aRight, Section& bLeft,
                                                          Section& bRight) noexcept
{
    // _mm256_store_pd requires 32-byte alignment.
    alignas (32) double s1[4], s2[4];
    _mm256_store_pd (s1, f.s1);
    _mm256_store_pd (s2, f.s2);
    // Pointers in lane order, matching the order fourLanes() packed them in.
    Section* sections[] = { &aLeft, &aRight, &bLeft, &bRight };
    for (size_t lane = 0; lane < 4; ++lane)
    {
        sections[lane]->s1 = s1[lane];
        sections[lane]->s2 = s2[lane];
    }
}

// One frame of both signals (a's left and right, b's left and right, low lane first): the
// K-weighted squares into the loudness sums, the plain squares into the level sums.
struct FourSums
{
    double aLoudness, bLoudness, aLevels, bLevels;
};

__attribute__ ((target ("avx"))) inline void runFrame (FourLanes& shelf, FourLanes& highPass, FourSums& sums, __m128 samples) noexcept
{
    const auto x = _mm256_cvtps_pd (samples);
    // The shelf's output feeds the high pass; x itself stays unfiltered for the level sums below.
    const auto k = runFour (highPass, runFour (shelf, x));
    addInOrder (_mm256_mul_pd (k, k), sums.aLoudness, sums.bLoudness);
    addInOrder (_mm256_mul_pd (x, x), sums.aLevels, sums.bLevels);
}

// std::max (peak, lane) over the four lanes, as largestMagnitude ends.
inline float largestLane (__m128 lanes, float peak) noexcept
{
    alignas (16) float v[4];
    _mm_store_ps (v, lanes);
    for (const auto lane : v)
        peak = std::max (peak, lane);
    return peak;
}
} // namespace
#endif

bool SideBySideLevels::haveKernel() noexcept
{
#if MARLO_SIDE_BY_SIDE_X86
    // A local static, so the processor is asked on the first call only.
    static const bool avx = __builtin_cpu_supports ("avx");
    return avx;
#else
    return false;
#endif
}

bool SideBySideLevels::inStep (const Signal& a, const Signal& b) noexcept
{
    // Compares coefficients and leaves out s1 and s2: each lane carries its own state, so the
    // signals' histories may differ.
    const auto sameFilter = [] (const LoudnessMeter::Section& x, const LoudnessMeter::Section& y) {
        return x.b0 == y.b0 && x.b1 == y.b1 && x.b2 == y.b2 && x.a1 == y.a1 && x.a2 == y.a2;
    };
    const auto& la = a.loudness;
    const auto& lb = b.loudness;
    const auto channels = la.channels;
    // A buffer may hold more channels than the meters use, but not fewer. Left and right filters
    // must match too, because the stereo kernel spreads one channel's coefficients over all lanes.
    return lb.channels == channels && a.levels.channels == channels && b.levels.channels == channels
        && a.buffer.getNumChannels() >= channels && b.buffer.getNumChannels() >= channels
        && la.hopLength == lb.hopLength && la.hopCount == lb.hopCount //
        && a.levels.hopLength == b.levels.hopLength && a.levels.hopCount == b.levels.hopCount
        && sameFilter (la.shelf[0], lb.shelf[0]) && sameFilter (la.shelf[1], lb.shelf[1]) && sameFilter (la.shelf[0], la.shelf[1])
        && sameFilter (la.highPass[0], lb.highPass[0]) && sameFilter (la.highPass[1], lb.highPass[1])
        && sameFilter (la.highPass[0], la.highPass[1]);
}

bool SideBySideLevels::process (const Signal& a, const Signal& b, int numSamples) noexcept
{
    // Refuses before anything is written, so a caller that gets false can run each meter on its
    // own without counting frames twice.
    if (! haveKernel() || ! inStep (a, b))
        return false;
#if MARLO_SIDE_BY_SIDE_X86
    // With 800 frames left in the nearest hop and a block of 1000, the runs are 800 and then at
    // most 200. Progress relies on finishHop() bringing hopCount back below hopLength; a run of 0
    // would loop forever.
    for (int done = 0; done < numSamples;)
    {
        // Up to the next hop end of either meter (both signals' hops end at the same frames).
        const auto run = std::min ({ numSamples - done, a.loudness.hopLength - a.loudness.hopCount,
                                     a.levels.hopLength - a.levels.hopCount });
        // Signal holds references, so the parts update the same meters and only the start sample
        // moves.
        const Signal aPart { a.loudness, a.levels, a.buffer, a.startSample + done };
        const Signal bPart { b.loudness, b.levels, b.buffer, b.startSample + done };
        if (a.loudness.channels == 2)
            stereo (aPart, bPart, run);
        else
            mono (aPart, bPart, run);
        finishHops (a, b);
        done += run;
    }
    // Added once for the whole block; the kernels advance only the hop counts.
    a.levels.totalSamples += numSamples;
    b.levels.totalSamples += numSamples;
    return true;
#else
    return false;
#endif
}

void SideBySideLevels::finishHops (const Signal& a, const Signal& b) noexcept
{
    // Testing a's counters is enough: inStep() found them equal to b's, and the kernels advance
    // both by the same number of frames.
    if (a.loudness.hopCount == a.loudness.hopLength)
    {
        a.loudness.finishHop();
        b.loudness.finishHop();
    }
    if (a.levels.hopCount == a.levels.hopLength)
    {
        a.levels.finishHop (a.levels.hopSquares, a.levels.hopCount);
        b.levels.finishHop (b.levels.hopSquares, b.levels.hopCount);
    }
}

#if MARLO_SIDE_BY_SIDE_X86
// Lanes: a's left, a's right, b's left, b's right. No hop ends inside: the caller stops at them.
__attribute__ ((target ("avx"))) void SideBySideLevels::stereo (const Signal& a, const Signal& b, int numSamples) noexcept
{
    auto& la = a.loudness;
    auto& lb = b.loudness;
    auto shelf = fourLanes (la.shelf[0], la.shelf[1], lb.shelf[0], lb.shelf[1]);
    auto highPass = fourLanes (la.highPass[0], la.highPass[1], lb.highPass[0], lb.highPass[1]);
    // Starts from the meters' running sums, not from zero, so a hop split over several runs is
    // added up in the same order as in one.
    FourSums sums { la.hopSum, lb.hopSum, a.levels.hopSquares, b.levels.hopSquares };

    const auto* aLeft = a.buffer.getReadPointer (0, a.startSample);
    const auto* aRight = a.buffer.getReadPointer (1, a.startSample);
    const auto* bLeft = b.buffer.getReadPointer (0, b.startSample);
    const auto* bRight = b.buffer.getReadPointer (1, b.startSample);
    // The sample peaks as largestMagnitude takes them: max (|x|, peak) keeps the peak on a NaN.
    const auto signMask = _mm_set1_ps (-0.0f);
    // Every lane starts at the peak so far, so a run can raise it but not lower it.
    auto aPeak = _mm_set1_ps (a.levels.peak), bPeak = _mm_set1_ps (b.levels.peak);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        auto f0 = _mm_loadu_ps (aLeft + i), f1 = _mm_loadu_ps (aRight + i);
        auto f2 = _mm_loadu_ps (bLeft + i), f3 = _mm_loadu_ps (bRight + i);
        // Has to come before the transpose, which overwrites f0 to f3: here f0 and f1 still hold
        // four samples each of a's left and right.
        aPeak = _mm_max_ps (_mm_andnot_ps (signMask, f1), _mm_max_ps (_mm_andnot_ps (signMask, f0), aPeak));
        bPeak = _mm_max_ps (_mm_andnot_ps (signMask, f3), _mm_max_ps (_mm_andnot_ps (signMask, f2), bPeak));
        _MM_TRANSPOSE4_PS (f0, f1, f2, f3); // f0: frame i's four samples, and so on
        // One frame after another in time order, as each needs the filter states the previous one
        // left.
        runFrame (shelf, highPass, sums, f0);
        runFrame (shelf, highPass, sums, f1);
        runFrame (shelf, highPass, sums, f2);
        runFrame (shelf, highPass, sums, f3);
    }
    // The last one to three frames of a run whose length is not a multiple of four.
    for (; i < numSamples; ++i)
    {
        const auto samples = _mm_set_ps (bRight[i], bLeft[i], aRight[i], aLeft[i]);
        // movelh repeats a's two samples over all four lanes and movehl does so for b's, so
        // neither signal's peak sees the other's samples.
        aPeak = _mm_max_ps (_mm_andnot_ps (signMask, _mm_movelh_ps (samples, samples)), aPeak);
        bPeak = _mm_max_ps (_mm_andnot_ps (signMask, _mm_movehl_ps (samples, samples)), bPeak);
        runFrame (shelf, highPass, sums, samples);
    }
    a.levels.peak = largestLane (aPeak, a.levels.peak);
    b.levels.peak = largestLane (bPeak, b.levels.peak);

    // The next run reloads its states from the sections, so skipping this would restart the
    // filters from old values.
    storeStates (shelf, la.shelf[0], la.shelf[1], lb.shelf[0], lb.shelf[1]);
    storeStates (highPass, la.highPass[0], la.highPass[1], lb.highPass[0], lb.highPass[1]);
    la.hopSum = sums.aLoudness;
    lb.hopSum = sums.bLoudness;
    // Reaches hopLength at most, because process() bounds the run; finishHops() tests for exactly
    // that value.
    la.hopCount += numSamples;
    lb.hopCount += numSamples;
    a.levels.hopSquares = sums.aLevels;
    b.levels.hopSquares = sums.bLevels;
    a.levels.hopCount += numSamples;
    b.levels.hopCount += numSamples;
}

// Lanes: a, then b, in SSE2's two double lanes.
void SideBySideLevels::mono (const Signal& a, const Signal& b, int numSamples) noexcept
{
    auto& la = a.loudness;
    auto& lb = b.loudness;
    // One set of coefficients, taken from the first section, with the states of both; again this
    // leans on inStep().
    const auto lanes = [] (const LoudnessMeter::Section& first, const LoudnessMeter::Section& second) {
        return BiquadLanes::from (first.b0, first.b1, first.b2, first.a1, first.a2, first.s1, first.s2, second.s1, second.s2);
    };
    auto shelf = lanes (la.shelf[0], lb.shelf[0]), highPass = lanes (la.highPass[0], lb.highPass[0]);
    auto aSum = la.hopSum, bSum = lb.hopSum;
    auto aSquares = a.levels.hopSquares, bSquares = b.levels.hopSquares;
    const auto* x = a.buffer.getReadPointer (0, a.startSample);
    const auto* y = b.buffer.getReadPointer (0, b.startSample);
    // One frame: a's sample in the low lane and b's in the high lane, weighted squares to the
    // loudness sums and plain squares to the level sums.
    const auto frame = [&] (__m128d samples) {
        const auto k = highPass.run (shelf.run (samples));
        const auto kk = _mm_mul_pd (k, k), xx = _mm_mul_pd (samples, samples);
        aSum += _mm_cvtsd_f64 (kk);
        bSum += _mm_cvtsd_f64 (_mm_unpackhi_pd (kk, kk));
        aSquares += _mm_cvtsd_f64 (xx);
        bSquares += _mm_cvtsd_f64 (_mm_unpackhi_pd (xx, xx));
    };
    const auto signMask = _mm_set1_ps (-0.0f);
    auto aPeak = _mm_set1_ps (a.levels.peak), bPeak = _mm_set1_ps (b.levels.peak);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto xs = _mm_loadu_ps (x + i), ys = _mm_loadu_ps (y + i);
        aPeak = _mm_max_ps (_mm_andnot_ps (signMask, xs), aPeak);
        bPeak = _mm_max_ps (_mm_andnot_ps (signMask, ys), bPeak);
        const auto low = _mm_unpacklo_ps (xs, ys), high = _mm_unpackhi_ps (xs, ys); // x0 y0 x1 y1, x2 y2 x3 y3
        // _mm_cvtps_pd widens only the two low floats, so movehl brings the upper pair down for
        // the next frame.
        frame (_mm_cvtps_pd (low));
        frame (_mm_cvtps_pd (_mm_movehl_ps (low, low)));
        frame (_mm_cvtps_pd (high));
        frame (_mm_cvtps_pd (_mm_movehl_ps (high, high)));
    }
    for (; i < numSamples; ++i)
    {
        aPeak = _mm_max_ps (_mm_andnot_ps (signMask, _mm_set1_ps (x[i])), aPeak);
        bPeak = _mm_max_ps (_mm_andnot_ps (signMask, _mm_set1_ps (y[i])), bPeak);
        // _mm_set_pd takes the high lane first, which puts x, a's sample, in the low lane.
        frame (_mm_set_pd ((double) y[i], (double) x[i]));
    }
    a.levels.peak = largestLane (aPeak, a.levels.peak);
    b.levels.peak = largestLane (bPeak, b.levels.peak);
    // Stores both signals' states back for the next run, low lane to a and high lane to b.
    shelf.store (la.shelf[0].s1, la.shelf[0].s2, lb.shelf[0].s1, lb.shelf[0].s2);
    highPass.store (la.highPass[0].s1, la.highPass[0].s2, lb.highPass[0].s1, lb.highPass[0].s2);
    la.hopSum = aSum;
    lb.hopSum = bSum;
    la.hopCount += numSamples;
    lb.hopCount += numSamples;
    a.levels.hopSquares = aSquares;
    b.levels.hopSquares = bSquares;
    a.levels.hopCount += numSamples;
    b.levels.hopCount += numSamples;
}
#else
// Without the x86 kernel process() returns false and calls neither of these; they only give the
// declared members a body.
void SideBySideLevels::stereo (const Signal&, const Signal&, int) noexcept
{
}
void SideBySideLevels::mono (const Signal&, const Signal&, int) noexcept {}
#endif
