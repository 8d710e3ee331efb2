#include "processor/PluginProcessor.h"

#include "processor/HostDisplayGuard.h"

MarloProcessor::MarloProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
    lookUpParameterPointers();
    // Room for a whole profile up front, so the audio thread's copies never allocate.
    pendingProfile.reserve ((size_t) SpectralDenoiser::fftSize);
    profileForEditor.reserve ((size_t) SpectralDenoiser::fftSize);
    loadGlobalUiSettings();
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

void MarloProcessor::lookUpParameterPointers()
{
    auto get = [this] (auto*& pointer, const char* id)
    {
        pointer = dynamic_cast<std::remove_reference_t<decltype (pointer)>> (parameters.getParameter (id));
    };
    get (pMasterActive, "masterActive");
    get (pDeclickOn, "declickOn");
    get (pDeclickSens, "declickSens");
    get (pDeclickReduce, "declickReduce");
    get (pDeclickHf, "declickHf");
    get (pDeclickListen, "declickListen");
    get (pDenoiseOn, "denoiseOn");
    get (pDenoiseDepth, "denoiseDepth");
    get (pEqOn, "eqOn");
    get (pEqClean, "eqClean");
    get (pEqDeMud, "eqDeMud");
    get (pEqPresence, "eqPresence");
    get (pEqAir, "eqAir");
    get (pEqHpfHz, "eqHpfHz");
    get (pEqDeMudDb, "eqDeMudDb");
    get (pEqPresenceDb, "eqPresenceDb");
    get (pEqAirDb, "eqAirDb");
    get (pAuto, "auto");
    get (pLevelMode, "levelMode");
    get (pTargetRms, "targetRms");
    get (pCompDensity, "compDensity");
    get (pCompAttack, "compAttack");
    get (pCompRelease, "compRelease");
    get (pGateOn, "gateOn");
    get (pGateThreshold, "gateThreshold");
    get (pGateRange, "gateRange");
    get (pGateRelease, "gateRelease");
    get (pDeessOn, "deessOn");
    get (pDeessFreq, "deessFreq");
    get (pDeessAmount, "deessAmount");
    get (pDeessWidth, "deessWidth");
    get (pDeessListen, "deessListen");
    get (pOutputOn, "outputOn");
    get (pCeiling, "ceiling");
    get (pLimiterSpeed, "limiterSpeed");
    get (pOutputTrim, "outputTrim");
    get (pMonoCheck, "monoCheck");
}

bool MarloProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto out = layouts.getMainOutputChannelSet();
    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;
    return layouts.getMainInputChannelSet() == out;
}

juce::AudioProcessorEditor* MarloProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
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
        if (pDenoiseDepth != nullptr)
        {
            pDenoiseDepth->beginChangeGesture();
            pDenoiseDepth->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, pDenoiseDepth->convertTo0to1 (suggestedDenoiseDepth)));
            pDenoiseDepth->endChangeGesture();
        }
        if (pDenoiseOn != nullptr)
        {
            pDenoiseOn->beginChangeGesture();
            pDenoiseOn->setValueNotifyingHost (1.0f);
            pDenoiseOn->endChangeGesture();
        }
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MarloProcessor();
}
