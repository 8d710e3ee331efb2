#pragma once

#include "dsp/MeterHistory.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A scrolling envelope of the last 220 waveform points, mirrored about the centre line:
// the unprocessed input in silver, and while processing runs the processed output in the
// accent colour beneath it.
class BeforeAfterWaveform : public juce::Component
{
public:
    static constexpr int kPoints = 220;
    static constexpr int kMaxPointsPerDrain = 64; // a stalled editor never spends long catching up

    BeforeAfterWaveform();

    // Appends points at writeIndex, oldest first (the editor hands over at most
    // kMaxPointsPerDrain a tick).
    void appendPoints (const MeterPoint* points, int count) noexcept;

    void paint (juce::Graphics&) override;

    // A linear peak on the display's bent -54 .. 0 dB scale, 0 .. 1.
    static float levelFor (float peak) noexcept;

    std::array<MeterPoint, kPoints> ring {};
    int writeIndex = 0; // next slot to overwrite, also the oldest
    bool showAfter = true;

private:
    void buildEnvelope (juce::Path& path, bool output, float pw, float yc, float amplitude);

    std::array<float, kPoints> levels {};
    juce::Path outputEnvelope, inputEnvelope, outline;
};
