/*
 * Draws a render's levels as two stacked panels over one time axis and saves the picture as a PNG.
 * The write method calls draw, then encodes the image and replaces the target file. In draw, one
 * Geometry is worked out from the image size and handed to the helpers, which turn columns,
 * decibels and seconds into pixels. Painting runs from back to front: panels, grid, envelopes,
 * target line, loudness curves, over marks, then titles and legend, so changing that order changes
 * what hides what. With no output trace, the input is drawn alone and is also the one judged for
 * overs.
 */
#include "render/LevelPlot.h"

#include <cmath>

namespace
{
const juce::Colour kBackground { 0xff17112a };
const juce::Colour kPanel { 0xff211838 };
const juce::Colour kGrid { 0xff3a2d5c };
const juce::Colour kText { 0xffc9bfe6 };
// Before and after keep the same hue in the envelopes, the curves and the legend, which is what
// ties the legend to both panels.
const juce::Colour kBefore { 0xff6f6497 };
const juce::Colour kAfter { 0xffb77cff };
const juce::Colour kTarget { 0xff56d6c2 };
const juce::Colour kOver { 0xffff4d6d };

// The clamp, the grid and the silence test all follow these two limits. Grid lines go down from
// the top in tens, so the span has to stay a multiple of 10 for the bottom edge to get its line.
constexpr float kLoudnessTopDb = 0.0f;
constexpr float kLoudnessBottomDb = -60.0f;

// Seconds between time labels: a round step giving about eight labels.
double timeStep (double duration)
{
    // The first step that fits into the duration at most eight times wins, so the list must stay
    // ascending. For 95 s, 10 gives 9.5 and is passed over, 15 gives 6.3 and is taken: labels run
    // from 0 to 90 s.
    for (double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0 })
        if (duration / step <= 8.0)
            return step;
    // Reached above 14400 s (four hours), where the labels are hourly however many that makes.
    return 3600.0;
}

// Only whole minutes are written as minutes: 120 gives "2 min" while 90 stays in seconds. The
// exact comparison with zero works because times of a minute or more come from whole-number steps,
// which add up without rounding error.
juce::String timeLabel (double seconds)
{
    if (seconds >= 60.0 && std::fmod (seconds, 60.0) == 0.0)
        return juce::String ((int) seconds / 60) + " min";
    return juce::String (seconds, seconds < 1.0 || std::fmod (seconds, 1.0) != 0.0 ? 1 : 0) + " s";
}

// The column functions measure along the wave panel but also place things in the loudness panel.
// That holds only while both rectangles share their left edge and width, as draw cuts them from
// one area.
struct Geometry
{
    juce::Rectangle<float> wave, loudness;
    int columns;
    float columnX (int c) const { return wave.getX() + wave.getWidth() * (float) c / (float) columns; }
    float columnWidth() const { return wave.getWidth() / (float) columns; }
};

// Each column becomes one bar from its highest to its lowest sample. With a half height of 100 px,
// a maximum of 0.5 and a minimum of -0.25 give a bar from 50 px above the centre to 25 px below.
void drawEnvelope (juce::Graphics& g, const Geometry& geo, const LevelTrace& t, juce::Colour colour)
{
    const auto mid = geo.wave.getCentreY();
    const auto half = geo.wave.getHeight() * 0.5f;
    g.setColour (colour);
    for (int c = 0; c < geo.columns; ++c)
    {
        // The limits stop at zero on the inner side, so a bar always touches the centre line, and
        // at full scale on the outer side, so louder samples cannot leave the panel.
        const auto top = mid - half * juce::jlimit (0.0f, 1.0f, t.maxSample[(size_t) c]);
        const auto bottom = mid - half * juce::jlimit (-1.0f, 0.0f, t.minSample[(size_t) c]);
        // The extra half pixel of width closes seams between neighbouring bars, and the minimum
        // height keeps silence visible as a thin line.
        g.fillRect (geo.columnX (c), top, geo.columnWidth() + 0.5f, std::max (1.0f, bottom - top));
    }
}

// Values off the scale are pinned to the panel's edge. On the 60 dB scale, -16 lies 16/60, or
// about 27 %, of the way down.
float loudnessY (const Geometry& geo, float db)
{
    const auto clamped = juce::jlimit (kLoudnessBottomDb, kLoudnessTopDb, db);
    return juce::jmap (clamped, kLoudnessTopDb, kLoudnessBottomDb, geo.loudness.getY(), geo.loudness.getBottom());
}

