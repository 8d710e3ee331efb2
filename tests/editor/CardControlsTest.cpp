/*
 * Checks the editor's controls and hover tips from two tables, one row per control and
 * expectation. Both tests switch the editor to a view and let visibleControls find the control a
 * row describes by card, kind and text; exactly one match is required where the row says it shows.
 * The first test then resets the parameters, sends a mouse path through a window on the desktop,
 * and compares snapshots of all values taken before and after. The second only reads the tooltip
 * and opens no window. A renamed label, a moved control or a reworded tip therefore has to be
 * changed in these tables too.
 */
#include "DesktopMouse.h"
#include "EditorControls.h"
#include "GestureLog.h"
#include "ParameterValues.h"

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
// How a control is recognised; matches has one case for each. The kind matters as much as the
// text: PRESENCE is a button in the simple view and a bar in the fine-tune view. The icon and
// trigger kinds serve only the tooltip table, since no row of controlTable uses them.
enum class Kind
{
    bar,    // a slider, found by its bar title
    button, // a text button, found by its text
    title,  // a module title, found by its module name
    pill,   // a header pill, found by its "on" text
    pad,    // the de-ess pad
    icon,   // a header icon button, found by "prev", "next", "undo", "redo" or "settings"
    trigger // the preset trigger
};

// The mouse movement a row needs, turned into window coordinates by pathFor.
enum class Gesture
{
    click,
    dragAlong, // a bar: rightwards when horizontal, upwards when vertical
    dragDiagonal
};

// Where a row's control must show. The test also holds a row to the opposite: in a view it doesn't
// name, its control must not be found.
enum class View
{
    simple,
    fine,
    both
};

// One control and the parameter it must change. A parameter may have several rows, as levelMode
// has one for each of its four buttons.
struct Row
{
    // The parameter that has to change. Its gestures are the ones counted, and a change to an id
    // outside this one and alsoChanges fails the test.
    const char* id;
    View view;
    int card; // EditorLayout::Card the control sits in; -1 the header
    Kind kind;
    // UTF-8, so it has to be read with fromUTF8: the de-click LISTEN label holds bytes beyond
    // ASCII.
    const char* text;
    Gesture gesture;
    // Parameters that may move along with id. They are permitted to change, not required to.
    std::vector<const char*> alsoChanges = {};
    // Needed when the baseline already holds the value the control would set: the click would then
    // change nothing and the row would fail. MALE, for example, starts from 7500 so that its click
    // has a different frequency to write. A null id means nothing is set.
    std::pair<const char*, float> before = { nullptr, 0.0f }; // a plain value set first, so the control has work to do
};

using namespace EditorLayout;
// What a click on a level mode button may change besides levelMode itself. Each of the four button
// rows takes its own copy as alsoChanges.
const std::vector<const char*> kLevelModeValues { ParamId::targetRms, ParamId::compDensity, ParamId::compAttack,
                                                  ParamId::compRelease, ParamId::ceiling };

// The rows are built once, on the first call, and live until the program ends, so callers may keep
// references to them.
const std::vector<Row>& controlTable()
{
    // Each id the processor exposes as a ranged parameter needs at least one row here, and a new
    // parameter without one fails the coverage check. The 46 rows name 37 different ids, because
    // declickSens, levelMode, deessFreq and limiterSpeed appear more than once.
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
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "PODCAST", Gesture::click, kLevelModeValues, { ParamId::levelMode, 3.0f } },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "COMMERCIAL", Gesture::click, kLevelModeValues },
        { ParamId::levelMode, View::simple, levelCard, Kind::button, "PROMO", Gesture::click, kLevelModeValues },
        { ParamId::targetRms, View::fine, levelCard, Kind::bar, "TARGET", Gesture::dragAlong },
        { ParamId::compDensity, View::fine, levelCard, Kind::bar, "DENSITY", Gesture::dragAlong },
        { ParamId::compAttack, View::fine, levelCard, Kind::bar, "ATTACK", Gesture::dragAlong },
        { ParamId::compRelease, View::fine, levelCard, Kind::bar, "RELEASE", Gesture::dragAlong },

        { ParamId::deessOn, View::both, deessCard, Kind::title, "DE-ESS", Gesture::click },
        { ParamId::deessFreq, View::simple, deessCard, Kind::button, "MALE", Gesture::click, {}, { ParamId::deessFreq, 7500.0f } },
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
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "AUTO", Gesture::click, {}, { ParamId::limiterSpeed, 2.0f } },
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "FAST", Gesture::click },
        { ParamId::limiterSpeed, View::fine, outputCard, Kind::button, "SMOOTH", Gesture::click },
    };
    return rows;
}

