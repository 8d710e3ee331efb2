#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The de-esser as a downward bell: its centre is the frequency, its depth the amount,
// its width the band width. Dragging the handle sets frequency and amount together;
// a second, lighter bell shows the reduction applied right now.
class DeEssXYPad : public juce::Component
{
public:
    // Any pointer may be null: the pad then draws that value at its usual resting point.
    DeEssXYPad (juce::AudioProcessorParameter* frequency, juce::AudioProcessorParameter* amount,
                juce::AudioProcessorParameter* width);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void drag (const juce::MouseEvent&);
    void paint (juce::Graphics&) override;
    void resized() override;

    bool active = true;           // false: dimmed, and the mouse does nothing
    bool dragging = false;        // a gesture is open on frequency and amount
    float liveReductionDb = 0.0f; // the de-esser's latest reduction, positive dB

private:
    // Pointer position to normalised values; the vertical frame differs slightly from
    // the drawn one (8 px top margin, 16 px less height).
    static float frequencyValueAt (float px, float w) noexcept;
    static float amountValueAt (float py, float h) noexcept;
    void buildBell (juce::Path& path, float cx, float depth, float sigma, float yb, float pw, bool closeAlongBaseline);

    juce::AudioProcessorParameter* const xParam;
    juce::AudioProcessorParameter* const yParam;
    juce::AudioProcessorParameter* const widthParam;

    juce::Path bell, bellArea, liveArea, outline;

    JUCE_DECLARE_NON_COPYABLE (DeEssXYPad)
};
