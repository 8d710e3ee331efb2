/*
 * Turns filter specifications into normalised second-order coefficients and manages the
 * per-channel state that runs them. The designs first limit the frequency, then compute their
 * terms, and all but the first-order one divide by a0 in a shared helper. The filter's state is
 * sized by prepare, which must come before samples are processed; the response can be evaluated
 * from the coefficients alone.
 */
#include "dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace
{
struct Trig
{
    double w0, cosw, sinw;
};

Trig trigFor (double sampleRate, double frequencyHz) noexcept
{
    // The limit keeps w0 at or below 0.9 pi, so sinw stays positive and so does each alpha built
    // from it with a positive q.
    const auto w0 = 2.0 * std::numbers::pi * BiquadCoefficients::limitFrequency (sampleRate, frequencyHz) / sampleRate;
    return { w0, std::cos (w0), std::sin (w0) };
}

BiquadCoefficients normalised (double b0, double b1, double b2, double a0, double a1, double a2) noexcept
{
    // The processing step has no a0 term, so it must be divided out here.
    return { b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0 };
}

// beta of the cookbook shelves with slope S.
double shelfBeta (double A, double sinw, double slope) noexcept
{
    // At slope 1 the first term under the root vanishes. Slopes above 0 and up to 1 keep the
    // root's argument at 2 or more; steeper ones with a large gain can turn it negative and give
    // NaN.
    return 2.0 * std::sqrt (A) * (sinw / 2.0) * std::sqrt ((A + 1.0 / A) * (1.0 / slope - 1.0) + 2.0);
}
} // namespace

double BiquadCoefficients::limitFrequency (double sampleRate, double frequencyHz) noexcept
{
    // At 48 kHz a request for 30 kHz becomes 21.6 kHz, and zero or a negative frequency becomes
    // 0.001 Hz.
    return std::clamp (frequencyHz, 1.0e-3, kMaxDesignFraction * sampleRate);
}

BiquadCoefficients BiquadCoefficients::firstOrderHighPass (double sampleRate, double frequencyHz) noexcept
{
    const auto K = std::tan (std::numbers::pi * limitFrequency (sampleRate, frequencyHz) / sampleRate);
    const auto b0 = 1.0 / (K + 1.0);
    // b0 and -b0 cancel at DC, and the gain at Nyquist is 1. The zero b2 and a2 make the
    // second-order step act as a first-order one.
    return { b0, -b0, 0.0, (K - 1.0) / (K + 1.0), 0.0 };
}

BiquadCoefficients BiquadCoefficients::highPass (double sampleRate, double frequencyHz, double q) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    const auto alpha = t.sinw / (2.0 * q);
    // The numerator terms sum to zero, which blocks DC completely.
    return normalised ((1.0 + t.cosw) / 2.0, -(1.0 + t.cosw), (1.0 + t.cosw) / 2.0, 1.0 + alpha, -2.0 * t.cosw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::lowPass (double sampleRate, double frequencyHz, double q) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    const auto alpha = t.sinw / (2.0 * q);
    // Numerator and denominator both sum to 2 - 2 cosw, so the gain at DC is exactly 1.
    return normalised ((1.0 - t.cosw) / 2.0, 1.0 - t.cosw, (1.0 - t.cosw) / 2.0, 1.0 + alpha, -2.0 * t.cosw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::bandPass (double sampleRate, double frequencyHz, double q) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    const auto alpha = t.sinw / (2.0 * q);
    return normalised (alpha, 0.0, -alpha, 1.0 + alpha, -2.0 * t.cosw, 1.0 - alpha);
}

BiquadCoefficients BiquadCoefficients::peaking (double sampleRate, double frequencyHz, double q, double gainDb) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    // Divided by 40, not 20, because the centre gain is A squared: +6 dB gives A of about 1.41 and
    // a peak of about 2. At 0 dB, A is 1 and the section passes the signal unchanged.
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto alpha = t.sinw / (2.0 * q);
    return normalised (1.0 + alpha * A, -2.0 * t.cosw, 1.0 - alpha * A, 1.0 + alpha / A, -2.0 * t.cosw, 1.0 - alpha / A);
}

BiquadCoefficients BiquadCoefficients::lowShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto beta = shelfBeta (A, t.sinw, slope);
    const auto c = t.cosw;
    // The gain is A squared at DC and 1 at Nyquist.
    return normalised (A * ((A + 1.0) - (A - 1.0) * c + beta), 2.0 * A * ((A - 1.0) - (A + 1.0) * c),
                       A * ((A + 1.0) - (A - 1.0) * c - beta), (A + 1.0) + (A - 1.0) * c + beta,
                       -2.0 * ((A - 1.0) + (A + 1.0) * c), (A + 1.0) + (A - 1.0) * c - beta);
}

BiquadCoefficients BiquadCoefficients::highShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept
{
    const auto t = trigFor (sampleRate, frequencyHz);
    const auto A = std::pow (10.0, gainDb / 40.0);
    const auto beta = shelfBeta (A, t.sinw, slope);
    const auto c = t.cosw;
    // The low shelf with the cosine's sign mirrored: gain 1 at DC, A squared at Nyquist.
    return normalised (A * ((A + 1.0) + (A - 1.0) * c + beta), -2.0 * A * ((A - 1.0) + (A + 1.0) * c),
                       A * ((A + 1.0) + (A - 1.0) * c - beta), (A + 1.0) - (A - 1.0) * c + beta,
                       2.0 * ((A - 1.0) - (A + 1.0) * c), (A + 1.0) - (A - 1.0) * c - beta);
}

void Biquad::prepare (int numChannels)
{
    // Also clears old state. At least one channel is kept, even for a count of zero or less.
    state.assign ((size_t) std::max (1, numChannels), State {});
}

void Biquad::reset() noexcept
{
    // Keeps the channel count and the coefficients, and allocates nothing.
    std::fill (state.begin(), state.end(), State {});
}

double Biquad::magnitudeAt (double sampleRate, double frequencyHz) const noexcept
{
    const auto w = 2.0 * std::numbers::pi * frequencyHz / sampleRate;
    // z1 is one sample of delay at this frequency and z2 is two. The frequency is not limited
    // here, unlike in the designs.
    const std::complex<double> z1 (std::cos (w), -std::sin (w));
    const std::complex<double> z2 (std::cos (2.0 * w), -std::sin (2.0 * w));
    const auto h = (coeffs.b0 + coeffs.b1 * z1 + coeffs.b2 * z2) / (1.0 + coeffs.a1 * z1 + coeffs.a2 * z2);
    return std::hypot (h.real(), h.imag());
}