// Tests type and text together, so a component of another class never matches, whatever it is
// labelled. The pad and the trigger are recognised by type alone and ignore the text.
bool matches (juce::Component& c, Kind kind, const juce::String& text)
{
    switch (kind)
    {
        // A slider's title is read from its component properties, under the barTitle key, and not
        // from a child label.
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
        // Compared with the pill's "on" text, whatever state the pill is in at the moment.
        case Kind::pill:
            if (auto* p = dynamic_cast<HeaderPillButton*> (&c))
                return p->onText == text;
            return false;
        case Kind::pad:
            return dynamic_cast<DeEssXYPad*> (&c) != nullptr;
        case Kind::icon:
            if (auto* i = dynamic_cast<IconButton*> (&c))
            {
                // Indexed by the button's kind, so the order must follow that enum; a kind added
                // there needs its name added at the same place here.
                static const char* const names[] = { "prev", "next", "undo", "redo", "settings" };
                return text == names[(int) i->kind];
            }
            return false;
        case Kind::trigger:
            return dynamic_cast<PresetTriggerButton*> (&c) != nullptr;
    }
    return false;
}

// The visible controls of that kind and text inside the card (or the header, card -1).
std::vector<juce::Component*> visibleControls (MarloEditor& editor, int card, Kind kind, const char* text)
{
    std::vector<juce::Component*> found;
    // The header is the top 56 pixels across the full width. The sign has to be tested first, as
    // -1 cast to size_t would index far outside the cards. The card rectangles are read from the
    // current layout on each call, so they follow a change of view.
    const auto area = card < 0 ? juce::Rectangle<int> (0, 0, editor.getWidth(), 56)
                               : editor.currentLayout().cards[(size_t) card];
    EditorControls::forEachInside (editor, [&] (juce::Component& c) {
        // The centre decides which card a control belongs to, so one that overhangs an edge
        // slightly is still found. The card is what separates equal labels: in the fine-tune view
        // both the level card and the pause card have a RELEASE bar.
        if (EditorControls::shownIn (editor, c) && matches (c, kind, juce::String::fromUTF8 (text))
            && area.contains (EditorControls::boundsIn (editor, c).getCentre()))
            found.push_back (&c);
    });
    return found;
}

std::vector<juce::Component*> visibleControls (MarloEditor& editor, const Row& row)
{
    return visibleControls (editor, row.card, row.kind, row.text);
}

// The points the mouse visits in order, in the window's coordinates. All lie inside the control,
// so the press lands on it and not on a neighbour.
std::vector<juce::Point<float>> pathFor (Gesture gesture, juce::Component& window, juce::Component& control)
{
    const auto b = EditorControls::boundsIn (window, control).toFloat();
    // Takes fractions of the control's size. For a bar at x = 20 and 100 wide, 0.08 gives 28 and
    // 0.92 gives 112.
    auto at = [&b] (float fx, float fy) { return juce::Point<float> (b.getX() + fx * b.getWidth(), b.getY() + fy * b.getHeight()); };
    switch (gesture)
    {
        // A single point is a path without movement, so clicks and drags go through the same
        // desktop.drag call.
        case Gesture::click: return { at (0.5f, 0.5f) };
        case Gesture::dragAlong:
        {
            // The direction comes from the slider's own style, so the table needn't say which bars
            // are vertical. With y growing downwards, going from 0.92 to 0.08 moves the mouse up.
            // Anything that isn't a vertical slider is dragged from left to right.
            auto* slider = dynamic_cast<const juce::Slider*> (&control);
            if (slider != nullptr && slider->getSliderStyle() == juce::Slider::LinearVertical)
                return { at (0.5f, 0.92f), at (0.5f, 0.5f), at (0.5f, 0.08f) };
            return { at (0.08f, 0.5f), at (0.5f, 0.5f), at (0.92f, 0.5f) };
        }
        // Moves on both axes, 0.25 to 0.8 across and 0.3 to 0.7 down, so that both of the pad's
        // parameters get a chance to change.
        case Gesture::dragDiagonal: return { at (0.25f, 0.3f), at (0.5f, 0.5f), at (0.8f, 0.7f) };
    }
    return {};
}

// Every module switched on, so that no control is greyed out; everything else at its default.
void setBaseline (ProcessorHarness& h)
{
    // getDefaultValue and setValueNotifyingHost both use the normalised 0 to 1 range, so no
    // conversion is needed here.
    for (auto* param : h.processor.getParameters())
        param->setValueNotifyingHost (param->getDefaultValue());
    // Must come after the loop, which would otherwise put these two back to their defaults. The
    // other modules rely on being on by default; one that isn't needs its own line here, or its
    // rows fail at the isEnabled check.
    h.setParameter (ParamId::denoiseOn, 1.0f);
    h.setParameter (ParamId::deessOn, 1.0f);
}

