#pragma once

#include "ui/MarloStyle.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Every glyph a component tree draws, with what lay under it at that moment: a software
// renderer that, before it draws a glyph, notes its face, its size and colour in pixels,
// where its ink lands, the clip it is drawn into and the brightest and darkest pixels
// already under its ink. The drawing is the real one, so the audit sees what a user sees.
namespace TextAudit
{
struct Glyph
{
    juce::juce_wchar character = 0; // the embedded faces number their glyphs by character
    juce::String face;
    float heightPx = 0.0f;        // the font's height (ascent + descent) in image pixels
    float horizontalScale = 1.0f; // below 1 when a fitted text was squeezed
    juce::Rectangle<float> ink;   // the glyph's outline bounds in image pixels
    juce::Rectangle<int> clip;    // the clip it was drawn into, in image pixels
    juce::Colour colour;          // its fill (transparent black for a gradient)
    bool gradient = false;
    juce::Colour lightestUnder, darkestUnder; // the extreme pixels under its ink
    int run = 0;                              // glyphs of one line of text share a run
};

// WCAG 2 relative luminance and contrast ratio.
inline double luminance (juce::Colour c)
{
    auto channel = [] (juce::uint8 v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
}

inline double contrast (juce::Colour a, juce::Colour b)
{
    const double la = luminance (a), lb = luminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// The glyph's colour as it lands on `under` (its alpha blended over it).
inline juce::Colour landedOn (juce::Colour text, juce::Colour under) { return under.overlaidWith (text); }

// The glyph's worst contrast: against the pixel under it nearest to its own brightness.
inline double worstContrast (const Glyph& g)
{
    const auto mid = g.lightestUnder.interpolatedWith (g.darkestUnder, 0.5f);
    const auto text = landedOn (g.colour, mid);
    const bool lightText = luminance (text) > luminance (mid);
    const auto nearest = lightText ? g.lightestUnder : g.darkestUnder;
    return contrast (landedOn (g.colour, nearest), nearest);
}

class RecordingRenderer : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    RecordingRenderer (const juce::Image& target, std::vector<Glyph>& out)
        : juce::LowLevelGraphicsSoftwareRenderer (target), image (target), glyphs (out)
    {
    }

    void drawGlyph (int glyphNumber, const juce::AffineTransform& t) override
    {
        record (glyphNumber, t);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, t);
    }

private:
    void record (int glyphNumber, const juce::AffineTransform& t)
    {
        const auto& font = stack->font;
        auto* face = font.getTypefacePtr().get();
        if (face == nullptr || stack->clip == nullptr)
            return;
        const float h = font.getHeight();
        const auto toImage = stack->transform.getTransformWith (
            juce::AffineTransform::scale (h * font.getHorizontalScale(), h).followedBy (t));
        juce::Path outline;
        face->getOutlineForGlyph (glyphNumber, outline);
        if (outline.isEmpty())
            return; // a space

        Glyph g;
        g.character = (juce::juce_wchar) glyphNumber;
        g.face = face->getName();
        g.heightPx = std::sqrt (std::abs (toImage.getDeterminant()) / font.getHorizontalScale());
        g.horizontalScale = font.getHorizontalScale();
        g.ink = outline.getBoundsTransformed (toImage);
        g.clip = stack->clip->getClipBounds();
        const auto& fill = stack->fillType;
        g.gradient = fill.isGradient();
        g.colour = fill.isColour() ? fill.colour : juce::Colours::transparentBlack;

        // A new run when the face, size or colour changes or the pen moves back or off the line.
        const auto origin = juce::Point<float>().transformedBy (toImage);
        const bool sameLine = ! glyphs.empty() && glyphs.back().face == g.face
                           && std::abs (glyphs.back().heightPx - g.heightPx) < 0.01f && glyphs.back().colour == g.colour
                           && std::abs (origin.y - lastOrigin.y) < 0.5f && origin.x > lastOrigin.x
                           && origin.x - lastOrigin.x < 2.0f * g.heightPx;
        g.run = sameLine ? glyphs.back().run : (glyphs.empty() ? 0 : glyphs.back().run + 1);
        if (! sameLine)
            runInk.clear();
        sampleUnder (g);
        runInk.push_back (g.ink);
        lastOrigin = origin;
        glyphs.push_back (g);
    }

    void sampleUnder (Glyph& g) const
    {
        const auto area = g.ink.getSmallestIntegerContainer().getIntersection (g.clip).getIntersection (
            image.getBounds());
        double lightest = -1.0, darkest = 2.0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                // What the same text drew a moment ago is not its background.
                if (std::any_of (runInk.begin(), runInk.end(), [x, y] (const juce::Rectangle<float>& r) {
                        return r.expanded (0.5f).contains ((float) x + 0.5f, (float) y + 0.5f);
                    }))
                    continue;
                const auto c = image.getPixelAt (x, y);
                const double l = luminance (c);
                if (l > lightest)
                {
                    lightest = l;
                    g.lightestUnder = c;
                }
                if (l < darkest)
                {
                    darkest = l;
                    g.darkestUnder = c;
                }
            }
        if (lightest < 0.0) // nothing but its own text under it
            g.lightestUnder = g.darkestUnder = image.getPixelAt (juce::jlimit (0, image.getWidth() - 1, area.getX()),
                                                                 juce::jlimit (0, image.getHeight() - 1, area.getY()));
    }

