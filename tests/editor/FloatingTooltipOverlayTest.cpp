/*
 * Drives the hover-tip overlay one refresh at a time and checks when its bubble shows, where it
 * opens and what it paints. TipWindow sets up controls with tips under the overlay, and its tick
 * passes a pointer position straight to updateForTarget, so no real mouse or timer is involved.
 * The overlay keeps its candidate text, rest count and bubble from tick to tick, which is why each
 * case starts with a new window.
 */
#include "WidgetImages.h"

#include "ui/FloatingTooltipOverlay.h"

#include <gtest/gtest.h>

#include <vector>

using namespace WidgetImages;

namespace
{
// A stand-in editor: controls with tooltips under a hover-tip overlay covering it all.
struct TipWindow
{
    explicit TipWindow (int w = 600, int h = 400)
    {
        root.setSize (w, h);
        root.setVisible (true);
        add (a, "Tip A", { 20, 20, 100, 40 });
        add (b, "Tip B", { 140, 20, 100, 40 });
        add (sameAsA, "Tip A", { 260, 20, 100, 40 });
        add (noTip, "", { 380, 20, 100, 40 });
        // Placed from the lower right corner, so in the default window it spans 480 to 580 across
        // and 330 to 380 down, and the pointer at 560, 370 rests on it.
        add (corner, "Tip E", { w - 120, h - 70, 100, 50 });
        a.addAndMakeVisible (insideA);
        // In the window this covers 30 to 49 both ways, so the point 35, 35 hits it while 50, 40
        // is just past its right side and hits A itself.
        insideA.setBounds (10, 10, 20, 20);
        // Added last so that it lies over all the controls, which the search for a tip must still
        // find underneath.
        root.addAndMakeVisible (overlay);
        overlay.setBounds (root.getLocalBounds());
    }

    void add (juce::TextButton& button, const juce::String& tip, juce::Rectangle<int> bounds)
    {
        button.setTooltip (tip);
        root.addAndMakeVisible (button);
        button.setBounds (bounds);
    }

    // The two flags go through rootFor on each tick, so switched-off tips and an open popover
    // reach the overlay by the same call as a moving pointer.
    void tick (juce::Point<int> pointer, bool tipsOn = true, bool popoverOpen = false, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            overlay.updateForTarget (FloatingTooltipOverlay::rootFor (root, tipsOn, popoverOpen), pointer);
    }

    juce::Component root;
    juce::TextButton a, b, sameAsA, corner;
    juce::TextButton noTip;
    juce::Component insideA; // no tip of its own: A's shows
    FloatingTooltipOverlay overlay;
};

enum class Where
{
    onA,
    insideA,
    onB,
    onSameTextAsA,
    onNoTip,
    onBackground,
    leftOfEditor,
    atRightEdge // x == width: already outside
};

// The points fit the default 600 x 400 window only; a window of another size needs its own.
juce::Point<int> pointFor (Where where)
{
    switch (where)
    {
        case Where::onA: return { 50, 40 };
        case Where::insideA: return { 35, 35 };
        case Where::onB: return { 170, 40 };
        case Where::onSameTextAsA: return { 290, 40 };
        case Where::onNoTip: return { 400, 40 };
        case Where::onBackground: return { 300, 300 };
        case Where::leftOfEditor: return { -1, 40 };
        case Where::atRightEdge: return { 600, 40 };
    }
    return {};
}

// The flags come last and have defaults, so a case names them only where it changes them: { onA,
// 1, false } is one tick with tips off.
struct Step
{
    Where where;
    int ticks;
    bool tipsOn = true;
    bool popoverOpen = false;
};
} // namespace

