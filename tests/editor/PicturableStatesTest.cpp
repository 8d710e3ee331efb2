// Every state marlo-snapshot draws beyond the views and overlays (a hover tip, the save
// dialog, a noise capture under way and just finished, the preset list at its end with user
// presets, the update badge), at the three sizes of the settings, goes through the same
// checks as the cards and their texts: every card and control in place, every text legible.
#include "CardPlacement.h"
#include "TextAudit.h"

#include "editor/MarloEditor.h"
#include "snapshot/SnapshotMaker.h"
#include "support/ProcessorHarness.h"
#include "support/TempUserHome.h"
#include "ui/FloatingTooltipOverlay.h"

#include <gtest/gtest.h>

namespace
{
// The save dialog is a window of its own: on a bare X server it needs the window manager's
// atoms before JUCE opens its display, which the test program does after static start-up.
const bool dialogsCanOpen = SnapshotMaker::displayWithWindowManagerAtoms();

const juce::Point<int> kSizes[] = { { 940, 538 }, { 1140, 652 }, { 1680, 960 } };

struct State
{
    const char* name;
    std::function<void (SnapshotOptions&)> set;
};

const State kStates[] = {
    { "hover over the de-ess amount", [] (SnapshotOptions& o) { o.hover = "deessAmount"; } },
    { "hover over the capture button", [] (SnapshotOptions& o) { o.hover = "CAPTURE NOISE"; } },
    { "hover over the preset field", [] (SnapshotOptions& o) { o.hover = "Presets"; } },
    { "save dialog", [] (SnapshotOptions& o) { o.dialog = "save-preset"; } },
    { "capture under way", [] (SnapshotOptions& o) { o.capture = "running"; } },
    { "capture just finished", [] (SnapshotOptions& o) { o.capture = "finished"; } },
    { "preset list at its end", [] (SnapshotOptions& o) { o.overlay = "presets-end"; } },
    { "update badge", [] (SnapshotOptions& o) { o.updateBadge = true; } },
};

// What a state draws over the window: its overlay, dialog or tip; the window itself else.
juce::Component* drawnOver (MarloEditor& editor, const SnapshotOptions& o, juce::Component* dialog)
{
    if (dialog != nullptr)
        return dialog;
    if (o.overlay.isNotEmpty())
        return &editor.getPresetPopover();
    if (o.hover.isNotEmpty())
        for (auto* child : editor.getChildren())
            if (dynamic_cast<FloatingTooltipOverlay*> (child) != nullptr)
                return child;
    return nullptr;
}
// Boxes whose text meets their edges by design: the scrolled list's, and the save dialog's
// name field, whose line fills the field's text holder.
std::vector<juce::Rectangle<int>> edgeBoxesOf (MarloEditor& editor, const SnapshotOptions& o, juce::Component* dialog)
{
    std::vector<juce::Rectangle<int>> boxes;
    if (o.overlay.isNotEmpty())
        boxes.push_back (editor.getPresetPopover().getListBounds());
    if (dialog != nullptr)
        for (auto* child : dialog->getChildren())
            if (auto* field = dynamic_cast<juce::TextEditor*> (child))
                if (auto* viewport = dynamic_cast<juce::Viewport*> (field->getChildComponent (0)))
                    if (auto* holder = viewport->getViewedComponent())
                        boxes.push_back (editor.getLocalArea (holder, holder->getLocalBounds())
                                             .getIntersection (editor.getLocalArea (viewport, viewport->getLocalBounds())));
    return boxes;
}
} // namespace

TEST (PicturableStates, EveryStateKeepsItsCardsInPlaceAndItsTextLegibleAtEverySize)
{
    for (const auto size : kSizes)
        for (const auto& state : kStates)
        {
            const std::string where = std::to_string (size.x) + ", " + state.name;
            SCOPED_TRACE (where);
            SnapshotOptions options;
            state.set (options);
            if (options.dialog.isNotEmpty() && ! dialogsCanOpen)
            {
                ADD_FAILURE() << "the save dialog needs a display (run under xvfb-run)";
                continue;
            }
            TempUserHome home;
            ProcessorHarness harness;
            for (const char* name : { "Morning Read", "Evening Read", "Interview Guest", "Phone Patch", "Room B" })
                harness.processor.saveUserPreset (name);
            auto editor = std::make_unique<MarloEditor> (harness.processor);
            // The pointer of the test's display must not raise a tip of its own while audio
            // runs (the window reads its settings as it opens, so this comes after).
            harness.processor.uiSettings.setShowTooltips (false);
            editor->setVisible (true);
            editor->setSize (size.x, size.y);

            std::unique_ptr<juce::Component> dialog;
            juce::String error;
            ASSERT_TRUE (SnapshotMaker::stage (harness.processor, *editor, options, dialog, error)) << error;
            expectCardsInPlace (*editor);
            auto* over = drawnOver (*editor, options, dialog.get());
            if (over != nullptr)
            {
                EXPECT_TRUE (editor->getLocalBounds().contains (editor->getLocalArea (over, over->getLocalBounds())));
            }
            const auto glyphs = TextAudit::record (*editor, 1.0f, over);
            EXPECT_GT (glyphs.size(), over != nullptr ? 5u : 100u);
            const auto problems = TextAudit::problemsIn (glyphs, edgeBoxesOf (*editor, options, dialog.get()));
            for (size_t i = 0; i < problems.size() && i < 20; ++i)
                ADD_FAILURE() << where << ": " << problems[i];

            if (options.capture == "running")
            {
                EXPECT_TRUE (editor->denoiseCard().captureButton.getButtonText().startsWith ("STOP"));
            }
            if (options.capture == "finished")
            {
                EXPECT_TRUE (editor->denoiseCard().profileStatus.getText().startsWith ("LEARNED"));
            }
            if (options.overlay == "presets-end")
            {
                auto& browser = editor->getPresetPopover();
                EXPECT_TRUE (browser.getScrollBar().isVisible());
                EXPECT_FLOAT_EQ (browser.getScrollOffset(), browser.getMaxScrollOffset());
                EXPECT_EQ (browser.getRows().back().name, "Room B");
            }
            if (options.updateBadge)
            {
                EXPECT_TRUE (editor->getSettingsButton().showBadge);
            }
            dialog.reset();
            harness.processor.editorBeingDeleted (editor.get());
        }
}
