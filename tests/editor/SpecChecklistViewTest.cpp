/*
 * Checks the checklist in two steps: first the verdicts, then the drawing. Measurements go in
 * through judge, which fills the spec index, the row labels and the pass flags that the first test
 * compares with a table. The second test judges once and renders the same view with its active
 * flag on and off, comparing pixels with the colours that the flags call for.
 */
#include "WidgetImages.h"

#include "ui/SpecChecklistView.h"

#include <gtest/gtest.h>

using namespace WidgetImages;

TEST (SpecChecklistViewTest, RowsAndLabelsFollowTheDeliveryRules)
{
    using M = SpecChecklistView::Measurements;
    struct Case
    {
        const char* name;
        M m; // levelMode, output, true peak, floor, ceiling, target
        // Expected index after clamping to 0..3: mode 7 gives 3 and mode -2 gives 0.
        int specIndex;
        std::array<const char*, 3> labels;
        // Same row order as the labels: level, true peak, noise floor. The cases sit on both sides
        // of the limits: against -3.0 dBTP, -2.96 passes and -2.94 fails; around a -16.0 target
        // with 2.5 of room, -17.5 passes and -19.0 fails. In the no-signal case -46 is within 2.5
        // of -45, yet three failures are expected, so a missing signal overrides the separate
        // rules.
        std::array<bool, 3> pass;
    };
    // clang-format off: each case's expected labels wrapped under its reading
    const Case cases[] = {
        { "ACX inside the window", { 0, -20.0f, -3.5f, -65.0f, -1.0f, -20.0f }, 0, { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" }, { true, true, true } },
        { "ACX true peak -2.96 passes", { 0, -23.0f, -2.96f, -60.0f, -1.0f, -20.0f }, 0, { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" }, { true, true, true } },
        { "ACX true peak -2.94 fails", { 0, -18.0f, -2.94f, -59.9f, -1.0f, -20.0f }, 0, { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" }, { true, false, false } },
        { "ACX keeps its fixed floor label at -inf", { 0, -24.0f, -10.0f, -120.0f, -1.0f, -20.0f }, 0, { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" }, { false, true, true } },
        { "podcast on target", { 1, -17.5f, -1.05f, -62.4f, -1.0f, -16.0f }, 1, { "LUFS -16.0 +/-2.5", "TP <= -1.0 dBTP", "FLR -62 dB" }, { true, true, true } },
        { "podcast off target, over the ceiling", { 1, -19.0f, -0.85f, -49.0f, -1.0f, -16.0f }, 1, { "LUFS -16.0 +/-2.5", "TP <= -1.0 dBTP", "FLR -49 dB" }, { false, false, false } },
        { "commercial floor at -95 reads -inf", { 2, -24.0f, -2.0f, -95.0f, -2.0f, -24.0f }, 2, { "LUFS -24.0 +/-2.5", "TP <= -2.0 dBTP", "FLR -inf dB" }, { true, true, true } },
        { "promo", { 3, -14.0f, -1.5f, -94.6f, -1.5f, -14.0f }, 3, { "LUFS -14.0 +/-2.5", "TP <= -1.5 dBTP", "FLR -95 dB" }, { true, true, true } },
        { "no signal fails every row", { 1, -46.0f, -30.0f, -80.0f, -1.0f, -45.0f }, 1, { "LUFS -45.0 +/-2.5", "TP <= -1.0 dBTP", "FLR -80 dB" }, { false, false, false } },
        { "a mode above 3 is clamped", { 7, -16.0f, -1.0f, -60.0f, -1.0f, -16.0f }, 3, { "LUFS -16.0 +/-2.5", "TP <= -1.0 dBTP", "FLR -60 dB" }, { true, true, true } },
        { "a negative mode is clamped", { -2, -20.0f, -3.0f, -70.0f, -1.0f, -16.0f }, 0, { "RMS -23..-18 dB", "TP <= -3.0 dBTP", "FLR <= -60 dB" }, { true, true, true } },
    };
    // clang-format on
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new view for each case, so no label or flag can be left over from the case before.
        SpecChecklistView view;
        view.judge (c.m);
        EXPECT_EQ (view.specIndex, c.specIndex);
        for (size_t r = 0; r < 3; ++r)
        {
            EXPECT_EQ (view.rowLabel[r], juce::String (c.labels[r])) << "row " << r;
            EXPECT_EQ (view.rowPass[r], c.pass[r]) << "row " << r;
        }
    }
    EXPECT_EQ (SpecChecklistView::titleFor (0), "ACX SPEC");
    EXPECT_EQ (SpecChecklistView::titleFor (1), "PODCAST SPEC");
    EXPECT_EQ (SpecChecklistView::titleFor (2), "COMMERCIAL SPEC");
    EXPECT_EQ (SpecChecklistView::titleFor (3), "PROMO SPEC");
}

TEST (SpecChecklistViewTest, PassingRowsLightOnlyWhileActive)
{
    constexpr int w = 180, h = 70;
    // Title 13 high from y 5, then three rows of (60 - 13) / 3 each.
    const float rowHeight = (h - 10 - 13) / 3.0f;
    // With these sizes a row is 47 / 3 = 15.67 high, so the centres lie at about y 25.8, 41.5 and
    // 57.2. A change to the view's padding or title height has to be repeated here.
    const auto rowCentre = [&] (int r) { return 5 + 13 + (r + 0.5f) * rowHeight; };

    SpecChecklistView view;
    view.judge ({ 1, -16.0f, -0.5f, -70.0f, -1.0f, -16.0f }); // pass, fail, pass
    ASSERT_EQ (view.rowPass, (std::array<bool, 3> { true, false, true }));

    // The view is not judged again between the two passes: active changes only the drawing, and
    // the flags must stay as they were.
    for (const bool active : { true, false })
    {
        SCOPED_TRACE (active ? "active" : "inactive");
        view.active = active;
        const auto image = render (view, w, h);
        keep (image, juce::String ("checklist-") + (active ? "active" : "inactive"));
        for (int r = 0; r < 3; ++r)
        {
            // The failed middle row is expected to look the same in both passes; only rows 0 and 2
            // change.
            const bool lit = active && view.rowPass[(size_t) r];
            // Solid 6 px disc when lit; a hollow 6 px ring otherwise (centre stays well).
            EXPECT_TRUE (pixelNear (image, 13, rowCentre (r), lit ? kAccentLight : kWellBg, 8)) << "row " << r;
            // Counts pixels in a 10 px band around the row's centre, to the right of the dot. The
            // tolerance takes in some of the blended edges of the letters.
            const auto labelInk = countNear (image, { 23, (int) (rowCentre (r) - 5), 120, 10 }, lit ? kTextWhite : kTextMuted, 24);
            EXPECT_GT (labelInk, 10) << "row " << r << " label in its colour";
            if (! lit)
            {
                // The blended edges of white letters could pass for muted ink, so an unlit row
                // must also show no white at all.
                EXPECT_EQ (countNear (image, { 23, (int) (rowCentre (r) - 5), 120, 10 }, kTextWhite, 24), 0);
            }
        }
        EXPECT_GT (countNear (image, { 8, 5, 100, 13 }, kTextMuted, 30), 5) << "title ink";
    }
}
