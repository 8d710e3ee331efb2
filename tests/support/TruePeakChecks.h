#pragma once

#include "dsp/WindowedSinc.h"
#include "render/TruePeakMeter.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

// Hard signals for a true-peak ceiling and the oracles that judge them: libebur128's
// BS.1770 true peak (four times oversampled below 96 kHz, twice at 96 kHz), and a plain
// eight times oversampled reconstruction with a long window, far closer to the
// band-limited signal than any meter's short filter.
namespace TruePeakChecks
{
// The largest magnitude over every sample and every eighth of a sample between, each point
// from a sinc of 64 samples on each side under a Kaiser window (beta 10), in double
// precision: within a few thousandths of a dB of the reconstruction up to 0.47 of the rate.
// Only points whose window lies inside the audio count: a buffer that stops at full level
// would otherwise read the overshoot of a cut that no file has.
inline double oversampledPeakDb (const juce::AudioBuffer<float>& audio)
{
    constexpr int half = 64, factor = 8;
    constexpr double beta = 10.0;
    const auto bessel = WindowedSinc::besselI0; // checked against tabulated values
    std::vector<std::vector<double>> phases (factor, std::vector<double> (2 * half));
    for (int p = 1; p < factor; ++p)
    {
        double sum = 0.0;
        for (int t = 0; t < 2 * half; ++t)
        {
            const auto d = (t - half + 1) - (double) p / factor;
            const auto x = std::numbers::pi * d;
            const auto r = d / half;
            auto& w = phases[(size_t) p][(size_t) t];
            w = std::sin (x) / x * bessel (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / bessel (beta);
            sum += w;
        }
        for (auto& w : phases[(size_t) p])
            w /= sum;
    }
    double largestGain = 0.0; // no point exceeds this times the largest sample in its window
    for (const auto& phase : phases)
    {
        double sum = 0.0;
        for (const auto w : phase)
            sum += std::abs (w);
        largestGain = std::max (largestGain, sum);
    }
    double peak = 1.0e-10;
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        const auto* x = audio.getReadPointer (c);
        const auto n = audio.getNumSamples();
        for (int i = 0; i < n; ++i)
            peak = std::max (peak, (double) std::abs (x[i]));
        for (int i = half - 1; i + half < n; ++i)
        {
            double windowPeak = 0.0;
            for (int t = 0; t < 2 * half; ++t)
                windowPeak = std::max (windowPeak, (double) std::abs (x[i - half + 1 + t]));
            if (windowPeak * largestGain <= peak)
                continue;
            for (int p = 1; p < factor; ++p)
            {
                double sum = 0.0;
                for (int t = 0; t < 2 * half; ++t)
                    sum += phases[(size_t) p][(size_t) t] * x[i - half + 1 + t];
                peak = std::max (peak, std::abs (sum));
            }
        }
    }
    return 20.0 * std::log10 (peak);
}

// The renderer's own meter (TruePeakMeter, the one the delivery report reads), in dBTP.
inline double productMeterDb (const juce::AudioBuffer<float>& audio)
{
    TruePeakMeter meter;
    meter.prepare (audio.getNumChannels());
    meter.process (audio, 0, audio.getNumSamples());
    return 20.0 * std::log10 (std::max (meter.truePeak(), 1.0e-10f));
}

// True peak of all channels of `audio` by libebur128, in dBTP.
inline double truePeakDb (const juce::AudioBuffer<float>& audio, double rate)
{
    const auto channels = audio.getNumChannels();
    auto* state = ebur128_init ((unsigned) channels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
    const auto frames = audio.getNumSamples();
    std::vector<float> interleaved ((size_t) (frames * channels));
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[(size_t) (i * channels + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (state, interleaved.data(), (size_t) frames);
    double peak = 1.0e-10;
    for (int c = 0; c < channels; ++c)
    {
        double channelPeak = 0.0;
        ebur128_true_peak (state, (unsigned) c, &channelPeak);
        peak = std::max (peak, channelPeak);
    }
    ebur128_destroy (&state);
    return 20.0 * std::log10 (peak);
}

// The bundled demo voice (mono), empty when the file cannot be read.
inline std::vector<float> demoVoice()
{
    const auto file = juce::File (MARLO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("tools/demo/demo-voice.flac");
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    return { b.getReadPointer (0), b.getReadPointer (0) + b.getNumSamples() };
}

struct HardSignal
{
    std::string what;
    std::vector<float> samples;
    bool bandLimited = true; // nothing above 0.45 of the rate, where a meter's filter stops reading
};

// Half a second each at full scale: sines whose peaks fall an eighth of a sample off
// the quarter-sample grid (worst for a four-times oversampled estimate), clicks, noise
// bursts, a square wave, and the demo voice scaled to a 0 dBFS sample peak.
inline std::vector<HardSignal> hardSignals (double rate)
{
    constexpr double pi = std::numbers::pi;
    const auto n = (int) (0.5 * rate);
    std::vector<HardSignal> signals;
    for (const auto fraction : { 0.2, 0.25, 1.0 / 3.0, 0.4, 0.45 })
        signals.push_back ({ "sine at " + std::to_string (fraction) + " of the rate",
                             TestSignals::sine (rate, fraction * rate, 1.0, n, pi / 2.0 - 2.0 * pi * fraction / 8.0) });

    std::vector<float> clicks ((size_t) n, 0.0f);
    for (int k = 100, kind = 0; k + 2 < n; k += 997, ++kind)
    {
        clicks[(size_t) k] = 1.0f;
        if (kind % 3 == 1)
            clicks[(size_t) k + 1] = 1.0f; // a pair overshoots halfway between
        if (kind % 3 == 2)
            clicks[(size_t) k + 1] = -1.0f; // a doublet
    }
    signals.push_back ({ "clicks", clicks, false });

    auto bursts = TestSignals::whiteNoise (1.0, n, 4242);
    for (int k = 0; k < n; ++k)
        if ((k * 10 / (int) rate) % 2 == 1) // 100 ms on, 100 ms off
            bursts[(size_t) k] *= 0.01f;
    signals.push_back ({ "white-noise bursts", bursts, false });

    std::vector<float> square ((size_t) n);
    const auto halfPeriod = rate / 1000.0 / 2.0;
    for (int k = 0; k < n; ++k)
        square[(size_t) k] = ((int) (k / halfPeriod) % 2 == 0) ? 1.0f : -1.0f;
    signals.push_back ({ "1 kHz square", square, false });

    auto voice = demoVoice();
    const auto peak = TestSignals::peak (voice.data(), (int) voice.size());
    if (peak > 0.0)
        for (auto& x : voice)
            x = (float) (x / peak);
    signals.push_back ({ "demo voice at 0 dBFS", voice });
    return signals;
}
} // namespace TruePeakChecks
