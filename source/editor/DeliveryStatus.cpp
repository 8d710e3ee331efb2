/*
 * Turns the delivery check stored in an EditorFeeds into the texts, colours and row states that
 * the status pill and the checklist draw. Both functions work only from their arguments and keep
 * nothing between calls, so the same feeds give the same result. Each relies on deliveryCurrent()
 * to tell a verdict on the selected mode from one that is missing or belongs to another mode.
 */
#include "editor/DeliveryStatus.h"

#include "processor/LevelModes.h"
#include "ui/MarloStyle.h"

#include <algorithm>
#include <cmath>

namespace DeliveryStatus
{
namespace
{
juce::String modeName (int mode) { return LevelModes::names[(size_t) std::clamp (mode, 0, 3)]; }

// "-inf" from -95 dB down, as every level readout shows it; else a whole number.
juce::String floorText (float dB)
{
    // The cut comes before rounding: -95.0 reads "-inf", while -94.6 rounds to "-95".
    return dB <= -95.0f ? juce::String ("-inf") : juce::String ((int) std::lround (dB));
}
// "TP ≤ -1.0": a limit as the checklist writes it.
juce::String lessOrEqual (const char* what, float limit, int decimals)
{
    return juce::String (what) + juce::String::fromUTF8 (" \xe2\x89\xa4 ")
         + (decimals == 0 ? juce::String ((int) limit) : juce::String (limit, decimals));
}
} // namespace

Pill pillFor (bool masterOn, const EditorFeeds& f)
{
    // The order decides: bypass outranks any verdict, and PASS or FAIL appears only once the
    // verdict is current.
    if (! masterOn)
        return { "BYPASSED", kTextMuted, false };
    if (! f.deliveryCurrent())
        return { "ANALYZING...", kTextSecondary, false };
    const auto mode = modeName (f.levelMode);
    if (f.specPass)
        return { juce::String::fromUTF8 ("\xe2\x9c\x93 ") + mode + " PASS", kTextWhite, true };
    return { juce::String::fromUTF8 ("\xe2\x9c\x97 ") + mode + " FAIL", kWarnAmber, false };
}

Checklist checklistFor (const EditorFeeds& f)
{
    using namespace DeliveryTargets;
    const int mode = std::clamp (f.levelMode, 0, 3);
    Checklist c;
    c.title = modeName (mode) + " SPEC";
    if (mode == 0)
    {
        c.labels = { "RMS " + juce::String ((int) acxMinRmsDb) + ".." + juce::String ((int) acxMaxRmsDb) + " dB",
                     lessOrEqual ("TP", acxMaxPeakDbtp, 1) + " dBTP", lessOrEqual ("FLR", acxMaxFloorDb, 0) + " dB" };
    }
    else
    {
        const auto& target = loudnessFor (mode);
        c.labels = { "LUFS " + juce::String (target.lufs, 1) + juce::String::fromUTF8 (" \xc2\xb1") // plus-minus
                         + juce::String (liveWindowLu, 1),
                     lessOrEqual ("TP", target.ceilingDbtp, 1) + " dBTP", "FLR " + floorText (f.noiseFloorDb) + " dB" };
    }
    // Without a current verdict a demanded row shows as fails even if its published flag is true,
    // so a pass earned in another mode never carries over.
    const bool judged = f.deliveryCurrent();
    for (int row = 0; row < 3; ++row)
    {
        using Row = SpecChecklistView::Row;
        c.rows[(size_t) row] = ! liveRowDemanded (mode, row)          ? Row::shown
                             : judged && f.deliveryRows[(size_t) row] ? Row::passes
                                                                      : Row::fails;
    }
    return c;
}
} // namespace DeliveryStatus
