#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class MarloProcessor;

// Every operation the module cards ask of the processor besides their attachments, in one
// place. Parameter writes are host-notifying changes inside a gesture, never writes into
// what the audio thread owns.
class EditorActions
{
public:
    explicit EditorActions (MarloProcessor& processorToDrive) : processor (processorToDrive) {}

    // The level mode buttons: mode 0 .. 3 with its preset values, as one undoable step.
    void applyLevelMode (int mode);
    // Sets a parameter to a plain value inside one gesture.
    static void setParameterAsUser (juce::RangedAudioParameter&, float plainValue);
    // The four tone EQ amounts back to their defaults as one undoable step; the switches stay.
    void resetToneCurve();

    // The capture button: starts learning, or asks it to end (and ends it here when no
    // audio runs to do so).
    void pressCapture();
    // A stop asked for while audio ran, after which audio stopped: ends learning here.
    void runCaptureFallbackIfDue();

private:
    MarloProcessor& processor;
};
