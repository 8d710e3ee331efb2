/*
 * Sends hand-made left clicks straight to the editor's mouseDown and checks what they do to two
 * overlay children, found by component name. A click in the brand area must show the about box
 * over the whole editor and hide an open preset browser; clicks on the header around it must
 * change nothing. The events are passed on directly, so no message loop takes part.
 */
#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent pressAt (juce::Component& target, juce::Point<int> position)
{
    const auto at = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, juce::ModifierKeys::leftButtonModifier,
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now, at, now, 1, false);
}

juce::Component* childNamed (juce::Component& parent, const juce::String& name)
{
    for (auto* child : parent.getChildren())
        if (child->getName() == name)
            return child;
    return nullptr;
}
} // namespace

TEST (EditorMouse, BrandAreaOpensTheAboutBoxAndClosesTheOthers)
{
    EditorFixture f;
    auto& editor = f.open();
    auto* about = childNamed (editor, "aboutPopover");
    auto* presets = childNamed (editor, "presetPopover");
    ASSERT_NE (about, nullptr);
    ASSERT_NE (presets, nullptr);
    EXPECT_FALSE (about->isVisible());

    // The header background outside the brand area (12, 8, 200, 40) does nothing.
    for (auto where : { juce::Point<int> (213, 30), juce::Point<int> (350, 30), juce::Point<int> (100, 50) })
    {
        // x 213 lies just past the area's right edge (12 + 200 = 212) and y 50 just below its
        // bottom edge (8 + 40 = 48).
        editor.mouseDown (pressAt (editor, where));
        EXPECT_FALSE (about->isVisible()) << where.toString();
    }

    presets->setVisible (true);
    editor.mouseDown (pressAt (editor, { 30, 28 })); // on the logo
    EXPECT_TRUE (about->isVisible());
    EXPECT_FALSE (presets->isVisible());
    EXPECT_EQ (about->getBounds(), editor.getLocalBounds());

    about->setVisible (false);
    editor.mouseDown (pressAt (editor, { 150, 30 })); // on the word mark's end of the area
    EXPECT_TRUE (about->isVisible());
}
