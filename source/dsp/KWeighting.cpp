/*
 * Derives each stage's biquad from its analogue corner, Q and gains, dividing through by a0.
 */
#include "dsp/KWeighting.h"

#include <cmath>
#include <numbers>

namespace
{
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfVh = 1.5848647011308556;
constexpr double kShelfVb = 1.2587209302325617;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;
} // namespace

BiquadCoefficients KWeighting::shelf (double rate) noexcept
{
    // Prewarping keeps the corner at kShelfHz; rate must exceed twice that for K to stay positive.
    const auto K = std::tan (std::numbers::pi * kShelfHz / rate);
    const auto a0 = 1.0 + K / kShelfQ + K * K;
    // Gain is 1 at DC, where both polynomials sum to 4K²/a0, and kShelfVh, about 4 dB, at Nyquist.
    return { (kShelfVh + kShelfVb * K / kShelfQ + K * K) / a0, 2.0 * (K * K - kShelfVh) / a0,
             (kShelfVh - kShelfVb * K / kShelfQ + K * K) / a0, 2.0 * (K * K - 1.0) / a0,
             (1.0 - K / kShelfQ + K * K) / a0 };
}

BiquadCoefficients KWeighting::highPass (double rate) noexcept
{
    const auto K = std::tan (std::numbers::pi * kHighPassHz / rate);
    const auto a0 = 1.0 + K / kHighPassQ + K * K;
    // The numerator sums to zero, which blocks DC.
    return { 1.0 / a0, -2.0 / a0, 1.0 / a0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / kHighPassQ + K * K) / a0 };
}
