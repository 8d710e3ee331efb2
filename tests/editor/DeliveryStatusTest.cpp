/*
 * Follows one delivery verdict from its figures to what the user reads. Each table case is judged
 * by the processor's own live check, and the result is turned into checklist rows and a status
 * pill, first directly and then through an open editor. The expected rows, texts and colours are
 * written out by hand, so a change in either the judging or the display shows up. A verdict
 * carries the mode it was judged for, and it counts only while that is also the mode on show.
 */
#include "EditorCards.h"
#include "PublishedMeters.h"

#include "editor/DeliveryStatus.h"
#include "processor/LevelModes.h"
#include "processor/ParameterIds.h"
#include "support/ProcessorHarness.h"
#include "ui/MarloStyle.h"

#include <gtest/gtest.h>

// The verdict table: a level mode and a reading of the output, judged by the processor's
// live check, give the checklist's rows and the status pill. Expected values from the
// delivery figures: ACX RMS -23..-18 dB, -3 dBTP, floor -60 dB; podcast, commercial and promo
// -16 / -14 / -12 LUFS within 2.5 LU, -1 / -1 / -0.8 dBTP, their floor shown, not judged.
namespace
{
using Row = SpecChecklistView::Row;
// A shown row is neither a pass nor a failure: it is the floor reading in the modes that do not
// judge it.
constexpr auto P = Row::passes, F = Row::fails, S = Row::shown;

// The level is an RMS figure for mode 0 and a loudness figure for modes 1 to 3, as the row labels
// show. Several cases sit on a limit to fix that limits are inclusive: -18 dB RMS, a -60 dB floor
// and promo's -0.8 dBTP all pass, while -2.94 dBTP fails against -3.
struct Case
{
    const char* name;
    int mode;
    float levelDb, peakDb, floorDb;
    bool signal;
    std::array<Row, 3> rows;
    const char* pill; // UTF-8
    // The plus-minus labels are split into two literals because a hex escape takes in every hex
    // digit that follows: written as one, the 2 of 2.5 would join the escape before it. The
    // unjudged floor is a rounded reading, so -41.6 becomes -42 dB, and -95 is written as -inf.
    std::array<const char*, 3> labels;
};

// clang-format off
const Case kCases[] = {
    { "ACX passing", 0, -20.0f, -3.5f, -65.0f, true, { P, P, P }, "\xe2\x9c\x93 ACX PASS", { "RMS -23..-18 dB", "TP \xe2\x89\xa4 -3.0 dBTP", "FLR \xe2\x89\xa4 -60 dB" } },
    { "ACX with a room too loud", 0, -20.0f, -3.5f, -55.0f, true, { P, P, F }, "\xe2\x9c\x97 ACX FAIL", { "RMS -23..-18 dB", "TP \xe2\x89\xa4 -3.0 dBTP", "FLR \xe2\x89\xa4 -60 dB" } },
    { "ACX -2.94 dBTP", 0, -18.0f, -2.94f, -60.0f, true, { P, F, P }, "\xe2\x9c\x97 ACX FAIL", { "RMS -23..-18 dB", "TP \xe2\x89\xa4 -3.0 dBTP", "FLR \xe2\x89\xa4 -60 dB" } },
    { "ACX too quiet", 0, -24.0f, -10.0f, -70.0f, true, { F, P, P }, "\xe2\x9c\x97 ACX FAIL", { "RMS -23..-18 dB", "TP \xe2\x89\xa4 -3.0 dBTP", "FLR \xe2\x89\xa4 -60 dB" } },
    { "podcast on target with a noisy room", 1, -17.5f, -1.05f, -41.6f, true, { P, P, S }, "\xe2\x9c\x93 PODCAST PASS", { "LUFS -16.0 \xc2\xb1" "2.5", "TP \xe2\x89\xa4 -1.0 dBTP", "FLR -42 dB" } },
    { "podcast 3 LU quiet", 1, -19.0f, -3.0f, -70.0f, true, { F, P, S }, "\xe2\x9c\x97 PODCAST FAIL", { "LUFS -16.0 \xc2\xb1" "2.5", "TP \xe2\x89\xa4 -1.0 dBTP", "FLR -70 dB" } },
    { "commercial over its peak", 2, -14.0f, -0.9f, -95.0f, true, { P, F, S }, "\xe2\x9c\x97 COMMERCIAL FAIL", { "LUFS -14.0 \xc2\xb1" "2.5", "TP \xe2\x89\xa4 -1.0 dBTP", "FLR -inf dB" } },
    { "promo", 3, -12.5f, -0.8f, -60.0f, true, { P, P, S }, "\xe2\x9c\x93 PROMO PASS", { "LUFS -12.0 \xc2\xb1" "2.5", "TP \xe2\x89\xa4 -0.8 dBTP", "FLR -60 dB" } },
    { "no signal: nothing judged", 1, -16.0f, -3.0f, -70.0f, false, { F, F, S }, "ANALYZING...", { "LUFS -16.0 \xc2\xb1" "2.5", "TP \xe2\x89\xa4 -1.0 dBTP", "FLR -70 dB" } },
    { "ACX without signal", 0, -20.0f, -3.5f, -65.0f, false, { F, F, F }, "ANALYZING...", { "RMS -23..-18 dB", "TP \xe2\x89\xa4 -3.0 dBTP", "FLR \xe2\x89\xa4 -60 dB" } },
};
// clang-format on

EditorFeeds feedsFor (const Case& c)
{
    // The verdict is computed and not typed into the table, so the rows and pill are tested
    // together with the rules that feed them. Its mode travels along with the row results.
    const auto verdict = DeliveryTargets::judgeLive (c.mode, c.levelDb, c.peakDb, c.floorDb, c.signal);
    EditorFeeds f;
    f.levelMode = c.mode;
    f.outputDb = c.levelDb;
    f.truePeakDb = c.peakDb;
    f.noiseFloorDb = c.floorDb;
    f.specPass = verdict.pass;
    f.deliveryJudged = verdict.judged;
    f.deliveryMode = verdict.levelMode;
    f.deliveryRows = verdict.rowPass;
    return f;
}

// Looks for failures and not for passes, so a row that is only shown does not hold the pill back:
// a podcast with a noisy room still passes.
bool allRowsPass (const std::array<Row, 3>& rows)
{
    return std::all_of (rows.begin(), rows.end(), [] (Row r) { return r != Row::fails; });
}
} // namespace

