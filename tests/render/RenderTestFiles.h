/*
 * Generates repeatable test signals and moves audio between sample vectors, JUCE buffers and
 * files. The signal functions return plain vectors, toBuffer joins them into channels, writeWav
 * stores the result and readAudio loads a file back. The functions keep no state, and the noise
 * depends just on the arguments, so a test sees the same samples on each run.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <vector>

// Signals and audio files for the renderer's tests, written under a temporary folder.
namespace RenderTestFiles
{
inline std::vector<float> pinkNoise (int numSamples, double amplitude, uint32_t seed)
{
    // Paul Kellet's economy pink filter over uniform white noise.
    std::vector<float> v ((size_t) numSamples);
    double b0 = 0, b1 = 0, b2 = 0;
    for (auto& x : v)
    {
        // Unsigned arithmetic wraps at 2^32, which this generator relies on. The seed is a
        // by-value copy, so the caller's is unchanged.
        seed = seed * 1664525u + 1013904223u;
        // The weaker low 8 bits are dropped. The other 24 map to -1 up to just below 1: a value of
        // 2^23 gives 0.5 * 2 - 1 = 0.
        const auto white = (double) (seed >> 8) / (double) (1u << 24) * 2.0 - 1.0;
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        // The amplitude is a scale factor, not a guaranteed peak, and nothing is clamped here.
        x = (float) (amplitude * 0.25 * (b0 + b1 + b2 + white * 0.1848));
    }
    return v;
}

// Noise "syllables" at about 4 per second, phrases of 2.5 s, pauses of 1 s with faint room noise.
inline std::vector<float> speechLike (double sampleRate, int numSamples, uint32_t seed)
{
    auto v = pinkNoise (numSamples, 1.0, seed);
    // A different seed keeps the room noise from being a quieter copy of the voice noise.
    const auto room = pinkNoise (numSamples, 0.002, seed + 7);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = i / sampleRate;
        // At t = 3.0 s the remainder is 3.0, a pause; at t = 4.0 s it is 0.5, inside the second
        // phrase.
        const auto inPhrase = std::fmod (t, 3.5) < 2.5;
        const auto phrase = 0.35 + 0.25 * std::sin (0.9 * t); // phrases differ in level
        const auto syllable = std::pow (std::abs (std::sin (3.14159265 * 4.1 * t)), 1.5);
        v[(size_t) i] = (float) ((inPhrase ? phrase * syllable : 0.0) * v[(size_t) i] + room[(size_t) i]);
    }
    return v;
}

inline juce::AudioBuffer<float> toBuffer (const std::vector<std::vector<float>>& channels)
{
    // At least one channel is required, and all must have the same length: the first one sets the
    // size and the buffer is not cleared.
    juce::AudioBuffer<float> b ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        b.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
    return b;
}

inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bits = 24)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (stream->failedToOpen())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned) audio.getNumChannels(), bits, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream once it has been created. Releasing it earlier would leak it on
    // the failure path above, and not releasing it would delete it twice.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

inline juce::AudioBuffer<float> readAudio (const juce::File& file, double* sampleRate = nullptr)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An unreadable file gives an empty buffer and leaves *sampleRate untouched, so callers should
    // check the length.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return b;
}
} // namespace RenderTestFiles
