#pragma once

#include "support/RecordedVoices.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>
#include <vector>

// Spoken phrases and room noises for the renderer's end-to-end tests, at 48 kHz.
namespace VoiceFixtures
{
constexpr double kRate = 48000.0;

// One phrase spoken by espeak-ng, resampled to 48 kHz, scaled to `speechDbfs` RMS where it speaks.
// Empty when espeak-ng is missing.
inline std::vector<float> phrase (const juce::File& folder, const juce::String& text, double speechDbfs = -20.0)
{
    const auto wav = folder.getNonexistentChildFile ("phrase", ".wav");
    juce::ChildProcess espeak;
    if (! espeak.start (juce::StringArray { "espeak-ng", "-v", "en-us", "-s", "160", "-w", wav.getFullPathName(), text })
        || ! espeak.waitForProcessToFinish (30000) || espeak.getExitCode() != 0)
        return {};
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 16)
        return {};
    juce::AudioBuffer<float> raw (1, (int) reader->lengthInSamples);
    reader->read (&raw, 0, raw.getNumSamples(), 0, true, false);
    // Input samples per output sample. A 22050 Hz file gives 0.459375, so 22050 samples read
    // become (22050 - 8) / 0.459375 = 47982.
    const auto ratio = reader->sampleRate / kRate;
    reader.reset();
    wav.deleteFile();

    std::vector<float> voice ((size_t) ((raw.getNumSamples() - 8) / ratio));
    juce::WindowedSincInterpolator resampler;
    resampler.process (ratio, raw.getReadPointer (0), voice.data(), (int) voice.size());

    // Only samples above 0.01 (-40 dBFS) enter the mean, so pauses do not lower the measured
    // level. With a measured RMS of 0.05 and a target of -20 dBFS (0.1), the gain is 2.
    double sum = 0.0;
    int active = 0;
    for (const auto x : voice)
        if (std::abs (x) > 0.01f)
        {
            sum += (double) x * x;
            ++active;
        }
    const auto gain = std::pow (10.0, speechDbfs / 20.0) / std::sqrt (sum / std::max (active, 1));
    for (auto& x : voice)
        x = (float) (x * gain);
    return voice;
}

inline void scaleToRms (std::vector<float>& x, double dbfs)
{
    // The lower bound keeps the division finite for a silent vector, which then stays silent.
    const auto gain = std::pow (10.0, dbfs / 20.0) / std::max (1.0e-12, TestSignals::rms (x.data(), (int) x.size()));
    for (auto& v : x)
        v = (float) (v * gain);
}

// Pink room noise (Paul Kellet's filter over white noise).
inline std::vector<float> pinkRoom (int samples, double dbfs, uint32_t seed = 5)
{
    auto white = TestSignals::whiteNoise (1.0, samples, seed);
    std::vector<float> v ((size_t) samples);
    // Three one-pole low-passes with different corners, summed with some of the white input,
    // approximate the falling pink slope.
    double b0 = 0, b1 = 0, b2 = 0;
    for (int i = 0; i < samples; ++i)
    {
        const auto w = (double) white[(size_t) i];
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        v[(size_t) i] = (float) (b0 + b1 + b2 + w * 0.1848);
    }
    scaleToRms (v, dbfs);
    return v;
}

// A fan: broadband noise tilted towards the lows and a blade tone; with `hum`, mains hum
// at 50 Hz with its odd harmonics on top.
inline std::vector<float> fanRoom (int samples, double dbfs, bool hum, uint32_t seed = 99)
{
    auto white = TestSignals::whiteNoise (1.0, samples, seed);
    std::vector<float> v ((size_t) samples);
    // One-pole coefficient for a 700 Hz corner: exp (-0.0916) = 0.912, so each new sample
    // contributes about 9 %.
    const auto a = std::exp (-2.0 * std::numbers::pi * 700.0 / kRate);
    double low = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        low = (1.0 - a) * white[(size_t) i] + a * low;
        const auto t = i / kRate;
        auto tones = 0.05 * std::sin (2.0 * std::numbers::pi * 117.0 * t);
        if (hum)
            tones += 0.3 * std::sin (2.0 * std::numbers::pi * 50.0 * t) + 0.1 * std::sin (2.0 * std::numbers::pi * 150.0 * t)
                   + 0.05 * std::sin (2.0 * std::numbers::pi * 250.0 * t);
        v[(size_t) i] = (float) (4.0 * low + 0.25 * white[(size_t) i] + tones);
    }
    // Noise and tones are scaled together, so `dbfs` sets the level of the sum and leaves their
    // balance alone.
    scaleToRms (v, dbfs);
    return v;
}

inline bool writeWav (const juce::File& file, const std::vector<std::vector<float>>& channels, int bits = 24,
                      double rate = kRate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (file.createOutputStream().release(), rate, (unsigned) channels.size(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    return writer->writeFromFloatArrays (pointers.data(), (int) pointers.size(), (int) channels[0].size());
}

// A take of recorded speech (RecordedVoices' "june", 48 or 44.1 kHz), the first `seconds`
// after `roomSeconds` of room tone, with pink room noise at -60 dBFS under all of it, as a
// 16-bit WAV; the second channel of a stereo take is the first a little quieter. False
// when the voice is missing.
inline bool writeRecordedTake (const juce::File& file, double seconds, int rate = 48000, int channels = 1,
                               double roomSeconds = 0.0)
{
    auto voice = RecordedVoices::load ("june", rate, seconds);
    if (voice.empty())
        return false;
    voice.insert (voice.begin(), (size_t) (roomSeconds * rate), 0.0f);
    const auto room = pinkRoom ((int) voice.size(), -60.0, 17);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] += room[i];
    std::vector<std::vector<float>> parts { voice };
    if (channels == 2)
    {
        parts.push_back (voice);
        for (auto& x : parts[1])
            x *= 0.8f;
    }
    return writeWav (file, parts, 16, rate);
}
} // namespace VoiceFixtures
