/*
 * Builds the brand's shapes as paths and paints them with vertical gradients. The mark is
 * assembled in fixed design units and only then scaled into the wanted area, so its proportions do
 * not depend on the size. paintLogo fits and fills the mark in one call, while the word mark is
 * made once by makeWordMark and handed to paintWordMark.
 */
#include "ui/MarloLogo.h"

#include "ui/MarloStyle.h"

#include <cmath>

juce::Path makeMarloLogoPath (juce::Rectangle<float> area)
{
    juce::Path logo;

    // Stem, in design units: a rounded top of radius 50 around (222, 360), cut
    // diagonally to a point at the lower left.
    logo.startNewSubPath (172.0f, 360.0f);
    const double halfPi = juce::MathConstants<double>::halfPi;
    // Sweeps from the left end of the arc over its top at (222, 310). The last step falls just
    // short of halfPi, so the lineTo below supplies the exact right end.
    for (double a = -halfPi; a < halfPi; a += 0.05)
        logo.lineTo ((float) (222.0 + 50.0 * std::sin (a)), (float) (360.0 - 50.0 * std::cos (a)));
    logo.lineTo (272.0f, 360.0f);
    logo.lineTo (272.0f, 695.0f);
    logo.lineTo (172.0f, 838.0f);
    logo.closeSubPath();

    struct Bar
    {
        float x, y, height;
    };
    // A corner radius of 50 on a width of 100 rounds the bars' ends to semicircles.
    for (const auto& bar : { Bar { 317, 210, 490 }, Bar { 462, 172, 528 }, Bar { 607, 240, 460 }, Bar { 752, 335, 330 } })
        logo.addRoundedRectangle (bar.x, bar.y, 100.0f, bar.height, 50.0f);

    // With an empty area there is nothing to fit into, and the path stays in design units.
    if (! area.isEmpty())
        logo.applyTransform (logo.getTransformToScaleToFit (area, true, juce::Justification::centred));
    return logo;
}

namespace MarloBrand
{
void paintLogo (juce::Graphics& g, juce::Rectangle<float> area, bool glow)
{
    const auto logo = makeMarloLogoPath (area);
    if (glow)
    {
        // The stroke comes first, so the fill covers its inner half and about 1.3 px of it shows
        // outside.
        g.setColour (kLogoMid.withAlpha ((juce::uint8) 0x38));
        g.strokePath (logo, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
    g.setGradientFill (logoFill (area));
    g.fillPath (logo);
}

juce::ColourGradient logoFill (juce::Rectangle<float> area)
{
    juce::ColourGradient fill (kLogoTop, area.getX(), area.getY(), kLogoBottom, area.getX(), area.getBottom(), false);
    fill.addColour (0.45, kLogoMid);
    return fill;
}

juce::Path makeWordMark (float height)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeWordMarkFont (height).withExtraKerningFactor (0.08f), "MARLO", 0.0f, 0.0f);
    juce::Path word;
    glyphs.createPath (word);
    return word;
}

void paintWordMark (juce::Graphics& g, const juce::Path& wordMark)
{
    // The glyphs stand on a baseline at y = 0 and so lie mostly at negative y; the gradient
    // follows the path's real bounds.
    const auto bounds = wordMark.getBounds();
    juce::ColourGradient fill (kTextWhite, bounds.getX(), bounds.getY(), kLogoMid, bounds.getX(), bounds.getBottom(),
                               false);
    fill.addColour (0.48, kWordMarkMid);
    g.setGradientFill (fill);
    g.fillPath (wordMark);
}
} // namespace MarloBrand
