#pragma once

#include "processor/PluginProcessor.h"
#include "support/GatedLoudness.h"
#include "support/ProcessorHarness.h"
#include "support/RecordedVoices.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// What the study programmes share: voices as mono float vectors, the processor driven as a
// playing host drives it, and loudness measured independently of Marlo's own meters
// (libebur128, and the tests' gated loudness from the standard's published 48 kHz filter).
namespace Study
{
constexpr int kRate = 48000;

using Signal = std::vector<float>;

Signal readMono (const juce::File& file);
void writeMono (const juce::File& file, const Signal& x);

struct Setting
{
    juce::String id;
    float value;
};

// Renders `x` through a fresh mono processor (defaults, then `mode` when >= 0, then the
// settings) in 512-sample blocks, with the latency removed so output sample i lines up
// with input sample i. `prepare` runs on the processor before the first block (to learn a
// noise profile, say).
// `afterBlock`, when given, sees the processor after each block with the block's first sample.
Signal render (const Signal& x, int mode, const std::vector<Setting>& settings,
               const std::function<void (MarloProcessor&, ManualPlayHead&)>& prepare = {},
               const std::function<void (const MarloProcessor&, size_t)>& afterBlock = {});

// The voice's phrases and the voice without micro-pauses, as the tests make them.
inline std::vector<std::pair<size_t, size_t>> phrases (const Signal& x) { return RecordedVoices::phrases (x, kRate); }
inline Signal closeMicroPauses (const Signal& x) { return RecordedVoices::withoutMicroPauses (x, kRate); }

double rmsDb (const Signal& x, size_t from, size_t to);
void scaleBy (Signal& x, double db, size_t from = 0, size_t to = SIZE_MAX);

using Loudness = MonoLoudness;
inline Loudness measure (const Signal& x, size_t from, size_t to) { return monoLoudness (x, kRate, from, to); }

double percentile (std::vector<double> v, double p);
} // namespace Study
