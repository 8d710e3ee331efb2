#pragma once

#include <cstddef>
#include <vector>

// Normalised (a0 = 1) coefficients of one second-order section.
struct BiquadCoefficients
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;

    // Audio EQ Cookbook designs. Every design frequency is limited to
    // kMaxDesignFraction of the sample rate: at or above Nyquist the formulas
    // give unstable or meaningless sections.
    static constexpr double kMaxDesignFraction = 0.45;
    static double limitFrequency (double sampleRate, double frequencyHz) noexcept;

    static BiquadCoefficients firstOrderHighPass (double sampleRate, double frequencyHz) noexcept;
    static BiquadCoefficients highPass (double sampleRate, double frequencyHz, double q) noexcept;
    static BiquadCoefficients lowPass (double sampleRate, double frequencyHz, double q) noexcept;
    static BiquadCoefficients bandPass (double sampleRate, double frequencyHz, double q) noexcept; // 0 dB peak
    static BiquadCoefficients peaking (double sampleRate, double frequencyHz, double q, double gainDb) noexcept;
    static BiquadCoefficients lowShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept;
    static BiquadCoefficients highShelf (double sampleRate, double frequencyHz, double slope, double gainDb) noexcept;
};

// One second-order IIR section in transposed direct form II, double precision,
// with one state pair per channel. Default-constructed it is the identity.
class Biquad
{
public:
    void prepare (int numChannels);
    void reset() noexcept;

    // Changes the response and keeps the state, so moving settings glide.
    void setCoefficients (const BiquadCoefficients& c) noexcept { coeffs = c; }
    const BiquadCoefficients& getCoefficients() const noexcept { return coeffs; }

    struct State
    {
        double s1 = 0.0, s2 = 0.0;
    };

    double processSample (int channel, double x) noexcept { return processSample (coeffs, state[(size_t) channel], x); }

    // The same step on a caller's copy of the coefficients and state, for hot loops that keep them in registers.
    static double processSample (const BiquadCoefficients& c, State& s, double x) noexcept
    {
        const auto y = c.b0 * x + s.s1;
        s.s1 = c.b1 * x - c.a1 * y + s.s2;
        s.s2 = c.b2 * x - c.a2 * y;
        return y;
    }
    static float processSample (const BiquadCoefficients& c, State& s, float x) noexcept
    {
        return (float) processSample (c, s, (double) x);
    }

    // Sample in, sample out as 32-bit float: a cascade rounds between sections.
    float processSample (int channel, float x) noexcept { return (float) processSample (channel, (double) x); }

    // |H(e^jw)| at frequencyHz.
    double magnitudeAt (double sampleRate, double frequencyHz) const noexcept;

    int getNumChannels() const noexcept { return (int) state.size(); }

    std::vector<State> state;

private:
    BiquadCoefficients coeffs;
};
