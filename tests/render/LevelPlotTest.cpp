// The level plot read back pixel by pixel: both envelopes stay visible whichever is
// louder, and a single over is marked wide enough to be seen.
#include "render/LevelPlot.h"

#include <gtest/gtest.h>

namespace
{
LevelTrace flatTrace (float amplitude, float truePeakDb = -20.0f)
{
    LevelTrace t;
    const auto n = (size_t) LevelTrace::kColumns;
    t.maxSample.assign (n, amplitude);
    t.minSample.assign (n, -amplitude);
    t.shortTermLufs.assign (n, -23.0f);
    t.truePeakDb.assign (n, truePeakDb);
    return t;
}

bool isColour (juce::Colour pixel, juce::Colour wanted)
{
    return std::abs (pixel.getRed() - wanted.getRed()) <= 2 && std::abs (pixel.getGreen() - wanted.getGreen()) <= 2
        && std::abs (pixel.getBlue() - wanted.getBlue()) <= 2;
}

int countInColumn (const juce::Image& image, int x, juce::Colour colour)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        n += isColour (image.getPixelAt (x, y), colour) ? 1 : 0;
    return n;
}
} // namespace

// Of the height the two envelopes cover together, the smaller one shows over its own
// height and the larger one around it, whichever is the output.
TEST (LevelPlot, TheQuieterEnvelopeIsDrawnInFrontOfTheLouderOne)
{
    struct Case
    {
        const char* name;
        float before, after;
    };
    for (const auto& c : { Case { "output quieter", 0.8f, 0.25f }, Case { "output louder", 0.25f, 0.8f } })
    {
        LevelPlot plot { 1200, 600, 10.0, -16.0f, -1.0f };
        const auto input = flatTrace (c.before), output = flatTrace (c.after);
        const auto image = plot.draw (input, &output);
        const auto x = image.getWidth() / 2 + 3; // clear of the time grid's lines
        const auto beforePixels = countInColumn (image, x, LevelPlotColours::before);
        const auto afterPixels = countInColumn (image, x, LevelPlotColours::after);
        const auto both = (double) (beforePixels + afterPixels);
        ASSERT_GT (both, 100.0) << c.name;
        const auto smaller = std::min (c.before, c.after), larger = std::max (c.before, c.after);
        const auto smallerShare = (c.after < c.before ? afterPixels : beforePixels) / both;
        EXPECT_NEAR (smallerShare, smaller / larger, 0.03) << c.name << ": before " << beforePixels << " px, after "
                                                           << afterPixels << " px";
    }
}

TEST (LevelPlot, ASingleOverIsMarkedSeveralPixelsWide)
{
    for (const auto width : { 1200, 400, 3000 })
    {
        LevelPlot plot { width, 600, 60.0, -16.0f, -1.0f };
        const auto input = flatTrace (0.5f, -6.0f);
        auto output = flatTrace (0.5f, -6.0f);
        output.truePeakDb[(size_t) LevelTrace::kColumns / 2] = -0.2f;
        const auto image = plot.draw (input, &output);

        int widest = 0;
        for (int y = 30; y < image.getHeight(); ++y) // below the legend and its colour swatches
        {
            int run = 0;
            for (int x = 0; x < image.getWidth(); ++x)
                run += isColour (image.getPixelAt (x, y), LevelPlotColours::over) ? 1 : 0;
            widest = std::max (widest, run);
        }
        EXPECT_GE (widest, 4) << width << " px wide";
        EXPECT_LE (widest, 8) << width << " px wide"; // one over, not a band
    }
}
