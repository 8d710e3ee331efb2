#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Runs the message loop until `done` holds or the time is up (asynchronous callbacks,
// button clicks and the update check's reports arrive through it).
template <typename Condition>
bool pumpUntil (Condition done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (true);
        juce::Thread::sleep (5);
    }
    return true;
}
