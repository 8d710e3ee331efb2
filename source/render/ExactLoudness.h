#pragma once

#include "render/OfflineRenderer.h"

class MarloProcessor;

// "--exact-loudness": renders a file, measures what it holds and, when that misses the
// level mode's target, renders it once more from the input with the output trim moved by
// the miss. The trim sits after the levelling and before the limiter, so the level follows
// it dB for dB except where the limiter has to take more.
namespace ExactLoudness
{
struct Aim
{
    bool rmsStyle = false;
    double targetDb = -16.0, ceilingDb = -1.0;
    double redoBeyondDb = 0.1, landWithinDb = 0.2;
};

// ACX is judged on whole-file RMS, aimed within 0.5 dB (well inside its -23..-18 window);
// the loudness targets on integrated loudness, redone beyond 0.1 LU and landed within 0.2 LU.
Aim aimFor (int levelMode, double targetDb, double ceilingDb);

// Why these settings leave the level beyond the trim's reach; empty when the trim sets it.
juce::String cannotCorrect (MarloProcessor& settings);

// One or two renders of `request`; the report is the final pass's, with both passes' figures.
FileReport render (const RenderRequest& request);
} // namespace ExactLoudness
