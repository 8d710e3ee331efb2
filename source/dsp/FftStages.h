#pragma once

// The radix-2 stages of RadixTwoFft: stages of half-length firstHalf .. n/2, taken two
// at a time where two are left (each group of 4h points goes through the stage of
// half-length h and then the one of 2h while it is in registers), every butterfly
// with the stage's stored twiddles (twiddles of the stage with half-length h start at
// index h - 1). Every path does the same operations on each point in the same order
// (no fused multiply-add), so all give identical results.

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define MARLO_FFT_AVX 1
#endif

namespace FftStages
{
namespace detail
{
// Butterflies k = from .. half - 1 of one group: a[k] and b[k] = a[k + half], twiddle w[k].
inline void scalarButterflies (float* __restrict aRe, float* __restrict aIm, float* __restrict bRe,
                               float* __restrict bIm, const float* __restrict wRe, const float* __restrict wIm,
                               int from, int half) noexcept
{
    for (int k = from; k < half; ++k)
    {
        const auto vRe = bRe[k] * wRe[k] - bIm[k] * wIm[k];
        const auto vIm = bRe[k] * wIm[k] + bIm[k] * wRe[k];
        const auto uRe = aRe[k];
        const auto uIm = aIm[k];
        aRe[k] = uRe + vRe;
        aIm[k] = uIm + vIm;
        bRe[k] = uRe - vRe;
        bIm[k] = uIm - vIm;
    }
}

inline void singleStage (float* re, float* im, int n, int half, const float* twiddleRe,
                         const float* twiddleIm) noexcept
{
    for (int group = 0; group < n; group += 2 * half)
        scalarButterflies (re + group, im + group, re + group + half, im + group + half, twiddleRe + half - 1,
                           twiddleIm + half - 1, 0, half);
}

#if defined(__SSE2__)
inline void sseButterfly (__m128& aRe, __m128& aIm, __m128& bRe, __m128& bIm, __m128 wRe, __m128 wIm) noexcept
{
    const auto vRe = _mm_sub_ps (_mm_mul_ps (bRe, wRe), _mm_mul_ps (bIm, wIm));
    const auto vIm = _mm_add_ps (_mm_mul_ps (bRe, wIm), _mm_mul_ps (bIm, wRe));
    bRe = _mm_sub_ps (aRe, vRe);
    bIm = _mm_sub_ps (aIm, vIm);
    aRe = _mm_add_ps (aRe, vRe);
    aIm = _mm_add_ps (aIm, vIm);
}

// The stages of half-length half and 2 half over groups of 4 half points, four
// butterflies at a time (half a multiple of 4).
inline void sseStagePair (float* re, float* im, int n, int half, const float* twiddleRe,
                          const float* twiddleIm) noexcept
{
    const auto* w1Re = twiddleRe + half - 1;
    const auto* w1Im = twiddleIm + half - 1;
    const auto* w2Re = twiddleRe + 2 * half - 1;
    const auto* w2Im = twiddleIm + 2 * half - 1;
    for (int group = 0; group < n; group += 4 * half)
        for (int k = 0; k < half; k += 4)
        {
            float* r = re + group + k;
            float* i = im + group + k;
            auto r0 = _mm_loadu_ps (r), i0 = _mm_loadu_ps (i);
            auto r1 = _mm_loadu_ps (r + half), i1 = _mm_loadu_ps (i + half);
            auto r2 = _mm_loadu_ps (r + 2 * half), i2 = _mm_loadu_ps (i + 2 * half);
            auto r3 = _mm_loadu_ps (r + 3 * half), i3 = _mm_loadu_ps (i + 3 * half);
            const auto wRe = _mm_loadu_ps (w1Re + k), wIm = _mm_loadu_ps (w1Im + k);
            sseButterfly (r0, i0, r1, i1, wRe, wIm);
            sseButterfly (r2, i2, r3, i3, wRe, wIm);
            sseButterfly (r0, i0, r2, i2, _mm_loadu_ps (w2Re + k), _mm_loadu_ps (w2Im + k));
            sseButterfly (r1, i1, r3, i3, _mm_loadu_ps (w2Re + k + half), _mm_loadu_ps (w2Im + k + half));
            _mm_storeu_ps (r, r0);
            _mm_storeu_ps (i, i0);
            _mm_storeu_ps (r + half, r1);
            _mm_storeu_ps (i + half, i1);
            _mm_storeu_ps (r + 2 * half, r2);
            _mm_storeu_ps (i + 2 * half, i2);
            _mm_storeu_ps (r + 3 * half, r3);
            _mm_storeu_ps (i + 3 * half, i3);
        }
}

// One stage of half-length half, four butterflies at a time (half a multiple of 4).
inline void sseStage (float* re, float* im, int n, int half, const float* twiddleRe, const float* twiddleIm) noexcept
{
    const auto* wRe = twiddleRe + half - 1;
    const auto* wIm = twiddleIm + half - 1;
    for (int group = 0; group < n; group += 2 * half)
        for (int k = 0; k < half; k += 4)
        {
            float* r = re + group + k;
            float* i = im + group + k;
            auto r0 = _mm_loadu_ps (r), i0 = _mm_loadu_ps (i);
            auto r1 = _mm_loadu_ps (r + half), i1 = _mm_loadu_ps (i + half);
            sseButterfly (r0, i0, r1, i1, _mm_loadu_ps (wRe + k), _mm_loadu_ps (wIm + k));
            _mm_storeu_ps (r, r0);
            _mm_storeu_ps (i, i0);
            _mm_storeu_ps (r + half, r1);
            _mm_storeu_ps (i + half, i1);
        }
}
#endif

#if MARLO_FFT_AVX
__attribute__ ((target ("avx"))) inline void avxButterfly (__m256& aRe, __m256& aIm, __m256& bRe, __m256& bIm,
                                                           __m256 wRe, __m256 wIm) noexcept
{
    const auto vRe = _mm256_sub_ps (_mm256_mul_ps (bRe, wRe), _mm256_mul_ps (bIm, wIm));
    const auto vIm = _mm256_add_ps (_mm256_mul_ps (bRe, wIm), _mm256_mul_ps (bIm, wRe));
    bRe = _mm256_sub_ps (aRe, vRe);
    bIm = _mm256_sub_ps (aIm, vIm);
    aRe = _mm256_add_ps (aRe, vRe);
    aIm = _mm256_add_ps (aIm, vIm);
}

// sseStagePair with eight butterflies at a time (half a multiple of 8).
__attribute__ ((target ("avx"))) inline void avxStagePair (float* re, float* im, int n, int half,
                                                           const float* twiddleRe, const float* twiddleIm) noexcept
{
    const auto* w1Re = twiddleRe + half - 1;
    const auto* w1Im = twiddleIm + half - 1;
    const auto* w2Re = twiddleRe + 2 * half - 1;
    const auto* w2Im = twiddleIm + 2 * half - 1;
    for (int group = 0; group < n; group += 4 * half)
        for (int k = 0; k < half; k += 8)
        {
            float* r = re + group + k;
            float* i = im + group + k;
            auto r0 = _mm256_loadu_ps (r), i0 = _mm256_loadu_ps (i);
            auto r1 = _mm256_loadu_ps (r + half), i1 = _mm256_loadu_ps (i + half);
            auto r2 = _mm256_loadu_ps (r + 2 * half), i2 = _mm256_loadu_ps (i + 2 * half);
            auto r3 = _mm256_loadu_ps (r + 3 * half), i3 = _mm256_loadu_ps (i + 3 * half);
            const auto wRe = _mm256_loadu_ps (w1Re + k), wIm = _mm256_loadu_ps (w1Im + k);
            avxButterfly (r0, i0, r1, i1, wRe, wIm);
            avxButterfly (r2, i2, r3, i3, wRe, wIm);
            avxButterfly (r0, i0, r2, i2, _mm256_loadu_ps (w2Re + k), _mm256_loadu_ps (w2Im + k));
            avxButterfly (r1, i1, r3, i3, _mm256_loadu_ps (w2Re + k + half), _mm256_loadu_ps (w2Im + k + half));
            _mm256_storeu_ps (r, r0);
            _mm256_storeu_ps (i, i0);
            _mm256_storeu_ps (r + half, r1);
            _mm256_storeu_ps (i + half, i1);
            _mm256_storeu_ps (r + 2 * half, r2);
            _mm256_storeu_ps (i + 2 * half, i2);
            _mm256_storeu_ps (r + 3 * half, r3);
            _mm256_storeu_ps (i + 3 * half, i3);
        }
}

// sseStage with eight butterflies at a time (half a multiple of 8).
__attribute__ ((target ("avx"))) inline void avxStage (float* re, float* im, int n, int half,
                                                       const float* twiddleRe, const float* twiddleIm) noexcept
{
    const auto* wRe = twiddleRe + half - 1;
    const auto* wIm = twiddleIm + half - 1;
    for (int group = 0; group < n; group += 2 * half)
        for (int k = 0; k < half; k += 8)
        {
            float* r = re + group + k;
            float* i = im + group + k;
            auto r0 = _mm256_loadu_ps (r), i0 = _mm256_loadu_ps (i);
            auto r1 = _mm256_loadu_ps (r + half), i1 = _mm256_loadu_ps (i + half);
            avxButterfly (r0, i0, r1, i1, _mm256_loadu_ps (wRe + k), _mm256_loadu_ps (wIm + k));
            _mm256_storeu_ps (r, r0);
            _mm256_storeu_ps (i, i0);
            _mm256_storeu_ps (r + half, r1);
            _mm256_storeu_ps (i + half, i1);
        }
}
#endif
} // namespace detail

// Stages firstHalf .. n/2; firstHalf a power of two of at least 4.
inline void run (float* re, float* im, int n, int firstHalf, const float* twiddleRe, const float* twiddleIm) noexcept
{
    int half = firstHalf;
#if defined(__SSE2__)
    for (; 2 * half < n; half *= 4)
        detail::sseStagePair (re, im, n, half, twiddleRe, twiddleIm);
    for (; half < n; half *= 2)
        detail::sseStage (re, im, n, half, twiddleRe, twiddleIm);
#else
    for (; half < n; half *= 2)
        detail::singleStage (re, im, n, half, twiddleRe, twiddleIm);
#endif
}

#if MARLO_FFT_AVX
// run() with AVX lanes where a stage is at least eight wide; call only where the
// processor has AVX.
__attribute__ ((target ("avx"))) inline void runAvx (float* re, float* im, int n, int firstHalf,
                                                     const float* twiddleRe, const float* twiddleIm) noexcept
{
    int half = firstHalf;
    for (; 2 * half < n; half *= 4)
    {
        if (half >= 8)
            detail::avxStagePair (re, im, n, half, twiddleRe, twiddleIm);
        else
            detail::sseStagePair (re, im, n, half, twiddleRe, twiddleIm);
    }
    for (; half < n; half *= 2)
    {
        if (half >= 8)
            detail::avxStage (re, im, n, half, twiddleRe, twiddleIm);
        else
            detail::sseStage (re, im, n, half, twiddleRe, twiddleIm);
    }
}
#endif
} // namespace FftStages
