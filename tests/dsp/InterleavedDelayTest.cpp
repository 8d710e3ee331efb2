#include "dsp/InterleavedDelay.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Every sample leaves as the one put in `length` frames before (the ring's own contents
// first), for any run of blocks: stereo rings (their four-frame vector steps, blocks that
// end between steps and wrap the ring) and rings with more values a frame than channels.
TEST (InterleavedDelay, EachSampleLeavesAsTheOnePutInOneLengthBefore)
{
    struct Case
    {
        int stride, channels, length;
    };
    const Case cases[] = { { 2, 2, 120 }, { 2, 2, 5 }, { 2, 2, 1 }, { 2, 1, 72 }, { 3, 2, 17 }, { 1, 1, 9 } };
    constexpr int total = 1000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("stride " + std::to_string (c.stride) + ", " + std::to_string (c.channels) + " channels, length "
                      + std::to_string (c.length));
        std::vector<float> ring ((size_t) (c.stride * c.length));
        for (size_t k = 0; k < ring.size(); ++k)
            ring[k] = -1.0f - (float) k; // what the ring held: frame f, value v is -(1 + f * stride + v)
        std::vector<std::vector<float>> input, output;
        for (int ch = 0; ch < c.channels; ++ch)
            input.push_back (TestSignals::whiteNoise (1.0, total, 40u + (uint32_t) ch));
        output = input;
        int index = 0, start = 0;
        for (int block = 1; start < total; block = block * 5 % 97 + 1)
        {
            const auto end = std::min (total, start + block);
            std::vector<float*> pointers;
            for (auto& o : output)
                pointers.push_back (o.data());
            index = exchangeWithInterleavedRing (ring.data(), c.stride, c.length, index, pointers.data(), c.channels, start, end);
            start = end;
        }
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < total; ++i)
            {
                const auto expected = i >= c.length ? input[(size_t) ch][(size_t) (i - c.length)] : -1.0f - (float) (i * c.stride + ch);
                ASSERT_EQ (output[(size_t) ch][(size_t) i], expected) << "channel " << ch << ", sample " << i;
            }
    }
}
