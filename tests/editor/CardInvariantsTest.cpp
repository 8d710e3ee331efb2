// What holds for the window's cards at every size and in both views, checked on the real
// components rather than against the layout's own arithmetic: every control inside its
// card, none over another, every parameter within reach of the mouse, the host's menu on
// a right-click, and each window's text at its own scale.
#include "CardPlacement.h"
#include "DesktopMouse.h"
#include "EditorCards.h"
#include "EditorControls.h"
#include "GestureLog.h"
#include "ParameterValues.h"

#include "editor/MarloEditor.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Rect = juce::Rectangle<int>;

// The three widths at their own height, and heights a host may impose at each width.
const juce::Point<int> kSizes[] = { { 940, 538 }, { 940, 700 }, { 1140, 652 }, { 1140, 538 }, { 1140, 800 }, { 1680, 960 }, { 1680, 700 } };

std::string describe (juce::Point<int> size, bool fine)
{
    return std::to_string (size.x) + "x" + std::to_string (size.y) + (fine ? " fine-tune" : " simple");
}

// Every parameter the window's controls change, by name, with the controls that reach it.
struct Reach
{
    std::map<juce::String, std::vector<juce::Component*>> controlsOf;
};

// A control is within reach when it shows, has room, and is what the mouse finds at its centre.
bool withinReach (MarloEditor& editor, juce::Component& control)
{
    if (! EditorControls::shownIn (editor, control))
        return false;
    const auto place = EditorControls::boundsIn (editor, control);
    if (place.getWidth() < 10 || place.getHeight() < 10)
        return false;
    for (auto* c = editor.getComponentAt (place.getCentre()); c != nullptr; c = c->getParentComponent())
        if (c == &control)
            return true;
    return false;
}

Reach reachOf (MarloEditor& editor)
{
    Reach reach;
    EditorControls::forEachInside (editor, [&] (juce::Component& c) {
        if (auto* control = dynamic_cast<ParameterControl*> (&c); control != nullptr && withinReach (editor, c))
            for (auto* parameter : control->getMenuParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    reach.controlsOf[ranged->getParameterID()].push_back (&c);
    });
    return reach;
}

struct Windowed
{
    Windowed() : editor (std::make_unique<MarloEditor> (harness.processor)) { editor->setVisible (true); }
    ~Windowed() { harness.processor.editorBeingDeleted (editor.get()); }

    ProcessorHarness harness;
    std::unique_ptr<MarloEditor> editor;
};
} // namespace

TEST (CardInvariants, EveryVisibleControlLiesInsideItsCardAndNoneOverlapsAnother)
{
    Windowed w;
    auto& editor = *w.editor;
    for (const auto size : kSizes)
        for (const bool fine : { false, true })
        {
            SCOPED_TRACE (describe (size, fine));
            editor.setSize (size.x, size.y); // as a host imposes it
            editor.setFineTuneView (fine);
            editor.timerCallback();

            expectCardsInPlace (editor);
        }
}

