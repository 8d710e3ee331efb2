#pragma once

// The radix-2 stages shared by the de-clicker's float transform and the denoiser's
// double transform: stages of half-length firstHalf .. n/2, group by group, each
// group's butterflies in order with the stage's stored twiddles (twiddles of the
// stage with half-length h start at index h - 1). The vector paths do the same
// operations in the same order (no fused multiply-add), so every path gives
// identical results.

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
    template <typename T>
    inline void scalarButterflies (T* __restrict aRe, T* __restrict aIm, T* __restrict bRe, T* __restrict bIm,
                                   const T* __restrict wRe, const T* __restrict wIm, int from, int half) noexcept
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

    // SSE2 lanes: four floats or two doubles. Returns the first butterfly not done.
    inline int sseButterflies (float* aRe, float* aIm, float* bRe, float* bIm, const float* wRe, const float* wIm,
                               int half) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= half; k += 4)
        {
            const auto xRe = _mm_loadu_ps (bRe + k), xIm = _mm_loadu_ps (bIm + k);
            const auto tRe = _mm_loadu_ps (wRe + k), tIm = _mm_loadu_ps (wIm + k);
            const auto vRe = _mm_sub_ps (_mm_mul_ps (xRe, tRe), _mm_mul_ps (xIm, tIm));
            const auto vIm = _mm_add_ps (_mm_mul_ps (xRe, tIm), _mm_mul_ps (xIm, tRe));
            const auto uRe = _mm_loadu_ps (aRe + k), uIm = _mm_loadu_ps (aIm + k);
            _mm_storeu_ps (aRe + k, _mm_add_ps (uRe, vRe));
            _mm_storeu_ps (aIm + k, _mm_add_ps (uIm, vIm));
            _mm_storeu_ps (bRe + k, _mm_sub_ps (uRe, vRe));
            _mm_storeu_ps (bIm + k, _mm_sub_ps (uIm, vIm));
        }
#endif
        return k;
    }

    inline int sseButterflies (double* aRe, double* aIm, double* bRe, double* bIm, const double* wRe,
                               const double* wIm, int half) noexcept
    {
        int k = 0;
#if defined(__SSE2__)
        for (; k + 2 <= half; k += 2)
        {
            const auto xRe = _mm_loadu_pd (bRe + k), xIm = _mm_loadu_pd (bIm + k);
            const auto tRe = _mm_loadu_pd (wRe + k), tIm = _mm_loadu_pd (wIm + k);
            const auto vRe = _mm_sub_pd (_mm_mul_pd (xRe, tRe), _mm_mul_pd (xIm, tIm));
            const auto vIm = _mm_add_pd (_mm_mul_pd (xRe, tIm), _mm_mul_pd (xIm, tRe));
            const auto uRe = _mm_loadu_pd (aRe + k), uIm = _mm_loadu_pd (aIm + k);
            _mm_storeu_pd (aRe + k, _mm_add_pd (uRe, vRe));
            _mm_storeu_pd (aIm + k, _mm_add_pd (uIm, vIm));
            _mm_storeu_pd (bRe + k, _mm_sub_pd (uRe, vRe));
            _mm_storeu_pd (bIm + k, _mm_sub_pd (uIm, vIm));
        }
#endif
        return k;
    }

