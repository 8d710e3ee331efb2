#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>

// The processor alone through what hosts do to it: every block size, rate
// changes with a new prepare, automation on every block and resets at random.
// (The VST3 host test repeats this through JUCE's hosting classes.)
TEST (HostileSession, EveryRateBlockSizeAndAutomationStaysFinite)
{
    for (const auto channels : { 2, 1 })
    {
        ProcessorHarness h (44100.0, channels, 512);
        juce::Random random (channels);
        juce::MidiBuffer midi;
        bool finite = true;
        for (const auto rate : { 44100.0, 96000.0, 22050.0, 16000.0, 8000.0, 48000.0 })
        {
            h.processor.prepareToPlay (rate, 4096);
            for (const auto block : { 1, 7, 64, 511, 4096, 32768 })
            {
                juce::AudioBuffer<float> buffer (channels, block);
                for (int b = 0; b < std::max (4, 8192 / block); ++b)
                {
                    for (auto* p : h.processor.getParameters())
                        if (random.nextInt (8) == 0)
                            p->setValueNotifyingHost (random.nextFloat());
                    if (random.nextInt (50) == 0)
                        h.processor.reset();
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < block; ++i)
                            buffer.setSample (c, i, 0.9f * (float) std::sin (0.03 * (i + b * block) * (c + 1)));
                    h.processor.processBlock (buffer, midi);
                    for (int c = 0; c < channels; ++c)
                        for (int i = 0; i < block; ++i)
                            finite = finite && std::isfinite (buffer.getSample (c, i));
                }
            }
        }
        EXPECT_TRUE (finite) << channels << " channels";
    }
}