// For a row of a single view, the answer is whether "the row is fine" equals "the view is fine": a
// simple row gives false == false, so shown, in the simple view, and false == true, so hidden, in
// the fine-tune view. This takes a row's View and is separate from EditorControls::shownIn, which
// looks at a real component.
bool shownIn (View rowView, bool fine) { return rowView == View::both || (rowView == View::fine) == fine; }
} // namespace

// Compares the table with the processor's parameters first, then works through every row in both
// views.
TEST (CardControls, EveryParameterHasAControlAndEachControlChangesOnlyItsParameter)
{
    ProcessorHarness h;
    std::set<juce::String> covered;
    // A set, so several rows for one parameter count once, whichever view they are in.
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
    // The loop above finds parameters without a row; the size finds the reverse, a table naming
    // more ids than ParamId::count.
    EXPECT_EQ (covered.size(), (size_t) ParamId::count);

    // Placed after the coverage checks, which need no window and so still report without a
    // display. FAIL leaves the test here, before an editor is made.
    if (! DesktopMouse::displayWithWindowManagerAtoms())
        FAIL() << "needs a display (run under xvfb-run)";

    auto editor = std::make_unique<MarloEditor> (h.processor);
    {
        // Lives in its own block so that the desktop helper is destroyed while the editor still
        // exists.
        DesktopMouse::OnDesktop desktop (*editor);
        ASSERT_TRUE (desktop.hasWindow());
        for (const bool fine : { false, true })
        {
            editor->setFineTuneView (fine);
            for (const auto& row : controlTable())
            {
                // Names the view, the parameter and the label in every failure below, since one
                // loop body serves all rows.
                SCOPED_TRACE (juce::String (fine ? "fine-tune view, " : "simple view, ") + row.id + " by \""
                              + juce::String::fromUTF8 (row.text) + "\"");
                // Repeated for each row, so that no row depends on what an earlier one left
                // behind. The order matters: defaults, then the row's starting value, which the
                // defaults would overwrite, then the editor's refresh, and only then the lookup
                // and the snapshot.
                setBaseline (h);
                if (row.before.first != nullptr)
                    h.setParameter (row.before.first, row.before.second);
                // Called directly so that the test needn't wait for the timer to fire.
                editor->timerCallback(); // enabled states follow the switches

                const auto controls = visibleControls (*editor, row);
                if (! shownIn (row.view, fine))
                {
                    EXPECT_TRUE (controls.empty()) << "shown in the other view only";
                    continue;
                }
                // Stops the test instead of carrying on, because controls[0] is used right after.
                // Two matches are as wrong as none: the row would no longer say which control is
                // meant.
                ASSERT_EQ (controls.size(), 1u);
                ASSERT_TRUE (controls[0]->isEnabled());

                // Taken after the baseline and the starting value are set, so those writes don't
                // count as changes made by the control.
                const auto before = allValues (h.processor);
                // Created only now, so it holds the gestures of this drag and none from the setup.
                GestureLog log (h.processor);
                desktop.drag (pathFor (row.gesture, *editor, *controls[0]));
                const auto after = allValues (h.processor);

                std::set<juce::String> allowed { row.id };
                allowed.insert (row.alsoChanges.begin(), row.alsoChanges.end());
                // Goes through every parameter, not just the row's, and compares exactly, so even
                // a tiny side effect is reported by id.
                for (const auto& [id, value] : after)
                {
                    if (value != before.at (id))
                    {
                        EXPECT_TRUE (allowed.count (id) == 1) << id << " changed too";
                    }
                }
                // The loop above only limits what may change and would pass if nothing moved. This
                // line asks for the change itself: a click on ACX may leave the five level values
                // alone, but not levelMode.
                EXPECT_NE (after.at (row.id), before.at (row.id)) << "the parameter did not change";

                // The log is indexed by the parameter's position in the processor, not by its id.
                const int index = h.processor.parameters.getParameter (row.id)->getParameterIndex();
                // More than one gesture is accepted for a drag. The equal counts in the next check
                // then rule out a gesture left open. Only the row's own parameter is checked here,
                // not those in alsoChanges.
                EXPECT_GE (log.begins[index], 1) << "no gesture began";
                EXPECT_EQ (log.begins[index], log.ends[index]) << "every gesture ends";
            }
        }
    }
    // The processor has to let go of its editor before the unique_ptr deletes it at the end of the
    // test.
    h.processor.editorBeingDeleted (editor.get());
}