// From either view every parameter is within reach: in the view itself, or in the other
// one behind the flip button, which both views show.
TEST (CardInvariants, EveryParameterIsWithinReachInOneOfTheViewsAtEverySize)
{
    Windowed w;
    auto& editor = *w.editor;
    std::set<juce::String> all;
    for (auto* parameter : w.harness.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            all.insert (ranged->getParameterID());
    ASSERT_EQ (all.size(), 37u);

    for (const auto size : kSizes)
    {
        editor.setSize (size.x, size.y);
        std::set<juce::String> reached;
        for (const bool fine : { false, true })
        {
            SCOPED_TRACE (describe (size, fine));
            editor.setFineTuneView (fine);
            const auto reach = reachOf (editor);
            // The other view's controls are one click away.
            EXPECT_TRUE (withinReach (editor, editor.flipCard().flipButton));
            for (const auto& [id, controls] : reach.controlsOf)
                reached.insert (id);
            // The module switches, the master and the mono check, and the bars both views
            // share, are within reach in each view.
            for (const char* id : { "masterActive", "monoCheck", "declickOn", "denoiseOn", "eqOn", "auto", "gateOn",
                                    "deessOn", "outputOn", "declickSens", "denoiseDepth", "gateThreshold", "gateRange",
                                    "deessAmount", "ceiling" })
                EXPECT_EQ (reach.controlsOf.count (id), 1u) << id;
        }
        for (const auto& id : all)
            EXPECT_EQ (reached.count (id), 1u) << id << " has no control within reach at " << size.x << "x" << size.y;
    }
}

namespace
{
// A host that offers a menu for every parameter and records what was asked and shown.
struct RecordingHost : juce::AudioProcessorEditorHostContext
{
    struct Menu : juce::HostProvidedContextMenu
    {
        Menu (const RecordingHost& h, const juce::AudioProcessorParameter* p) : host (h), parameter (p) {}
        juce::PopupMenu getEquivalentPopupMenu() const override
        {
            juce::PopupMenu m;
            m.addItem (1, "Show Automation");
            return m;
        }
        void showNativeMenu (juce::Point<int> at) const override { host.shown.push_back ({ parameter, at }); }

        const RecordingHost& host;
        const juce::AudioProcessorParameter* parameter;
    };

    std::unique_ptr<juce::HostProvidedContextMenu> getContextMenuForParameter (
        const juce::AudioProcessorParameter* p) const override
    {
        asked.push_back (p);
        return std::make_unique<Menu> (*this, p);
    }

    mutable std::vector<const juce::AudioProcessorParameter*> asked;
    mutable std::vector<std::pair<const juce::AudioProcessorParameter*, juce::Point<int>>> shown;
};

} // namespace

TEST (HostMenu, RightClickOnEveryControlOffersTheHostsMenuForItsParametersAndChangesNothing)
{
    if (! DesktopMouse::displayWithWindowManagerAtoms())
        FAIL() << "needs a display (run under xvfb-run)";
    Windowed w;
    auto& editor = *w.editor;
    // Every module on, so that no control is greyed out.
    for (const char* id : { "denoiseOn", "deessOn" })
        w.harness.setParameter (id, 1.0f);
    RecordingHost host;

    DesktopMouse::OnDesktop desktop (editor);
    ASSERT_TRUE (desktop.hasWindow());
    std::set<juce::String> offered;
    for (const bool withHost : { true, false })
    {
        editor.setHostContext (withHost ? &host : nullptr);
        for (const bool fine : { false, true })
        {
            editor.setFineTuneView (fine);
            editor.timerCallback();
            std::vector<juce::Component*> controls;
            EditorControls::forEachInside (editor, [&] (juce::Component& c) {
                if (dynamic_cast<ParameterControl*> (&c) != nullptr && withinReach (editor, c))
                    controls.push_back (&c);
            });
            ASSERT_GT (controls.size(), 20u);
            for (auto* c : controls)
            {
                const auto& parameters = dynamic_cast<ParameterControl*> (c)->getMenuParameters();
                SCOPED_TRACE (juce::String (fine ? "fine-tune, " : "simple, ") + (withHost ? "host, " : "no host, ")
                              + parameters.front()->getName (40));
                host.asked.clear();
                host.shown.clear();
                const auto before = allValues (w.harness.processor);
                GestureLog gestures (w.harness.processor);
                const auto centre = EditorControls::boundsIn (editor, *c).getCentre();
                desktop.rightClick (centre.toFloat());
                juce::PopupMenu::dismissAllActiveMenus();

                EXPECT_EQ (allValues (w.harness.processor), before) << "a right-click changes no setting";
                EXPECT_EQ (gestures.totalBegins(), 0);
                if (! withHost)
                {
                    EXPECT_TRUE (host.asked.empty());
                    continue;
                }
                ASSERT_EQ (host.asked.size(), parameters.size());
                for (size_t i = 0; i < parameters.size(); ++i)
                    EXPECT_EQ (host.asked[i], parameters[i]);
                if (parameters.size() == 1)
                {
                    ASSERT_EQ (host.shown.size(), 1u) << "the host's own menu, at the mouse";
                    EXPECT_EQ (host.shown[0].second, centre);
                }
                for (auto* p : parameters)
                    offered.insert (dynamic_cast<juce::RangedAudioParameter*> (p)->getParameterID());
            }
        }
    }
    editor.setHostContext (nullptr);
    EXPECT_EQ (offered.size(), 37u) << "every parameter's menu is offered somewhere";
}

// Two windows of different sizes in one process: each draws its text at its own scale, and
// opening or resizing one leaves the other's picture alone.
TEST (TextScale, TwoWindowsOfDifferentSizesKeepTheirOwn)
{
    Windowed small, large;
    small.editor->setSize (940, 538);
    const auto before = small.editor->createComponentSnapshot (small.editor->getLocalBounds());
    large.editor->setSize (1680, 960);
    const auto after = small.editor->createComponentSnapshot (small.editor->getLocalBounds());

    EXPECT_FLOAT_EQ (small.editor->getTextScale(), 0.85f);
    EXPECT_FLOAT_EQ (large.editor->getTextScale(), 1680.0f / 1140.0f);
    int differing = 0;
    for (int y = 0; y < before.getHeight(); ++y)
        for (int x = 0; x < before.getWidth(); ++x)
            differing += before.getPixelAt (x, y) != after.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0) << "the small window's picture changed when the large one opened";

    // A readout draws in its own face at its window's scale.
    for (auto* w : { &small, &large })
    {
        auto& readout = EditorCards (*w->editor).pause.readout;
        const auto font = readout.getLookAndFeel().getLabelFont (readout);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "B612 Mono");
        EXPECT_NEAR (font.getHeight(), 11.0f * w->editor->getTextScale(), 1.0e-3f);
    }
}