void drawLoudness (juce::Graphics& g, const Geometry& geo, const LevelTrace& t, juce::Colour colour, float thickness)
{
    juce::Path path;
    bool drawing = false;
    for (int c = 0; c < geo.columns; ++c)
    {
        const auto db = t.shortTermLufs[(size_t) c];
        // Between -60 and -90 the curve runs along the bottom edge; from -90 down it breaks, and
        // the next usable column starts a new stretch instead of being joined across the gap.
        if (db <= kLoudnessBottomDb - 30.0f) // no short-term value yet, or digital silence
        {
            drawing = false;
            continue;
        }
        const juce::Point<float> p { geo.columnX (c) + geo.columnWidth() * 0.5f, loudnessY (geo, db) };
        if (drawing)
            path.lineTo (p);
        else
            path.startNewSubPath (p);
        drawing = true;
    }
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved));
}

void drawAxes (juce::Graphics& g, const Geometry& geo, double duration)
{
    g.setFont (juce::Font (13.0f));
    const auto step = timeStep (duration);
    // The small tolerance saves the last label from accumulated rounding: three steps of 0.1 sum
    // to slightly more than 0.3 and would otherwise miss the end of a 0.3 s file.
    for (double s = 0.0; s <= duration + 1.0e-9; s += step)
    {
        const auto x = geo.wave.getX() + (float) (s / duration) * geo.wave.getWidth();
        g.setColour (kGrid);
        g.drawVerticalLine ((int) x, geo.wave.getY(), geo.wave.getBottom());
        g.drawVerticalLine ((int) x, geo.loudness.getY(), geo.loudness.getBottom());
        g.setColour (kText);
        g.drawText (timeLabel (s), juce::Rectangle<float> (x - 40.0f, geo.loudness.getBottom() + 4.0f, 80.0f, 16.0f),
                    juce::Justification::centred);
    }

    // Waveform scale in dBFS, mirrored about the centre line.
    const auto mid = geo.wave.getCentreY();
    const auto half = geo.wave.getHeight() * 0.5f;
    for (float db : { 0.0f, -6.0f, -12.0f })
    {
        // The waveform is linear in amplitude, so the dB lines are unevenly spaced: -6 dB is 0.501
        // of the half height and -12 dB is 0.251.
        const auto a = std::pow (10.0f, db / 20.0f);
        for (float sign : { -1.0f, 1.0f })
        {
            const auto y = mid - sign * a * half;
            g.setColour (kGrid);
            g.drawHorizontalLine ((int) y, geo.wave.getX(), geo.wave.getRight());
            g.setColour (kText);
            g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (geo.wave.getX() - 58.0f, y - 8.0f, 52.0f, 16.0f),
                        juce::Justification::centredRight);
        }
    }
    for (float db = kLoudnessTopDb; db >= kLoudnessBottomDb; db -= 10.0f)
    {
        const auto y = loudnessY (geo, db);
        g.setColour (kGrid);
        g.drawHorizontalLine ((int) y, geo.loudness.getX(), geo.loudness.getRight());
        g.setColour (kText);
        g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (geo.loudness.getX() - 58.0f, y - 8.0f, 52.0f, 16.0f),
                    juce::Justification::centredRight);
    }
}
} // namespace

