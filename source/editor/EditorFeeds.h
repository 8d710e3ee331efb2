#pragma once

class MarloProcessor;

// Everything the editor reads of the values the processor publishes, in one place: the
// refresh copies one of these per tick and the window paints from the copy.
struct EditorFeeds
{
    bool specPass = false;
    bool learningNoise = false; // noise learning runs (capture state Capturing)
    bool hasNoiseProfile = false;
    int levelMode = 1; // index of "levelMode" clamped to 0 .. 3; 1 when the parameter is missing
    float inputDb = -100.0f, outputDb = -100.0f, truePeakDb = -100.0f, noiseFloorDb = -100.0f;

    static EditorFeeds read (const MarloProcessor& processor);
};
