#include "processor/PluginProcessor.h"

#include "processor/HostDisplayGuard.h"

#include "dsp/SignalGuard.h"

#include <algorithm>

namespace
{
// The denoiser publishes the mean reduction of the frames in each call: with at most one
// frame per channel in a cell, its meter reads the same whatever the host's blocks.
static_assert (MarloProcessor::kControlGridSamples <= SpectralDenoiser::hopSize);
// The mono check's silence length is one cell, as its description says.
static_assert (OutputStage::monoQuietSamples == MarloProcessor::kControlGridSamples);
static_assert (CellMeterCollector::cellSamples == MarloProcessor::kControlGridSamples);
} // namespace

int MarloProcessor::computeLatencySamples (double effectiveRate)
{
    // Every unit after the rings delays the signal by its own look-ahead, on or off; the
    // denoiser's delay is one transform.
    return DeClicker::kLatencySamples + SpectralDenoiser::fftSize
         + Compressor::lookaheadSamplesFor (effectiveRate)
         + PauseReducer::lookaheadSamplesFor (effectiveRate) + DeEsser::lookaheadSamplesFor (effectiveRate)
         + OutputStage::delaySamplesFor (effectiveRate);
}

void MarloProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The wrapper's message thread may open its display only after construction.
    if (wrapperType != wrapperType_Standalone)
        HostDisplayGuard::keepHostAliveIfDisplayCloses();
    sr = effectiveSampleRate (sampleRate);
    numChannels = std::max (1, getTotalNumOutputChannels());

    declicker.prepare (sr, numChannels);
    denoiser.prepare (sr, numChannels);
    syncVoiceEqFromParams(); // so that prepare starts the band mixes at the parameters' targets
    voiceEq.prepare (sr, numChannels);
    inputAnalyzer.prepare (sr, numChannels);
    levelAnalyzer.prepare (sr, numChannels);
    outputAnalyzer.prepare (sr, numChannels);
    compressor.prepare (sr, numChannels);
    syncPauseReducerFromParams (! isLearningNoise());
    pauseReducer.prepare (sr, numChannels);
    syncDeEsserFromParams (! isLearningNoise());
    deEsser.prepare (sr, numChannels);
    outputStage.setSettings (outputSettingsFromParams());
    outputStage.prepare (sr, numChannels);
    meters.prepare (sr);
    cellMeters.prepare (sr);

    const auto newLatency = computeLatencySamples (sr);
    masterBypass.setSettings ({ .masterOn = params.masterActive.get() });
    masterBypass.prepare (sr, newLatency, maximumExpectedSamplesPerBlock);

    leveller.prepare (sr, numChannels, kControlGridSamples);
    resetAgcAndDynamicsOnSeek();
    transport.reset();
    syncVoiceEqFromParams();

    noiseLearning.publishAfterPrepare();

    if (getLatencySamples() != newLatency)
        setLatencySamples (newLatency);
}

// While noise learning runs, the output stage steps aside with the later modules.
OutputStage::Settings MarloProcessor::outputSettingsFromParams() const noexcept
{
    return { .enabled = params.output.on.get() && ! isLearningNoise(),
             .trimDb = params.output.trimDb.get(),
             .ceilingDbtp = params.output.ceilingDbtp.get(),
             .limiterSpeed = (SoftLimiter::Speed) params.output.limiterSpeed.getIndex(),
             .monoCheck = params.output.monoCheck.get(),
             .measureTruePeak = cellMeters.isDisplayed() };
}

void MarloProcessor::syncPauseReducerFromParams (bool notLearning) noexcept
{
    pauseReducer.setSettings ({ .enabled = params.pause.on.get() && notLearning,
                                .thresholdDb = params.pause.thresholdDb.get(),
                                .rangeDb = params.pause.rangeDb.get(),
                                .releaseMs = params.pause.releaseMs.get() });
}

void MarloProcessor::syncDeEsserFromParams (bool notLearning) noexcept
{
    deEsser.setSettings ({ .enabled = params.deess.on.get() && notLearning,
                           .listen = params.deess.listen.get(),
                           .freqHz = params.deess.freqHz.get(),
                           .amount = params.deess.amount.get(),
                           .width = params.deess.width.get() });
}

void MarloProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runChain (buffer, false);
}

// A host's own bypass (the VST3 wrapper adds one) must keep the reported latency
// and must not click: it acts like the master switch.
void MarloProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    runChain (buffer, true);
}

void MarloProcessor::runChain (juce::AudioBuffer<float>& buffer, bool hostBypassed)
{
    juce::ScopedNoDenormals noDenormals;
    noiseLearning.noteAudioBlock();

    for (auto c = getTotalNumInputChannels(); c < getTotalNumOutputChannels(); ++c)
        buffer.clear (c, 0, buffer.getNumSamples());

    const auto n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() == 0 || ! masterBypass.isPrepared())
        return;

    auto* hostPlayHead = getPlayHead();
    const auto decision = transport.update (hostPlayHead != nullptr ? hostPlayHead->getPosition()
                                                                    : juce::Optional<juce::AudioPlayHead::PositionInfo>(),
                                            n);
    lastTransportPlaying = decision.playing;
    lastPositionValid = decision.positionValid;
    if (decision.resetWanted && ! isLearningNoise())
        resetAgcAndDynamicsOnSeek();

    const auto masterOn = params.masterActive.get() && ! hostBypassed;
    if (noiseLearning.runHandOver())
        triggerAsyncUpdate(); // applies the suggested depth on the message thread

    // The host's block is cut at the control grid's points, so that everything done once
    // per cell happens at the same places of the stream whatever the host's block size.
    for (int start = 0; start < n;)
    {
        const auto length = std::min (n - start, kControlGridSamples - gridPhase);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processPiece (piece, masterOn);
        start += length;
    }
}

