#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

// A play head the tests move by hand: playing or stopped, with or without a sample time.
class ManualPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        info.setIsPlaying (playing);
        if (hasSampleTime)
            info.setTimeInSamples (samplePosition);
        return info;
    }

    bool hasPosition = true;
    bool hasSampleTime = true;
    bool playing = true;
    juce::int64 samplePosition = 0;
};

// Drives a MarloProcessor like a playing host: fixed blocks, advancing transport.
struct ProcessorHarness
{
    explicit ProcessorHarness (double sampleRate = 48000.0, int channels = 2, int blockSize = 512)
        : rate (sampleRate), block (blockSize)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setPlayHead (&playHead);
        processor.prepareToPlay (rate, block);
    }

    void setParameter (const juce::String& id, float plainValue)
    {
        auto* p = processor.parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Processes `audio` in place in blocks of `block` samples (the last may be shorter).
    void process (juce::AudioBuffer<float>& audio)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            const auto n = std::min (block, audio.getNumSamples() - start);
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, n);
            processor.processBlock (view, midi);
            if (playHead.playing)
                playHead.samplePosition += n;
        }
    }

    MarloProcessor processor;
    ManualPlayHead playHead;
    double rate;
    int block;
};
