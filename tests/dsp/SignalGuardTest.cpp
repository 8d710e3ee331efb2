/*
 * Puts one sample at a time into an otherwise silent stereo buffer, asks the guard whether the
 * buffer is finite, then sanitizes it and compares the stored bits. A last round on the same
 * buffer expects it to be finite with nothing left to silence.
 */
#include "dsp/SignalGuard.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

// Every kind of sample a host may send: what the guard lets through, what it silences,
// and what the finiteness test says of a buffer holding it.
TEST (SignalGuard, LetsThroughWhatAVoiceCanHoldAndSilencesTheRest)
{
    constexpr auto inf = std::numeric_limits<float>::infinity();
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    // The very next float above the limit, so the table pins the boundary to a single step: the
    // limit itself is kept.
    const auto justOver = std::nextafter (SignalGuard::kMaxMagnitude, inf);
    struct Case
    {
        float sample;
        // These differ for finite but oversized values: justOver has kept false and finite true.
        bool kept, finite;
    };
    const Case cases[] = {
        { 0.0f, true, true },
        { -0.0f, true, true },
        { 0.5f, true, true },
        { -1.0f, true, true },
        { std::numeric_limits<float>::denorm_min(), true, true },
        { SignalGuard::kMaxMagnitude, true, true },
        { -SignalGuard::kMaxMagnitude, true, true },
        { justOver, false, true },
        { -justOver, false, true },
        { std::numeric_limits<float>::max(), false, true },
        { inf, false, false },
        { -inf, false, false },
        { nan, false, false },
        { -nan, false, false },
    };
    for (const auto& c : cases)
        for (const auto position : { 0, 5, 38 }) // alone, inside a vector's lanes, in the scalar tail
        {
            // 39 is 4 x 8 + 7 and 9 x 4 + 3, so index 38 is left over after whole groups of eight
            // or four.
            juce::AudioBuffer<float> buffer (2, 39);
            buffer.clear();
            // Using the second channel catches a scan that stops after the first.
            buffer.setSample (1, position, c.sample);
            EXPECT_EQ (SignalGuard::isFinite (buffer), c.finite) << c.sample << " at " << position;

            EXPECT_EQ (SignalGuard::sanitize (buffer), ! c.kept) << c.sample << " at " << position;
            const auto after = buffer.getSample (1, position);
            // Bits are compared because -0.0f == 0.0f would hide a lost sign.
            if (c.kept)
                EXPECT_EQ (std::bit_cast<uint32_t> (after), std::bit_cast<uint32_t> (c.sample)) << c.sample;
            else
                EXPECT_EQ (std::bit_cast<uint32_t> (after), 0u) << c.sample;
            EXPECT_TRUE (SignalGuard::isFinite (buffer));
            EXPECT_FALSE (SignalGuard::sanitize (buffer));
        }
}