juce::Image LevelPlot::draw (const LevelTrace& input, const LevelTrace* output) const
{
    juce::Image image (juce::Image::ARGB, std::max (200, width), std::max (150, height), true);
    juce::Graphics g (image);
    g.fillAll (kBackground);

    // The margins hold the text: dB labels on the left, title and legend above, time labels below.
    const auto area = image.getBounds().toFloat().withTrimmedLeft (66.0f).withTrimmedRight (16.0f).withTrimmedTop (30.0f).withTrimmedBottom (26.0f);
    const auto gap = 30.0f;
    // At 1200 by 600 the area is 544 px high, which gives 231.3 px to the waveform and 282.7 px to
    // the loudness. The gap between them carries the lower panel's title.
    const auto waveHeight = (area.getHeight() - gap) * 0.45f;
    // Every per-column loop runs to this count and indexes the trace arrays with it unchecked, so
    // a trace must hold that many entries.
    Geometry geo { area.withHeight (waveHeight), area.withTrimmedTop (waveHeight + gap), LevelTrace::kColumns };

    g.setColour (kPanel);
    g.fillRect (geo.wave);
    g.fillRect (geo.loudness);
    drawAxes (g, geo, durationSeconds);

    // Marlo usually raises a quiet read: the output behind, the input in front of it.
    if (output != nullptr)
        drawEnvelope (g, geo, *output, kAfter.withAlpha (0.85f));
    drawEnvelope (g, geo, input, kBefore);

    // Target line, then both loudness curves, then the overs on top of everything.
    const auto targetY = loudnessY (geo, targetDb);
    g.setColour (kTarget);
    const float dashes[] = { 6.0f, 4.0f };
    g.drawDashedLine ({ geo.loudness.getX(), targetY, geo.loudness.getRight(), targetY }, dashes, 2, 1.2f);
    drawLoudness (g, geo, input, kBefore, 1.5f);
    if (output != nullptr)
        drawLoudness (g, geo, *output, kAfter, 2.0f);

    const auto& judged = output != nullptr ? *output : input;
    g.setColour (kOver);
    int overs = 0;
    // The 0.05 dB allowance ignores tiny excesses: with a ceiling of -1.0, a column at -0.96
    // passes and one at -0.94 is marked. The count is of columns, not of single peaks.
    for (int c = 0; c < geo.columns; ++c)
        if (judged.truePeakDb[(size_t) c] > ceilingDb + 0.05f)
        {
            ++overs;
            g.setColour (kOver.withAlpha (0.18f));
            // A faint wash leaves the waveform readable while solid caps mark the spot in both
            // panels. The minimum width keeps a lone over visible when columns are narrower than a
            // pixel.
            g.fillRect (geo.columnX (c), geo.wave.getY(), std::max (1.5f, geo.columnWidth()), geo.wave.getHeight());
            g.setColour (kOver);
            g.fillRect (geo.columnX (c), geo.wave.getY(), std::max (1.5f, geo.columnWidth()), 6.0f);
            g.fillRect (geo.columnX (c), geo.loudness.getY(), std::max (1.5f, geo.columnWidth()), 6.0f);
        }

    // Titles and legend.
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.setColour (kText);
    g.drawText ("Waveform (dBFS)", juce::Rectangle<float> (geo.wave.getX(), 6.0f, 300.0f, 18.0f), juce::Justification::centredLeft);
    g.drawText ("Short-term loudness (3 s, LUFS)", juce::Rectangle<float> (geo.loudness.getX(), geo.loudness.getY() - 22.0f, 400.0f, 18.0f),
                juce::Justification::centredLeft);
    g.setFont (juce::Font (13.0f));
    auto legend = juce::Rectangle<float> (geo.wave.getRight() - 560.0f, 6.0f, 560.0f, 18.0f);
    // Each call cuts 140 px off the front of the legend, so the call order is the display order
    // and the four items use up its 560 px exactly.
    auto item = [&] (juce::Colour colour, const juce::String& text) {
        auto slot = legend.removeFromLeft (140.0f);
        g.setColour (colour);
        g.fillRect (slot.removeFromLeft (14.0f).reduced (0.0f, 4.0f));
        g.setColour (kText);
        g.drawText (text, slot.withTrimmedLeft (6.0f), juce::Justification::centredLeft);
    };
    item (kBefore, "before");
    item (kAfter, output != nullptr ? "after" : "(analysis only)");
    item (kTarget, "target " + juce::String (targetDb, 1) + " dB");
    item (kOver, juce::String (overs > 0 ? "overs > " : "no overs > ") + juce::String (ceilingDb, 1) + " dBTP");
    return image;
}

bool LevelPlot::write (const juce::File& file, const LevelTrace& input, const LevelTrace* output, juce::String& error) const
{
    const auto image = draw (input, output);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    // The PNG is completed in memory first, so a failed encoding never touches an existing file.
    if (! format.writeImageToStream (image, png) || ! file.replaceWithData (png.getData(), png.getDataSize()))
    {
        error = file.getFullPathName() + ": cannot write the plot";
        return false;
    }
    return true;
}
