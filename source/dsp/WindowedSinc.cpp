#include "dsp/WindowedSinc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

double WindowedSinc::besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k)
    {
        // Ratio of successive series terms, so no factorials: x = 2 adds 1, then 0.25.
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

void WindowedSinc::kaiserPhase (double firstDistance, int count, double halfWidth, double beta, Scaling scaling,
                                float* taps) noexcept
{
    // Two passes over the taps (weights, then scaling) so no scratch array is needed.
    const auto weight = [&] (int t) {
        const auto d = firstDistance + t;
        const auto x = std::numbers::pi * d;
        // The limit at zero, where 0 / 0 would give NaN.
        const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
        const auto r = d / halfWidth;
        // Past halfWidth the clamp keeps the root real and the window at 1 / I0(beta).
        return sinc * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
    };
    double sum = 0.0;
    for (int t = 0; t < count; ++t)
        sum += weight (t);
    // fromFloats rounds each weight before the division, which can change a tap's last bits.
    for (int t = 0; t < count; ++t)
        taps[t] = scaling == Scaling::fromFloats ? (float) ((double) (float) weight (t) / sum) : (float) (weight (t) / sum);
}

void WindowedSinc::meterPhase (int p, float* taps) noexcept
{
    constexpr int length = kMeterFactor * kMeterTapsPerPhase;
    constexpr double centre = (length - 1) / 2.0; // of the 64-tap low-pass, in output samples
    kaiserPhase ((p - centre) / kMeterFactor, kMeterTapsPerPhase, centre / kMeterFactor, 6.0, Scaling::fromFloats, taps);
}

float WindowedSinc::gainBound (const float* taps, int count) noexcept
{
    // Each of the sum's at most 64 roundings adds at most 2^-24 of the magnitudes' sum; the
    // margin of 2^-12 covers them and the rounding of the bound itself many times over.
    double sum = 0.0;
    for (int t = 0; t < count; ++t)
        sum += std::abs ((double) taps[t]);
    return (float) (sum * (1.0 + 1.0 / 4096.0));
}
