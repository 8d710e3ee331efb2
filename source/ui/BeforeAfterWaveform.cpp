#include "ui/BeforeAfterWaveform.h"

#include "ui/WidgetStyle.h"

#include <algorithm>
#include <cmath>

BeforeAfterWaveform::BeforeAfterWaveform()
{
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

float BeforeAfterWaveform::levelFor (float peak) noexcept
{
    if (! (peak > 0.00001f))
        return 0.0f;
    const float dB = 20.0f * std::log10 (peak);
    if (dB < -54.0f)
        return 0.0f;
    return std::pow ((std::min (dB, 0.0f) + 54.0f) / 54.0f, 1.85f);
}

void BeforeAfterWaveform::buildEnvelope (juce::Path& path, bool output, float pw, float yc, float amplitude)
{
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
    const auto w = (float) getWidth(), h = (float) getHeight();
    WidgetStyle::drawWell (g, w, h, 8.0f, kHairlineDim);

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
    {
        buildEnvelope (outputEnvelope, true, pw, yc, amplitude);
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
