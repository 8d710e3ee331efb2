/*
 * Rounds float blocks to the integer steps of the output depth, filling integer buffers and
 * writing the same values back as floats. prepare must run before process, and the dither state
 * carries over from block to block.
 */
#include "render/OutputQuantiser.h"

#include <cmath>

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

void OutputQuantiser::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    // At 16 bits the range is -32768 to 32767, so an input of 1.0 is limited to 32767.
    const auto scale = (double) (1 << (bits - 1));
    const auto top = scale - 1.0;
    const auto dithered = bits <= 16;
    const auto shift = 32 - bits;
    for (size_t c = 0; c < samples.size(); ++c)
    {
        auto* x = buffer.getWritePointer ((int) c, startSample);
        auto* out = samples[c].data();
        for (int i = 0; i < numSamples; ++i)
        {
            auto v = (double) x[i] * scale;
            if (dithered)
                v += (double) nextUniform() + (double) nextUniform();
            const auto q = juce::jlimit (-scale, top, std::round (v));
            // At 16 bits the shift is 16, so a step of 1 becomes 65536.
            out[i] = (int) q * (1 << shift);
            x[i] = (float) (q / scale);
        }
    }
}
