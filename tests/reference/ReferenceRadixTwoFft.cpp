/*
 * Computes an in-place complex FFT in two passes: a bit-reversal reorder of the input, then
 * butterfly stages of doubling length that merge neighbouring halves. The caller owns both arrays,
 * each of at least size floats.
 */
#include "ReferenceRadixTwoFft.h"

#include <cmath>
#include <complex>
#include <numbers>
#include <utility>
#include <vector>

void reference::radixTwoFft (float* re, float* im, int size, bool inverse)
{
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    for (int i = 0; i < size; ++i)
    {
        int j = 0;
        for (int b = 0; b < bits; ++b)
            j |= ((i >> b) & 1) << (bits - 1 - b);
        // Swapping just when i < j exchanges each pair once; without the test the second visit
        // would undo it. With size 8, index 1 (001) trades places with 4 (100), while 2 (010)
        // stays put.
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    for (int len = 2; len <= size; len <<= 1)
    {
        const auto angle = -2.0 * std::numbers::pi / len;
        const std::complex<float> step ((float) std::cos (angle), (float) std::sin (angle));
        const auto stepRe = step.real();
        const auto stepIm = inverse ? -step.imag() : step.imag();
        const auto half = len / 2;

        for (int group = 0; group < size; group += len)
        {
            // The twiddle restarts at exactly 1 in every group, so rounding error in the
            // recurrence builds up over less than half steps.
            float wRe = 1.0f, wIm = 0.0f;
            for (int k = 0; k < half; ++k)
            {
                const auto a = group + k;
                const auto b = a + half;
                const auto vRe = re[b] * wRe - im[b] * wIm;
                const auto vIm = re[b] * wIm + im[b] * wRe;
                const auto uRe = re[a];
                const auto uIm = im[a];
                re[a] = uRe + vRe;
                im[a] = uIm + vIm;
                re[b] = uRe - vRe;
                im[b] = uIm - vIm;

                const auto nextRe = wRe * stepRe - wIm * stepIm;
                wIm = wRe * stepIm + wIm * stepRe;
                wRe = nextRe;
            }
        }
    }
}
