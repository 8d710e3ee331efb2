/*
 * Draws the application icon from one set of shapes and colours and delivers it either as SVG text
 * or as a bitmap. The small helpers define the tile, the mark's place and the fills in units of
 * kSide; svgText translates them into markup, and image paints them through a scaling transform. A
 * change to a shape or colour belongs in the shared helpers so that both results keep matching.
 */
#include "icon/AppIcon.h"

#include "ui/MarloLogo.h"
#include "ui/MarloStyle.h"

namespace
{
// A little transparent margin around the tile, as desktop icon themes expect.
constexpr float kTileInset = 8.0f, kTileRadius = 48.0f, kOutlineWidth = 4.0f, kMarkSide = 150.0f;

// Runs from 8 to 248 on both axes. The outline is centred on this edge, so 2 of its 4 units lie
// outside and 6 units of margin stay clear.
juce::Rectangle<float> tileArea()
{
    return juce::Rectangle<float> (0.0f, 0.0f, AppIcon::kSide, AppIcon::kSide).reduced (kTileInset);
}

juce::Rectangle<float> markArea()
{
    return tileArea().withSizeKeepingCentre (kMarkSide, kMarkSide);
}

juce::Path tilePath()
{
    juce::Path tile;
    tile.addRoundedRectangle (tileArea(), kTileRadius);
    return tile;
}

juce::ColourGradient tileFill()
{
    const auto area = tileArea();
    return juce::ColourGradient (kBgTop, area.getTopLeft(), kBgBottom, area.getBottomLeft(), false);
}

// The cast selects the 0 to 255 overload of withAlpha rather than the one taking a fraction. 0x80
// is 128 / 255, written to the SVG as 0.502.
const juce::Colour outlineColour = kAccent.withAlpha ((juce::uint8) 0x80);

juce::String number (float value)
{
    // Zeros go first and the point after them: 150 becomes "150.000", then "150.", then "150". The
    // point stops the first trim from eating the zero that belongs to the whole number.
    return juce::String (value, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

// SVG's absolute path commands; the framework's path has the same four kinds of segment.
juce::String svgPathData (const juce::Path& path)
{
    juce::StringArray parts;
    const auto point = [] (float x, float y) { return number (x) + " " + number (y); };
    for (juce::Path::Iterator i (path); i.next();)
    {
        using Kind = juce::Path::Iterator::PathElementType;
        switch (i.elementType)
        {
            case Kind::startNewSubPath: parts.add ("M" + point (i.x1, i.y1)); break;
            case Kind::lineTo: parts.add ("L" + point (i.x1, i.y1)); break;
            case Kind::quadraticTo: parts.add ("Q" + point (i.x1, i.y1) + " " + point (i.x2, i.y2)); break;
            case Kind::cubicTo: parts.add ("C" + point (i.x1, i.y1) + " " + point (i.x2, i.y2) + " " + point (i.x3, i.y3)); break;
            case Kind::closePath: parts.add ("Z"); break;
        }
    }
    return parts.joinIntoString (" ");
}

// SVG keeps a colour's alpha in an attribute of its own.
juce::String svgColour (juce::Colour colour, const char* colourAttribute, const char* opacityAttribute)
{
    juce::String text;
    text << colourAttribute << "=\"#" << colour.toDisplayString (false).toLowerCase() << "\"";
    if (! colour.isOpaque())
        text << " " << opacityAttribute << "=\"" << number (colour.getFloatAlpha()) << "\"";
    return text;
}

// Writes two points and the colour stops, so the gradient must be linear. With userSpaceOnUse the
// points are read in the drawing's own units, as the framework reads them; SVG's default would
// take them as fractions of the filled shape. The id has to match the url(#...) in svgText.
juce::String svgGradient (const juce::String& id, const juce::ColourGradient& gradient)
{
    juce::String text;
    text << "    <linearGradient id=\"" << id << "\" gradientUnits=\"userSpaceOnUse\" x1=\"" << number (gradient.point1.x)
         << "\" y1=\"" << number (gradient.point1.y) << "\" x2=\"" << number (gradient.point2.x) << "\" y2=\""
         << number (gradient.point2.y) << "\">\n";
    for (int i = 0; i < gradient.getNumColours(); ++i)
        text << "      <stop offset=\"" << number ((float) gradient.getColourPosition (i)) << "\" "
             << svgColour (gradient.getColour (i), "stop-color", "stop-opacity") << "/>\n";
    return text << "    </linearGradient>\n";
}
} // namespace

namespace AppIcon
{
juce::String svgText()
{
    const auto side = number (kSide);
    juce::String svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << side << "\" height=\"" << side << "\" viewBox=\"0 0 "
        << side << " " << side << "\">\n"
        << "  <defs>\n"
        << svgGradient ("tile", tileFill()) << svgGradient ("mark", MarloBrand::logoFill (markArea())) << "  </defs>\n"
        << "  <path d=\"" << svgPathData (tilePath()) << "\" fill=\"url(#tile)\" " << svgColour (outlineColour, "stroke", "stroke-opacity")
        << " stroke-width=\"" << number (kOutlineWidth) << "\"/>\n"
        << "  <path d=\"" << svgPathData (makeMarloLogoPath (markArea())) << "\" fill=\"url(#mark)\"/>\n"
        << "</svg>\n";
    return svg;
}

juce::Image image (int sidePixels)
{
    juce::Image icon (juce::Image::ARGB, sidePixels, sidePixels, true);
    juce::Graphics g (icon);
    // Everything after this is in icon units, the outline's width included: at 512 pixels the
    // factor is 2 and the outline 8 pixels wide, at 16 it is a quarter of a pixel.
    g.addTransform (juce::AffineTransform::scale ((float) sidePixels / kSide));
    const auto tile = tilePath();
    g.setGradientFill (tileFill());
    g.fillPath (tile);
    g.setColour (outlineColour);
    g.strokePath (tile, juce::PathStrokeType (kOutlineWidth));
    // The mark is painted last so that it lies over the tile, the same order as the elements in
    // svgText.
    g.setGradientFill (MarloBrand::logoFill (markArea()));
    g.fillPath (makeMarloLogoPath (markArea()));
    return icon;
}
} // namespace AppIcon