// Only looks components up and reads their text, so it asks for no display and sends no mouse
// events.
TEST (CardControls, EveryControlCarriesItsHoverTip)
{
    // Names one view for each tip, unlike Row, which can say both. THRESH shows in both views, for
    // example, but its tip is read in the simple one.
    struct Tip
    {
        bool fine;
        int card;
        Kind kind;
        const char *text, *tip;
    };
    // Tips are compared character for character, line breaks included. Controls without a row in
    // controlTable belong here as well, such as CAPTURE NOISE and RESET CURVE. STRENGTH and
    // SENSITIVITY are the same parameter in two views and share one wording, so change them
    // together. In the TONE EQ tip the space after the \x94 escape is needed: a hex escape takes
    // in every hex digit that follows, and the "c" of "cutting" is one.
    const Tip tips[] = {
        { false, -1, Kind::pill, "ACTIVE", "Turn all Marlo cleanup and leveling ON or OFF to compare with your raw recording." },
        { false, -1, Kind::pill, "MONO CHECK", "Quick check for stereo tracks to make sure your voice still sounds balanced when played on a single speaker. On mono voiceover tracks, volume stays the same." },
        { false, -1, Kind::icon, "prev", "Jump to the previous preset." },
        { false, -1, Kind::icon, "next", "Jump to the next preset." },
        { false, -1, Kind::trigger, "", "Open the preset library to pick or save ready-made vocal settings." },
        { false, -1, Kind::icon, "undo", "Undo your last change." },
        { false, -1, Kind::icon, "redo", "Redo a change you just undid." },
        { false, -1, Kind::icon, "settings", "Open Settings: window size, hover tips toggle, presets folder, updates & reset." },
        { false, declickCard, Kind::title, "DE-CLICK", "Removes distracting mouth clicks, lip smacks, and tiny saliva pops automatically." },
        { false, declickCard, Kind::bar, "STRENGTH", "Controls how easily Marlo spots mouth clicks. Higher catches more clicks; lower leaves natural voice untouched." },
        { true, declickCard, Kind::bar, "SENSITIVITY", "Controls how easily Marlo spots mouth clicks. Higher catches more clicks; lower leaves natural voice untouched." },
        { true, declickCard, Kind::bar, "MAX REDUCE", "Sets how strongly each detected mouth click gets turned down." },
        { true, declickCard, Kind::bar, "HF FOCUS", "Focuses click removal more on bright, crisp ticks if lower clicks sound affected." },
        { true, declickCard, Kind::button, "LISTEN \xce\x94", "Lets you hear ONLY the mouth clicks being removed so you can check the strength." },
        { false, denoiseCard, Kind::title, "DENOISE", "Quiets steady background noise like AC hum, computer fans, or room hiss." },
        { false, denoiseCard, Kind::button, "CAPTURE NOISE", "1. Press this and play 2-3 seconds of quiet room tone.\n2. Press STOP so Marlo learns what noise to remove." },
        { true, denoiseCard, Kind::button, "SAVE", "Save your learned room-noise profile to reuse on future recordings in this room." },
        { true, denoiseCard, Kind::button, "LOAD", "Load a previously saved room-noise profile for this recording space." },
        { false, denoiseCard, Kind::bar, "DEPTH", "Sets how strongly background noise is reduced. Higher cleans louder hum/hiss; lower sounds extra natural." },
        { false, toneEqCard, Kind::title, "TONE EQ", "Shapes the tone of your voice \xe2\x80\x94 cutting rumble and muddiness while adding clarity and sparkle." },
        { false, toneEqCard, Kind::button, "CLEAN HPF", "Removes low rumble like air conditioning, footsteps, or desk bumps." },
        { false, toneEqCard, Kind::button, "DE-MUD", "Trims boxy or boomy thickness so your voice sounds clearer and less muddy." },
        { false, toneEqCard, Kind::button, "PRESENCE", "Adds gentle clarity so your words cut through and sound easy to understand." },
        { false, toneEqCard, Kind::button, "AIR", "Adds a touch of top-end brightness and polish, like a high-end studio mic." },
        { true, toneEqCard, Kind::bar, "HPF CUTOFF", "Adjusts how much deep low rumble gets trimmed below your voice." },
        { true, toneEqCard, Kind::bar, "DE-MUD CUT", "Adjusts how much boxy/boomy sound is dipped out of the lower middle." },
        { true, toneEqCard, Kind::bar, "PRESENCE", "Adjusts how much extra vocal clarity is added." },
        { true, toneEqCard, Kind::bar, "AIR SHELF", "Adjusts how much silky brightness is added at the very top." },
        { true, toneEqCard, Kind::button, "RESET CURVE", "Resets all Tone EQ sliders back to their balanced starting point." },
        { false, levelCard, Kind::title, "LEVEL", "Automatically brings your voice up to the right loudness and keeps quiet and loud words balanced." },
        { false, levelCard, Kind::button, "ACX", "Sets loudness and peak limits to match Audible / ACX audiobook requirements." },
        { false, levelCard, Kind::button, "PODCAST", "Sets smooth, balanced loudness ideal for podcasts and spoken-word shows." },
        { false, levelCard, Kind::button, "COMMERCIAL", "Adds extra punch and forward loudness suited for commercial voiceovers." },
        { false, levelCard, Kind::button, "PROMO", "Maximum broadcast energy and loudness for radio promos and imaging." },
        { true, levelCard, Kind::bar, "TARGET", "Sets the target loudness your voice will automatically be brought up to." },
        { true, levelCard, Kind::bar, "DENSITY", "Controls how tightly quiet and loud words are evened out." },
        { true, levelCard, Kind::bar, "ATTACK", "Controls how quickly loud words are gently caught and smoothed down." },
        { true, levelCard, Kind::bar, "RELEASE", "Controls how smoothly the volume recovers after a loud word." },
        { false, deessCard, Kind::title, "DE-ESS", "Softens sharp or harsh 'S', 'SH', and 'T' sounds without making your voice sound dull." },
        { false, deessCard, Kind::button, "MALE", "Aims the 'S' softener at the typical range for deeper/male voices." },
        { false, deessCard, Kind::button, "FEMALE", "Aims the 'S' softener at the typical range for higher/female voices." },
        { false, deessCard, Kind::bar, "AMOUNT", "Controls how strongly sharp 'S' and 'SH' sounds are softened." },
        { true, deessCard, Kind::bar, "FREQ", "Slides the softener left or right to match the sharpest part of your 'S' sound." },
        { true, deessCard, Kind::bar, "WIDTH", "Makes the 'S' softening narrow and surgical or slightly wider and smoother." },
        { true, deessCard, Kind::button, "LISTEN S", "Lets you hear only the sharp 'S' sounds being reduced so you can aim it accurately." },
        { false, pauseCard, Kind::title, "PAUSE CLEANUP", "Gently quiets room tone and light breaths during pauses between your sentences." },
        { false, pauseCard, Kind::bar, "THRESH", "Sets how quiet a pause must be before Marlo gently turns it down." },
        { false, pauseCard, Kind::bar, "RANGE", "Sets how much quieter pauses and light breaths get during silence." },
        { true, pauseCard, Kind::bar, "RELEASE", "Controls how smoothly pauses fade down after you finish speaking." },
        { false, outputCard, Kind::title, "OUTPUT", "Prevents your audio from ever going too loud or distorting at the very end." },
        { false, outputCard, Kind::bar, "CEILING", "Sets the absolute maximum peak volume so your audio never clips or fails delivery specs." },
        { true, outputCard, Kind::bar, "TRIM", "Small final volume nudge up or down right before the safety ceiling." },
        { true, outputCard, Kind::button, "AUTO", "Balanced automatic safety response for most voiceovers." },
        { true, outputCard, Kind::button, "FAST", "Faster recovery for punchy commercials and high-energy reads." },
        { true, outputCard, Kind::button, "SMOOTH", "Extra-gentle recovery for natural audiobooks and intimate narration." },
        { false, flipCard, Kind::button, "FINE-TUNE MODE", "Switch between the easy Simple View and the extra fine-tuning controls." },
    };
    // Declared before the editor, so it is destroyed after it: the editor refers to the processor
    // inside.
    ProcessorHarness h;
    MarloEditor editor (h.processor);
    for (const auto& t : tips)
    {
        SCOPED_TRACE (juce::String::fromUTF8 (t.text));
        // Set for every tip, so the rows can stand in any order.
        editor.setFineTuneView (t.fine);
        const auto found = visibleControls (editor, t.card, t.kind, t.text);
        ASSERT_EQ (found.size(), 1u);
        // The tooltip interface is not part of juce::Component, so this casts across to it. The
        // result is null for a control that doesn't implement it, which the next line reports
        // before the pointer is used.
        auto* client = dynamic_cast<juce::SettableTooltipClient*> (found[0]);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), juce::String::fromUTF8 (t.tip));
    }
    // Has to run before the editor, a local here, is destroyed at the closing brace.
    h.processor.editorBeingDeleted (&editor);
}
