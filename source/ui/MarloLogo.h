#pragma once

#include <juce_graphics/juce_graphics.h>

// The Marlo mark (a stem cut to a point and four rounded bars), fitted into `area`
// with its proportions kept and centred.
juce::Path makeMarloLogoPath (juce::Rectangle<float> area);

// The one painter of the brand, for the header and the about box.
namespace MarloBrand
{
// The mark in `area`, filled with its violet gradient; with `glow`, a soft stroke around it first.
void paintLogo (juce::Graphics&, juce::Rectangle<float> area, bool glow);
// The mark's violet gradient over `area` (the square the mark was fitted into), lighter at the
// top: what paintLogo fills with, and what the application icon takes.
juce::ColourGradient logoFill (juce::Rectangle<float> area);

// The word "MARLO" in the heavy face at `height`, its baseline starting at the origin.
juce::Path makeWordMark (float height);
// A word mark path, filled with its gradient from white down to the logo's violet.
void paintWordMark (juce::Graphics&, const juce::Path& wordMark);
} // namespace MarloBrand
