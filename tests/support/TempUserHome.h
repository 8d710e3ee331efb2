#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstdlib>

// Points HOME, and with it JUCE's per-user application data folder (~/.config on
// Linux, ~/Library on macOS), at a fresh temporary folder for the life of the object.
class TempUserHome
{
public:
    TempUserHome()
    {
        if (const char* home = std::getenv ("HOME"))
        {
            previousHome = home;
            hadHome = true;
        }
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempUserHome()
    {
        if (hadHome)
            ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

    bool isRedirected() const
    {
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).isAChildOf (folder);
    }

    const juce::File folder { juce::File::createTempFile ("marlo-home") };

private:
    juce::String previousHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TempUserHome)
};

// A message thread, a temporary home and a processor built inside it. Host
// notifications are counted; on the message thread they arrive synchronously.
class ProcessorInTempHome : public ::testing::Test, private juce::AudioProcessorListener
{
protected:
    ProcessorInTempHome() { processor.addListener (this); }
    ~ProcessorInTempHome() override { processor.removeListener (this); }

    void SetUp() override { ASSERT_TRUE (home.isRedirected()) << "the test would write into the real home folder"; }

    float plainValue (const juce::String& id) const
    {
        auto* p = processor.parameters.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }

    void setPlain (const juce::String& id, float value)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    std::vector<float> allNormalisedValues() const
    {
        std::vector<float> values;
        for (auto* p : processor.getParameters())
            values.push_back (p->getValue());
        return values;
    }

    juce::ScopedJuceInitialiser_GUI messageThread;
    TempUserHome home;
    MarloProcessor processor;
    int hostNotifications = 0;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++hostNotifications;
    }
};
