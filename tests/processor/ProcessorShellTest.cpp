/*
 * Checks what the processor tells a plug-in host: its fixed answers, the bus layouts it accepts
 * and when it reports a change that no parameter shows. The notification tests attach a counting
 * listener, drive parameter gestures and then read the counter. A gesture that ends on the message
 * thread is reported inside the call, while one that ends elsewhere leaves an update pending until
 * the test flushes it, so the order of join, check and flush matters.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::AudioProcessor::BusesLayout layoutOf (juce::AudioChannelSet in, juce::AudioChannelSet out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Counts the host's "state changed, no parameter shows it" notifications.
struct HostNotificationCounter : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change arrive through the same callback and must not raise the count.
        if (details.nonParameterStateChanged)
        {
            ++count;
            // Holds the thread of the latest notification, so it means something only once count
            // is above zero.
            onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
        }
    }
    int count = 0;
    bool onMessageThread = false;
};
} // namespace

TEST (ProcessorShell, HostAnswers)
{
    MarloProcessor p;
    EXPECT_EQ (p.getName(), "Marlo");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.hasEditor()); // the window belongs to the plug-in's entry point
    EXPECT_EQ (p.createEditor(), nullptr);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
}

TEST (ProcessorShell, ProgramNameIsThePresetNameForAnyIndex)
{
    MarloProcessor p;
    EXPECT_EQ (p.getProgramName (0), "INIT - Default");
    p.currentPresetName = "Morning Read";
    // Index 3 lies outside the single program reported, and neither this call nor the rename may
    // touch the preset name.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "ignored");
    EXPECT_EQ (p.getProgramName (5), "Morning Read");
    EXPECT_EQ (p.getProgramName (0), "Morning Read");
}

TEST (ProcessorShell, BusLayouts)
{
    using S = juce::AudioChannelSet;
    struct Case
    {
        S in, out;
        bool supported;
    };
    // Equal sides are not enough: 5.1 to 5.1 matches and is still refused, as mono and stereo are
    // the widths accepted.
    const Case cases[] = {
        { S::mono(), S::mono(), true },
        { S::stereo(), S::stereo(), true },
        { S::mono(), S::stereo(), false },
        { S::stereo(), S::mono(), false },
        { S::create5point1(), S::create5point1(), false },
        { S::quadraphonic(), S::quadraphonic(), false },
        { S::disabled(), S::stereo(), false },
    };
    MarloProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.checkBusesLayoutSupported (layoutOf (c.in, c.out)), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
}

TEST (ProcessorShell, GestureEndOnMessageThreadNotifiesHostOnceAndAtOnce)
{
    MarloProcessor p;
    HostNotificationCounter counter;
    p.addListener (&counter);

    auto* gain = p.parameters.getParameter ("outputTrim");
    gain->beginChangeGesture();
    EXPECT_EQ (counter.count, 0); // a starting gesture says nothing
    gain->setValueNotifyingHost (0.7f);
    gain->endChangeGesture();
    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (counter.onMessageThread);
    // The counter is destroyed before the processor, which would otherwise be left with a dangling
    // listener.
    p.removeListener (&counter);
}

TEST (ProcessorShell, GesturesOffTheMessageThreadCoalesceIntoOneLaterNotification)
{
    MarloProcessor p;
    HostNotificationCounter counter;
    p.addListener (&counter);

    std::thread worker ([&p] {
        for (const auto* id : { "outputTrim", "gateRange", "deessAmount" })
        {
            auto* param = p.parameters.getParameter (id);
            param->beginChangeGesture();
            param->setValueNotifyingHost (0.25f);
            param->endChangeGesture();
        }
    });
    // Joining first makes the worker's effects visible here, so the plain int can be read without
    // a race.
    worker.join();
    EXPECT_EQ (counter.count, 0);
    EXPECT_TRUE (p.hostNotifyPending.load());

    p.handleUpdateNowIfNeeded(); // what the message loop would do next
    EXPECT_EQ (counter.count, 1);
    EXPECT_TRUE (counter.onMessageThread);
    // The first flush used up the pending update, so three gestures give one notification and a
    // second flush adds none.
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (counter.count, 1);
    p.removeListener (&counter);
}

TEST (ProcessorShell, SuppressedDuringStateRestore)
{
    MarloProcessor source;
    source.parameters.getParameter ("gateRange")->setValueNotifyingHost (0.9f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    MarloProcessor p;
    HostNotificationCounter counter;
    p.addListener (&counter);
    p.setStateInformation (state.getData(), (int) state.getSize());
    // Flushing here rules out a notification that the restore merely queued for later.
    p.handleUpdateNowIfNeeded();
    EXPECT_EQ (counter.count, 0);
    // Shows that the restore did take effect, as a zero count alone would also fit a call that did
    // nothing.
    EXPECT_NEAR (p.params.pause.rangeDb.get(), source.params.pause.rangeDb.get(), 1e-4);
    p.removeListener (&counter);
}
