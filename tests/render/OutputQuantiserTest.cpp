#include "render/OutputQuantiser.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// 24-bit output is the sample scaled by 2^23, rounded half away from zero (std::round) and
// held to the integer range; the buffer gets back what the file holds. On the values where
// a rounding goes wrong: exact halves either side of zero, the doubles next to them, zeros of
// both signs, the tiniest samples, full scale and beyond, and noise; in every block length.
TEST (OutputQuantiser, TwentyFourBitsRoundsHalvesAwayFromZero)
{
    constexpr double scale = 8388608.0;
    std::vector<float> values = { 0.0f, -0.0f, 1.0e-45f, -1.0e-45f, 1.0f, -1.0f, 1.5f, -2.0f, 0.99999994f,
                                  std::numeric_limits<float>::max(), -std::numeric_limits<float>::max() };
    for (const auto k : { 0.0, 1.0, 2.0, 3.0, 1000.0, 8388606.0, 8388607.0 })
        for (const auto sign : { 1.0, -1.0 })
        {
            const auto half = (float) (sign * (k + 0.5) / scale);
            values.push_back (half);
            values.push_back (std::nextafter (half, 0.0f));
            values.push_back (std::nextafter (half, 2.0f * half));
        }
    const auto noise = TestSignals::whiteNoise (1.1, 301, 9);
    values.insert (values.end(), noise.begin(), noise.end());

    for (const int block : { 1, 2, 3, 64, (int) values.size() })
    {
        OutputQuantiser quantiser;
        quantiser.prepare (24, 1, block);
        for (size_t start = 0; start < values.size(); start += (size_t) block)
        {
            const auto n = (int) std::min ((size_t) block, values.size() - start);
            std::vector<float> samples (values.begin() + (std::ptrdiff_t) start, values.begin() + (std::ptrdiff_t) start + n);
            float* channel = samples.data();
            juce::AudioBuffer<float> buffer (&channel, 1, n);
            quantiser.process (buffer, 0, n);
            for (int i = 0; i < n; ++i)
            {
                const auto x = values[start + (size_t) i];
                const auto q = juce::jlimit (-scale, scale - 1.0, std::round ((double) x * scale));
                const auto held = (float) (q / scale);
                EXPECT_EQ (quantiser.channelData()[0][i], (int) q * 256) << x << ", blocks of " << block;
                EXPECT_EQ (std::memcmp (&samples[(size_t) i], &held, sizeof (float)), 0)
                    << x << " became " << samples[(size_t) i] << ", not " << held << ", blocks of " << block;
            }
        }
    }
}
