/*
 * Mixes a synthesised voice with fan noise of a known level, runs the sum through the processor
 * and measures how much of each survives. The clean voice is kept beside the noisy input and
 * serves only to sort windows into speech and pauses, so the denoiser's own output never decides
 * what counts as a pause. The noise profile has to be learned before the take is played, and the
 * output has to be shifted by the processor's latency before any window of it can be compared with
 * the input.
 */
#include "render/NoiseOptions.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <numbers>

namespace
{
constexpr double kRate = 48000.0;
constexpr int kRoomToneSamples = 3 * 48000;
constexpr int kWindow = 1024;

// Removes the folder on every way out of the test, including a skip or a failed ASSERT, which
// return early. Declared first in the test, it is destroyed last, after the readers of its files.
struct TempFolder
{
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File dir = juce::File::createTempFile ("marlo-e2e");
};

// A synthetic voice from espeak-ng, resampled to 48 kHz and scaled to -20 dBFS RMS while it speaks.
std::vector<float> synthVoice (const juce::File& folder)
{
    const auto wav = folder.getChildFile ("voice.wav");
    juce::ChildProcess espeak;
    const juce::StringArray command { "espeak-ng", "-v", "en-us", "-s", "150", "-g", "30", "-w", wav.getFullPathName(),
                                      "The quiet room hums along while we talk. Every pause lets the fan come through. "
                                      "Now the voice returns, clear and steady, and then it stops again. "
                                      "One more phrase to close the recording." };
    // An empty result stands for every failure here, whether the program does not start, runs past
    // 30 s or exits with an error; the test then skips.
    if (! espeak.start (command) || ! espeak.waitForProcessToFinish (30000) || espeak.getExitCode() != 0)
        return {};

    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};
    juce::AudioBuffer<float> raw (1, (int) reader->lengthInSamples);
    reader->read (&raw, 0, raw.getNumSamples(), 0, true, false);

    const auto ratio = reader->sampleRate / kRate;
    // Being 8 output samples short keeps the interpolator from needing input beyond the end of
    // raw.
    std::vector<float> voice ((size_t) (raw.getNumSamples() / ratio) - 8);
    juce::LagrangeInterpolator resampler;
    resampler.process (ratio, raw.getReadPointer (0), voice.data(), (int) voice.size());

    double sum = 0.0;
    int active = 0;
    // Samples at or below 0.01 are left out so that pauses do not pull the measured level down. A
    // speaking RMS of 0.05 would give a gain of 0.1 / 0.05 = 2.
    for (const auto x : voice)
        if (std::abs (x) > 0.01f)
        {
            sum += (double) x * x;
            ++active;
        }
    const auto gain = std::pow (10.0, -20.0 / 20.0) / std::sqrt (sum / std::max (active, 1));
    for (auto& x : voice)
        x = (float) (x * gain);
    return voice;
}

// A steady fan: broadband noise tilted towards the lows, a blade tone and its harmonics, at -55 dBFS RMS.
std::vector<float> fanNoise (int samples)
{
    auto white = TestSignals::whiteNoise (1.0, samples, 99);
    std::vector<float> fan ((size_t) samples);
    // One-pole low-pass at 700 Hz: a is about 0.912, so each new sample enters with a weight of
    // about 0.088.
    const auto a = std::exp (-2.0 * std::numbers::pi * 700.0 / kRate);
    double low = 0.0;
    for (int i = 0; i < samples; ++i)
    {
        low = (1.0 - a) * white[(size_t) i] + a * low;
        const auto t = i / kRate;
        const auto blade = 0.3 * std::sin (2.0 * std::numbers::pi * 117.0 * t) + 0.15 * std::sin (2.0 * std::numbers::pi * 234.0 * t);
        fan[(size_t) i] = (float) (4.0 * low + 0.25 * white[(size_t) i] + 0.05 * blade);
    }
    // The level is set from the measured RMS, so the weights in the mix above decide only the
    // balance between its parts.
    const auto gain = std::pow (10.0, -55.0 / 20.0) / TestSignals::rms (fan.data(), samples);
    for (auto& x : fan)
        x = (float) (x * gain);
    return fan;
}

// Takes window indices, not sample offsets: index 2 covers samples 2048 to 3071. An empty list
// gives 0, as the divisor is at least 1.
double rmsOver (const std::vector<float>& x, const std::vector<int>& windows)
{
    double sum = 0.0;
    for (const auto w : windows)
        for (int i = 0; i < kWindow; ++i)
            sum += (double) x[(size_t) (w * kWindow + i)] * x[(size_t) (w * kWindow + i)];
    return std::sqrt (sum / std::max<size_t> (1, windows.size() * kWindow));
}
} // namespace

