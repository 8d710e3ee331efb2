/*
 * Checks what the editor's two views must leave alone and what its controls must agree on.
 * Flipping the view may change titles, slider styles and which controls are visible, but no
 * parameter value. Resetting the tone curve must be a single undo step, and the upright ceiling
 * bar must share the output meter's scale. As in the refresh tests, the timer callback is called
 * by hand after a change and before the cards are read; the ceiling test then measures a rendered
 * picture of the editor.
 */
#include "EditorCards.h"
#include "EditorFixture.h"
#include "ParameterValues.h"
#include "WidgetImages.h"

#include "processor/ParameterIds.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::TextButton& flipButtonOf (MarloEditor& editor) { return editor.flipCard().flipButton; }

// Gives the value in the parameter's own units, such as Hz or dB, not the normalised 0 to 1.
float plain (MarloProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
} // namespace

TEST (CardViews, FlippingKeepsEveryValueAndANewEditorOpensInTheSimpleView)
{
    EditorFixture f;
    // Every parameter away from its default, at a legal value.
    for (auto* param : f.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        // A default in the lower half moves to 0.8 and any other to 0.2, at least 0.3 away before
        // snapping. The round trip below snaps to a legal value, so a switch given 0.8 lands on 1.
        const float normalised = ranged->getDefaultValue() < 0.5f ? 0.8f : 0.2f;
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)));
    }
    // The loop may have turned the master off, so it is set on again before the values are
    // recorded.
    f.setParameter (ParamId::masterActive, 1.0f);
    // Recorded before the editor opens, so the comparisons also catch a value changed by opening
    // it.
    const auto before = allValues (f.processor);

    auto& editor = f.open();
    EditorCards cards (editor);
    auto& flip = flipButtonOf (editor);
    EXPECT_FALSE (editor.isFineTuneView());
    EXPECT_EQ (flip.getButtonText(), "FINE-TUNE MODE");
    const double sensitivity = cards.declick.sensitivity.getValue();

    struct Step
    {
        bool fine;
        const char *flipText, *sensitivityTitle;
        juce::Slider::SliderStyle ceilingStyle;
    };
    // Going to fine-tune, back and again shows that each flip undoes the last one. The final step
    // leaves the fine-tune view open, which the reopening check below depends on.
    for (const auto& step : { Step { true, "SIMPLE VIEW", "SENSITIVITY", juce::Slider::LinearHorizontal },
                              Step { false, "FINE-TUNE MODE", "STRENGTH", juce::Slider::LinearVertical },
                              Step { true, "SIMPLE VIEW", "SENSITIVITY", juce::Slider::LinearHorizontal } })
    {
        SCOPED_TRACE (step.fine ? "to the fine-tune view" : "to the simple view");
        flip.onClick();
        editor.timerCallback();
        EXPECT_EQ (editor.isFineTuneView(), step.fine);
        EXPECT_EQ (flip.getButtonText(), step.flipText);
        EXPECT_EQ (cards.declick.sensitivity.getProperties()[UiProperty::barTitle].toString(), step.sensitivityTitle);
        EXPECT_EQ (cards.declick.sensitivity.getValue(), sensitivity) << "the de-click bar keeps its value";
        EXPECT_EQ (cards.output.ceiling.getSliderStyle(), step.ceilingStyle);
        EXPECT_EQ (cards.output.checklist.isVisible(), step.fine);
        EXPECT_EQ (allValues (f.processor), before);
        // The bars show their parameters' values.
        const std::pair<juce::Slider*, const char*> bars[] = { { &cards.declick.sensitivity, ParamId::declickSens },
                                                               { &cards.toneEq.hpf, ParamId::eqHpfHz },
                                                               { &cards.level.target, ParamId::targetRms },
                                                               { &cards.pause.release, ParamId::gateRelease },
                                                               { &cards.output.ceiling, ParamId::ceiling },
                                                               { &cards.output.trim, ParamId::outputTrim } };
        for (const auto& [bar, id] : bars)
            EXPECT_NEAR (bar->getValue(), plain (f.processor, id), 1.0e-4) << id;
    }

    // The view is not stored: the next editor starts simple.
    auto& reopened = f.open();
    // The previous editor was left in the fine-tune view, so a remembered view would show up here.
    // The hidden trim and the visible mode button confirm that the controls match the flag.
    EXPECT_FALSE (reopened.isFineTuneView());
    EXPECT_EQ (flipButtonOf (reopened).getButtonText(), "FINE-TUNE MODE");
    EXPECT_FALSE (reopened.outputCard().trim.isVisible());
    EXPECT_TRUE (reopened.levelCard().modeButtons[0].isVisible());
    EXPECT_EQ (allValues (f.processor), before);
}