TEST (FloatingTooltipOverlayTest, StateMachine)
{
    // A "tick" is one refresh of the editor. Arriving on a text is one tick; the bubble
    // shows on the 16th tick of rest after it.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        const char* shown;
        const char* candidate;
        // Zero on the tick that arrives at a text, then one more for each rest, stopping at 16: 60
        // ticks on A still end at 16. After 10 ticks on A the count is 9, one tick on B sets it to
        // 0, and 16 more on A bring it to 15, one short of showing.
        int stableTicks;
    };
    const Case cases[] = {
        { "15 rests: still waiting", { { Where::onA, 1 }, { Where::onA, 15 } }, "", "Tip A", 15 },
        { "the 16th rest shows it", { { Where::onA, 1 }, { Where::onA, 16 } }, "Tip A", "Tip A", 16 },
        { "resting on keeps it", { { Where::onA, 60 } }, "Tip A", "Tip A", 16 },
        { "another text hides it at once", { { Where::onA, 17 }, { Where::onB, 1 } }, "", "Tip B", 0 },
        { "and counts anew", { { Where::onA, 17 }, { Where::onB, 16 } }, "", "Tip B", 15 },
        { "until its own 16th rest", { { Where::onA, 17 }, { Where::onB, 17 } }, "Tip B", "Tip B", 16 },
        { "same text elsewhere keeps it", { { Where::onA, 17 }, { Where::onSameTextAsA, 5 } }, "Tip A", "Tip A", 16 },
        { "a part without a tip shows its parent's", { { Where::insideA, 17 } }, "Tip A", "Tip A", 16 },
        { "a control without a tip shows nothing", { { Where::onNoTip, 40 } }, "", "", 0 },
        { "the background shows nothing", { { Where::onA, 17 }, { Where::onBackground, 30 } }, "", "", 0 },
        { "leaving the editor hides it", { { Where::onA, 17 }, { Where::leftOfEditor, 1 } }, "", "", 0 },
        { "x equal to the width is outside", { { Where::onA, 17 }, { Where::atRightEdge, 1 } }, "", "", 0 },
        { "a broken rest starts over", { { Where::onA, 10 }, { Where::onB, 1 }, { Where::onA, 16 } }, "", "Tip A", 15 },
        { "switching tips off hides it", { { Where::onA, 17 }, { Where::onA, 1, false } }, "", "", 0 },
        { "with tips off nothing ever shows", { { Where::onA, 60, false } }, "", "", 0 },
        { "an open popover hides it", { { Where::onA, 17 }, { Where::onA, 1, true, true } }, "", "", 0 },
        { "after the popover it comes back",
          { { Where::onA, 17 }, { Where::onA, 3, true, true }, { Where::onA, 17 } },
          "Tip A",
          "Tip A",
          16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TipWindow window;
        for (const auto& step : c.steps)
            window.tick (pointFor (step.where), step.tipsOn, step.popoverOpen, step.ticks);
        // The state is compared after the last step only, so a case that cares about a moment in
        // between has to end there.
        EXPECT_EQ (window.overlay.shownText, juce::String (c.shown));
        EXPECT_EQ (window.overlay.candidateText, juce::String (c.candidate));
        EXPECT_EQ (window.overlay.stableTicks, c.stableTicks);
    }
}

