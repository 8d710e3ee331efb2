/*
 * Draws a picture of an input's levels, with the output's over them when there is one, and saves
 * it as a PNG. Saving first has the image drawn, then encodes it in memory and passes the bytes
 * through a temporary file to the target path. Drawing fixes two stacked panels, waveform above
 * loudness, in one geometry that every helper takes, so grid, curves, marks and labels line up.
 * The helpers paint over each other, so their call order decides what stays visible. Text is the
 * one step that takes a lock shared between threads.
 */
#include "render/LevelPlot.h"

#include "render/TemporaryOutput.h"

#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
// The framework's typefaces load glyphs into tables they share between threads without a
// lock (FreeType's faces are not safe across threads either), and -j draws plots on several
// threads: all text goes through this lock. The rest of a plot draws without it.
std::mutex& textLock()
{
    // A function-local static is built once on first use, even when several threads arrive
    // together, so every plot gets the same mutex.
    static std::mutex m;
    return m;
}

const juce::Colour kBackground { 0xff17112a };
const juce::Colour kPanel { 0xff211838 };
const juce::Colour kGrid { 0xff3a2d5c };
const juce::Colour kText { 0xffc9bfe6 };
const juce::Colour kBefore = LevelPlotColours::before;
const juce::Colour kAfter = LevelPlotColours::after;
const juce::Colour kTarget { 0xff56d6c2 };
const juce::Colour kOver = LevelPlotColours::over;

// The ends of the loudness scale. The curves, the target line, the grid and the scale labels all
// map through these two, so a change here moves them together.
constexpr float kLoudnessTopDb = 0.0f;
constexpr float kLoudnessBottomDb = -60.0f;

// Seconds between time labels: a round step giving about eight labels.
double timeStep (double duration)
{
    // The first step that gives at most eight intervals wins, so the list must stay ascending. 60
    // s: step 5 gives 12, too many; step 10 gives 6 and is taken. Beyond 14400 s (8 x 1800) the
    // hourly step below applies.
    for (double step : { 0.1, 0.2, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0, 900.0, 1800.0 })
        if (duration / step <= 8.0)
            return step;
    return 3600.0;
}

juce::String timeLabel (double seconds)
{
    // Whole minutes read as minutes: 120 gives "2 min", while 90 stays in seconds. The exact
    // comparison works because steps large enough to reach a minute are whole numbers, which add
    // up without rounding.
    if (seconds >= 60.0 && std::fmod (seconds, 60.0) == 0.0)
        return juce::String ((int) seconds / 60) + " min";
    return juce::String (seconds, seconds < 1.0 || std::fmod (seconds, 1.0) != 0.0 ? 1 : 0) + " s";
}

struct Geometry
{
    juce::Rectangle<float> wave, loudness;
    int columns;
    // The left edge of column c. Passing c equal to columns gives the panel's right edge, which
    // drawOvers relies on for a run that reaches the last column.
    float columnX (int c) const { return wave.getX() + wave.getWidth() * (float) c / (float) columns; }
    float columnWidth() const { return wave.getWidth() / (float) columns; }
};

struct Span
{
    float top, bottom;
    float extent() const { return bottom - top; }
};

Span envelopeSpan (const Geometry& geo, const LevelTrace& t, int c)
{
    const auto mid = geo.wave.getCentreY();
    const auto half = geo.wave.getHeight() * 0.5f;
    // y grows downwards, so the maximum is the top. Clamping the maximum to 0..1 and the minimum
    // to -1..0 keeps the bar touching the centre line and inside the panel, even for samples
    // beyond full scale.
    const auto top = mid - half * juce::jlimit (0.0f, 1.0f, t.maxSample[(size_t) c]);
    const auto bottom = mid - half * juce::jlimit (-1.0f, 0.0f, t.minSample[(size_t) c]);
    // At least one pixel high, so digital silence still shows as a thin line.
    return { top, std::max (top + 1.0f, bottom) };
}