// At a grid point: every setting taken from the parameters, the levelling step from what
// the analysers measured up to here, and the cell's meter sums started afresh. The input
// and output level meters run only while a display shows them and start afresh when one
// arrives, like the true peak.
void MarloProcessor::beginCell (bool masterOn) noexcept
{
    const auto wasDisplayed = cellMeters.isDisplayed();
    cellMeters.beginCell ({ .rmsStyle = isRmsStyle(), .levelMode = params.level.mode.getIndex() });
    if (cellMeters.isDisplayed() && ! wasDisplayed)
    {
        inputAnalyzer.reset();
        outputAnalyzer.reset();
    }

    masterBypass.setSettings ({ .masterOn = masterOn });
    const auto notLearning = ! isLearningNoise();
    declicker.setSettings ({ .enabled = params.declick.on.get(),
                             .sensitivity = params.declick.sensitivity.get(),
                             .reduceDb = params.declick.reduceDb.get(),
                             .hfFocus = params.declick.hfFocus.get(),
                             .listen = params.declick.listen.get() });
    denoiser.setSettings ({ .enabled = params.denoise.on.get(), .depth = params.denoise.depth.get() });
    syncVoiceEqFromParams();
    stepLevelling (notLearning);
    syncPauseReducerFromParams (notLearning);
    syncDeEsserFromParams (notLearning);
    outputStage.setSettings (outputSettingsFromParams());
}

void MarloProcessor::processPiece (juce::AudioBuffer<float>& buffer, bool masterRequested)
{
    if (gridPhase == 0)
        beginCell (masterRequested);
    const auto masterOn = masterBypass.getSettings().masterOn;
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    SignalGuard::sanitize (buffer);

    const auto displayed = cellMeters.isDisplayed();
    if (displayed)
        inputAnalyzer.process (buffer);
    const auto inputPeak = masterBypass.writeInput (buffer, displayed);
    leveller.feedPrimingDetector (buffer, isRmsStyle());
    declicker.process (buffer);
    noiseLearning.runDenoiserStep (buffer, channels);
    voiceEq.processStage1 (buffer);
    runLevelling (buffer);
    pauseReducer.process (buffer);
    voiceEq.processStage2 (buffer);
    deEsser.process (buffer);
    outputStage.process (buffer);
    const auto crossfadePeak = masterBypass.process (buffer, displayed);

    // Nothing should get here, but a state that went non-finite must not silence
    // the rest of the session: start the signal path afresh (and the grid with it).
    if (! SignalGuard::isFinite (buffer))
    {
        buffer.clear();
        reset();
        return;
    }

    if (displayed)
        outputAnalyzer.process (buffer);
    cellMeters.addPiece (buffer, gridPhase, masterBypass,
                         { .inputPeak = inputPeak,
                           .truePeak = outputStage.getTruePeak(),
                           .limiterDb = outputStage.getReductionDb(),
                           .crossfadePeak = crossfadePeak,
                           .compressorDb = compressor.getGainReductionDb(),
                           .pauseDb = pauseReducer.getGainReductionDb(),
                           .deessDb = deEsser.getGainReductionDb() });
    gridPhase += buffer.getNumSamples();
    if (gridPhase == kControlGridSamples)
    {
        publishMeters (masterOn);
        gridPhase = 0;
    }
}

bool MarloProcessor::isRmsStyle() const noexcept
{
    return params.level.mode.getIndex() == ACX;
}

// At the end of a cell; with the master off a click event stays pending.
void MarloProcessor::publishMeters (bool masterOn) noexcept
{
    const auto rmsStyle = cellMeters.getCellSettings().rmsStyle;
    cellMeters.publish ({ .masterOn = masterOn,
                          .compressorOn = compressor.getSettings().enabled,
                          .outputActive = outputStage.getSettings().enabled,
                          .masterMix = masterBypass.getMix(),
                          .transportPlaying = lastTransportPlaying,
                          .positionValid = lastPositionValid,
                          .inputDb = inputAnalyzer.getLevelDb (rmsStyle),
                          .outputDb = outputAnalyzer.getLevelDb (rmsStyle),
                          .noiseFloorDb = outputAnalyzer.getNoiseFloorDb(),
                          .denoiseDb = noiseLearning.denoiseReductionDb(),
                          .clicksRemoved = declicker.getClickCount() });
    if (masterOn && declicker.takeClickEvent())
        meters.flashClick();
}

void MarloProcessor::reset()
{
    resetAgcAndDynamicsOnSeek();
    masterBypass.reset();
    declicker.reset();
    meters.publishClicksRemoved (0);
    denoiser.reset();
    voiceEq.reset();
    transport.reset();
}

void MarloProcessor::resetAgcAndDynamicsOnSeek()
{
    gridPhase = 0;
    cellMeters.reset();
    leveller.reset();
    compressor.reset();
    pauseReducer.reset();
    deEsser.reset();
    outputStage.reset();
    inputAnalyzer.reset();
    levelAnalyzer.reset();
    outputAnalyzer.reset();
    meters.reset();
}
