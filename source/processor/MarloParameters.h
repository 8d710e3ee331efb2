#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/ParameterIds.h"

// Typed references to the 37 parameters, one group per stage of the chain. They are built
// together with the host layout in one pass (MarloParameters.cpp), so each parameter is
// declared once, in host order; the audio thread reads these references only.
struct MarloParameters
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
    using Switch = juce::AudioParameterBool;
    using Float = juce::AudioParameterFloat;
    using Choice = juce::AudioParameterChoice;

    explicit MarloParameters (Layout& layout);

    struct DeClick
    {
        Switch& on;
        Float& sensitivity; // 0..1
        Float& reduceDb;
        Float& hfFocus; // 0..1
        Switch& listen;
    };
    struct Denoise
    {
        Switch& on;
        Float& depth; // 0..1
    };
    struct ToneEq
    {
        Switch& on;
        Switch& clean;
        Switch& deMud;
        Switch& presence;
        Switch& air;
        Float& hpfHz;
        Float& deMudDb;
        Float& presenceDb;
        Float& airDb;
    };
    struct Levelling
    {
        Switch& on;   // "auto"
        Choice& mode; // index of a LevelMode
        Float& targetDb;
        Float& density; // 0..1
        Float& attackMs;
        Float& releaseMs;
    };
    // The pause reducer; its identifiers keep their older "gate" prefix.
    struct PauseCleanup
    {
        Switch& on;
        Float& thresholdDb;
        Float& rangeDb;
        Float& releaseMs;
    };
    struct DeEss
    {
        Switch& on;
        Float& freqHz;
        Float& amount; // 0..1
        Float& width;  // 0..1
        Switch& listen;
    };
    struct Output
    {
        Switch& on;
        Float& ceilingDbtp;
        Choice& limiterSpeed; // AUTO, FAST, SMOOTH
        Float& trimDb;
        Switch& monoCheck;
    };

    Switch& masterActive;
    DeClick declick;
    Denoise denoise;
    ToneEq eq;
    Levelling level;
    PauseCleanup pause;
    DeEss deess;
    Output output;
};
