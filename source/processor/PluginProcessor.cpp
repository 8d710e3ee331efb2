#include "processor/PluginProcessor.h"

#include "processor/HostDisplayGuard.h"

MarloProcessor::MarloProcessor() : MarloProcessor (MarloParameters::Layout {}) {}

MarloProcessor::MarloProcessor (MarloParameters::Layout layout)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      params (layout),
      parameters (*this, &undoManager, "PARAMETERS", std::move (layout))
{
    uiSettings.load();
    for (auto* p : getParameters())
        p->addListener (&dirtyWatcher);
    // The standalone app owns its display and ends with it.
    if (wrapperType != wrapperType_Standalone)
        HostDisplayGuard::keepHostAliveIfDisplayCloses();
}

MarloProcessor::~MarloProcessor()
{
    for (auto* p : getParameters())
        p->removeListener (&dirtyWatcher);
    cancelPendingUpdate();
}

bool MarloProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

void MarloProcessor::notifyHostNonParamStateChanged()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        // programChanged matters to Audio Unit hosts only; the other wrappers ignore it.
        updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
        return;
    }
    hostNotifyPending.store (true);
    triggerAsyncUpdate();
}

void MarloProcessor::handleAsyncUpdate()
{
    const auto notifyWasPending = hostNotifyPending.exchange (false);
    const auto depthToApply = noiseLearning.takeDepthToApply();

    if (depthToApply)
    {
        undoManager.beginNewTransaction ("Learn Noise Profile");
        auto& depth = params.denoise.depth;
        depth.beginChangeGesture();
        depth.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, depth.convertTo0to1 (*depthToApply)));
        depth.endChangeGesture();
        params.denoise.on.beginChangeGesture();
        params.denoise.on.setValueNotifyingHost (1.0f);
        params.denoise.on.endChangeGesture();
    }
    else if (! notifyWasPending)
    {
        return;
    }

    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

void MarloProcessor::toggleNoiseLearning()
{
    if (noiseLearning.toggle())
        handleAsyncUpdate();
}

void MarloProcessor::runNoiseLearningIdleFallback()
{
    if (noiseLearning.runIdleFallback())
        handleAsyncUpdate();
}

MarloProcessor::NoiseFileResult MarloProcessor::loadNoiseProfile (const juce::File& file)
{
    const auto result = noiseLearning.loadProfileFile (file);
    if (result == NoiseFileResult::loaded)
        notifyHostNonParamStateChanged();
    return result;
}

NoiseCaptureState MarloProcessor::learnNoiseFrom (juce::AudioBuffer<float>& roomTone)
{
    constexpr int kLearnBlock = 512;
    reset();
    noiseLearning.beginNow();
    juce::MidiBuffer midi;
    for (int start = 0; start < roomTone.getNumSamples(); start += kLearnBlock)
    {
        const auto n = std::min (kLearnBlock, roomTone.getNumSamples() - start);
        juce::AudioBuffer<float> block (roomTone.getArrayOfWritePointers(), roomTone.getNumChannels(), start, n);
        processBlock (block, midi);
    }
    noiseLearning.endNow();
    // The units take their settings for ordinary audio before the reset, which starts
    // their mixes where those settings put them.
    beginCell (params.masterActive.get());
    // The update a learned profile asks for, run here rather than on a message loop.
    cancelPendingUpdate();
    handleAsyncUpdate();
    reset();
    return noiseLearning.captureState();
}

void MarloProcessor::ParamDirtyWatcher::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting || owner.suppressDirtyNotify.load())
        return;
    owner.notifyHostNonParamStateChanged();
}

void MarloProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    stateCodec.write ({ profileToSave(), currentPresetName, uiSettings.values() }, destData);
}

void MarloProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto restored = stateCodec.read (data, sizeInBytes);
    if (! restored.has_value())
        return; // not a usable block: everything stays as it was

    suppressDirtyNotify.store (true);
    parameters.replaceState (restored->parameterTree);
    suppressDirtyNotify.store (false);

    if (restored->currentPresetName.has_value())
        currentPresetName = *restored->currentPresetName;

    switch (restored->profile)
    {
        case RestoredState::Profile::keep: break;
        case RestoredState::Profile::clear: clearNoiseProfile(); break;
        // Only a whole profile of finite, non-negative powers is installed; anything else keeps
        // the current one, so a damaged state cannot feed NaN into the audio path.
        case RestoredState::Profile::install: installNoiseProfile (restored->noiseProfile); break;
    }
}
