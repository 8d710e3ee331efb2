#include "DesktopMouse.h"

#include "editor/MarloEditor.h"
#include "processor/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

// Every parameter against the control that changes it in each view, driven with real
// mouse events: the control changes exactly its parameter, inside a gesture the host sees.
namespace
{
enum class Kind
{
    bar,    // a slider, found by its bar title
    button, // a text button, found by its text
    title,  // a module title, found by its module name
    pill,   // a header pill, found by its "on" text
    pad     // the de-ess pad
};

enum class Gesture
{
    click,
    dragAlong, // a bar: rightwards when horizontal, upwards when vertical
    dragDiagonal
};

enum class View
{
    simple,
    fine,
    both
};

struct Row
{
    const char* id;
    View view;
    int card; // EditorLayout::Card the control sits in; -1 the header
    Kind kind;
    const char* text;
    Gesture gesture;
    std::vector<const char*> alsoChanges = {};
    std::pair<const char*, float> before = { nullptr, 0.0f }; // a plain value set first, so the control has work to do
};

using namespace EditorLayout;
const std::vector<const char*> kLevelModeValues { ParamId::targetRms, ParamId::compDensity, ParamId::compAttack,
                                                  ParamId::compRelease, ParamId::ceiling };

const std::vector<Row>& controlTable()
{
    static const std::vector<Row> rows {
        { ParamId::masterActive, View::both, -1, Kind::pill, "ACTIVE", Gesture::click },
        { ParamId::monoCheck, View::both, -1, Kind::pill, "MONO CHECK", Gesture::click },

        { ParamId::declickOn, View::both, declickCard, Kind::title, "DE-CLICK", Gesture::click },
        { ParamId::declickSens, View::simple, declickCard, Kind::bar, "STRENGTH", Gesture::dragAlong },
        { ParamId::declickSens, View::fine, declickCard, Kind::bar, "SENSITIVITY", Gesture::dragAlong },
        { ParamId::declickReduce, View::fine, declickCard, Kind::bar, "MAX REDUCE", Gesture::dragAlong },
        { ParamId::declickHf, View::fine, declickCard, Kind::bar, "HF FOCUS", Gesture::dragAlong },
        { ParamId::declickListen, View::fine, declickCard, Kind::button, "LISTEN \xce\x94", Gesture::click },

        { ParamId::denoiseOn, View::both, denoiseCard, Kind::title, "DENOISE", Gesture::click },
        { ParamId::denoiseDepth, View::both, denoiseCard, Kind::bar, "DEPTH", Gesture::dragAlong },

        { ParamId::eqOn, View::both, toneEqCard, Kind::title, "TONE EQ", Gesture::click },
        { ParamId::eqClean, View::simple, toneEqCard, Kind::button, "CLEAN HPF", Gesture::click },
        { ParamId::eqDeMud, View::simple, toneEqCard, Kind::button, "DE-MUD", Gesture::click },
        { ParamId::eqPresence, View::simple, toneEqCard, Kind::button, "PRESENCE", Gesture::click },
        { ParamId::eqAir, View::simple, toneEqCard, Kind::button, "AIR", Gesture::click },
        { ParamId::eqHpfHz, View::fine, toneEqCard, Kind::bar, "HPF CUTOFF", Gesture::dragAlong },
        { ParamId::eqDeMudDb, View::fine, toneEqCard, Kind::bar, "DE-MUD CUT", Gesture::dragAlong },
        { ParamId::eqPresenceDb, View::fine, toneEqCard, Kind::bar, "PRESENCE", Gesture::dragAlong },
        { ParamId::eqAirDb, View::fine, toneEqCard, Kind::bar, "AIR SHELF", Gesture::dragAlong },

        { ParamId::levelAuto, View::both, levelCard, Kind::title, "LEVEL", Gesture::click },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "ACX", Gesture::click, kLevelModeValues },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "PODCAST", Gesture::click, kLevelModeValues,
          { ParamId::levelMode, 3.0f } },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "COMMERCIAL", Gesture::click, kLevelModeValues },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "PROMO", Gesture::click, kLevelModeValues },
        { ParamId::targetRms, View::fine, levelCard, Kind::bar, "TARGET", Gesture::dragAlong },
        { ParamId::compDensity, View::fine, levelCard, Kind::bar, "DENSITY", Gesture::dragAlong },
        { ParamId::compAttack, View::fine, levelCard, Kind::bar, "ATTACK", Gesture::dragAlong },
        { ParamId::compRelease, View::fine, levelCard, Kind::bar, "RELEASE", Gesture::dragAlong },

        { ParamId::deessOn, View::both, deessCard, Kind::title, "DE-ESS", Gesture::click },
        { ParamId::deessFreq, View::simple, deessCard, Kind::button, "MALE", Gesture::click, {},
          { ParamId::deessFreq, 7500.0f } },
        { ParamId::deessFreq, View::simple, deessCard, Kind::button, "FEMALE", Gesture::click },
        { ParamId::deessFreq, View::both, deessCard, Kind::pad, "", Gesture::dragDiagonal, { ParamId::deessAmount } },
        { ParamId::deessFreq, View::fine, deessCard, Kind::bar, "FREQ", Gesture::dragAlong },
        { ParamId::deessAmount, View::both, deessCard, Kind::bar, "AMOUNT", Gesture::dragAlong },
        { ParamId::deessWidth, View::fine, deessCard, Kind::bar, "WIDTH", Gesture::dragAlong },
        { ParamId::deessListen, View::fine, deessCard, Kind::button, "LISTEN S", Gesture::click },

        { ParamId::gateOn, View::both, pauseCard, Kind::title, "PAUSE CLEANUP", Gesture::click },
        { ParamId::gateThreshold, View::both, pauseCard, Kind::bar, "THRESH", Gesture::dragAlong },
        { ParamId::gateRange, View::both, pauseCard, Kind::bar, "RANGE", Gesture::dragAlong },
        { ParamId::gateRelease, View::fine, pauseCard, Kind::bar, "RELEASE", Gesture::dragAlong },

        { ParamId::outputOn, View::both, outputCard, Kind::title, "OUTPUT", Gesture::click },
        { ParamId::ceiling, View::both, outputCard, Kind::bar, "CEILING", Gesture::dragAlong },
        { ParamId::outputTrim, View::fine, outputCard, Kind::bar, "TRIM", Gesture::dragAlong },
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "AUTO", Gesture::click, {},
          { ParamId::limiterSpeed, 2.0f } },
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "FAST", Gesture::click },
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "SMOOTH", Gesture::click },
    };
    return rows;
}

