#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>

#if defined(__SSE2__)
 #include <xmmintrin.h>
#endif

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
        int done = 0;
#if defined(__SSE2__)
        // A stereo ring, four frames at a time: the ring's pairs split into the two channels'
        // samples and the channels' samples paired into the ring.
        if (channels == 2 && stride == 2)
        {
            auto* slot = ring + (size_t) index * 2;
            auto* left = data[0] + i;
            auto* right = data[1] + i;
            for (; done + 4 <= run; done += 4)
            {
                const auto first = _mm_loadu_ps (slot + 2 * done), second = _mm_loadu_ps (slot + 2 * done + 4);
                const auto l = _mm_loadu_ps (left + done), r = _mm_loadu_ps (right + done);
                _mm_storeu_ps (slot + 2 * done, _mm_unpacklo_ps (l, r));
                _mm_storeu_ps (slot + 2 * done + 4, _mm_unpackhi_ps (l, r));
                _mm_storeu_ps (left + done, _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0)));
                _mm_storeu_ps (right + done, _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1)));
            }
        }
#endif
        for (int c = 0; c < channels; ++c)
        {
            auto* slot = ring + (size_t) index * (size_t) stride + (size_t) c;
            auto* x = data[c] + i;
            for (int j = done; j < run; ++j)
                std::swap (slot[(size_t) j * (size_t) stride], x[j]);
        }
        i += run;
        index = index + run == length ? 0 : index + run;
    }
    return index;
}
