#pragma once

#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

// The editor's audio: an espeak-ng voice at 48 kHz over a steady room noise, fed to a
// processor block by block from its own thread at about the pace of a playing host.
namespace VoiceFeed
{
inline constexpr double kRate = 48000.0;

// Steady white room noise at `noiseDb` dBFS RMS.
inline std::vector<float> roomNoise (int samples, double noiseDb = -55.0)
{
    return TestSignals::whiteNoise (std::pow (10.0, noiseDb / 20.0) * std::sqrt (3.0), samples, 99);
}

// The spoken sentence at about -20 dBFS RMS while it speaks, then `noiseDb` dBFS RMS of
// white room noise under all of it. Empty when espeak-ng is missing.
inline std::vector<float> voiceInRoomNoise (double noiseDb = -55.0)
{
    const auto folder = juce::File::createTempFile ("marlo-voice");
    folder.createDirectory();
    const auto wav = folder.getChildFile ("voice.wav");
    juce::ChildProcess espeak;
    const juce::StringArray command { "espeak-ng", "-v", "en-us", "-s", "150", "-w", wav.getFullPathName(),
                                      "The quiet room hums along while we talk. Every pause lets the fan come through." };
    std::vector<float> voice;
    if (espeak.start (command) && espeak.waitForProcessToFinish (30000) && espeak.getExitCode() == 0)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
        if (reader != nullptr && reader->lengthInSamples > 0)
        {
            juce::AudioBuffer<float> raw (1, (int) reader->lengthInSamples);
            reader->read (&raw, 0, raw.getNumSamples(), 0, true, false);
            const auto ratio = reader->sampleRate / kRate;
            voice.resize ((size_t) (raw.getNumSamples() / ratio) - 8);
            juce::LagrangeInterpolator resampler;
            resampler.process (ratio, raw.getReadPointer (0), voice.data(), (int) voice.size());
        }
    }
    folder.deleteRecursively();
    if (voice.empty())
        return voice;

    double sum = 0.0;
    int speaking = 0;
    for (const auto x : voice)
        if (std::abs (x) > 0.01f)
        {
            sum += (double) x * x;
            ++speaking;
        }
    const auto gain = std::pow (10.0, -20.0 / 20.0) / std::sqrt (sum / std::max (speaking, 1));
    const auto noise = roomNoise ((int) voice.size(), noiseDb);
    for (size_t i = 0; i < voice.size(); ++i)
        voice[i] = (float) (voice[i] * gain) + noise[i];
    return voice;
}

// Plays `signal` (looped) into the harness's processor on its own thread until stopped;
// sleeps a block's length between blocks, as a host's audio callback comes.
class AudioThread
{
public:
    AudioThread (ProcessorHarness& harnessToFeed, std::vector<float> signalToPlay)
        : harness (harnessToFeed), signal (std::move (signalToPlay))
    {
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    // Sets what the next blocks play: the voice, or silence.
    void playSilence (bool silent) { silence = silent; }
    int blocksPlayed() const { return blocks.load(); }

private:
    void run()
    {
        const int channels = harness.processor.getTotalNumOutputChannels();
        juce::AudioBuffer<float> block (channels, harness.block);
        size_t position = 0;
        while (running.load())
        {
            for (int i = 0; i < harness.block; ++i)
            {
                const float x = silence.load() ? 0.0f : signal[position];
                position = (position + 1) % signal.size();
                for (int ch = 0; ch < channels; ++ch)
                    block.setSample (ch, i, x);
            }
            harness.process (block);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * harness.block / kRate)));
        }
    }

    ProcessorHarness& harness;
    std::vector<float> signal;
    std::atomic<bool> running { true }, silence { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace VoiceFeed
