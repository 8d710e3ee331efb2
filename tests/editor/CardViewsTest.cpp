#include "EditorCards.h"
#include "EditorFixture.h"
#include "ParameterValues.h"

#include "processor/ParameterIds.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
juce::TextButton& flipButtonOf (MarloEditor& editor) { return editor.flipCard().flipButton; }

float plain (MarloProcessor& p, const char* id) { return p.parameters.getRawParameterValue (id)->load(); }
} // namespace

TEST (CardViews, FlippingKeepsEveryValueAndANewEditorOpensInTheSimpleView)
{
    EditorFixture f;
    // Every parameter away from its default, at a legal value.
    for (auto* param : f.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        const float normalised = ranged->getDefaultValue() < 0.5f ? 0.8f : 0.2f;
        ranged->setValueNotifyingHost (ranged->convertTo0to1 (ranged->convertFrom0to1 (normalised)));
    }
    f.setParameter (ParamId::masterActive, 1.0f);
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
        undo.beginNewTransaction();
        f.setParameter (id, value);
        p.parameters.copyState(); // records the change with the undo manager
    }
    f.setParameter (ParamId::eqDeMud, 1.0f);
    f.setParameter (ParamId::eqClean, 0.0f);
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
    for (const auto& [id, value] : changed)
        EXPECT_NEAR (plain (p, id), value, 1.0e-4f) << id << " after one undo";
    EXPECT_FLOAT_EQ (plain (p, ParamId::eqDeMud), 1.0f);
}
