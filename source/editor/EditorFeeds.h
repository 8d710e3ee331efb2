#pragma once

class MarloProcessor;

// Everything the editor reads of the values the processor publishes, in one place: the
// refresh copies one of these per tick and the window paints from the copy.
struct EditorFeeds
{
    bool specPass = false;
    bool learningNoise = false; // noise learning runs (capture state Capturing)
    bool hasNoiseProfile = false;
    int levelMode = 1; // index of "levelMode" clamped to 0 .. 3
    float inputDb = -100.0f, outputDb = -100.0f, truePeakDb = -100.0f, noiseFloorDb = -100.0f;
    // Gain reductions as positive dB.
    float compressorDb = 0.0f, pauseDb = 0.0f, denoiseDb = 0.0f, deessDb = 0.0f, limiterDb = 0.0f;
    int clicksRemoved = 0;
    bool clickFlash = false; // a click was removed since the last read (taken, so read once a tick)

    static EditorFeeds read (MarloProcessor& processor);
};