TEST (CardViews, ResetCurveRestoresTheFourAmountsAsOneUndoableStep)
{
    EditorFixture f;
    auto& p = f.processor;
    auto& editor = f.open();
    auto& undo = p.undoManager;

    // Four separate user changes, each its own step, with two switches moved as well.
    const std::pair<const char*, float> changed[] = {
        { ParamId::eqHpfHz, 120.0f }, { ParamId::eqDeMudDb, -5.0f }, { ParamId::eqPresenceDb, 4.0f }, { ParamId::eqAirDb, 0.5f }
    };
    for (const auto& [id, value] : changed)
    {
        // Without a new transaction each time, the undo manager would gather the four changes into
        // one step.
        undo.beginNewTransaction();
        f.setParameter (id, value);
        p.parameters.copyState(); // records the change with the undo manager
    }
    f.setParameter (ParamId::eqDeMud, 1.0f);
    f.setParameter (ParamId::eqClean, 0.0f);
    // Records the switches before the reset, so that they cannot slip into its undo step. They
    // join the step of the last amount, having no transaction of their own.
    p.parameters.copyState();

    editor.setFineTuneView (true);
    editor.toneEqCard().resetCurve.onClick();
    p.parameters.copyState();
    // The defaults: 80 Hz, -2.5 dB, +1.5 dB, +1.5 dB; the switches as they were.
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqHpfHz), 80.0f);
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqDeMudDb), -2.5f);
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqPresenceDb), 1.5f);
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqAirDb), 1.5f);
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqDeMud), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqClean), 0.0f);
    EXPECT_EQ (undo.getUndoDescription(), "Reset Tone EQ Curves");

    ASSERT_TRUE (undo.undo());
    // One undo brings back all four amounts, 120 Hz, -5, 4 and 0.5 dB. The de-mud switch stays on,
    // which shows that the undo reached no further than the reset.
    for (const auto& [id, value] : changed)
        EXPECT_NEAR (plain (p, id), value, 1.0e-4f) << id << " after one undo";
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqDeMud), 1.0f);
}

// The upright ceiling beside the output meter puts a level at the meter's height for it:
// its marker on the meter's ceiling mark, at every size, and a drag to a height gives the
// level the meter shows there.
TEST (CardViews, TheUprightCeilingMarksItsLevelAtTheMetersHeightForIt)
{
    EditorFixture f;
    auto& editor = f.open();
    EditorCards cards (editor);
    auto& ceiling = cards.output.ceiling;
    for (const auto size : { juce::Point<int> (940, 538), juce::Point<int> (1140, 652), juce::Point<int> (1680, 960) })
        for (const float dbtp : { -1.0f, -4.5f })
        {
            SCOPED_TRACE (std::to_string (size.x) + " at " + std::to_string (dbtp));
            editor.setSize (size.x, size.y);
            f.setParameter (ParamId::ceiling, dbtp);
            editor.timerCallback();
            const auto picture = editor.createComponentSnapshot (editor.getLocalBounds());
            // Finds the mean row of one colour in the middle column of a component, then adds the
            // component's top so that rows from different components compare in editor
            // coordinates. A negative result means the colour was not found, which the assertions
            // below catch.
            auto rowIn = [&picture, &editor] (juce::Component& c, juce::Colour ink) {
                const auto place = editor.getLocalArea (&c, c.getLocalBounds());
                const auto column = picture.getClippedImage (place);
                const float row = WidgetImages::meanRowOf (column, column.getWidth() / 2, ink, 30);
                return row < 0.0f ? -1.0f : row + (float) place.getY();
            };
            const float mark = rowIn (cards.output.meter, kAccentLight);
            const float marker = rowIn (ceiling, kTextWhite);
            ASSERT_GT (mark, 0.0f);
            ASSERT_GT (marker, 0.0f);
            // One pixel of tolerance allows for the two widgets rounding their drawing
            // differently.
            EXPECT_NEAR (marker, mark, 1.0f);
        }
    // The reverse direction: the meter's fraction for -3.2 dB, given to the bar as a position,
    // must come back as -3.2.
    EXPECT_NEAR (ceiling.proportionOfLengthToValue (SmoothOutputMeter::fractionFor (-3.2f)), -3.2, 1.0e-4);
    EXPECT_DOUBLE_EQ (ceiling.proportionOfLengthToValue (0.2), ceiling.getMinimum()) << "below its range: its floor";
}
