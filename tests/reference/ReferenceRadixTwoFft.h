#pragma once

#include <complex>
#include <vector>

// The straightforward RadixTwoFft as it was before it was optimised: the optimised
// unit is checked against it sample by sample.
namespace reference
{
// In-place complex FFT, radix-2 decimation in time, single precision.
// Each stage's twiddle step is computed once in prepare; within a stage the
// twiddle advances by repeated multiplication.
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

    int size = 0;
    std::vector<int> bitReverse;                  // index permutation of log2(size) bits
    std::vector<std::complex<float>> stageSteps;  // e^{-j 2 pi / len} for len = 2, 4, ..., size
};
} // namespace reference
