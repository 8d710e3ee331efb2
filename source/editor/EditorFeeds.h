#pragma once

class MarloProcessor;

// Everything the editor reads of the values the processor publishes, in one place: the
// refresh copies one of these per tick and the window paints from the copy.
struct EditorFeeds
{
    bool specPass = false;
    bool learningNoise = false; // noise learning runs (capture state Capturing)
    bool hasNoiseProfile = false;
    int captureState = 0; // NoiseCaptureState as published
    float captureSeconds = 0.0f, capturePeakDb = -100.0f, profileFloorDb = -100.0f;
    int levelMode = 1; // index of "levelMode", 0 .. 3
    float inputDb = -100.0f, outputDb = -100.0f, truePeakDb = -100.0f, noiseFloorDb = -100.0f;
    // Gain reductions as positive dB.
    float compGrDb = 0.0f, pauseGrDb = 0.0f, denoiseGrDb = 0.0f, deessGrDb = 0.0f, limiterGrDb = 0.0f;
    int clicksRemoved = 0;
    bool clickFlash = false; // a click was removed since the last read (taken, so read once a tick)

    // Parameter values the readouts show.
    int limiterSpeed = 0;
    float ceilingDb = -1.0f;
    float targetDb = -16.0f;   // the "TARGET" bar's value
    bool hasDeessFreq = false; // false leaves the de-ess texts as they are
    float deessFreqHz = 6000.0f;

    static EditorFeeds read (MarloProcessor& processor);
};