TEST (FloatingTooltipOverlayTest, BubbleOpensAwayFromTheEdgesAndStaysInside)
{
    // One tick to arrive and 16 of rest.
    constexpr int restToShow = 17;
    {
        TipWindow window;
        window.tick ({ 50, 40 }, true, false, restToShow);
        const auto bubble = window.overlay.bubbleBounds;
        EXPECT_EQ (bubble.getPosition(), juce::Point<int> (50 + 14, 40 + 18)) << "right of and below the pointer";
        EXPECT_GT (bubble.getWidth(), 24);
        EXPECT_GT (bubble.getHeight(), 18);

        // The pointer moves 240 px to the right, but the text stays the same, so neither the
        // bubble nor its place may change.
        window.tick ({ 290, 40 }, true, false, 5); // another control with the same text
        EXPECT_EQ (window.overlay.bubbleBounds, bubble) << "the bubble does not follow the pointer";
    }
    {
        // Near the lower right corner: left of and above the pointer, 14 px away.
        TipWindow window;
        // Right of and below the pointer the bubble would start at 574, 388, which leaves only 16
        // and 2 px before the 10 px margin, so it has to open the other way on both axes.
        window.tick ({ 560, 370 }, true, false, restToShow);
        const auto bubble = window.overlay.bubbleBounds;
        ASSERT_EQ (window.overlay.shownText, "Tip E");
        EXPECT_EQ (bubble.getRight(), 560 - 14);
        EXPECT_EQ (bubble.getBottom(), 370 - 14);
    }
    {
        // A long tip wraps at 300 px.
        TipWindow window;
        // Set before the first tick, so the bubble is measured with the long text from the start.
        window.a.setTooltip (juce::String::repeatedString ("Smooths the long tail of every word so the room sounds quieter. ", 4));
        window.tick ({ 50, 40 }, true, false, restToShow);
        const auto bubble = window.overlay.bubbleBounds;
        EXPECT_LE (bubble.getWidth(), 300 + 24);
        EXPECT_GE (bubble.getWidth(), 200 + 24) << "wrapped lines are long";
        EXPECT_GT (bubble.getHeight(), 4 * 14) << "several lines";
        // The 600 x 400 window less 10 px on each side.
        EXPECT_TRUE (juce::Rectangle<int> (10, 10, 580, 380).contains (bubble));
    }
    {
        // In a window too small for it, the bubble is cut to the window less 10 px a side.
        TipWindow window (200, 120);
        window.a.setTooltip (juce::String::repeatedString ("A very long explanation that cannot fit. ", 12));
        window.tick ({ 50, 40 }, true, false, restToShow);
        // No side of the pointer has room, so the bubble fills 200 - 20 by 120 - 20 px and covers
        // the pointer.
        EXPECT_EQ (window.overlay.bubbleBounds, juce::Rectangle<int> (10, 10, 180, 100));
    }
}

TEST (FloatingTooltipOverlayTest, PaintsTheBubbleOnlyWhileShown)
{
    TipWindow window;
    const auto grey = juce::Colour (0xFF404040);
    // Only the overlay is painted, over a plain opaque grey, so any pixel that is not grey comes
    // from the bubble or its shadow, and the translucent colours have a known one to blend with.
    const auto draw = [&] {
        juce::Image image (juce::Image::ARGB, 600, 400, true);
        juce::Graphics g (image);
        g.fillAll (grey);
        window.overlay.paintEntireComponent (g, true);
        return image;
    };

    // One arrival and 15 rests, a tick short of showing; the single tick further down completes
    // it.
    window.tick ({ 50, 40 }, true, false, 16);
    EXPECT_EQ (countNear (draw(), { 0, 0, 600, 400 }, grey, 0), 600 * 400) << "nothing while waiting";

    window.tick ({ 50, 40 });
    const auto image = draw();
    keep (image, "hover-tip");
    const auto bubble = window.overlay.bubbleBounds;
    // 5 px in from the left side is still in the margin beside the text, so no letter can disturb
    // the colour.
    EXPECT_TRUE (pixelNear (image, bubble.getX() + 5, bubble.getCentreY(), PixelProbe::over (juce::Colour (0xF60C101C), grey), 3));
    EXPECT_TRUE (pixelNear (image, bubble.getCentreX(), bubble.getBottom() + 2,
                            PixelProbe::over (juce::Colours::black.withAlpha ((juce::uint8) 0x80), grey), 3))
        << "shadow 4 px below";
    // The shadow drops downwards: 6 px to the right of the bubble the grey must be exactly as it
    // was.
    EXPECT_TRUE (pixelNear (image, bubble.getRight() + 6, bubble.getCentreY(), grey, 0));
    EXPECT_GT (countNear (image, bubble.reduced (10, 8), kTextPrimary, 40), 10) << "the text";
}
