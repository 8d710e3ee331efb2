#include "render/OutputQuantiser.h"

#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

void OutputQuantiser::prepare (int bitsPerSample, int numChannels, int maximumBlock, juce::uint32 seed)
{
    bits = bitsPerSample;
    samples.assign ((size_t) numChannels, std::vector<int> ((size_t) maximumBlock + 1, 0));
    pointers.clear();
    for (auto& channel : samples)
        pointers.push_back (channel.data());
    pointers.push_back (nullptr); // the writer's channel list ends with a null pointer
    state = seed != 0 ? seed : 1;
}

float OutputQuantiser::nextUniform() noexcept
{
    // xorshift32: fast and more than random enough for dither
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state >> 8) * (1.0f / 16777216.0f) - 0.5f;
}

#if defined(__SSE2__)
namespace
{
// std::round (halves away from zero) two doubles at a time: round to nearest even by adding
// and taking away 2^52 with v's sign (exact for |v| < 2^52; larger doubles are integers and
// pass unchanged), keep v's sign on a zero, then move the exact halves that went towards zero
// one away from it. v - r is exact, as is v +- 0.5 at a half. A NaN stays a NaN.
__m128d roundHalfAway (__m128d v) noexcept
{
    const auto signBit = _mm_set1_pd (-0.0), twoTo52 = _mm_set1_pd (4503599627370496.0);
    const auto sign = _mm_and_pd (v, signBit);
    const auto big = _mm_or_pd (twoTo52, sign);
    const auto nearest = _mm_or_pd (_mm_sub_pd (_mm_add_pd (v, big), big), sign);
    const auto small = _mm_cmplt_pd (_mm_andnot_pd (signBit, v), twoTo52);
    const auto r = _mm_or_pd (_mm_and_pd (small, nearest), _mm_andnot_pd (small, v));
    const auto half = _mm_or_pd (_mm_set1_pd (0.5), sign);
    const auto tie = _mm_cmpeq_pd (_mm_sub_pd (v, r), half);
    return _mm_or_pd (_mm_and_pd (tie, _mm_add_pd (v, half)), _mm_andnot_pd (tie, r));
}

// juce::jlimit (low, high, v): below low gives low, above high gives high, NaN stays.
__m128d limit (__m128d v, __m128d low, __m128d high) noexcept
{
    const auto below = _mm_cmplt_pd (v, low), above = _mm_cmplt_pd (high, v);
    const auto inside = _mm_andnot_pd (_mm_or_pd (below, above), v);
    return _mm_or_pd (_mm_or_pd (inside, _mm_and_pd (below, low)), _mm_and_pd (above, high));
}
} // namespace
#endif

void OutputQuantiser::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto scale = (double) (1 << (bits - 1));
    const auto top = scale - 1.0;
    const auto dithered = bits <= 16;
    const auto shift = 32 - bits;
    for (size_t c = 0; c < samples.size(); ++c)
    {
        auto* x = buffer.getWritePointer ((int) c, startSample);
        auto* out = samples[c].data();
        int i = 0;
#if defined(__SSE2__)
        // Without dither every step is exact or exactly rounded, so two at a time give the
        // loop's results; the dither's generator is sequential and stays in the loop below.
        if (! dithered)
        {
            const auto scaleV = _mm_set1_pd (scale), lowV = _mm_set1_pd (-scale), highV = _mm_set1_pd (top);
            const auto inverseScale = _mm_set1_pd (1.0 / scale); // a power of two: as exact as the division
            for (; i + 2 <= numSamples; i += 2)
            {
                const auto v = _mm_mul_pd (_mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 ((const __m128i*) (x + i)))), scaleV);
                const auto q = limit (roundHalfAway (v), lowV, highV);
                _mm_storel_epi64 ((__m128i*) (out + i), _mm_slli_epi32 (_mm_cvttpd_epi32 (q), shift));
                _mm_storel_epi64 ((__m128i*) (x + i), _mm_castps_si128 (_mm_cvtpd_ps (_mm_mul_pd (q, inverseScale))));
            }
        }
#endif
        for (; i < numSamples; ++i)
        {
            auto v = (double) x[i] * scale;
            if (dithered)
                v += (double) nextUniform() + (double) nextUniform();
            const auto q = juce::jlimit (-scale, top, std::round (v));
            out[i] = (int) q * (1 << shift);
            x[i] = (float) (q / scale);
        }
    }
}
