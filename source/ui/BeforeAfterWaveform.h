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

    // Paints the corners outside the well from `parentBackdrop` (the parent's cached backdrop,
    // in physical pixels, owned by the parent) and makes the widget opaque, so that a frame
    // does not repaint the parent under it; nullptr undoes it.
    void paintCornersFrom (const juce::Image* parentBackdrop);

    void paint (juce::Graphics&) override;

    // A linear peak on the display's bent -54 .. 0 dB scale, 0 .. 1.
    static float levelFor (float peak) noexcept;

    std::array<MeterPoint, kPoints> ring {};
    int writeIndex = 0; // next slot to overwrite, also the oldest
    bool showAfter = true;

private:
    void paintCorners (juce::Graphics&) const;
    void buildEnvelope (juce::Path& path, bool output, float pw, float yc, float amplitude);
    void paintEnvelopes (juce::Graphics&, float ph);
    void paintEnvelopesMirrored (juce::Graphics&, float pw, float ph);
    juce::RectangleList<int> inkedStrips (float pw, float ph) const;

    std::array<float, kPoints> inputLevels {}, outputLevels {};
    juce::Path outputEnvelope, inputEnvelope, outline;
    juce::Image layer; // the envelopes, upper half drawn and lower half mirrored
    const juce::Image* behind = nullptr;
};
