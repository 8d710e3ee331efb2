#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The learned room-noise profile as a filled spectrum over 48 bands, or a placeholder
// text when there is none.
class NoiseProfileView : public juce::Component
{
public:
    static constexpr int kBands = 48;

    NoiseProfileView();

    void paint (juce::Graphics&) override;

    std::array<float, kBands> profileDb {}; // the learned profile's preview, dB per band
    bool hasProfile = false;
    bool active = false;    // the denoiser is enabled
    bool capturing = false; // noise learning runs

private:
    juce::Path curve, area, outline;
};
