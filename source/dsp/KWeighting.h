#pragma once

#include "dsp/Biquad.h"

// The two stages of the BS.1770 K-weighting pre-filter (a high shelf for the head,
// then the RLB high-pass), their analogue prototypes re-designed for any rate by the
// bilinear transform. At 48 kHz they give the published coefficients, except that the
// high-pass numerator is scaled by 1 / a0 (unity gain at Nyquist) where the published
// table and libebur128 keep 1, -2, 1: the weighting reads about 0.04 dB lower. The
// processor's analyser and the renderer's loudness meter both weight through these.
namespace KWeighting
{
BiquadCoefficients shelf (double sampleRate) noexcept;
BiquadCoefficients highPass (double sampleRate) noexcept;
} // namespace KWeighting
