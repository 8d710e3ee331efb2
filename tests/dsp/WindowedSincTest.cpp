#include "dsp/WindowedSinc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace
{
struct Design
{
    const char* name;
    double firstDistance;
    int count;
    double halfWidth, beta;
    WindowedSinc::Scaling scaling;
};

// The phases the two true-peak estimates design: the renderer's meter (64-tap Kaiser
// low-pass, beta 6, points an eighth of a sample off the quarters) and the processor's
// estimate (beta 5, 12 or 24 taps, points at the quarters).
const Design kDesigns[] = {
    { "meter, phase 0", -31.5 / 4, 16, 31.5 / 4, 6.0, WindowedSinc::Scaling::fromFloats },
    { "meter, phase 3", (3 - 31.5) / 4, 16, 31.5 / 4, 6.0, WindowedSinc::Scaling::fromFloats },
    { "estimate, 12 taps, a quarter", -5.25, 12, 6.0, 5.0, WindowedSinc::Scaling::exact },
    { "estimate, 12 taps, a half", -5.5, 12, 6.0, 5.0, WindowedSinc::Scaling::exact },
    { "estimate, 24 taps, three quarters", -11.75, 24, 12.0, 5.0, WindowedSinc::Scaling::exact },
};
} // namespace

// A constant reads as itself, and a cosine up to 0.3 of the rate is interpolated at the
// phase's point within 0.005 of its amplitude (0.05 dB): what a true-peak reading needs.
TEST (WindowedSinc, PhasesInterpolateBandLimitedSignals)
{
    for (const auto& d : kDesigns)
    {
        SCOPED_TRACE (d.name);
        std::vector<float> taps ((size_t) d.count);
        WindowedSinc::kaiserPhase (d.firstDistance, d.count, d.halfWidth, d.beta, d.scaling, taps.data());
        double sum = 0.0;
        for (auto t : taps)
            sum += t;
        EXPECT_NEAR (sum, 1.0, 1.0e-6);

        for (double cyclesPerSample : { 0.02, 0.1, 0.2, 0.3 })
            for (double phase : { 0.0, 0.7, 1.9, 3.1, 4.4 })
            {
                double y = 0.0;
                for (int t = 0; t < d.count; ++t)
                    y += taps[(size_t) t] * std::cos (2.0 * std::numbers::pi * cyclesPerSample * (d.firstDistance + t) + phase);
                EXPECT_NEAR (y, std::cos (phase), 0.005) << cyclesPerSample << " cycles per sample, phase " << phase;
            }
    }
}

// A point on an input sample takes that sample alone: the sinc is 1 there and 0 on every other sample.
TEST (WindowedSinc, PointOnASampleTakesThatSample)
{
    std::vector<float> taps (12);
    WindowedSinc::kaiserPhase (-5.0, 12, 6.0, 5.0, WindowedSinc::Scaling::exact, taps.data());
    for (int t = 0; t < 12; ++t)
        EXPECT_NEAR (taps[(size_t) t], t == 5 ? 1.0f : 0.0f, 1.0e-7f) << "tap " << t;
}

// The window's shape: I0 (0) = 1 and the series against known values of I0.
TEST (WindowedSinc, BesselI0MatchesTabulatedValues)
{
    EXPECT_EQ (WindowedSinc::besselI0 (0.0), 1.0);
    EXPECT_NEAR (WindowedSinc::besselI0 (1.0), 1.2660658777520082, 1.0e-13);
    EXPECT_NEAR (WindowedSinc::besselI0 (5.0), 27.239871823604442, 1.0e-11);
    EXPECT_NEAR (WindowedSinc::besselI0 (6.0), 67.234406976477965, 1.0e-10);
}
