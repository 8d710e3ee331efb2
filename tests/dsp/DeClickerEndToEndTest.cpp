#include "dsp/DeClicker.h"
#include "support/ClickPlacement.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kDelay = 352;

bool onPath (const char* program)
{
    const auto* path = std::getenv ("PATH");
    if (path == nullptr)
        return false;
    for (const auto& dir : juce::StringArray::fromTokens (path, ":", ""))
        if (dir.isNotEmpty() && juce::File (dir).getChildFile (program).existsAsFile())
            return true;
    return false;
}

// Speaks `text` with espeak-ng in `voiceName` into a temporary file and returns it at 48 kHz, mono.
std::vector<float> synthesiseVoice (const juce::String& voiceName, const juce::String& text)
{
    const auto wav = juce::File::createTempFile (".wav");
    juce::ChildProcess espeak;
    std::vector<float> voice;
    if (espeak.start (juce::StringArray { "espeak-ng", "-v", voiceName, "-w", wav.getFullPathName(), text }, 0)
        && espeak.waitForProcessToFinish (60000))
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader != nullptr && reader->lengthInSamples > 0)
        {
            juce::AudioBuffer<float> speech (1, (int) reader->lengthInSamples);
            reader->read (&speech, 0, speech.getNumSamples(), 0, true, false);
            const auto ratio = reader->sampleRate / kRate;
            voice.resize ((size_t) ((double) speech.getNumSamples() / ratio) - 64);
            juce::WindowedSincInterpolator resampler;
            resampler.process (ratio, speech.getReadPointer (0), voice.data(), (int) voice.size());
        }
    }
    wav.deleteFile();
    return voice;
}

struct Click
{
    int position;
    int length; // samples
};

// Adds a mouth-click-like transient at each position: a 1 to 3 ms tick, a sharp onset ringing
// at 2 to 7 kHz with a fast exponential decay (about 35 dB down at the end).
std::vector<Click> addClicks (std::vector<float>& audio, const std::vector<int>& positions)
{
    juce::Random random (2026);
    std::vector<Click> clicks;
    for (const auto position : positions)
    {
        const Click click { position, (int) (kRate * (1.0 + 2.0 * random.nextDouble()) / 1000.0) };
        const auto amplitude = 0.08 + 0.17 * random.nextDouble();
        const auto ringHz = 2000.0 + 5000.0 * random.nextDouble();
        const auto phase = juce::MathConstants<double>::twoPi * random.nextDouble();
        for (int n = 0; n < click.length; ++n)
            audio[(size_t) (click.position + n)] += (float) (amplitude * std::exp (-4.0 * n / click.length)
                                                             * std::sin (phase + juce::MathConstants<double>::twoPi * ringHz * n / kRate));
        clicks.push_back (click);
    }
    return clicks;
}

// Evenly spread positions, each nudged by up to a third of the spacing.
std::vector<int> spreadPositions (int length, int count)
{
    juce::Random random (7);
    std::vector<int> positions;
    const auto spacing = (length - 24000) / count;
    for (int i = 0; i < count; ++i)
        positions.push_back (12000 + i * spacing + random.nextInt (spacing / 3));
    return positions;
}

// Positions where the voice's mean square within 10 ms passes `isWanted`, at least 1500 samples
// apart (longer than the count cooldown), spread evenly over the candidates.
template <typename Wanted>
std::vector<int> positionsWhere (const std::vector<float>& voice, int count, Wanted isWanted)
{
    const int reach = (int) (0.01 * kRate);
    return ClickPlacement::positionsWhere (voice, kRate, count, 250, 12000, (int) voice.size() - 12000 - reach, 1500, isWanted);
}

// Pauses and quiet passages: the voice stays below -40 dBFS RMS within 10 ms.
std::vector<int> quietPositions (const std::vector<float>& voice, int count)
{
    return positionsWhere (voice, count, [] (double meanSquare) { return meanSquare < 1.0e-4; });
}

// Loud vowels: the voice stays above -20 dBFS RMS within 10 ms.
std::vector<int> loudPositions (const std::vector<float>& voice, int count)
{
    return positionsWhere (voice, count, [] (double meanSquare) { return meanSquare > 1.0e-2; });
}

struct Run
{
    std::vector<float> output;
    std::vector<int> countedAt; // samples at which the count rose
};

// Runs the de-clicker with default settings hop by hop, so that every counted click can be
// traced to the frame that counted it.
Run runHopByHop (const std::vector<float>& input)
{
    DeClicker declicker;
    declicker.prepare (kRate, 1);
    Run run { input, {} };
    for (size_t start = 0; start < run.output.size(); start += DeClicker::kHopSize)
    {
        const auto n = std::min ((int) DeClicker::kHopSize, (int) (run.output.size() - start));
        float* channel = run.output.data() + start;
        juce::AudioBuffer<float> view (&channel, 1, n);
        const auto before = declicker.getClickCount();
        declicker.process (view);
        if (declicker.getClickCount() > before)
            run.countedAt.push_back ((int) start + n - 1);
    }
    return run;
}

