#include "EditorFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A host opens and closes the window while audio runs: nothing of the editor may stay
// attached to the processor (the address sanitizer sees any use after free).
TEST (EditorLifecycle, OpenAndCloseWhileAudioRuns)
{
    EditorFixture f;
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    buffer.setSample (ch, i, 0.1f * (random.nextFloat() - 0.5f));
            f.processor.processBlock (buffer, midi);
            ++blocks;
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        auto& editor = f.open();
        EXPECT_EQ (f.processor.getActiveEditor(), &editor);
        for (int tick = 0; tick < 3; ++tick)
            editor.timerCallback();
        editor.createComponentSnapshot (editor.getLocalBounds());
        f.close();
        EXPECT_EQ (f.processor.getActiveEditor(), nullptr);

        // Moving every parameter reaches no listener of the closed editor.
        for (auto* p : f.processor.getParameters())
            p->setValueNotifyingHost (1.0f - p->getValue());
    }
    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 0);
}
