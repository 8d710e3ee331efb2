#pragma once

#include <utility>
#include <vector>

// In-place complex FFT, radix-2 decimation in time, single precision, on split
// real and imaginary arrays (two distinct arrays). Every twiddle is computed once
// in prepare, in double precision, and stored stage by stage so that each stage
// reads its twiddles in order and the butterflies of a group run four at a time.
class RadixTwoFft
{
public:
    // size must be a power of two (at least 2); other sizes leave the transform empty.
    void prepare (int size);

    int getSize() const noexcept { return size; }

    // Forward uses the negative exponent; neither direction scales.
    void forward (float* re, float* im) const noexcept { transform (re, im, false); }
    void inverse (float* re, float* im) const noexcept { transform (re, im, true); }

private:
    void transform (float* re, float* im, bool inverse) const noexcept;
    void firstPass (float* re, float* im, bool inverse) const noexcept;
    bool usesBlockPass() const noexcept
    {
#if defined(__SSE2__)
        return size >= 16;
#else
        return false;
#endif
    }

    int size = 0;
    bool useAvx = false; // eight butterflies at a time where the processor can
    // Sizes 4 and 8: where the bit-reversed order takes the points of each four: point
    // 4q + j of the permuted input is input point quarterStarts[q] + j size / 4 (j read
    // bit-reversed), read from a copy of the input.
    std::vector<int> quarterStarts;
    mutable std::vector<float> inputRe, inputIm;
    // Sizes from 16: the first pass's blocks of 4 x 4 points, y with its bit-reversed
    // partner r(y) (y <= r(y)), see firstPass.
    std::vector<std::pair<int, int>> blockPairs;
    // Stage with half-length h (h = 1, 2, 4, ...) keeps its h twiddles e^{-j 2 pi k / 2h}
    // at offset h - 1; the inverse reads the negated imaginary parts.
    std::vector<float> twiddleRe, twiddleIm, twiddleImInverse;
};

// Transform of a real frame of size points (a power of two, at least 8) as size / 2
// complex points, even samples real and odd imaginary, unpacked with the twiddles
// e^{-j 2 pi k / size}: bins 0 .. size / 2 in, bins 0 .. size / 2 out. Neither
// direction scales; the inverse treats the bins as a Hermitian spectrum (the imaginary
// parts of bins 0 and size / 2 should be 0).
class RealFft
{
public:
    void prepare (int size);

    int getSize() const noexcept { return 2 * half.getSize(); }

    void forward (const float* frame, float* binRe, float* binIm) noexcept;
    void inverse (const float* binRe, const float* binIm, float* frame) noexcept;

private:
    RadixTwoFft half;
    std::vector<float> unpackRe, unpackIm; // e^{-j 2 pi k / size}, k = 0 .. size / 2
    std::vector<float> halfRe, halfIm;
};
