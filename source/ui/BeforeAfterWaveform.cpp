#include "ui/BeforeAfterWaveform.h"

#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kWellCorner = 8.0f;
} // namespace

BeforeAfterWaveform::BeforeAfterWaveform()
{
    // A path stores three floats per point and one for the close. An envelope has 1 + 2 * 220 =
    // 441 points, so 1324 floats, and the 1330 reserved here let paint build it without
    // allocating.
    for (auto* p : { &outputEnvelope, &inputEnvelope })
        p->preallocateSpace (3 * (2 * kPoints + 2) + 4);
}

void BeforeAfterWaveform::appendPoints (const MeterPoint* points, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        ring[(size_t) writeIndex] = points[i];
        writeIndex = (writeIndex + 1) % kPoints;
    }
}

void BeforeAfterWaveform::paintCornersFrom (const juce::Image* parentBackdrop)
{
    behind = parentBackdrop;
    setOpaque (behind != nullptr);
}

void BeforeAfterWaveform::paintCorners (juce::Graphics& g) const
{
    // Outside these squares the well's fill covers every pixel whole, but for the last
    // column: the rasteriser keeps a shape's right edge just inside its clip.
    const int r = (int) std::ceil (kWellCorner), w = getWidth(), h = getHeight();
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    for (const auto& corner : { juce::Rectangle<int> (0, 0, r, r), { w - r, 0, r, r }, { 0, h - r, r, r }, { w - r, h - r, r, r }, { w - 1, r, 1, h - 2 * r } })
        WidgetStyle::drawImagePart (g, *behind, scale, -getPosition(), corner);
}

float BeforeAfterWaveform::levelFor (float peak) noexcept
{
    // Written as a negated test so that NaN also gives 0, and zero never reaches the logarithm.
    if (! (peak > 0.00001f))
        return 0.0f;
    const float dB = 20.0f * std::log10 (peak);
    if (dB < -54.0f)
        return 0.0f;
    // Peaks above 0 dB are held at 1. The power pushes quiet levels down: -27 dB is halfway along
    // the scale but gives 0.5 ^ 1.85, about 0.28.
    return std::pow ((std::min (dB, 0.0f) + 54.0f) / 54.0f, 1.85f);
}

void BeforeAfterWaveform::buildEnvelope (juce::Path& path, bool output, float pw, float yc, float amplitude)
{
    auto& levels = output ? outputLevels : inputLevels;
    for (int i = 0; i < kPoints; ++i)
    {
        const auto& point = ring[(size_t) ((i + writeIndex) % kPoints)];
        levels[(size_t) i] = levelFor (output ? point.outPeak : point.inPeak);
    }

    const float step = pw / (kPoints - 1);
    path.clear();
    path.startNewSubPath (2.0f, yc);
    for (int i = 0; i < kPoints; ++i)
        path.lineTo (2.0f + (float) i * step, yc - levels[(size_t) i] * amplitude);
    for (int i = kPoints - 1; i >= 0; --i)
        path.lineTo (2.0f + (float) i * step, yc + levels[(size_t) i] * amplitude);
    path.closeSubPath();
}

void BeforeAfterWaveform::paint (juce::Graphics& g)
{
    if (behind != nullptr)
        paintCorners (g);
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, kWellCorner, kHairlineDim);

    const float pw = std::max (w - 4.0f, 0.0f), ph = std::max (h - 6.0f, 0.0f);
    const float yc = 3.0f + ph / 2.0f, amplitude = 0.46f * ph;

    if (pw > 0.0f)
    {
        g.setColour (WidgetStyle::white (0x0E));
        for (const float y : { yc, yc - amplitude / 2.0f, yc + amplitude / 2.0f })
            g.fillRect (2.0f, (float) (int) y, pw, 1.0f);
    }

    buildEnvelope (inputEnvelope, false, pw, yc, amplitude);
    if (showAfter)
        buildEnvelope (outputEnvelope, true, pw, yc, amplitude);

    // The envelopes are mirrored about the centre line, which lies on a pixel's edge or
    // middle (yc is half the height): drawing the upper half and copying it mirrored
    // halves the rasterising, the frame's largest cost while audio scrolls the picture.
    // Other pixel scales put the centre line between pixels; they draw both halves.
    if (g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f && ph > 0.0f)
        paintEnvelopesMirrored (g, pw, ph);
    else
        paintEnvelopes (g, ph);
}

