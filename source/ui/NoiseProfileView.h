#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MarloProcessor;

// The learned room-noise profile as a filled spectrum over 48 bands, or a placeholder
// text when there is none.
class NoiseProfileView : public juce::Component
{
public:
    static constexpr int kBands = 48;

    NoiseProfileView();

    // Copies the processor's 48-band preview; the processor takes its preview lock.
    void copyProfileFrom (const MarloProcessor& processor);

    void paint (juce::Graphics&) override;

    std::array<float, kBands> profileDb {};
    bool hasProfile = false;
    bool active = false;    // the denoiser is enabled
    bool capturing = false; // noise learning runs

private:
    juce::Path curve, area, outline;
};
