#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// Recorded speech made by tools/make_test_voices.sh into the build folder: prompts of a
// professional voice joined with pauses of digital silence, mono. Voices: "carlo"
// (Italian, male) and "june" (Canadian French, female); rates 48000 and 44100.
namespace RecordedVoices
{
inline juce::File fileFor (const char* voice, int rate)
{
    return juce::File (MARLO_TEST_VOICES_DIR).getChildFile (juce::String (voice) + "-" + juce::String (rate) + ".wav");
}

// The first `seconds` of the voice (all of it when shorter); empty when the file is missing.
inline std::vector<float> load (const char* voice, int rate, double seconds = 1.0e9)
{
    std::vector<float> samples;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (fileFor (voice, rate).createInputStream().release(), true));
    if (reader == nullptr || (int) reader->sampleRate != rate)
        return samples;
    const auto length = (int) std::min ((double) reader->lengthInSamples, seconds * rate);
    juce::AudioBuffer<float> buffer (1, length);
    reader->read (&buffer, 0, length, 0, true, false);
    samples.assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + length);
    return samples;
}

// The voice with its pauses of digital silence (runs of exact zeros longer than 50 ms) cut
// out: continuous speech, with only the short pauses the speaker made within a prompt.
inline std::vector<float> withoutPauses (const std::vector<float>& voice, int rate)
{
    std::vector<float> speech;
    const auto longest = rate / 20;
    size_t i = 0;
    while (i < voice.size())
    {
        auto j = i;
        while (j < voice.size() && voice[j] == 0.0f)
            ++j;
        if (j - i <= (size_t) longest)
            speech.insert (speech.end(), voice.begin() + (std::ptrdiff_t) i, voice.begin() + (std::ptrdiff_t) j);
        i = j;
        while (i < voice.size() && voice[i] != 0.0f)
            speech.push_back (voice[i++]);
    }
    return speech;
}
} // namespace RecordedVoices
