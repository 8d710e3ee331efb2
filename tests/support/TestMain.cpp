#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The test thread is JUCE's message thread, as the host's would be.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
