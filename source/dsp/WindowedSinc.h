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

// Fills taps[0 .. count - 1] for one phase: tap t weighs the input sample that lies
// firstDistance + t input samples from the interpolated point by sinc (distance) under
// a Kaiser window of shape beta that reaches its ends at +-halfWidth samples.
void kaiserPhase (double firstDistance, int count, double halfWidth, double beta, Scaling scaling, float* taps) noexcept;
} // namespace WindowedSinc
