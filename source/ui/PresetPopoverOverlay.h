#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The preset browser that drops down from the header's preset field: factory presets in
// four groups, then the user's presets, and a button that saves the current settings. It
// shows the rows the editor hands it and reports the user's choice; the editor does the rest.
class PresetPopoverOverlay : public juce::Component,
                             private juce::ScrollBar::Listener
{
public:
    struct Row
    {
        bool isHeader = false;
        bool isFactory = true;
        int factoryIndex = -1;
        juce::Colour dotColour;
        juce::String name, subtitle;
    };

    // onChoose: a preset row was clicked (the browser stays open until onClose); onDelete:
    // a user preset's delete mark was clicked (the browser stays open).
    PresetPopoverOverlay (std::function<void (const Row&)> onChoose, std::function<void (const juce::String&)> onDelete,
                          std::function<void()> onSaveRequested, std::function<void()> onClose);

    // The rows to list and the current preset's name (highlighted).
    void setRows (std::vector<Row> rowsToShow, const juce::String& currentName);
    void setAnchorBounds (juce::Rectangle<int> anchor);

    const std::vector<Row>& getRows() const noexcept { return rows; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panel; }
    juce::Rectangle<int> getListBounds() const noexcept { return list; }
    float getScrollOffset() const noexcept { return scrollOffset; }
    // The top of a row in overlay coordinates at the current scroll, and its height.
    int rowTop (int index) const;
    int rowHeight (const Row&) const;
    // The centre of a user row's delete mark, in overlay coordinates.
    juce::Point<int> deleteMarkCentre (int index) const;
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    // Shown whenever the rows are taller than the list: drag it, or scroll with the wheel
    // or the keys (up, down, page up, page down, home, end).
    const juce::ScrollBar& getScrollBar() const noexcept { return scrollBar; }
    // Scrolls so the list's top shows `offset` pixels into the rows (clamped).
    void setScrollOffset (float offset);
    float getMaxScrollOffset() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    struct Hit
    {
        int index = -1;
        bool onDelete = false;
    };
    Hit rowAt (juce::Point<int>) const;
    int contentHeight() const;
    float metricScale() const;
    int headerHeight() const;
    int presetHeight() const;
    int titleBand() const;
    int footerBand() const;
    void paintRow (juce::Graphics&, int index, int top) const;
    void scrollBarMoved (juce::ScrollBar*, double newRangeStart) override;
    void updateScrollBar();

    std::function<void (const Row&)> onChoose;
    std::function<void (const juce::String&)> onDelete;
    std::function<void()> onSaveRequested, onClose;

    std::vector<Row> rows;
    juce::String currentName;
    juce::TextButton saveButton { "+ SAVE CURRENT AS USER PRESET" };
    juce::ScrollBar scrollBar { true };
    juce::Rectangle<int> panel, listArea, list; // the list's area, and the rows' part of it
    int hoverIndex = -1;
    bool hoverDelete = false;
    float scrollOffset = 0.0f;
};