bool matches (juce::Component& c, Kind kind, const juce::String& text)
{
    switch (kind)
    {
        case Kind::bar:
            return dynamic_cast<juce::Slider*> (&c) != nullptr
                && c.getProperties()[UiProperty::barTitle].toString() == text;
        case Kind::button:
            if (auto* b = dynamic_cast<juce::TextButton*> (&c))
                return b->getButtonText() == text;
            return false;
        case Kind::title:
            if (auto* t = dynamic_cast<ModuleTitleButton*> (&c))
                return t->title == text;
            return false;
        case Kind::pill:
            if (auto* p = dynamic_cast<HeaderPillButton*> (&c))
                return p->onText == text;
            return false;
        case Kind::pad:
            return dynamic_cast<DeEssXYPad*> (&c) != nullptr;
    }
    return false;
}

// The one visible control of that kind and text inside the card (or the header).
std::vector<juce::Component*> visibleControls (MarloEditor& editor, const Row& row)
{
    std::vector<juce::Component*> found;
    const auto area = row.card < 0 ? juce::Rectangle<int> (0, 0, editor.getWidth(), 56)
                                   : editor.currentLayout().cards[(size_t) row.card];
    for (auto* c : editor.getChildren())
        if (c->isVisible() && matches (*c, row.kind, juce::String::fromUTF8 (row.text))
            && area.contains (c->getBounds().getCentre()))
            found.push_back (c);
    return found;
}

