#include "ReferenceRadixTwoFft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace reference
{
void RadixTwoFft::prepare (int newSize)
{
    size = 0;
    bitReverse.clear();
    stageSteps.clear();
    if (newSize < 2 || (newSize & (newSize - 1)) != 0)
        return;

    size = newSize;
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;

    bitReverse.resize ((size_t) size);
    for (int i = 0; i < size; ++i)
    {
        int r = 0;
        for (int b = 0; b < bits; ++b)
            r |= ((i >> b) & 1) << (bits - 1 - b);
        bitReverse[(size_t) i] = r;
    }

    for (int len = 2; len <= size; len <<= 1)
    {
        const auto angle = -2.0 * std::numbers::pi / len;
        stageSteps.emplace_back ((float) std::cos (angle), (float) std::sin (angle));
    }
}

void RadixTwoFft::transform (float* re, float* im, bool inverse) const noexcept
{
    for (int i = 0; i < size; ++i)
    {
        const auto j = bitReverse[(size_t) i];
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    int stage = 0;
    for (int len = 2; len <= size; len <<= 1, ++stage)
    {
        const auto step = stageSteps[(size_t) stage];
        const auto stepRe = step.real();
        const auto stepIm = inverse ? -step.imag() : step.imag();
        const auto half = len / 2;

        for (int group = 0; group < size; group += len)
        {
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
} // namespace reference
