#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <utility>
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
// The runs of non-zero samples (phrases) of a voice whose pauses are digital silence, as
// [start, end): a run of zeros shorter than minGapSeconds stays inside its phrase.
inline std::vector<std::pair<size_t, size_t>> phrases (const std::vector<float>& x, int rate, double minGapSeconds = 0.05)
{
    std::vector<std::pair<size_t, size_t>> runs;
    const auto gap = (size_t) (minGapSeconds * rate);
    size_t i = 0;
    while (i < x.size())
    {
        while (i < x.size() && x[i] == 0.0f)
            ++i;
        if (i >= x.size())
            break;
        const auto start = i;
        size_t zeros = 0;
        while (i < x.size() && zeros < gap)
        {
            zeros = x[i] == 0.0f ? zeros + 1 : 0;
            ++i;
        }
        runs.push_back ({ start, i - zeros });
    }
    return runs;
}

inline double powerDb (const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from && sum > 0.0 ? 10.0 * std::log10 (sum / (double) (to - from)) : -200.0;
}

// The voice with the near-silent stretches inside its phrases taken out (5 ms frames more
// than `belowDb` under the phrase's RMS, in runs of 20 ms or more, joined with 2 ms
// crossfades): a voice whose phrases have no micro-pauses, still separated by digital silence.
inline std::vector<float> withoutMicroPauses (const std::vector<float>& x, int rate, double belowDb = 25.0)
{
    const auto frame = (size_t) rate / 200; // 5 ms
    constexpr size_t minRun = 4;            // 20 ms
    const auto fade = (size_t) rate / 500;  // 2 ms
    std::vector<float> out;
    size_t copied = 0;
    for (const auto& [start, end] : phrases (x, rate))
    {
        out.insert (out.end(), x.begin() + (std::ptrdiff_t) copied, x.begin() + (std::ptrdiff_t) start); // the silence before
        const auto phraseDb = powerDb (x, start, end);
        std::vector<bool> quiet;
        for (auto f = start; f + frame <= end; f += frame)
            quiet.push_back (powerDb (x, f, f + frame) < phraseDb - belowDb);
        // Keep every frame outside a quiet run of minRun frames or more.
        std::vector<bool> keep (quiet.size(), true);
        for (size_t f = 0; f < quiet.size();)
        {
            auto g = f;
            while (g < quiet.size() && quiet[g])
                ++g;
            if (g - f >= minRun)
                for (auto k = f; k < g; ++k)
                    keep[k] = false;
            f = g == f ? f + 1 : g;
        }
        std::vector<float> phrase;
        bool joinNext = false;
        for (size_t f = 0; f < keep.size(); ++f)
        {
            if (! keep[f])
            {
                joinNext = ! phrase.empty();
                continue;
            }
            const auto* src = x.data() + start + f * frame;
            if (joinNext && phrase.size() >= fade)
            {
                // Crossfade the join so the cut does not click.
                const auto base = phrase.size() - fade;
                for (size_t i = 0; i < fade; ++i)
                {
                    const auto w = (float) (i + 1) / (float) (fade + 1);
                    phrase[base + i] = phrase[base + i] * (1.0f - w) + src[i] * w;
                }
                phrase.insert (phrase.end(), src + fade, src + frame);
            }
            else
                phrase.insert (phrase.end(), src, src + frame);
            joinNext = false;
        }
        for (auto& v : phrase)
            if (v == 0.0f)
                v = 1.0e-9f; // a phrase stays one run of non-zero samples
        out.insert (out.end(), phrase.begin(), phrase.end());
        copied = end;
    }
    out.insert (out.end(), x.begin() + (std::ptrdiff_t) copied, x.end());
    return out;
}
} // namespace RecordedVoices
