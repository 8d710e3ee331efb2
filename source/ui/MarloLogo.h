#pragma once

#include <juce_graphics/juce_graphics.h>

// The Marlo mark (a stem cut to a point and four rounded bars), fitted into `area`
// with its proportions kept and centred. Callers choose the fill.
juce::Path makeMarloLogoPath (juce::Rectangle<float> area);

// The mark's own fill, as the about box and the application icon show it: violet,
// lighter at the top of `area` (the square the mark was fitted into).
juce::ColourGradient makeMarloLogoFill (juce::Rectangle<float> area);
