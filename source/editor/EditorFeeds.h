#pragma once

#include "dsp/SpectralDenoiser.h"
#include "dsp/VoiceEQ.h"

#include <array>

class MarloProcessor;

// Everything the window shows of the processor, read in one place once a tick: the
// published meter values, the noise learning's state and preview, and the parameter values
// the readouts and widgets show. The cards refresh from this copy alone.
struct EditorFeeds
{
    // The live delivery check as the processor published it.
    bool specPass = false;
    bool deliveryJudged = false; // there was signal and the master was on
    int deliveryMode = 1;        // the level mode the rows were judged for
    std::array<bool, 3> deliveryRows { false, false, false };

    bool learningNoise = false; // noise learning runs (capture state Capturing)
    bool hasNoiseProfile = false;
    int captureState = 0; // NoiseCaptureState as published
    float captureSeconds = 0.0f, capturePeakDb = -100.0f, profileFloorDb = -100.0f;
    std::array<float, SpectralDenoiser::previewBands> profilePreview {};

    int levelMode = 1; // index of "levelMode", 0 .. 3
    float inputDb = -100.0f, outputDb = -100.0f, truePeakDb = -100.0f, noiseFloorDb = -100.0f;
    // Gain reductions as positive dB.
    float compGrDb = 0.0f, pauseGrDb = 0.0f, denoiseGrDb = 0.0f, deessGrDb = 0.0f, limiterGrDb = 0.0f;
    int clicksRemoved = 0;
    bool clickFlash = false; // a click was removed since the last read (taken, so read once a tick)

    // Parameter values the readouts and widgets show.
    int limiterSpeed = 0;
    float ceilingDb = -1.0f;
    float targetDb = -16.0f;   // the "TARGET" bar's value
    bool hasDeessFreq = false; // false leaves the de-ess texts as they are
    float deessFreqHz = 6000.0f;
    VoiceEQ::Settings toneEq; // as the tone EQ runs them ("eqOn" and no noise learning as its switch)
    double sampleRate = 48000.0;

    // Whether the published rows judge the level mode the window shows now (a mode just
    // changed is judged from the next stretch of audio on).
    bool deliveryCurrent() const noexcept { return deliveryJudged && deliveryMode == levelMode; }

    static EditorFeeds read (MarloProcessor& processor);
};
