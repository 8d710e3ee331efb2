#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

// A look-ahead delay kept as an interleaved ring of `length` frames, `stride` values a
// frame (one per prepared channel): exchanges samples [start, end) of the first `channels`
// channels with it from frame `index`, so each sample leaves as the one put in `length`
// frames before. In runs up to the ring's end, channel by channel. Returns the frame
// index after the last one exchanged.
inline int exchangeWithInterleavedRing (float* ring, int stride, int length, int index, float* const* data, int channels,
                                        int start, int end) noexcept
{
    for (int i = start; i < end;)
    {
        const auto run = std::min (end - i, length - index);
        for (int c = 0; c < channels; ++c)
        {
            auto* slot = ring + (size_t) index * (size_t) stride + (size_t) c;
            auto* x = data[c] + i;
            for (int j = 0; j < run; ++j)
                std::swap (slot[(size_t) j * (size_t) stride], x[j]);
        }
        i += run;
        index = index + run == length ? 0 : index + run;
    }
    return index;
}