    juce::Image image;
    std::vector<Glyph>& glyphs;
    std::vector<juce::Rectangle<float>> runInk; // the ink of the run drawn so far
    juce::Point<float> lastOrigin;
};

// Draws `root` whole at `scale` pixels per point and returns every glyph it drew; with
// `only`, a child of `root` (an overlay), the glyphs that child draws over the rest. Cached
// component images would hide their text from the recorder, so every component of the tree
// is drawn afresh (the caches come back afterwards).
inline std::vector<Glyph> record (juce::Component& root, float scale = 1.0f, juce::Component* only = nullptr)
{
    std::vector<juce::Component*> buffered;
    std::function<void (juce::Component&)> uncache = [&] (juce::Component& c) {
        if (c.getCachedComponentImage() != nullptr)
        {
            buffered.push_back (&c);
            c.setBufferedToImage (false);
        }
        for (auto* child : c.getChildren())
            uncache (*child);
    };
    uncache (root);

    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) root.getWidth() * scale),
                       juce::roundToInt ((float) root.getHeight() * scale), true);
    std::vector<Glyph> glyphs;
    if (only != nullptr)
    {
        only->setVisible (false);
        juce::Graphics under (image);
        under.addTransform (juce::AffineTransform::scale (scale));
        root.paintEntireComponent (under, true);
        only->setVisible (true);
    }
    {
        RecordingRenderer renderer (image, glyphs);
        juce::Graphics g (renderer);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (only != nullptr)
        {
            g.addTransform (juce::AffineTransform::translation (root.getLocalPoint (only, juce::Point<float>())));
            only->paintEntireComponent (g, true);
        }
        else
            root.paintEntireComponent (g, true);
    }
    for (auto* c : buffered)
        c->setBufferedToImage (true);
    return glyphs;
}

// The disabled colour: text in it is the palette's "cannot be used now" and need not read.
inline bool isDisabledText (const Glyph& g) { return g.colour.withAlpha (1.0f) == kTextDim; }
// A drop shadow, drawn in black under its text.
inline bool isShadow (const Glyph& g)
{
    return g.colour.getRed() == 0 && g.colour.getGreen() == 0 && g.colour.getBlue() == 0;
}

inline juce::String describe (const Glyph& g)
{
    return juce::String::charToString (g.character) + " (" + g.face + " " + juce::String (g.heightPx, 2) + " px at "
         + g.ink.toNearestInt().toString() + ")";
}

// The text of a run, for messages.
inline juce::String textOfRun (const std::vector<Glyph>& glyphs, int run)
{
    juce::String text;
    for (const auto& g : glyphs)
        if (g.run == run)
            text += juce::String::charToString (g.character);
    return text;
}
// The problems of one drawing, one line each: text under 9 px (at one pixel per point),
// squeezed to fit, cut by its box, under 4.5:1 against what lies under it (the disabled
// colour aside), or over another text.
// `edgeBoxes` may meet their text at their edges: a list that scrolls cuts its rows there, a
// text field's line fills it.
inline std::vector<std::string> problemsIn (const std::vector<Glyph>& glyphs,
                                            const std::vector<juce::Rectangle<int>>& edgeBoxes = {})
{
    std::vector<std::string> problems;
    auto add = [&problems, &glyphs] (const Glyph& g, const juce::String& what) {
        problems.push_back ((what + ": " + describe (g) + " in \"" + textOfRun (glyphs, g.run) + "\"").toStdString());
    };
    std::vector<const Glyph*> readable;
    for (const auto& g : glyphs)
    {
        if (isShadow (g))
            continue;
        if (g.heightPx < 8.99f)
            add (g, "smaller than 9 px");
        if (g.horizontalScale < 0.999f)
            add (g, "squeezed to " + juce::String (g.horizontalScale, 2));
        // At least a pixel between the ink and its box's edge, so no text touches its box.
        if (! g.clip.toFloat().reduced (1.0f).contains (g.ink.reduced (0.5f))
            && std::find (edgeBoxes.begin(), edgeBoxes.end(), g.clip) == edgeBoxes.end())
            add (g, "at or past its box's edge " + g.clip.toString());
        if (! isDisabledText (g) && ! g.gradient && worstContrast (g) < 4.5)
            add (g, "contrast " + juce::String (worstContrast (g), 2) + ":1");
        readable.push_back (&g);
    }
    for (size_t a = 0; a < readable.size(); ++a)
        for (size_t b = a + 1; b < readable.size(); ++b)
            if (readable[a]->run != readable[b]->run
                && readable[a]->ink.reduced (0.5f).intersects (readable[b]->ink.reduced (0.5f)))
                add (*readable[b], "over \"" + textOfRun (glyphs, readable[a]->run) + "\"");
    return problems;
}
} // namespace TextAudit