TEST (DeliveryStatus, RowsAndPillFromTheLiveVerdictAgree)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        const auto f = feedsFor (c);
        const auto checklist = DeliveryStatus::checklistFor (f);
        EXPECT_EQ (checklist.title, juce::String (LevelModes::names[(size_t) c.mode]) + " SPEC");
        EXPECT_EQ (checklist.rows, c.rows);
        for (size_t r = 0; r < 3; ++r)
            EXPECT_EQ (checklist.labels[r], juce::String::fromUTF8 (c.labels[r])) << "row " << r;

        const auto pill = DeliveryStatus::pillFor (true, f);
        EXPECT_EQ (pill.text, juce::String::fromUTF8 (c.pill));
        // The pill passes exactly when every judged row does.
        EXPECT_EQ (pill.lit, c.signal && allRowsPass (c.rows));
        // Three states: secondary text while there is no signal, white for a pass, amber for a
        // failure.
        EXPECT_EQ (pill.colour, ! c.signal ? kTextSecondary : pill.lit ? kTextWhite
                                                                       : kWarnAmber);

        // The same feeds with the first argument false: bypass wins over any verdict, including a
        // passing one.
        const auto bypassed = DeliveryStatus::pillFor (false, f);
        EXPECT_EQ (bypassed.text, "BYPASSED");
        EXPECT_FALSE (bypassed.lit);
    }
}

// Rows judged for another mode than the one shown (the mode just changed) judge nothing yet.
TEST (DeliveryStatus, RowsOfAnotherModeAreNotShownAsItsVerdict)
{
    // Only the mode on show changes; the verdict still belongs to ACX with three passes. The
    // judged podcast rows must not inherit them, and the floor turns into a shown row.
    auto f = feedsFor (kCases[0]); // ACX passing
    f.levelMode = 1;
    EXPECT_EQ (DeliveryStatus::pillFor (true, f).text, "ANALYZING...");
    EXPECT_EQ (DeliveryStatus::checklistFor (f).rows, (std::array<Row, 3> { F, F, S }));
}

// The window shows the processor's one verdict: the pill and the checklist of an open
// editor, from values the processor published.
TEST (DeliveryStatus, TheWindowsPillAndChecklistShowThePublishedVerdict)
{
    ProcessorHarness h;
    // One editor serves all the cases, so each refresh has to replace what the previous case
    // displayed.
    auto editor = std::make_unique<MarloEditor> (h.processor);
    editor->setFineTuneView (true);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        // The parameter gets the mode that the published verdict was judged for. If they differed,
        // the pill would read ANALYZING... as in the test above.
        h.setParameter (ParamId::levelMode, (float) c.mode);
        const auto f = feedsFor (c);
        publishMeters (h.processor, [&] (MeterSnapshot& m) {
            m.outputDb = c.levelDb;
            m.truePeakDb = c.peakDb;
            m.noiseFloorDb = c.floorDb;
            m.deliveryPass = f.specPass;
            m.deliveryJudged = f.deliveryJudged;
            m.deliveryMode = f.deliveryMode;
            m.deliveryRows = f.deliveryRows;
        });
        // The refresh is called by hand, so the test needs no running message loop and reads the
        // labels straight after the update.
        editor->timerCallback();
        juce::Label* status = nullptr;
        // The status label is recognised by its bounds in the current layout, so no other child
        // label may share exactly that rectangle.
        for (auto* child : editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getBounds() == editor->currentLayout().statusLabel)
                status = label;
        ASSERT_NE (status, nullptr);
        EXPECT_EQ (status->getText(), juce::String::fromUTF8 (c.pill));
        const auto& checklist = editor->outputCard().checklist;
        EXPECT_EQ (checklist.rows, c.rows);
        EXPECT_EQ (checklist.rowLabel[0], juce::String::fromUTF8 (c.labels[0]));
    }
    // The processor must be told before the editor is destroyed, which happens when the pointer
    // leaves scope just after this.
    h.processor.editorBeingDeleted (editor.get());
}
