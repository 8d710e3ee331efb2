#pragma once

// The interpolation taps both true-peak estimates use: a sinc under a Kaiser window,
// scaled to unit gain at DC so a constant reads as itself. The processor's limiter and
// clipper (InterSamplePeakHistory) and the renderer's meter (TruePeakMeter) design their
// phases here, each with its own window length, shape and phase positions.
namespace WindowedSinc
{
// How a phase's taps are scaled to sum to 1.
enum class Scaling
{
    exact,     // each weight divided by the sum in double precision, rounded to float once
    fromFloats // each weight rounded to float first, then divided: the renderer's meter has
               // always done this, and its readings must not move
};

// The modified Bessel function of the first kind of order 0 (the Kaiser window's shape).
double besselI0 (double x) noexcept;

// The renderer's true-peak meter (BS.1770-4 Annex 2): a 64-tap low-pass at the original
// Nyquist frequency with a Kaiser window (beta 6) over all 64 taps, split into four phases
// of 16 taps and unit gain. Phase p's point lies p / 4 + 1 / 8 of a sample after the input
// sample 8 before the newest; taps[t] weighs the input t samples before the newest. The
// limiter's estimate takes these points as well, so the ceiling holds as the meter reads it.
inline constexpr int kMeterFactor = 4, kMeterTapsPerPhase = 16;
void meterPhase (int p, float* taps) noexcept;

// Fills taps[0 .. count - 1] for one phase: tap t weighs the input sample that lies
// firstDistance + t input samples from the interpolated point by sinc (distance) under
// a Kaiser window of shape beta that reaches its ends at +-halfWidth samples.
void kaiserPhase (double firstDistance, int count, double halfWidth, double beta, Scaling scaling, float* taps) noexcept;

// At least |sum of taps[t] x[t]| / max |x[t]| for any finite x, as float arithmetic computes
// that sum over up to 64 taps: the taps' magnitudes summed, with room for the roundings. A
// window whose largest sample times this cannot reach a level need not be filtered to know it.
float gainBound (const float* taps, int count) noexcept;
} // namespace WindowedSinc
