#pragma once

// The kernel of RadixTwoFft before it was optimised, the transform with a rotation
// recurrence: the stored-twiddle transform is checked against it.
namespace reference
{
// In-place complex FFT, radix-2 decimation in time, single precision. Each stage's
// twiddle step is computed once; within a stage the twiddle advances by repeated
// multiplication. size is a power of two (at least 2); forward uses the negative
// exponent and neither direction scales.
void radixTwoFft (float* re, float* im, int size, bool inverse);
} // namespace reference
