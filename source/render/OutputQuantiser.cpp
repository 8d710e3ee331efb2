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
    // Xorshift would stay at zero once its state is zero.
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
// Without dither a sample times 2^23 is exact in float as in double, and so are its rounding
// to an integer of at most 24 bits and the way back: four lanes of float give the double
// loop's results. std::round (halves away from zero): round to nearest even by adding and
// taking away 2^23 with v's sign (exact for |v| < 2^23; larger floats are integers and pass
// unchanged), keep v's sign on a zero, then move the exact halves that went towards zero one
// away from it (v - r and v +- 0.5 are exact there). A NaN stays a NaN.
__m128 roundHalfAway (__m128 v) noexcept
{
    const auto signBit = _mm_set1_ps (-0.0f), twoTo23 = _mm_set1_ps (8388608.0f);
    const auto sign = _mm_and_ps (v, signBit);
    const auto big = _mm_or_ps (twoTo23, sign);
    const auto nearest = _mm_or_ps (_mm_sub_ps (_mm_add_ps (v, big), big), sign);
    const auto small = _mm_cmplt_ps (_mm_andnot_ps (signBit, v), twoTo23);
    const auto r = _mm_or_ps (_mm_and_ps (small, nearest), _mm_andnot_ps (small, v));
    const auto half = _mm_or_ps (_mm_set1_ps (0.5f), sign);
    const auto tie = _mm_cmpeq_ps (_mm_sub_ps (v, r), half);
    return _mm_or_ps (_mm_and_ps (tie, _mm_add_ps (v, half)), _mm_andnot_ps (tie, r));
}

// juce::jlimit (low, high, v): below low gives low, above high gives high, NaN stays.
__m128 limit (__m128 v, __m128 low, __m128 high) noexcept
{
    const auto below = _mm_cmplt_ps (v, low), above = _mm_cmplt_ps (high, v);
    const auto inside = _mm_andnot_ps (_mm_or_ps (below, above), v);
    return _mm_or_ps (_mm_or_ps (inside, _mm_and_ps (below, low)), _mm_and_ps (above, high));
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
        // The dither's generator is sequential and stays in the loop below.
        if (! dithered && bits <= 24)
        {
            const auto scaleV = _mm_set1_ps ((float) scale), lowV = _mm_set1_ps ((float) -scale), highV = _mm_set1_ps ((float) top);
            const auto inverseScale = _mm_set1_ps ((float) (1.0 / scale));
            for (; i + 4 <= numSamples; i += 4)
            {
                const auto q = limit (roundHalfAway (_mm_mul_ps (_mm_loadu_ps (x + i), scaleV)), lowV, highV);
                _mm_storeu_si128 (reinterpret_cast<__m128i_u*> (out + i), _mm_slli_epi32 (_mm_cvttps_epi32 (q), shift));
                _mm_storeu_ps (x + i, _mm_mul_ps (q, inverseScale));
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
