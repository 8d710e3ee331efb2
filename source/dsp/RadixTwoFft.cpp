#include "dsp/RadixTwoFft.h"
#include "dsp/FftStages.h"

#include <cmath>
#include <numbers>
#include <utility>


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
        FftStages::runAvx (re, im, size, 4, twiddleRe.data(), imTable);
        return;
    }
#endif
    FftStages::run (re, im, size, 4, twiddleRe.data(), imTable); // the radix-4 pass did half-lengths 1 and 2
}
