#include "EditorFixture.h"

#include <gtest/gtest.h>

// Sizes a host imposes: the editor never grows past the window it is given.
TEST (EditorHostSize, AHostsWindowGivesTheLargestEditorOfItsShapeInsideIt)
{
    struct Case
    {
        int windowWidth, windowHeight, width, height;
    };
    // Width / 1.7484662576687116 (1140 / 652) worked by hand, or height times it, whichever
    // fits; the limits 940 x 538 .. 1680 x 960.
    const Case cases[] = {
        { 1400, 850, 1400, 801 },  // 1400 / 1.74847 = 800.7
        { 1200, 900, 1200, 686 },  // 686.3
        { 1800, 900, 1574, 900 },  // 900 * 1.74847 = 1573.6; 1575 would need 901
        { 1300, 1000, 1300, 744 }, // 743.5
        { 1140, 652, 1140, 652 },  // the default size as it is
        { 1680, 960, 1680, 960 },  // the largest as it is (1680 / 1.74847 = 960.8, held at 960)
        { 2400, 1500, 1680, 960 }, // larger than the largest
        { 800, 450, 940, 538 },    // smaller than the smallest: the smallest
    };
    for (const auto& c : cases)
    {
        const auto fitted = EditorSizeConstrainer::fitInside (c.windowWidth, c.windowHeight);
        EXPECT_EQ (fitted.getWidth(), c.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ (fitted.getHeight(), c.height) << c.windowWidth << "x" << c.windowHeight;
    }

    // The framework's LV2 wrapper and the Standalone size the editor like this.
    EditorFixture f;
    auto& editor = f.open();
    for (const auto& c : cases)
    {
        editor.setBoundsConstrained ({ 0, 0, c.windowWidth, c.windowHeight });
        EXPECT_EQ (editor.getWidth(), c.width) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ (editor.getHeight(), c.height) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ (editor.currentLayout().cards[EditorLayout::outputCard].getRight(), c.width - 14);
    }
    // A VST3 host asks the limits and the shape before it sizes the window.
    const auto* constrainer = editor.getConstrainer();
    EXPECT_EQ (constrainer->getMinimumWidth(), 940);
    EXPECT_EQ (constrainer->getMinimumHeight(), 538);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1680);
    EXPECT_EQ (constrainer->getMaximumHeight(), 960);
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), 1140.0 / 652.0);
}

// The user's drag of the window's own corner keeps the framework's rule: the side that
// moved most decides, so dragging only to the right grows the window in both directions.
TEST (EditorHostSize, DraggingTheCornerToTheRightGrowsTheWindowInBoth)
{
    ASSERT_TRUE (DesktopMouse::displayWithWindowManagerAtoms()) << "needs a display (run under xvfb-run)";
    EditorOnDesktop window;
    auto& editor = window.editor;
    ASSERT_TRUE (window.desktop.hasWindow());
    const juce::Point<float> corner (1136.0f, 648.0f);
    window.desktop.drag ({ corner, corner + juce::Point<float> (50.0f, 0.0f), corner + juce::Point<float> (100.0f, 0.0f) });
    EXPECT_EQ (editor.getWidth(), 1240);
    EXPECT_EQ (editor.getHeight(), 709); // 1240 / 1.74847 = 709.2
}
