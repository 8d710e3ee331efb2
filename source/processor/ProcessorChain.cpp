#include "processor/PluginProcessor.h"

#include "processor/HostDisplayGuard.h"

#include "dsp/SignalGuard.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kMinRingSamples = 16384;
constexpr int kMinSliceSamples = 8192;
// The denoiser publishes the mean reduction of the frames in each call: with at most one
// frame per channel in a cell, its meter reads the same whatever the host's blocks.
static_assert (MarloProcessor::kControlGridSamples <= SpectralDenoiser::hopSize);

int nextPowerOfTwo (int v)
{
    int p = 1;
    while (p < v)
        p <<= 1;
    return p;
}
} // namespace

int MarloProcessor::computeLatencySamples (double effectiveRate)
{
    // Every unit after the rings delays the signal by its own look-ahead, on or off; the
    // denoiser's delay is one transform.
    return DeClicker::kLatencySamples + SpectralDenoiser::fftSize
         + Compressor::lookaheadSamplesFor (effectiveRate)
         + PauseReducer::lookaheadSamplesFor (effectiveRate) + DeEsser::lookaheadSamplesFor (effectiveRate)
         + SoftLimiter::delaySamplesFor (effectiveRate);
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
    syncOutputUnitsFromParams (isOutputActive());
    limiter.prepare (sr, numChannels);
    safetyClipper.prepare (sr);
    meters.prepare (sr);

    const auto newLatency = computeLatencySamples (sr);
    sizeRings (std::max (maximumExpectedSamplesPerBlock, kMinSliceSamples) + newLatency);
    maxSliceSamples = ringMask + 1 - newLatency;

    masterMixCoeff = (float) (1.0 - std::exp (-1.0 / (0.015 * sr)));
    masterMix = params.masterActive.get() ? 1.0f : 0.0f;

    leveller.prepare (sr, numChannels, kControlGridSamples);
    resetAgcAndDynamicsOnSeek();
    transport.reset();
    syncVoiceEqFromParams();

    noiseLearning.publishAfterPrepare();

    latencySamples = newLatency;
    if (getLatencySamples() != newLatency)
        setLatencySamples (newLatency);
}

void MarloProcessor::sizeRings (int samplesNeeded)
{
    const auto size = nextPowerOfTwo (std::max (kMinRingSamples, samplesNeeded));
    ringMask = size - 1;
    inputPeakRing.assign ((size_t) size, 0.0f);
    dryRing.assign ((size_t) size * 2, 0.0f);
    dryRingWrite = 0;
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
    if (n == 0 || buffer.getNumChannels() == 0 || dryRing.empty())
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
// the analysers measured up to here, and the cell's meter sums started afresh.
void MarloProcessor::beginCell (bool masterOn) noexcept
{
    cellMasterOn = masterOn;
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
    beginOutputCell();

    blockInputPeak = 0.0f;
    cell = {};
    cell.historyWanted = meters.historyWantedForBlock();
    cell.rmsStyle = isRmsStyle();
    cell.ceilingDb = params.output.ceilingDbtp.get();
    cell.targetDb = params.level.targetDb.get();
}

void MarloProcessor::processPiece (juce::AudioBuffer<float>& buffer, bool masterRequested)
{
    if (gridPhase == 0)
        beginCell (masterRequested);
    const auto masterOn = cellMasterOn;
    const auto channels = std::min (buffer.getNumChannels(), numChannels);
    SignalGuard::sanitize (buffer);

    inputAnalyzer.process (buffer);
    runInputLoop (buffer);
    leveller.feedPrimingDetector (buffer, isRmsStyle());
    declicker.process (buffer);
    noiseLearning.runDenoiserStep (buffer, channels);
    voiceEq.processStage1 (buffer);
    levelAnalyzer.process (buffer);
    runLevelling (buffer);
    pauseReducer.process (buffer);
    voiceEq.processStage2 (buffer);
    deEsser.process (buffer);
    runOutputStage (buffer);
    cell.crossfadePeak = std::max (cell.crossfadePeak, runMasterCrossfade (buffer, masterOn));

    // Nothing should get here, but a state that went non-finite must not silence
    // the rest of the session: start the signal path afresh (and the grid with it).
    if (! SignalGuard::isFinite (buffer))
    {
        buffer.clear();
        reset();
        return;
    }

    outputAnalyzer.process (buffer);
    collectCellMeters (buffer);
    gridPhase += buffer.getNumSamples();
    if (gridPhase == kControlGridSamples)
    {
        publishMeters (masterOn);
        gridPhase = 0;
    }
}

void MarloProcessor::runInputLoop (const juce::AudioBuffer<float>& buffer) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    const auto* left = buffer.getReadPointer (0);
    const auto* right = buffer.getReadPointer (m > 1 ? 1 : 0);

    float blockPeak = blockInputPeak;
    auto w = dryRingWrite;
    for (int i = 0; i < n; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < m; ++c)
            peak = std::max (peak, std::abs (buffer.getReadPointer (c)[i]));
        dryRing[(size_t) (2 * w)] = left[i];
        dryRing[(size_t) (2 * w + 1)] = right[i];
        inputPeakRing[(size_t) w] = peak;
        blockPeak = std::max (blockPeak, peak);
        w = (w + 1) & ringMask;
    }
    dryRingWrite = w;
    blockInputPeak = blockPeak;
}

float MarloProcessor::runMasterCrossfade (juce::AudioBuffer<float>& buffer, bool masterOn) noexcept
{
    const auto n = buffer.getNumSamples();
    const auto m = buffer.getNumChannels();
    const auto target = masterOn ? 1.0f : 0.0f;
    auto mix = masterMix;
    auto r = (dryRingWrite - n - latencySamples) & ringMask;
    float peak = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        mix += (target - mix) * masterMixCoeff;
        if (mix < 0.9999f)
        {
            for (int c = 0; c < m; ++c)
            {
                auto* out = buffer.getWritePointer (c);
                const auto dry = dryRing[(size_t) (2 * r + (c == 0 ? 0 : 1))];
                out[i] = dry + (out[i] - dry) * mix;
                peak = std::max (peak, std::abs (out[i]));
            }
        }
        r = (r + 1) & ringMask;
    }
    masterMix = mix;
    return peak;
}

void MarloProcessor::reset()
{
    resetAgcAndDynamicsOnSeek();
    dryRingWrite = 0;
    std::fill (inputPeakRing.begin(), inputPeakRing.end(), 0.0f);
    std::fill (dryRing.begin(), dryRing.end(), 0.0f);
    declicker.reset();
    meters.publishClicksRemoved (0);
    denoiser.reset();
    voiceEq.reset();
    transport.reset();
}

void MarloProcessor::resetAgcAndDynamicsOnSeek()
{
    gridPhase = 0;
    cell = {};
    monoQuiet = { kMonoQuietSamples, kMonoQuietSamples };
    blockInputPeak = 0.0f;
    leveller.reset();
    compressor.reset();
    pauseReducer.reset();
    deEsser.reset();
    limiter.reset();
    safetyClipper.reset();
    inputAnalyzer.reset();
    levelAnalyzer.reset();
    outputAnalyzer.reset();
    meters.reset();
}
