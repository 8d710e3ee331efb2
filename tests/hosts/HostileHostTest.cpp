// A host that does everything hosts are allowed to do, and some they should not:
// odd block sizes, rate changes, automation on every block, state traffic and
// resets while audio runs. The plug-in must stay finite and under the ceiling.
#include <juce_audio_processors/juce_audio_processors.h>

#include "HostTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
class AdvancingHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setTimeInSamples (position.load());
        return info;
    }
    std::atomic<juce::int64> position { 0 };
};

struct SessionResult
{
    bool finite = true;
    float largestOutput = 0.0f;
    juce::int64 samples = 0;
};

// Loud voice-like input (peaks near 0.9) so that trim and limiter have work.
void fillInput (juce::AudioBuffer<float>& b, juce::int64 start, double rate)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const auto t = (double) (start + i) / rate;
            const auto envelope = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.3 * t);
            b.setSample (c, i, (float) (0.9 * envelope * std::sin (2.0 * juce::MathConstants<double>::pi * (170.0 + 40.0 * c) * t)));
        }
}

// Names the random automation leaves alone: the checks below assume the
// output stage stays in the signal path.
bool automatable (const juce::String& name)
{
    return name != "Active" && name != "Output Limiter" && name != "Bypass";
}
} // namespace

TEST (HostileHost, SurvivesBlockSizesRatesAutomationStateTrafficAndResets)
{
    for (const auto mono : { false, true })
    {
        SCOPED_TRACE (mono ? "mono" : "stereo");
        auto plugin = HostTestSupport::loadVst3 (44100.0, 512);
        ASSERT_NE (plugin, nullptr);
        if (mono)
        {
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (juce::AudioChannelSet::mono());
            layout.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (plugin->setBusesLayout (layout));
        }
        const auto channels = mono ? 1 : 2;
        AdvancingHead head;
        plugin->setPlayHead (&head);
        HostTestSupport::findByName (*plugin, "Output Trim")->setValueNotifyingHost (1.0f); // +6 dB into the limiter

        juce::Random random (mono ? 7 : 11);
        SessionResult result;
        juce::MidiBuffer midi;

        for (const auto rate : { 44100.0, 96000.0, 22050.0, 48000.0 })
        {
            // Hosts announce their largest block; JUCE's VST3 wrapper buffers that many
            // samples, so a well-behaved host never sends more (the processor itself
            // would slice a longer block).
            plugin->prepareToPlay (rate, 32768);
            std::atomic<bool> audioRunning { true };

            // The audio thread plays every block size with automation and resets ...
            std::thread audio ([&] {
                for (const auto block : { 1, 7, 64, 511, 4096, 32768 })
                {
                    juce::AudioBuffer<float> buffer (channels, block);
                    const auto blocks = std::max (4, 8192 / block);
                    for (int b = 0; b < blocks; ++b)
                    {
                        for (auto* p : plugin->getParameters())
                            if (automatable (p->getName (100)) && random.nextInt (8) == 0)
                                p->setValueNotifyingHost (random.nextFloat());
                        if (random.nextInt (50) == 0)
                            plugin->reset();

                        fillInput (buffer, head.position.load(), rate);
                        plugin->processBlock (buffer, midi);
                        head.position += block;
                        result.samples += block;
                        for (int c = 0; c < channels; ++c)
                            for (int i = 0; i < block; ++i)
                            {
                                const auto v = buffer.getSample (c, i);
                                result.finite = result.finite && std::isfinite (v);
                                result.largestOutput = std::max (result.largestOutput, std::abs (v));
                            }
                    }
                }
                audioRunning = false;
            });

            // ... while the message thread saves and restores the state.
            juce::MemoryBlock state;
            while (audioRunning.load())
            {
                plugin->getStateInformation (state);
                plugin->setStateInformation (state.getData(), (int) state.getSize());
                juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            }
            audio.join();
            plugin->releaseResources();
        }
        plugin->setPlayHead (nullptr);

        EXPECT_TRUE (result.finite);
        // The ceiling is at most -0.1 dBTP.
        EXPECT_LE (result.largestOutput, 0.99f) << "over " << result.samples << " samples";
    }
}
