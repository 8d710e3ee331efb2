#include "update/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The test thread is JUCE's message thread, as the host's would be.
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    ::testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();
    // A window a test opened may have started its daily update check: it must be done with
    // JUCE before the runtime shuts down.
    UpdateChecker::waitUntilNoneRuns (10000);
    return result;
}