// Learn the room on the first 3 s through the renderer's hook, then reduce at depth 0.4.
TEST (DenoiseEndToEnd, VoiceOverFanLosesTheFanNotTheVoice)
{
    TempFolder temp;
    const auto voice = synthVoice (temp.dir);
    if (voice.empty())
        GTEST_SKIP() << "espeak-ng is not available";

    const auto total = kRoomToneSamples + (int) voice.size() + 48000;
    const auto fan = fanNoise (total);
    std::vector<float> clean ((size_t) total, 0.0f), input ((size_t) total);
    for (size_t i = 0; i < voice.size(); ++i)
        clean[(size_t) kRoomToneSamples + i] = voice[i];
    for (int i = 0; i < total; ++i)
        input[(size_t) i] = clean[(size_t) i] + fan[(size_t) i];

    // The recording as a file, for the renderer's learning hook.
    const auto wav = temp.dir.getChildFile ("take.wav");
    {
        // The inner scope destroys the writer, which completes the file before the reader opens
        // it.
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (wav.createOutputStream().release(), kRate, 1, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        const float* channels[] = { input.data() };
        writer->writeFromFloatArrays (channels, 1, total);
    }
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);

    ProcessorHarness h (kRate, 1);
    h.processor.setPlayHead (nullptr);
    for (const auto* id : { "declickOn", "eqOn", "auto", "gateOn", "deessOn", "outputOn" })
        h.setParameter (id, 0.0f); // only the denoiser shapes the sound
    float floorDb = 0.0f;
    juce::String error;
    ASSERT_TRUE (NoiseOptions::learnFromRange (h.processor, *reader, 0.0, 3.0, floorDb, error)) << error;
    // The denoiser was not switched on above; learning is expected to do that.
    EXPECT_TRUE (h.processor.params.denoise.on.get());
    h.setParameter ("denoiseDepth", 0.4f);

    const auto latency = h.processor.getLatencySamples();
    auto audio = TestSignals::toBuffer (input, 1);
    // The added zeros push the delayed end of the take out of the processor. Dropping the first
    // latency samples below then lines output[i] up with input[i].
    audio.setSize (1, total + latency, true, true);
    h.process (audio);
    std::vector<float> output (audio.getReadPointer (0) + latency, audio.getReadPointer (0) + latency + total);

    // Pauses: windows of the take after the room tone where the clean voice is silent, with a
    // window of margin on each side; speech: windows where it is at most 15 dB under its level.
    std::vector<int> pauses, speech;
    const auto windows = total / kWindow;
    std::vector<double> voiceDb ((size_t) windows);
    for (int w = 0; w < windows; ++w)
        voiceDb[(size_t) w] = TestSignals::toDb (TestSignals::rms (clean.data() + w * kWindow, kWindow));
    // 144000 / 1024 gives 140, a window that straddles the end of the room tone, so the search
    // starts at 141. Stopping one short of the last window keeps w + 1 in range.
    for (int w = kRoomToneSamples / kWindow + 1; w < windows - 1; ++w)
    {
        // Windows between the two limits, and silent ones next to sound, go in neither list.
        if (voiceDb[(size_t) w] > -35.0)
            speech.push_back (w);
        else if (voiceDb[(size_t) (w - 1)] < -90.0 && voiceDb[(size_t) w] < -90.0 && voiceDb[(size_t) (w + 1)] < -90.0)
            pauses.push_back (w);
    }
    ASSERT_GT (pauses.size(), 40u);
    ASSERT_GT (speech.size(), 100u);

    const auto pauseReductionDb = TestSignals::toDb (rmsOver (input, pauses) / rmsOver (output, pauses));
    // Speech windows lie at least 20 dB above the fan's average level, so removing the fan barely
    // moves this figure and a larger change means the voice itself was altered.
    const auto speechChangeDb = TestSignals::toDb (rmsOver (output, speech) / rmsOver (input, speech));
    std::cout << "learned floor " << floorDb << " dB, noise in pauses lowered by " << pauseReductionDb
              << " dB, speech level changed by " << speechChangeDb << " dB (" << pauses.size() << " pause and "
              << speech.size() << " speech windows of " << kWindow << " samples)" << std::endl;

    EXPECT_NEAR (floorDb, -55.0, 1.5);
    EXPECT_GE (pauseReductionDb, 10.0);
    EXPECT_LT (std::abs (speechChangeDb), 1.0);
    EXPECT_TRUE (TestSignals::allFinite (audio));
}
