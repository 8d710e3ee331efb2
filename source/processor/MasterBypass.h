#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

// The master switch: the raw input, delayed by the chain's latency, and a 15 ms one-pole
// crossfade from the processed signal to it and back. The delay line also keeps each input
// sample's peak over all channels, so the meters can line the input up with the output.
class MasterBypass
{
public:
    struct Settings
    {
        bool masterOn = true; // false: the output fades to the delayed input
    };

    // Sizes the delay for `latencySamples` plus the longest block; the crossfade starts
    // where the settings given before put it, without a fade.
    void prepare (double sampleRate, int latencySamples, int maximumBlock);
    bool isPrepared() const noexcept { return ! dryRing.empty(); }
    // Empties the delay line; the crossfade stays where it is.
    void reset() noexcept;

    void setSettings (const Settings& wanted) noexcept { settings = wanted; }
    const Settings& getSettings() const noexcept { return settings; }

    // Stores the chain's input (channels 0 and 1; a mono input feeds both) and, with
    // `measurePeaks`, its per-sample peaks; returns its largest absolute sample (0 without).
    // The peaks are only read by the meters' history: a run without them leaves silence in
    // their ring.
    float writeInput (const juce::AudioBuffer<float>& buffer, bool measurePeaks) noexcept;
    // Mixes the delayed input of the samples just written into the processed `buffer` while
    // the crossfade is not fully on the processed side; with `measurePeak`, returns the
    // largest absolute sample it mixed (0 when it mixed none, and always 0 without: only the
    // displayed meters read it).
    float process (juce::AudioBuffer<float>& buffer, bool measurePeak) noexcept;

    // 1 = processed, 0 = the delayed input.
    float getMix() const noexcept { return mix; }
    // The input peak that lines up with output sample `index` of the `pieceLength` samples
    // just written.
    float delayedInputPeak (int index, int pieceLength) const noexcept
    {
        return inputPeakRing[(size_t) ((writeIndex - pieceLength - latency + index) & ringMask)];
    }

private:
    float copyDelayedInput (juce::AudioBuffer<float>& buffer, int readIndex, bool measurePeak) noexcept;

    Settings settings;
    int latency = 0;
    // dryRing: interleaved channel 0 / channel 1 input; inputPeakRing: per sample, the largest
    // absolute input over all channels; both written at writeIndex, ringMask = length - 1 (a
    // power of two). mix: the crossfade's state, mixCoeff its one-pole coefficient.
    std::vector<float> dryRing;
    std::vector<float> inputPeakRing;
    int ringMask = 16383;
    int writeIndex = 0;
    float mix = 1.0f;
    float mixCoeff = 0.002f;
    bool peaksMeasured = true;
};
