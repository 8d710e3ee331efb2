#pragma once

#include "render/OfflineRenderer.h"

class MarloProcessor;

// Renders a file, measures what it holds (a lossy file decoded) and, when that misses the
// level mode's target, renders it again from the input with the output trim moved by the
// miss: within 0.2 dB with "--exact-loudness", and within 0.5 for every lossy output (whose
// codec margin and encoder move the level the plug-in set). The trim sits
// after the levelling and before the limiter, so the level follows it dB for dB except
// where the limiter has to take more. A lossy file whose decoded peaks went over the
// ceiling is rendered again with its limiter ceiling lowered by the excess.
namespace ExactLoudness
{
struct Aim
{
    bool rmsStyle = false;
    double targetDb = -16.0, ceilingDb = -1.0;
    double redoBeyondDb = 0.1, landWithinDb = 0.2;
};

// ACX is judged on whole-file RMS, the loudness targets on integrated loudness. With
// --exact-loudness a file is redone beyond 0.1 dB and landed within 0.2; every render is
// redone when the file as delivered (a lossy one, decoded) misses by more than 0.5.
inline constexpr double kDeliveryWindowDb = 0.5;
inline constexpr int kMostPasses = 3;
Aim aimFor (int levelMode, double targetDb, double ceilingDb, bool exact);

// Why these settings leave the level beyond the trim's reach; empty when the trim sets it.
juce::String cannotCorrect (MarloProcessor& settings);

// One to three renders of `request`; the report is the kept pass's, with every pass's
// figures (in a default render only when it was corrected).
FileReport render (const RenderRequest& request);
} // namespace ExactLoudness
