/*
 * Checks that the EQ parameters reach the filter in the processing chain by measuring its output.
 * Each case sends a 30 Hz and a 1 kHz tone through a new harness and compares their level ratio
 * with the high-pass formula. Both tones share one signal, so gain changes that act on the two
 * alike cancel out.
 */
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace
{
// Amplitude of the frequencyHz component of x (a whole number of cycles long).
double toneAmplitude (const float* x, int n, double rate, double frequencyHz)
{
    // Correlating with a cosine and a sine finds the tone whatever its phase. Over whole cycles
    // the other tone sums to nearly zero.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const auto phase = 2.0 * std::numbers::pi * frequencyHz * i / rate;
        re += x[i] * std::cos (phase);
        im += x[i] * std::sin (phase);
    }
    // A sine of amplitude 0.1 correlates to 0.1 * n / 2, so the factor 2 / n gives back 0.1.
    return 2.0 * std::hypot (re, im) / n;
}

// For 30 Hz and an 80 Hz corner, 0.375 to the sixth is about 0.00278, or -25.6 dB. A 150 Hz corner
// gives about -41.9 dB.
double butterworthThirdOrderDb (double hz, double cornerHz)
{
    const auto x6 = std::pow (hz / cornerHz, 6.0);
    return 10.0 * std::log10 (x6 / (1.0 + x6));
}
} // namespace

TEST (ToneEqSyncTest, ParametersReachTheChainsEq)
{
    // 30 Hz against 1 kHz at the output: the ratio is the clean-up high-pass alone,
    // whatever the levelling does to both.
    struct Case
    {
        const char* name;
        bool eqOn, cleanOn;
        float hpfHz;
        double expectedDb;
    };
    const Case cases[] = {
        { "default 80 Hz", true, true, 80.0f, butterworthThirdOrderDb (30.0, 80.0) },
        { "150 Hz", true, true, 150.0f, butterworthThirdOrderDb (30.0, 150.0) },
        { "EQ off", false, true, 80.0f, 0.0 },
        { "clean band off", true, false, 80.0f, 0.0 },
    };
    constexpr double rate = 48000.0;
    for (const auto& c : cases)
    {
        ProcessorHarness h (rate, 2, 512);
        h.setParameter ("eqOn", c.eqOn ? 1.0f : 0.0f);
        h.setParameter ("eqClean", c.cleanOn ? 1.0f : 0.0f);
        h.setParameter ("eqHpfHz", c.hpfHz);
        const auto low = TestSignals::sine (rate, 30.0, 0.1, 96000);
        auto signal = TestSignals::sine (rate, 1000.0, 0.1, 96000);
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] += low[i];
        auto buffer = TestSignals::toBuffer (signal, 2);
        h.process (buffer);
        const auto* tail = buffer.getReadPointer (0, 48000); // the last second, settled
        const auto ratioDb = 20.0 * std::log10 (toneAmplitude (tail, 48000, rate, 30.0) / toneAmplitude (tail, 48000, rate, 1000.0));
        EXPECT_NEAR (ratioDb, c.expectedDb, 0.3) << c.name;
    }
}
