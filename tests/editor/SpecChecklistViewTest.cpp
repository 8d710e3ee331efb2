#include "WidgetImages.h"

#include "ui/SpecChecklistView.h"

#include <gtest/gtest.h>

using namespace WidgetImages;

// The checklist paints the verdicts it is given: a lit disc for a pass while active, a ring
// for a fail, a dash for a figure that is shown but not judged.
TEST (SpecChecklistViewTest, PaintsEachRowsVerdictAndLightsOnlyWhileActive)
{
    constexpr int w = 180, h = 70;
    // Title 13 high from y 5, then three rows of (60 - 13) / 3 each.
    const float rowHeight = (h - 10 - 13) / 3.0f;
    const auto rowCentre = [&] (int r) { return 5 + 13 + (r + 0.5f) * rowHeight; };

    using Row = SpecChecklistView::Row;
    SpecChecklistView view;
    view.title = "PODCAST SPEC";
    view.rowLabel = { juce::String::fromUTF8 ("LUFS -16.0 \xc2\xb1"
                                              "2.5"),
                      juce::String::fromUTF8 ("TP \xe2\x89\xa4 -1.0 dBTP"), "FLR -62 dB" };
    view.rows = { Row::passes, Row::fails, Row::shown };

    for (const bool active : { true, false })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        view.active = active;
        const auto image = render (view, w, h);
        keep (image, juce::String ("checklist-") + (active ? "active" : "inactive"));
        for (int r = 0; r < 3; ++r)
        {
            const bool lit = active && view.rows[(size_t) r] == Row::passes;
            const auto cy = rowCentre (r);
            // Solid 6 px disc when lit; a hollow 6 px ring or a flat dash otherwise (the centre
            // of a ring stays well, a dash is a 1.2 px line through it).
            EXPECT_TRUE (pixelNear (image, 13, cy, lit ? kAccentLight : kWellBg, 8) || view.rows[(size_t) r] == Row::shown)
                << "row " << r;
            const auto labelInk = countNear (image, { 23, (int) (cy - 5), 120, 10 }, lit ? kTextWhite : kTextMuted, 24);
            EXPECT_GT (labelInk, 10) << "row " << r << " label in its colour";
            if (! lit)
            {
                EXPECT_EQ (countNear (image, { 23, (int) (cy - 5), 120, 10 }, kTextWhite, 24), 0);
            }
        }
        // The ring reaches 3 px above its centre, the dash does not.
        EXPECT_FALSE (pixelNear (image, 13, rowCentre (1) - 3, kWellBg, 8)) << "a ring on the failing row";
        EXPECT_TRUE (pixelNear (image, 13, rowCentre (2) - 3, kWellBg, 8)) << "a dash on the shown row";
        EXPECT_FALSE (pixelNear (image, 13, rowCentre (2), kWellBg, 8)) << "the dash itself";
        EXPECT_GT (countNear (image, { 8, 5, 100, 13 }, kTextMuted, 30), 5) << "title ink";
    }
}
