#include "dsp/RadixTwoFft.h"

#include <cmath>
#include <numbers>
#include <utility>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
 #include <immintrin.h>
 #define MARLO_FFT_AVX 1
#endif

void RadixTwoFft::prepare (int newSize)
{
    size = 0;
    swaps.clear();
    twiddleRe.clear();
    twiddleIm.clear();
    twiddleImInverse.clear();
    if (newSize < 2 || (newSize & (newSize - 1)) != 0)
        return;
#if MARLO_FFT_AVX
    useAvx = __builtin_cpu_supports ("avx");
#endif

    size = newSize;
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;

    for (int i = 0; i < size; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        if (i < r)
            swaps.emplace_back (i, r);
    }

    twiddleRe.resize ((size_t) size - 1);
    twiddleIm.resize ((size_t) size - 1);
    twiddleImInverse.resize ((size_t) size - 1);
    for (int half = 1; half < size; half <<= 1)
    {
        for (int k = 0; k < half; ++k)
        {
            const auto angle = -std::numbers::pi * k / half;
            const auto at = (size_t) (half - 1 + k);
            twiddleRe[at] = (float) std::cos (angle);
            twiddleIm[at] = (float) std::sin (angle);
            twiddleImInverse[at] = -twiddleIm[at];
        }
    }
}

namespace
{
// The butterflies of one group: a[k] and b[k] = a[k + half] with twiddle w[k].
inline void butterflies (float* __restrict aRe, float* __restrict aIm, float* __restrict bRe, float* __restrict bIm,
                         const float* __restrict wRe, const float* __restrict wIm, int half) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    // The same operations in the same order, four butterflies at a time.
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
    for (; k < half; ++k)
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

// Stages of half-length 4 and up.
void laterStages (float* re, float* im, int size, const float* twiddleRe, const float* twiddleIm) noexcept
{
    for (int half = 4; half < size; half <<= 1)
    {
        const auto* wRe = twiddleRe + half - 1;
        const auto* wIm = twiddleIm + half - 1;
        for (int group = 0; group < size; group += 2 * half)
            butterflies (re + group, im + group, re + group + half, im + group + half, wRe, wIm, half);
    }
}

#if MARLO_FFT_AVX
// The same stages with eight butterflies at a time where the processor has AVX: the same
// operations in the same order (no fused multiply-add), so the results are identical.
__attribute__ ((target ("avx"))) void laterStagesAvx (float* re, float* im, int size, const float* twiddleRe,
                                                      const float* twiddleIm) noexcept
{
    for (int half = 4; half < size; half <<= 1)
    {
        const auto* wRe = twiddleRe + half - 1;
        const auto* wIm = twiddleIm + half - 1;
        if (half < 8)
        {
            for (int group = 0; group < size; group += 2 * half)
                butterflies (re + group, im + group, re + group + half, im + group + half, wRe, wIm, half);
            continue;
        }
        for (int group = 0; group < size; group += 2 * half)
        {
            auto* aRe = re + group;
            auto* aIm = im + group;
            auto* bRe = aRe + half;
            auto* bIm = aIm + half;
            for (int k = 0; k < half; k += 8)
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
        }
    }
}
#endif
} // namespace

void RadixTwoFft::transform (float* re, float* im, bool inverse) const noexcept
{
    for (const auto& [i, j] : swaps)
    {
        std::swap (re[i], re[j]);
        std::swap (im[i], im[j]);
    }

    if (size == 2)
    {
        const auto uRe = re[0], uIm = im[0];
        re[0] = uRe + re[1];
        im[0] = uIm + im[1];
        re[1] = uRe - re[1];
        im[1] = uIm - im[1];
        return;
    }

    // Half-lengths 1 and 2 together, four points at a time: their twiddles are 1 and
    // -j (forward) or +j (inverse), applied exactly.
    for (int a = 0; a < size; a += 4)
    {
        const auto s0Re = re[a] + re[a + 1], s0Im = im[a] + im[a + 1];
        const auto d0Re = re[a] - re[a + 1], d0Im = im[a] - im[a + 1];
        const auto s1Re = re[a + 2] + re[a + 3], s1Im = im[a + 2] + im[a + 3];
        const auto d1Re = re[a + 2] - re[a + 3], d1Im = im[a + 2] - im[a + 3];
        const auto vRe = inverse ? -d1Im : d1Im;
        const auto vIm = inverse ? d1Re : -d1Re;
        re[a] = s0Re + s1Re;
        im[a] = s0Im + s1Im;
        re[a + 2] = s0Re - s1Re;
        im[a + 2] = s0Im - s1Im;
        re[a + 1] = d0Re + vRe;
        im[a + 1] = d0Im + vIm;
        re[a + 3] = d0Re - vRe;
        im[a + 3] = d0Im - vIm;
    }

    const auto* imTable = inverse ? twiddleImInverse.data() : twiddleIm.data();
#if MARLO_FFT_AVX
    if (useAvx)
    {
        laterStagesAvx (re, im, size, twiddleRe.data(), imTable);
        return;
    }
#endif
    laterStages (re, im, size, twiddleRe.data(), imTable);
}
