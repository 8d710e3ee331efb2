#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

int main (int argc, char** argv)
{
    // A hosted Marlo's update check goes to a closed local port: no test reaches the internet.
    ::setenv ("MARLO_WEB_ROOT", "http://127.0.0.1:9", 1);
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