#if MARLO_FFT_AVX
    // AVX lanes: eight floats or four doubles.
    __attribute__ ((target ("avx"))) inline int avxButterflies (float* aRe, float* aIm, float* bRe, float* bIm,
                                                                const float* wRe, const float* wIm, int half) noexcept
    {
        int k = 0;
        for (; k + 8 <= half; k += 8)
        {
            const auto xRe = _mm256_loadu_ps (bRe + k), xIm = _mm256_loadu_ps (bIm + k);
            const auto tRe = _mm256_loadu_ps (wRe + k), tIm = _mm256_loadu_ps (wIm + k);
            const auto vRe = _mm256_sub_ps (_mm256_mul_ps (xRe, tRe), _mm256_mul_ps (xIm, tIm));
            const auto vIm = _mm256_add_ps (_mm256_mul_ps (xRe, tIm), _mm256_mul_ps (xIm, tRe));
            const auto uRe = _mm256_loadu_ps (aRe + k), uIm = _mm256_loadu_ps (aIm + k);
            _mm256_storeu_ps (aRe + k, _mm256_add_ps (uRe, vRe));
            _mm256_storeu_ps (aIm + k, _mm256_add_ps (uIm, vIm));
            _mm256_storeu_ps (bRe + k, _mm256_sub_ps (uRe, vRe));
            _mm256_storeu_ps (bIm + k, _mm256_sub_ps (uIm, vIm));
        }
        return k;
    }

    __attribute__ ((target ("avx"))) inline int avxButterflies (double* aRe, double* aIm, double* bRe, double* bIm,
                                                                const double* wRe, const double* wIm, int half) noexcept
    {
        int k = 0;
        for (; k + 4 <= half; k += 4)
        {
            const auto xRe = _mm256_loadu_pd (bRe + k), xIm = _mm256_loadu_pd (bIm + k);
            const auto tRe = _mm256_loadu_pd (wRe + k), tIm = _mm256_loadu_pd (wIm + k);
            const auto vRe = _mm256_sub_pd (_mm256_mul_pd (xRe, tRe), _mm256_mul_pd (xIm, tIm));
            const auto vIm = _mm256_add_pd (_mm256_mul_pd (xRe, tIm), _mm256_mul_pd (xIm, tRe));
            const auto uRe = _mm256_loadu_pd (aRe + k), uIm = _mm256_loadu_pd (aIm + k);
            _mm256_storeu_pd (aRe + k, _mm256_add_pd (uRe, vRe));
            _mm256_storeu_pd (aIm + k, _mm256_add_pd (uIm, vIm));
            _mm256_storeu_pd (bRe + k, _mm256_sub_pd (uRe, vRe));
            _mm256_storeu_pd (bIm + k, _mm256_sub_pd (uIm, vIm));
        }
        return k;
    }
#endif
} // namespace detail

template <typename T>
inline void run (T* re, T* im, int n, int firstHalf, const T* twiddleRe, const T* twiddleIm) noexcept
{
    for (int half = firstHalf; half < n; half <<= 1)
        for (int group = 0; group < n; group += 2 * half)
        {
            T* aRe = re + group;
            T* aIm = im + group;
            const auto* wRe = twiddleRe + half - 1;
            const auto* wIm = twiddleIm + half - 1;
            const auto k = detail::sseButterflies (aRe, aIm, aRe + half, aIm + half, wRe, wIm, half);
            detail::scalarButterflies (aRe, aIm, aRe + half, aIm + half, wRe, wIm, k, half);
        }
}

#if MARLO_FFT_AVX
// run() with AVX lanes; call only where the processor has AVX.
template <typename T>
__attribute__ ((target ("avx"))) inline void runAvx (T* re, T* im, int n, int firstHalf, const T* twiddleRe,
                                                     const T* twiddleIm) noexcept
{
    for (int half = firstHalf; half < n; half <<= 1)
        for (int group = 0; group < n; group += 2 * half)
        {
            T* aRe = re + group;
            T* aIm = im + group;
            const auto* wRe = twiddleRe + half - 1;
            const auto* wIm = twiddleIm + half - 1;
            auto k = detail::avxButterflies (aRe, aIm, aRe + half, aIm + half, wRe, wIm, half);
            if (k == 0)
                k = detail::sseButterflies (aRe, aIm, aRe + half, aIm + half, wRe, wIm, half);
            detail::scalarButterflies (aRe, aIm, aRe + half, aIm + half, wRe, wIm, k, half);
        }
}
#endif
} // namespace FftStages
