// Every text the window draws, read off the drawing itself (TextAudit): at least 9 px high
// at one pixel per point, at least 4.5:1 against what lies under it (text in the disabled
// colour aside), never squeezed to fit, never cut by its box, never over another text. At
// the three sizes of the settings, in both views and with every overlay open.
#include "TextAudit.h"

#include "editor/MarloEditor.h"
#include "snapshot/SnapshotMaker.h"
#include "support/ProcessorHarness.h"
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

namespace
{
const juce::Point<int> kSizes[] = { { 940, 538 }, { 1140, 652 }, { 1680, 960 } };

struct Windowed
{
    Windowed()
    {
        // Every module on, so that no control is greyed out.
        for (const char* id : { "denoiseOn", "deessOn" })
            harness.setParameter (id, 1.0f);
        reopen();
    }
    ~Windowed() { close(); }

    void reopen()
    {
        close();
        editor = std::make_unique<MarloEditor> (harness.processor);
        editor->setVisible (true);
    }
    void close()
    {
        if (editor != nullptr)
            harness.processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    TempUserHome home;
    ProcessorHarness harness;
    std::unique_ptr<MarloEditor> editor;
};

// The overlay that shows, the one drawn over the rest of the window.
juce::Component* openOverlayOf (MarloEditor& editor)
{
    for (juce::Component* overlay : { (juce::Component*) &editor.getPresetPopover(), (juce::Component*) &editor.getSettingsPopover(),
                                      (juce::Component*) &editor.getAboutPopover(), (juce::Component*) &editor.getUpdateModal() })
        if (overlay->isVisible())
            return overlay;
    return nullptr;
}

void expectLegible (MarloEditor& editor, const std::string& where, juce::Component* overlay = nullptr)
{
    const auto glyphs = TextAudit::record (editor, 1.0f, overlay);
    ASSERT_GT (glyphs.size(), overlay != nullptr ? 5u : 100u) << where;
    // A list scrolled to its end cuts the rows at its top, as a scrolled list does.
    std::vector<juce::Rectangle<int>> scrolled;
    if (overlay == &editor.getPresetPopover())
        scrolled.push_back (editor.getPresetPopover().getListBounds());
    const auto problems = TextAudit::problemsIn (glyphs, scrolled);
    for (size_t i = 0; i < problems.size() && i < 40; ++i)
        ADD_FAILURE() << where << ": " << problems[i];
    EXPECT_TRUE (problems.empty()) << where << ": " << problems.size() << " problems";
}
} // namespace

TEST (TextLegibility, EveryTextInBothViewsAtEverySizeReadsAndFits)
{
    Windowed w;
    for (const auto size : kSizes)
        for (const bool fine : { false, true })
        {
            w.editor->setSize (size.x, size.y);
            w.editor->setFineTuneView (fine);
            w.editor->timerCallback();
            expectLegible (*w.editor, std::to_string (size.x) + (fine ? " fine-tune" : " simple"));
        }
}

TEST (TextLegibility, EveryOverlayAtEverySizeReadsAndFits)
{
    Windowed w;
    for (const auto size : kSizes)
        for (const auto& overlay : SnapshotOptions::overlayNames)
        {
            w.reopen();
            w.editor->setSize (size.x, size.y);
            w.editor->timerCallback();
            SnapshotMaker::openOverlay (*w.editor, overlay);
            expectLegible (*w.editor, std::to_string (size.x) + " " + overlay.toStdString(), openOverlayOf (*w.editor));
        }
}