void BeforeAfterWaveform::paintEnvelopesMirrored (juce::Graphics& g, float pw, float ph)
{
    const int w = getWidth(), h = getHeight();
    if (layer.getWidth() != w || layer.getHeight() != h)
        layer = juce::Image (juce::Image::ARGB, w, h, true);

    const int upperRows = (h + 1) / 2; // with an odd height, the centre row too
    layer.clear ({ 0, 0, w, upperRows });
    {
        juce::Graphics upper (layer);
        upper.reduceClipRegion (0, 0, w, upperRows);
        paintEnvelopes (upper, ph);
    }

    const juce::Image::BitmapData pixels (layer, juce::Image::BitmapData::readWrite);
    for (int row = upperRows; row < h; ++row)
        std::memcpy (pixels.getLinePointer (row), pixels.getLinePointer (h - 1 - row), (size_t) w * (size_t) pixels.pixelStride);

    // Blending the whole layer would cost as much as the half saved: only the bands that
    // hold ink, strip by strip.
    for (const auto& strip : inkedStrips (pw, ph))
        WidgetStyle::drawImagePart (g, layer, 1.0f, {}, strip);
}

juce::RectangleList<int> BeforeAfterWaveform::inkedStrips (float pw, float ph) const
{
    // A stroke's mitred joint reaches up to three thicknesses past its point, and one more
    // pixel is smoothed.
    constexpr float margin = 3.0f * 1.25f + 1.25f / 2.0f + 1.0f;
    constexpr int stripWidth = 64;
    const float step = pw / (kPoints - 1), yc = 3.0f + ph / 2.0f, amplitude = 0.46f * ph;

    juce::RectangleList<int> strips;
    for (int x = 0; x < getWidth(); x += stripWidth)
    {
        const int first = std::clamp ((int) std::floor (((float) x - 2.0f - margin) / step), 0, kPoints - 1);
        const int last = std::clamp ((int) std::ceil (((float) (x + stripWidth) - 2.0f + margin) / step), 0, kPoints - 1);
        float level = 0.0f;
        for (int i = first; i <= last; ++i)
            level = std::max ({ level, inputLevels[(size_t) i], showAfter ? outputLevels[(size_t) i] : 0.0f });
        const float reach = level * amplitude + margin;
        const int top = (int) std::floor (yc - reach), bottom = (int) std::ceil (yc + reach);
        strips.addWithoutMerging (juce::Rectangle<int> (x, top, stripWidth, bottom - top).getIntersection (getLocalBounds()));
    }
    return strips;
}

void BeforeAfterWaveform::paintEnvelopes (juce::Graphics& g, float ph)
{
    if (showAfter)
    {
        juce::ColourGradient fill (kAccentBright.withAlpha ((juce::uint8) 0xC2), 0.0f, 3.0f,
                                   kAccentBright.withAlpha ((juce::uint8) 0xC2), 0.0f, 3.0f + ph, false);
        fill.addColour (0.5, kAccentMid.withAlpha ((juce::uint8) 0x99));
        g.setGradientFill (fill);
        g.fillPath (outputEnvelope);
        g.setColour (kAccentBright);
        WidgetStyle::strokeInto (g, outputEnvelope, outline, 1.15f);

        // The input lies on top as a light veil and outline.
        g.setColour (kInputVeil);
        g.fillPath (inputEnvelope);
        g.setColour (kOrigLight.withAlpha ((juce::uint8) 0xD6));
        WidgetStyle::strokeInto (g, inputEnvelope, outline, 1.25f);
    }
    else
    {
        g.setColour (kOrigSilver.withAlpha ((juce::uint8) 0x85));
        g.fillPath (inputEnvelope);
        g.setColour (kOrigLight.withAlpha ((juce::uint8) 0xDB));
        WidgetStyle::strokeInto (g, inputEnvelope, outline, 1.25f);
    }
}
