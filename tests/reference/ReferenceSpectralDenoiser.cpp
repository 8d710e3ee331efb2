/*
 * Transforms n complex doubles in place: a bit-reversal reorder, then stages that merge blocks of
 * doubling length. A forward transform followed by an inverse returns the input multiplied by n,
 * so the caller has to divide.
 */
#include "ReferenceSpectralDenoiser.h"

#include <cmath>
#include <numbers>
#include <utility>

void reference::denoiserFft (double* re, double* im, int n, bool inverse)
{
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;
    for (int i = 0; i < n; ++i)
    {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1) << (bits - 1 - b);
        if (j > i)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    const auto sign = inverse ? 1.0 : -1.0;
    for (int len = 2; len <= n; len <<= 1)
    {
        const auto angle = sign * 2.0 * std::numbers::pi / len;
        const auto wRe = std::cos (angle), wIm = std::sin (angle);
        const auto halfLen = len / 2;
        // Twiddle outside, blocks inside: every block sees the same twiddle sequence, and the
        // multiplication chain runs once per stage instead of once per block.
        double tRe = 1.0, tIm = 0.0;
        for (int j = 0; j < halfLen; ++j)
        {
            for (int i = j; i < n; i += len)
            {
                const auto b = i + halfLen;
                const auto vRe = re[b] * tRe - im[b] * tIm;
                const auto vIm = re[b] * tIm + im[b] * tRe;
                // The b half is written first because it needs the old re[i] and im[i]; vRe and
                // vIm already hold what was read from b.
                re[b] = re[i] - vRe;
                im[b] = im[i] - vIm;
                re[i] += vRe;
                im[i] += vIm;
            }
            // tIm still needs the old tRe, so the new real part waits in nextRe. For len = 4 the
            // forward twiddles run 1, then -i.
            const auto nextRe = tRe * wRe - tIm * wIm;
            tIm = tRe * wIm + tIm * wRe;
            tRe = nextRe;
        }
    }
}
