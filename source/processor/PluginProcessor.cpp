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
    // Room for a whole profile up front, so the audio thread's copies never allocate.
    pendingProfile.reserve ((size_t) SpectralDenoiser::fftSize);
    profileForEditor.reserve ((size_t) SpectralDenoiser::fftSize);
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
    const auto applyDenoise = autoApplyDenoisePending.exchange (false);

    if (applyDenoise)
    {
        undoManager.beginNewTransaction ("Learn Noise Profile");
        auto& depth = params.denoise.depth;
        depth.beginChangeGesture();
        depth.setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, depth.convertTo0to1 (suggestedDenoiseDepth)));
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
