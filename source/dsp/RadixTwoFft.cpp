#include "dsp/RadixTwoFft.h"
#include "dsp/FftStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>


void RadixTwoFft::prepare (int newSize)
{
    size = 0;
    quarterStarts.clear();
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

    for (int i = 0; i < size; i += 4)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        quarterStarts.push_back (r);
    }
    inputRe.assign ((size_t) size, 0.0f);
    inputIm.assign ((size_t) size, 0.0f);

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
    if (size == 2)
    {
        const auto uRe = re[0], uIm = im[0];
        re[0] = uRe + re[1];
        im[0] = uIm + im[1];
        re[1] = uRe - re[1];
        im[1] = uIm - im[1];
        return;
    }

    // Half-lengths 1 and 2 together, four points at a time, reading the input in
    // bit-reversed order: their twiddles are 1 and -j (forward) or +j (inverse),
    // applied exactly.
    std::copy (re, re + size, inputRe.begin());
    std::copy (im, im + size, inputIm.begin());
    const auto* xRe = inputRe.data();
    const auto* xIm = inputIm.data();
    const auto quarter = size / 4;
    const auto sign = inverse ? -1.0f : 1.0f;
    for (int q = 0; q < quarter; ++q)
    {
        const auto p0 = quarterStarts[(size_t) q], p1 = p0 + 2 * quarter, p2 = p0 + quarter, p3 = p0 + 3 * quarter;
        const auto s0Re = xRe[p0] + xRe[p1], s0Im = xIm[p0] + xIm[p1];
        const auto d0Re = xRe[p0] - xRe[p1], d0Im = xIm[p0] - xIm[p1];
        const auto s1Re = xRe[p2] + xRe[p3], s1Im = xIm[p2] + xIm[p3];
        const auto d1Re = xRe[p2] - xRe[p3], d1Im = xIm[p2] - xIm[p3];
        const auto vRe = sign * d1Im;
        const auto vIm = -sign * d1Re;
        const auto a = 4 * q;
        re[a] = s0Re + s1Re;
        im[a] = s0Im + s1Im;
        re[a + 2] = s0Re - s1Re;
        im[a + 2] = s0Im - s1Im;
        re[a + 1] = d0Re + vRe;
        im[a + 1] = d0Im + vIm;
        re[a + 3] = d0Re - vRe;
        im[a + 3] = d0Im - vIm;
    }
    if (size == 4)
        return;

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
