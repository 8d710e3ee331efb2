// A window that has been resized draws exactly what a window opened at that size draws:
// no text keeps the size of an earlier scale (the preset name after a corner drag, the
// de-ess readout after a round trip through another size).

#include "editor/MarloEditor.h"
#include "support/ProcessorHarness.h"
#include "support/TempUserHome.h"

#include <gtest/gtest.h>

namespace
{
struct Opened
{
    explicit Opened (ProcessorHarness& h) : harness (h), editor (std::make_unique<MarloEditor> (h.processor))
    {
        editor->setVisible (true);
    }
    ~Opened() { harness.processor.editorBeingDeleted (editor.get()); }

    juce::Image picture()
    {
        editor->timerCallback();
        return editor->createComponentSnapshot (editor->getLocalBounds());
    }

    ProcessorHarness& harness;
    std::unique_ptr<MarloEditor> editor;
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return -1;
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

TEST (TextScale, AResizedWindowDrawsAsOneOpenedAtItsSize)
{
    TempUserHome home;
    struct Path
    {
        std::vector<juce::Point<int>> sizes; // the last is where it ends
    };
    const Path paths[] = {
        { { { 941, 538 }, { 1100, 629 }, { 1440, 824 } } },  // a corner drag upwards
        { { { 1440, 824 }, { 1200, 686 }, { 941, 538 } } },  // and back down
        { { { 1140, 652 }, { 1680, 960 }, { 1140, 652 } } }, // Default, Studio 4K, Default
    };
    for (const auto& path : paths)
        for (const bool fine : { false, true })
        {
            const auto end = path.sizes.back();
            SCOPED_TRACE (std::to_string (end.x) + (fine ? " fine-tune" : " simple"));
            ProcessorHarness resizedHost, freshHost;
            Opened resized (resizedHost), fresh (freshHost);
            resized.editor->setFineTuneView (fine);
            for (const auto size : path.sizes)
            {
                resized.editor->setSize (size.x, size.y);
                resized.picture(); // drawn at every step, as the screen is
            }
            fresh.editor->setSize (end.x, end.y);
            fresh.editor->setFineTuneView (fine);
            const auto a = resized.picture(), b = fresh.picture();
            juce::Rectangle<int> where;
            for (int y = 0; y < a.getHeight() && a.getBounds() == b.getBounds(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                        where = where.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : where.getUnion ({ x, y, 1, 1 });
            EXPECT_EQ (differingPixels (a, b), 0) << "differences within " << where.toString();
        }
}
