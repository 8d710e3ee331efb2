#pragma once

// The kernel of SpectralDenoiser before it was optimised, its transform: one complex
// transform of the whole frame where the unit now transforms a real frame as a
// half-size complex one. The unit's forward and inverse transforms are checked against it.
namespace reference
{
// In-place complex FFT, radix-2 decimation in time, double precision, twiddles by a
// rotation recurrence per stage. n is a power of two (at least 2); forward uses the
// negative exponent and neither direction scales.
void denoiserFft (double* re, double* im, int n, bool inverse);
} // namespace reference