std::vector<juce::Point<float>> pathFor (Gesture gesture, const juce::Component& control)
{
    const auto b = control.getBounds().toFloat();
    auto at = [&b] (float fx, float fy) { return juce::Point<float> (b.getX() + fx * b.getWidth(), b.getY() + fy * b.getHeight()); };
    switch (gesture)
    {
        case Gesture::click: return { at (0.5f, 0.5f) };
        case Gesture::dragAlong:
        {
            auto* slider = dynamic_cast<const juce::Slider*> (&control);
            if (slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearVertical)
                return { at (0.5f, 0.92f), at (0.5f, 0.5f), at (0.5f, 0.08f) };
            return { at (0.08f, 0.5f), at (0.5f, 0.5f), at (0.92f, 0.5f) };
        }
        case Gesture::dragDiagonal: return { at (0.25f, 0.3f), at (0.5f, 0.5f), at (0.8f, 0.7f) };
    }
    return {};
}

struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (MarloProcessor& p) : processor (p)
    {
        for (auto* param : processor.getParameters())
            param->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* param : processor.getParameters())
            param->removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int index, bool starting) override { ++(starting ? begins : ends)[index]; }

    MarloProcessor& processor;
    std::map<int, int> begins, ends;
};

std::map<juce::String, float> allValues (MarloProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->getParameterID()] = ranged->getValue();
    return values;
}

// Every module switched on, so that no control is greyed out; everything else at its default.
void setBaseline (ProcessorHarness& h)
{
    for (auto* param : h.processor.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    h.setParameter (ParamId::denoiseOn, 1.0f);
    h.setParameter (ParamId::deessOn, 1.0f);
}

bool shownIn (View rowView, bool fine) { return rowView == View::both || (rowView == View::fine) == fine; }
} // namespace

TEST (CardControls, EveryParameterHasAControlAndEachControlChangesOnlyItsParameter)
{
    ProcessorHarness h;
    std::set<juce::String> covered;
    for (const auto& row : controlTable())
        covered.insert (row.id);
    for (auto* param : h.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
        {
            EXPECT_TRUE (covered.count (ranged->getParameterID()) == 1)
                << ranged->getParameterID() << " has no control in the editor";
        }
    }
    EXPECT_EQ (covered.size(), (size_t) ParamId::count);

    if (DesktopMouse::displayWithWindowManagerAtoms() == nullptr)
        FAIL() << "needs a display (run under xvfb-run)";

    auto editor = std::make_unique<MarloEditor> (h.processor);
    {
        DesktopMouse::OnDesktop desktop (*editor);
        ASSERT_TRUE (desktop.hasWindow());
        for (const bool fine : { false, true })
        {
            editor->setFineTuneView (fine);
            for (const auto& row : controlTable())
            {
                SCOPED_TRACE (juce::String (fine ? "fine-tune view, " : "simple view, ") + row.id + " by \""
                              + juce::String::fromUTF8 (row.text) + "\"");
                setBaseline (h);
                if (row.before.first != nullptr)
                    h.setParameter (row.before.first, row.before.second);
                editor->timerCallback(); // enabled states follow the switches

                const auto controls = visibleControls (*editor, row);
                if (! shownIn (row.view, fine))
                {
                    EXPECT_TRUE (controls.empty()) << "shown in the other view only";
                    continue;
                }
                ASSERT_EQ (controls.size(), 1u);
                ASSERT_TRUE (controls[0]->isEnabled());

                const auto before = allValues (h.processor);
                GestureLog log (h.processor);
                desktop.drag (pathFor (row.gesture, *controls[0]));
                const auto after = allValues (h.processor);

                std::set<juce::String> allowed { row.id };
                allowed.insert (row.alsoChanges.begin(), row.alsoChanges.end());
                for (const auto& [id, value] : after)
                {
                    if (value != before.at (id))
                    {
                        EXPECT_TRUE (allowed.count (id) == 1) << id << " changed too";
                    }
                }
                EXPECT_NE (after.at (row.id), before.at (row.id)) << "the parameter did not change";

                const int index = h.processor.parameters.getParameter (row.id)->getParameterIndex();
                EXPECT_GE (log.begins[index], 1) << "no gesture began";
                EXPECT_EQ (log.begins[index], log.ends[index]) << "every gesture ends";
            }
        }
    }
    h.processor.editorBeingDeleted (editor.get());
}