// How much the de-clicker changes a voice without clicks: energy of (output - voice) against the
// voice's energy, both weighted by a first difference (+6 dB per octave) so that the highs, where
// the de-clicker cuts, weigh most.
double changeOfCleanVoiceDb (const std::vector<float>& clean, const std::vector<float>& output)
{
    double change = 0.0, voice = 0.0;
    for (size_t i = 1; i + kDelay < clean.size(); ++i)
    {
        const auto d = (double) (output[i + kDelay] - clean[i]) - (double) (output[i + kDelay - 1] - clean[i - 1]);
        const auto v = (double) clean[i] - clean[i - 1];
        change += d * d;
        voice += v * v;
    }
    return 10.0 * std::log10 (change / voice);
}

struct Figures
{
    int found = 0, counted = 0, notAtAClick = 0;
    double residualDb = 0.0;
};

// Adds clicks at `positions` and measures how many were counted and what is left of them.
Figures measure (const std::vector<float>& clean, const std::vector<int>& positions)
{
    auto input = clean;
    const auto clicks = addClicks (input, positions);
    const auto [output, countedAt] = runHopByHop (input);

    // A count at sample t comes from the centre frame holding input t - 351 .. t - 224.
    Figures figures;
    std::vector<bool> explained (countedAt.size(), false);
    for (const auto& click : clicks)
    {
        bool hit = false;
        for (size_t k = 0; k < countedAt.size(); ++k)
        {
            const auto frameStart = countedAt[k] - (DeClicker::kLatencySamples - 1);
            const auto frameEnd = countedAt[k] - 4 * DeClicker::kHopSize;
            if (frameEnd >= click.position && frameStart < click.position + click.length)
                hit = explained[k] = true;
        }
        figures.found += hit ? 1 : 0;
    }
    figures.counted = (int) countedAt.size();
    figures.notAtAClick = (int) std::count (explained.begin(), explained.end(), false);

    // Residual against the clean voice in 5 ms around each click, before and after.
    double inputResidual = 0.0, outputResidual = 0.0;
    const auto lead = (int) (0.001 * kRate), window = (int) (0.005 * kRate);
    for (const auto& click : clicks)
        for (int i = click.position - lead; i < click.position - lead + window; ++i)
        {
            const auto in = (double) input[(size_t) i] - clean[(size_t) i];
            const auto out = (double) output[(size_t) (i + kDelay)] - clean[(size_t) i];
            inputResidual += in * in;
            outputResidual += out * out;
        }
    figures.residualDb = 10.0 * std::log10 (outputResidual / inputResidual);
    return figures;
}

void print (const char* where, size_t numClicks, const Figures& f)
{
    std::printf ("[ figures  ] clicks %s: %d of %zu counted (%d counts in all, %d not at a click); "
                 "residual %.1f dB against the input\n",
                 where, f.found, numClicks, f.counted, f.notAtAClick, f.residualDb);
}
} // namespace

TEST (DeClickerEndToEnd, RemovesMouthClicksFromSpeech)
{
    if (! onPath ("espeak-ng"))
        GTEST_SKIP() << "espeak-ng is not on PATH";

    // The male voice's glottal pulses (100 to 200 Hz) are sharp bursts in the click bands that the
    // frames beside them miss, falling between pulses; the female voice's pulses are closer.
    for (const auto* voiceName : { "en", "en+f3" })
    {
        SCOPED_TRACE (voiceName);
        std::printf ("[ figures  ] voice %s\n", voiceName);
        auto clean = synthesiseVoice (voiceName, "Welcome back to the show. Today, we talk about recording voice at home. "
                                                 "How to treat a small room. Why a pop filter matters. "
                                                 "Speak slowly. Keep a steady distance. Drink some water between takes. "
                                                 "Then listen back, and mark every click you hear.");
        ASSERT_GT (clean.size(), (size_t) (6 * kRate));
        // Room tone at about -66 dBFS: pauses in a recording are never digital silence.
        const auto room = TestSignals::whiteNoise (0.001, (int) clean.size(), 5);
        for (size_t i = 0; i < clean.size(); ++i)
            clean[i] += room[i];

        // Without clicks: what is counted is false, and what changes is damage to the voice.
        const auto untouched = runHopByHop (clean);
        const auto seconds = (double) clean.size() / kRate;
        const auto changeDb = changeOfCleanVoiceDb (clean, untouched.output);
        std::printf ("[ figures  ] clean voice (%.1f s): %zu false counts, changed by %.1f dB (HF-weighted)\n",
                     seconds, untouched.countedAt.size(), changeDb);
        EXPECT_LE ((double) untouched.countedAt.size(), 5.0 * seconds);
        EXPECT_LE (changeDb, -25.0);

        constexpr int numClicks = 50;
        const auto inPauses = quietPositions (clean, numClicks);
        ASSERT_EQ ((int) inPauses.size(), numClicks);
        const auto pauses = measure (clean, inPauses);
        print ("in pauses and quiet passages", inPauses.size(), pauses);
        EXPECT_GE (pauses.found, (int) std::ceil (0.8 * numClicks));
        EXPECT_LE (pauses.residualDb, -10.0);

        // Under loud vowels a click must stand out against the voice's own pulses: reported, not asserted.
        const auto anywhere = spreadPositions ((int) clean.size(), numClicks);
        print ("anywhere in the speech", anywhere.size(), measure (clean, anywhere));
        const auto underVowels = loudPositions (clean, numClicks);
        print ("under loud vowels", underVowels.size(), measure (clean, underVowels));
    }
}
