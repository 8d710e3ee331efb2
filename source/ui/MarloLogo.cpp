#include "ui/MarloLogo.h"

#include <cmath>

juce::Path makeMarloLogoPath (juce::Rectangle<float> area)
{
    juce::Path logo;

    // Stem, in design units: a rounded top of radius 50 around (222, 360), cut
    // diagonally to a point at the lower left.
    logo.startNewSubPath (172.0f, 360.0f);
    const double halfPi = juce::MathConstants<double>::halfPi;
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
    for (const auto& bar : { Bar { 317, 210, 490 }, Bar { 462, 172, 528 }, Bar { 607, 240, 460 }, Bar { 752, 335, 330 } })
        logo.addRoundedRectangle (bar.x, bar.y, 100.0f, bar.height, 50.0f);

    if (! area.isEmpty())
        logo.applyTransform (logo.getTransformToScaleToFit (area, true, juce::Justification::centred));
    return logo;
}

juce::ColourGradient makeMarloLogoFill (juce::Rectangle<float> area)
{
    return juce::ColourGradient (juce::Colour (0xFFA890FFu), area.getTopLeft(), juce::Colour (0xFF7C5CFFu),
                                 area.getBottomLeft(), false);
}