// Column by column the larger envelope goes behind the smaller, so neither hides the
// other: the output shows inside the input where Marlo made it quieter, and around it
// where louder. Columns are narrower than a pixel and overlap: all larger ones first.
void drawEnvelopes (juce::Graphics& g, const Geometry& geo, const LevelTrace& input, const LevelTrace* output)
{
    const auto fill = [&] (int c, Span s, juce::Colour colour) {
        g.setColour (colour);
        g.fillRect (geo.columnX (c), s.top, geo.columnWidth() + 0.5f, s.extent());
    };
    for (const auto larger : { true, false })
        for (int c = 0; c < geo.columns; ++c)
        {
            const auto before = envelopeSpan (geo, input, c);
            if (output == nullptr)
            {
                // With no output there is nothing to sort, so the input is drawn in the first
                // round and skipped in the second.
                if (larger)
                    fill (c, before, kBefore);
                continue;
            }
            const auto after = envelopeSpan (geo, *output, c);
            // A tie counts the output as larger, so each round draws exactly one of the two: at
            // equal height the output goes first and the input covers it.
            const auto afterIsLarger = after.extent() >= before.extent();
            if (afterIsLarger == larger)
                fill (c, after, kAfter);
            else
                fill (c, before, kBefore);
        }
}

float loudnessY (const Geometry& geo, float db)
{
    const auto clamped = juce::jlimit (kLoudnessBottomDb, kLoudnessTopDb, db);
    // Linear in dB from top to bottom: 0 lands on the upper edge, -30 halfway, -60 on the lower
    // edge. Levels outside the scale sit on the nearer edge.
    return juce::jmap (clamped, kLoudnessTopDb, kLoudnessBottomDb, geo.loudness.getY(), geo.loudness.getBottom());
}

