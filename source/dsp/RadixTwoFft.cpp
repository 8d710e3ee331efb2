#include "dsp/RadixTwoFft.h"
#include "dsp/AlsoForAvx.h"
#include "dsp/FftStages.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

void RadixTwoFft::prepare (int newSize)
{
    size = 0;
    quarterStarts.clear();
    blockPairs.clear();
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

    const auto reversed = [] (int value, int width) {
        int r = 0;
        for (int b = 0; b < width; ++b)
            r |= ((value >> b) & 1) << (width - 1 - b);
        return r;
    };
    if (usesBlockPass())
    {
        for (int y = 0; y < size / 16; ++y)
            if (y <= reversed (y, bits - 4))
                blockPairs.emplace_back (y, reversed (y, bits - 4));
    }
    else
    {
        for (int i = 0; i < size; i += 4)
            quarterStarts.push_back (reversed (i, bits));
        inputRe.assign ((size_t) size, 0.0f);
        inputIm.assign ((size_t) size, 0.0f);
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
    if (size == 2)
    {
        const auto uRe = re[0], uIm = im[0];
        re[0] = uRe + re[1];
        im[0] = uIm + im[1];
        re[1] = uRe - re[1];
        im[1] = uIm - im[1];
        return;
    }

    firstPass (re, im, inverse);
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

// Half-lengths 1 and 2 together, reading the input in bit-reversed order: their twiddles
// are 1 and -j (forward) or +j (inverse), applied exactly.
void RadixTwoFft::firstPass (float* re, float* im, bool inverse) const noexcept
{
    const auto quarter = size / 4;
    const auto sign = inverse ? -1.0f : 1.0f;
#if defined(__SSE2__)
    if (usesBlockPass())
    {
        // With a point's index p = x size / 4 + 4 y + z (x and z of two bits), the four
        // points of one butterfly differ in x alone, and its four outputs land side by side
        // at r(z) size / 4 + 4 r(y) (r: bit reversal). So the butterflies of the four z of a
        // block y run in four lanes, a 4 x 4 transpose gathers each one's outputs, and block
        // y's outputs take block r(y)'s place: the two blocks are read before either is
        // written, and the pass runs in place. The same operations as the quarter by quarter
        // loop below, on every point.
        struct Outputs
        {
            __m128 re[4], im[4]; // row z: the outputs of butterfly z
        };
        const auto plus = _mm_set1_ps (sign), minus = _mm_set1_ps (-sign);
        const auto butterflies = [&] (int y) noexcept {
            const auto* r = re + 4 * y;
            const auto* i = im + 4 * y;
            const auto x0Re = _mm_loadu_ps (r), x0Im = _mm_loadu_ps (i);
            const auto x1Re = _mm_loadu_ps (r + 2 * quarter), x1Im = _mm_loadu_ps (i + 2 * quarter);
            const auto x2Re = _mm_loadu_ps (r + quarter), x2Im = _mm_loadu_ps (i + quarter);
            const auto x3Re = _mm_loadu_ps (r + 3 * quarter), x3Im = _mm_loadu_ps (i + 3 * quarter);
            const auto s0Re = _mm_add_ps (x0Re, x1Re), s0Im = _mm_add_ps (x0Im, x1Im);
            const auto d0Re = _mm_sub_ps (x0Re, x1Re), d0Im = _mm_sub_ps (x0Im, x1Im);
            const auto s1Re = _mm_add_ps (x2Re, x3Re), s1Im = _mm_add_ps (x2Im, x3Im);
            const auto d1Re = _mm_sub_ps (x2Re, x3Re), d1Im = _mm_sub_ps (x2Im, x3Im);
            const auto vRe = _mm_mul_ps (plus, d1Im), vIm = _mm_mul_ps (minus, d1Re);
            Outputs o { { _mm_add_ps (s0Re, s1Re), _mm_add_ps (d0Re, vRe), _mm_sub_ps (s0Re, s1Re), _mm_sub_ps (d0Re, vRe) },
                        { _mm_add_ps (s0Im, s1Im), _mm_add_ps (d0Im, vIm), _mm_sub_ps (s0Im, s1Im), _mm_sub_ps (d0Im, vIm) } };
            _MM_TRANSPOSE4_PS (o.re[0], o.re[1], o.re[2], o.re[3]);
            _MM_TRANSPOSE4_PS (o.im[0], o.im[1], o.im[2], o.im[3]);
            return o;
        };
        const auto store = [&] (const Outputs& o, int reversedY) noexcept {
            constexpr int kReversedZ[4] = { 0, 2, 1, 3 };
            for (int z = 0; z < 4; ++z)
            {
                const auto at = kReversedZ[z] * quarter + 4 * reversedY;
                _mm_storeu_ps (re + at, o.re[z]);
                _mm_storeu_ps (im + at, o.im[z]);
            }
        };
        for (const auto& [y, partner] : blockPairs)
        {
            const auto ofY = butterflies (y);
            if (partner != y)
                store (butterflies (partner), y);
            store (ofY, partner);
        }
        return;
    }
#endif
    std::copy (re, re + size, inputRe.begin());
    std::copy (im, im + size, inputIm.begin());
    const auto* xRe = inputRe.data();
    const auto* xIm = inputIm.data();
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
}

void RealFft::prepare (int size)
{
    const auto m = size / 2;
    half.prepare (m);
    unpackRe.resize ((size_t) m + 1);
    unpackIm.resize ((size_t) m + 1);
    for (int k = 0; k <= m; ++k)
    {
        unpackRe[(size_t) k] = (float) std::cos (-2.0 * std::numbers::pi * k / size);
        unpackIm[(size_t) k] = (float) std::sin (-2.0 * std::numbers::pi * k / size);
    }
    halfRe.assign ((size_t) m, 0.0f);
    halfIm.assign ((size_t) m, 0.0f);
}

// forward and inverse are compiled for AVX as well, taken where the processor has it: their
// loops pack and unpack the halves eight bins at a time with the same operations per bin.
MARLO_ALSO_FOR_AVX void RealFft::forward (const float* frame, float* __restrict binRe,
                                          float* __restrict binIm) noexcept
{
    const auto m = half.getSize();
    auto* __restrict zRe = halfRe.data();
    auto* __restrict zIm = halfIm.data();
    for (int n = 0; n < m; ++n)
    {
        zRe[n] = frame[2 * n];
        zIm[n] = frame[2 * n + 1];
    }
    half.forward (zRe, zIm);

    // Z = FFT(even + j odd): E[k] = (Z[k] + conj Z[M-k]) / 2, O[k] = (Z[k] - conj Z[M-k]) / 2j,
    // X[k] = E[k] + W^k O[k]; bins 0 and M are real and read Z[0] only (W^0 = 1, W^M = -1).
    const auto* __restrict wRe = unpackRe.data();
    const auto* __restrict wIm = unpackIm.data();
    for (int k = 1; k < m; ++k)
    {
        const auto b = m - k;
        const auto eRe = 0.5f * (zRe[k] + zRe[b]), eIm = 0.5f * (zIm[k] - zIm[b]);
        const auto oRe = 0.5f * (zIm[k] + zIm[b]), oIm = -0.5f * (zRe[k] - zRe[b]);
        binRe[k] = eRe + wRe[k] * oRe - wIm[k] * oIm;
        binIm[k] = eIm + wRe[k] * oIm + wIm[k] * oRe;
    }
    binRe[0] = zRe[0] + zIm[0];
    binRe[m] = zRe[0] - zIm[0];
    binIm[0] = binIm[m] = 0.0f;
}

MARLO_ALSO_FOR_AVX void RealFft::inverse (const float* __restrict binRe,
                                          const float* __restrict binIm, float* frame) noexcept
{
    // A real signal with Hermitian spectrum H: its even samples are the real part and
    // its odd samples the imaginary part of the half-size inverse of A[k] + j B[k],
    // A[k] = H[k] + conj H[M-k], B[k] = (H[k] - conj H[M-k]) conj W^k.
    const auto m = half.getSize();
    const auto* __restrict wRe = unpackRe.data();
    const auto* __restrict wIm = unpackIm.data();
    auto* __restrict zRe = halfRe.data();
    auto* __restrict zIm = halfIm.data();
    for (int k = 0; k < m; ++k)
    {
        const auto j = m - k;
        const auto aRe = binRe[k] + binRe[j], aIm = binIm[k] - binIm[j];
        const auto dRe = binRe[k] - binRe[j], dIm = binIm[k] + binIm[j];
        const auto bRe = dRe * wRe[k] + dIm * wIm[k], bIm = dIm * wRe[k] - dRe * wIm[k];
        zRe[k] = aRe - bIm;
        zIm[k] = aIm + bRe;
    }
    half.inverse (zRe, zIm);
    for (int n = 0; n < m; ++n)
    {
        frame[2 * n] = zRe[n];
        frame[2 * n + 1] = zIm[n];
    }
}
