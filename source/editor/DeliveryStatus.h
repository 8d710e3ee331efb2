#pragma once

#include "editor/EditorFeeds.h"
#include "ui/SpecChecklistView.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// The window's two views of the live delivery check, the status pill and the output card's
// checklist, both read from the rows the processor judged, so they cannot disagree: the
// pill passes exactly when every row does and names the mode that failed otherwise.
namespace DeliveryStatus
{
struct Pill
{
    juce::String text;
    juce::Colour colour;
    bool lit = false; // drawn in the accent colours
};
Pill pillFor (bool masterOn, const EditorFeeds&);

struct Checklist
{
    juce::String title;
    std::array<juce::String, 3> labels;
    std::array<SpecChecklistView::Row, 3> rows;
};
Checklist checklistFor (const EditorFeeds&);
} // namespace DeliveryStatus