void drawLoudness (juce::Graphics& g, const Geometry& geo, const LevelTrace& t, juce::Colour colour, float thickness)
{
    juce::Path path;
    bool drawing = false;
    for (int c = 0; c < geo.columns; ++c)
    {
        const auto db = t.shortTermLufs[(size_t) c];
        // At -90 or below the line is broken, and the next usable column starts a new sub-path, so
        // no stroke bridges the gap. Values between -90 and -60 are still drawn, along the bottom
        // edge.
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

// dB between the lines of the loudness scale.
constexpr float kLoudnessStepDb = 10.0f;

void drawGrid (juce::Graphics& g, const Geometry& geo, double duration)
{
    g.setColour (kGrid);
    const auto step = timeStep (duration);
    // The small tolerance keeps the last line when repeated adding of a step such as 0.1 ends
    // slightly above the duration. drawLabels walks the same steps; change both together or the
    // labels leave their lines.
    for (double s = 0.0; s <= duration + 1.0e-9; s += step)
    {
        const auto x = geo.wave.getX() + (float) (s / duration) * geo.wave.getWidth();
        g.drawVerticalLine ((int) x, geo.wave.getY(), geo.wave.getBottom());
        g.drawVerticalLine ((int) x, geo.loudness.getY(), geo.loudness.getBottom());
    }
    const auto mid = geo.wave.getCentreY();
    const auto half = geo.wave.getHeight() * 0.5f;
    // The waveform is linear in amplitude, so each dB value is converted: -6 dB is 10^(-6/20),
    // about 0.5, and lies halfway between the centre and the edge. The sign mirrors it for the
    // negative half.
    for (float db : { 0.0f, -6.0f, -12.0f })
        for (float sign : { -1.0f, 1.0f })
            g.drawHorizontalLine ((int) (mid - sign * std::pow (10.0f, db / 20.0f) * half), geo.wave.getX(), geo.wave.getRight());
    for (float db = kLoudnessTopDb; db >= kLoudnessBottomDb; db -= kLoudnessStepDb)
        g.drawHorizontalLine ((int) loudnessY (geo, db), geo.loudness.getX(), geo.loudness.getRight());
}

// Runs of neighbouring columns over the ceiling, as [first, last] column pairs.
std::vector<std::pair<int, int>> overRuns (const LevelTrace& judged, int columns, float ceilingDb)
{
    std::vector<std::pair<int, int>> runs;
    // Peaks within 0.05 dB above the ceiling are not counted: with a ceiling of -1.0, -0.97 passes
    // and -0.9 is marked. Columns 4, 5, 6 and 9 over it give the runs [4, 6] and [9, 9].
    for (int c = 0; c < columns; ++c)
        if (judged.truePeakDb[(size_t) c] > ceilingDb + 0.05f)
        {
            if (! runs.empty() && runs.back().second == c - 1)
                runs.back().second = c;
            else
                runs.emplace_back (c, c);
        }
    return runs;
}

// A column is narrower than a pixel: an over is marked at least kOverMarkWidth wide,
// centred on it, so a single one is seen at a glance.
constexpr float kOverMarkWidth = 5.0f;

void drawOvers (juce::Graphics& g, const Geometry& geo, const std::vector<std::pair<int, int>>& runs)
{
    for (const auto& [first, last] : runs)
    {
        auto x = geo.columnX (first);
        auto w = geo.columnX (last + 1) - x;
        // Widened equally on both sides: a run 2 pixels wide at x = 100 becomes 5 wide from 98.5,
        // still centred on 101.
        if (w < kOverMarkWidth)
        {
            x -= (kOverMarkWidth - w) * 0.5f;
            w = kOverMarkWidth;
        }
        // The band is translucent so the waveform stays readable beneath it; the solid caps at the
        // top of both panels make it easy to find.
        g.setColour (kOver.withAlpha (0.22f));
        g.fillRect (x, geo.wave.getY(), w, geo.wave.getHeight());
        g.setColour (kOver);
        g.fillRect (x, geo.wave.getY(), w, 6.0f);
        g.fillRect (x, geo.loudness.getY(), w, 6.0f);
    }
}

struct Labels
{
    // draw fills this by position, so the order of the fields matters: swapping two of the same
    // type would still compile and mislabel the plot.
    double duration;
    float targetDb, ceilingDb;
    bool targetIsRms, analysisOnly, anyOvers;
};

void drawLabels (juce::Graphics& g, const Geometry& geo, const Labels& l)
{
    // Held until the function returns, covering the fonts as well as the text. The mutex is not
    // recursive, so nothing called from here may take it again.
    const std::scoped_lock lock (textLock());
    const auto scaleLabel = [&] (const juce::String& text, float y) {
        // The box ends 6 pixels left of the panel and starts 64 left of it, which fits the
        // 72-pixel left margin draw leaves. It is 16 high, centred on the line it names.
        g.drawText (text, juce::Rectangle<float> (geo.wave.getX() - 64.0f, y - 8.0f, 58.0f, 16.0f), juce::Justification::centredRight);
    };
    g.setColour (kText);
    g.setFont (juce::Font (13.0f));
    const auto step = timeStep (l.duration);
    for (double s = 0.0; s <= l.duration + 1.0e-9; s += step)
    {
        const auto x = geo.wave.getX() + (float) (s / l.duration) * geo.wave.getWidth();
        g.drawText (timeLabel (s), juce::Rectangle<float> (x - 40.0f, geo.loudness.getBottom() + 4.0f, 80.0f, 16.0f),
                    juce::Justification::centred);
    }
    const auto mid = geo.wave.getCentreY();
    const auto half = geo.wave.getHeight() * 0.5f;
    for (float db : { 0.0f, -6.0f, -12.0f })
        for (float sign : { -1.0f, 1.0f })
            scaleLabel (juce::String ((int) db) + " dBFS", mid - sign * std::pow (10.0f, db / 20.0f) * half);
    for (float db = kLoudnessTopDb; db >= kLoudnessBottomDb; db -= kLoudnessStepDb)
        scaleLabel (juce::String ((int) db) + " LUFS", loudnessY (geo, db));

    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("Waveform", juce::Rectangle<float> (geo.wave.getX(), 6.0f, 300.0f, 18.0f), juce::Justification::centredLeft);
    g.drawText ("Short-term loudness (3 s, LUFS)", juce::Rectangle<float> (geo.loudness.getX(), geo.loudness.getY() - 22.0f, 400.0f, 18.0f),
                juce::Justification::centredLeft);
    g.setFont (juce::Font (13.0f));
    // The four item widths below add up to these 600 pixels (110 + 130 + 180 + 180). Each item
    // cuts its slot from what is left, so their order is the order on screen and a wider one needs
    // a wider legend.
    auto legend = juce::Rectangle<float> (geo.wave.getRight() - 600.0f, 6.0f, 600.0f, 18.0f);
    auto item = [&] (juce::Colour colour, const juce::String& text, float width) {
        auto slot = legend.removeFromLeft (width);
        g.setColour (colour);
        g.fillRect (slot.removeFromLeft (14.0f).reduced (0.0f, 4.0f));
        g.setColour (kText);
        g.drawText (text, slot.withTrimmedLeft (6.0f), juce::Justification::centredLeft);
    };
    item (kBefore, "before", 110.0f);
    item (kAfter, l.analysisOnly ? "(analysis only)" : "after", 130.0f);
    // The RMS target (ACX) is not a loudness; it is drawn on the loudness scale as a guide.
    item (kTarget, "target " + juce::String (l.targetDb, 1) + (l.targetIsRms ? " dBFS RMS" : " LUFS"), 180.0f);
    item (kOver, juce::String (l.anyOvers ? "overs > " : "no overs > ") + juce::String (l.ceilingDb, 1) + " dBTP", 180.0f);
}
} // namespace

juce::Image LevelPlot::draw (const LevelTrace& input, const LevelTrace* output) const
{
    // The minimum size keeps both panels larger than zero once the margins are taken off: at 150
    // high, 94 remain, and 64 after the gap.
    juce::Image image (juce::Image::ARGB, std::max (200, width), std::max (150, height), true);
    juce::Graphics g (image);
    g.fillAll (kBackground);

    const auto area = image.getBounds().toFloat().withTrimmedLeft (72.0f).withTrimmedRight (16.0f).withTrimmedTop (30.0f).withTrimmedBottom (26.0f);
    const auto gap = 30.0f;
    // The waveform gets 45% of the height left after the gap, the loudness the rest. At 500 high:
    // 444 inside the margins, 414 without the gap, so 186.3 and 227.7.
    const auto waveHeight = (area.getHeight() - gap) * 0.45f;
    Geometry geo { area.withHeight (waveHeight), area.withTrimmedTop (waveHeight + gap), LevelTrace::kColumns };

    g.setColour (kPanel);
    g.fillRect (geo.wave);
    g.fillRect (geo.loudness);
    drawGrid (g, geo, durationSeconds);
    drawEnvelopes (g, geo, input, output);

    // Target line, then both loudness curves, then the overs on top of everything.
    const auto targetY = loudnessY (geo, targetDb);
    g.setColour (kTarget);
    const float dashes[] = { 6.0f, 4.0f };
    g.drawDashedLine ({ geo.loudness.getX(), targetY, geo.loudness.getRight(), targetY }, dashes, 2, 1.2f);
    drawLoudness (g, geo, input, kBefore, 1.5f);
    if (output != nullptr)
        drawLoudness (g, geo, *output, kAfter, 2.0f);

    // Overs are judged on the output when there is one, otherwise on the input itself.
    const auto runs = overRuns (output != nullptr ? *output : input, geo.columns, ceilingDb);
    drawOvers (g, geo, runs);
    drawLabels (g, geo, { durationSeconds, targetDb, ceilingDb, targetIsRms, output == nullptr, ! runs.empty() });
    return image;
}

bool LevelPlot::write (const juce::File& file, const LevelTrace& input, const LevelTrace* output, juce::String& error) const
{
    const auto image = draw (input, output);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat format;
    TemporaryOutput temp (file);
    // Each step runs only if the one before succeeded, so a failed encoding or write is never
    // moved onto the target. All three failures report the same message, and error is left
    // untouched on success.
    if (! format.writeImageToStream (image, png) || ! temp.write (png.getData(), png.getDataSize()) || ! temp.moveIntoPlace())
    {
        error = file.getFullPathName() + ": cannot write the plot";
        return false;
    }
    return true;
}
