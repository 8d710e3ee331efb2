#include "render/TruePeakMeter.h"

#include <cmath>

void TruePeakMeter::prepare (int numChannels)
{
    // A 64-tap low-pass at the original Nyquist frequency with a Kaiser window
    // (beta 6: stop band below -60 dB), split into four phases of unit gain.
    constexpr int taps = kFactor * kTapsPerPhase;
    constexpr double beta = 6.0;
    const auto besselI0 = [] (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 30; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    for (int p = 0; p < kFactor; ++p)
    {
        double gain = 0.0;
        for (int t = 0; t < kTapsPerPhase; ++t)
        {
            const auto n = t * kFactor + p;
            const auto m = (double) n - (taps - 1) / 2.0;
            const auto x = juce::MathConstants<double>::pi * m / kFactor;
            const auto sinc = std::abs (x) < 1.0e-12 ? 1.0 : std::sin (x) / x;
            const auto r = 2.0 * n / (taps - 1) - 1.0;
            const auto window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            phases[(size_t) p][(size_t) t] = (float) (sinc * window);
            gain += sinc * window;
        }
        for (auto& c : phases[(size_t) p])
            c = (float) (c / gain);
    }

    channels = juce::jlimit (1, 2, numChannels);
    history.assign ((size_t) channels, std::vector<float> ((size_t) (kTapsPerPhase - 1 + kChunk), 0.0f));
    peak = 0.0f;
}

float TruePeakMeter::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    constexpr int past = kTapsPerPhase - 1;
    float blockPeak = 0.0f;
    for (int c = 0; c < used; ++c)
    {
        auto* h = history[(size_t) c].data();
        const auto* x = buffer.getReadPointer (c, startSample);
        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (kChunk, numSamples - done);
            std::copy (x + done, x + done + n, h + past);
            for (int i = 0; i < n; ++i)
                blockPeak = std::max (blockPeak, std::abs (h[past + i]));
            // Output i of a phase sees inputs h[i .. i + past], newest last. Summing tap by
            // tap over the whole chunk keeps the loops vectorisable without reordering sums.
            for (const auto& phase : phases)
            {
                std::fill (sums.begin(), sums.begin() + n, 0.0f);
                for (int t = 0; t < kTapsPerPhase; ++t)
                {
                    const auto coefficient = phase[(size_t) t];
                    const auto* in = h + past - t;
                    for (int i = 0; i < n; ++i)
                        sums[(size_t) i] += coefficient * in[i];
                }
                for (int i = 0; i < n; ++i)
                    blockPeak = std::max (blockPeak, std::abs (sums[(size_t) i]));
            }
            std::copy (h + n, h + n + past, h); // keep the newest samples as the next chunk's past
            done += n;
        }
    }
    peak = std::max (peak, blockPeak);
    return blockPeak;
}
