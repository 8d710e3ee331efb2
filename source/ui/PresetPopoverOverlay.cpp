/*
 * Draws a scrollable list of presets in a panel below an anchor, over a dimmed backdrop, and turns
 * clicks into the callbacks given at construction. The panel's height comes from the rows, so
 * setRows has to run before setAnchorBounds for the panel to fit them. Wheel, keys and scroll bar
 * meet in setScrollOffset, which clamps the one shared offset. Painting and hit testing both walk
 * the rows from the list's top less that offset, rounded the same way, so a click lands on the row
 * drawn there.
 */
#include "ui/PresetPopoverOverlay.h"

#include "ui/MarloLookAndFeel.h"
#include "ui/MarloStyle.h"
#include "ui/WidgetStyle.h"

#include <cmath>

namespace
{
int nearest (float v)
{
    return juce::roundToInt (v);
}

} // namespace

PresetPopoverOverlay::PresetPopoverOverlay (std::function<void (const Row&)> choose,
                                            std::function<void (const juce::String&)> remove, std::function<void()> save,
                                            std::function<void()> close)
    : onChoose (std::move (choose)), onDelete (std::move (remove)), onSaveRequested (std::move (save)),
      onClose (std::move (close))
{
    saveButton.setToggleState (true, juce::dontSendNotification);
    saveButton.setClickingTogglesState (false);
    saveButton.onClick = [this] {
        if (onSaveRequested)
            onSaveRequested();
    };
    addAndMakeVisible (saveButton);
    scrollBar.setAutoHide (false);
    scrollBar.setColour (juce::ScrollBar::thumbColourId, kAccentBright.withAlpha ((juce::uint8) 0x99));
    scrollBar.setColour (juce::ScrollBar::trackColourId, kWellBg);
    scrollBar.addListener (this);
    addChildComponent (scrollBar);
    setWantsKeyboardFocus (true);
}

float PresetPopoverOverlay::metricScale() const
{
    const float s = textScaleOf (*this);
    // Row and band heights follow the text scale only from 1 to 1.45: at 0.85 a preset row stays
    // 38 px high, at 1.85 it stops at 55 (38 x 1.45 = 55.1).
    return s < 1.0f ? 1.0f : juce::jmin (s, 1.45f);
}
int PresetPopoverOverlay::headerHeight() const
{
    return nearest (24.0f * metricScale());
}
int PresetPopoverOverlay::presetHeight() const
{
    return nearest (38.0f * metricScale());
}
int PresetPopoverOverlay::titleBand() const
{
    return nearest (32.0f * metricScale());
}
int PresetPopoverOverlay::footerBand() const
{
    return nearest (44.0f * metricScale());
}
int PresetPopoverOverlay::rowHeight (const Row& row) const
{
    return row.isHeader ? headerHeight() : presetHeight();
}

void PresetPopoverOverlay::setRows (std::vector<Row> rowsToShow, const juce::String& current)
{
    rows = std::move (rowsToShow);
    currentName = current;
    hoverIndex = -1;
    // The panel keeps its size here. The bar's limits are refreshed before the offset is applied,
    // because the bar clamps its own range to them.
    updateScrollBar();
    setScrollOffset (scrollOffset);
}

float PresetPopoverOverlay::getMaxScrollOffset() const
{
    return (float) juce::jmax (contentHeight() - list.getHeight(), 0);
}

void PresetPopoverOverlay::setScrollOffset (float offset)
{
    scrollOffset = juce::jlimit (0.0f, getMaxScrollOffset(), offset);
    // Silent, because a notification would come back through scrollBarMoved into this method.
    scrollBar.setCurrentRangeStart (scrollOffset, juce::dontSendNotification);
    repaint();
}

void PresetPopoverOverlay::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    setScrollOffset ((float) newRangeStart);
}

// The bar at the list's right edge, the rows narrowed beside it, whenever they overflow.
void PresetPopoverOverlay::updateScrollBar()
{
    const int barWidth = nearest (8.0f * metricScale());
    const bool overflows = contentHeight() > listArea.getHeight();
    // Row heights don't depend on the width, so narrowing the list cannot change whether it
    // overflows. At scale 1 it gives up 12 px: 8 for the bar and 4 as a gap.
    list = overflows ? listArea.withTrimmedRight (barWidth + 4) : listArea;
    scrollBar.setVisible (overflows);
    scrollBar.setBounds (listArea.withLeft (listArea.getRight() - barWidth));
    scrollBar.setRangeLimits (0.0, (double) juce::jmax (contentHeight(), 1), juce::dontSendNotification);
    scrollBar.setCurrentRange (scrollOffset, (double) list.getHeight(), juce::dontSendNotification);
    scrollBar.setSingleStepSize (presetHeight());
}

int PresetPopoverOverlay::contentHeight() const
{
    int total = 0;
    for (const auto& row : rows)
        total += rowHeight (row);
    return total;
}

void PresetPopoverOverlay::setAnchorBounds (juce::Rectangle<int> anchor)
{
    scrollOffset = 0.0f;
    const int hc = contentHeight();
    const int w = juce::jmin (nearest (340.0f * metricScale()), getWidth() - 24);
    const int maxX = getWidth() - w - 12;
    const int x = maxX < 12 ? 12 : juce::jlimit (12, maxX, anchor.getCentreX() - w / 2);
    const int y = anchor.getBottom() + 6;
    // As tall as the rows want, down to the window's bottom edge less 16 (never under 180).
    const int maxH = juce::jmax (getHeight() - anchor.getBottom() - 16, 180);
    // The 14 covers the 8 px that listArea gives up below plus 6 px of slack, so a panel that gets
    // its wanted height needs no scroll bar. At scale 1, two headers and ten presets take 428 px:
    // wanted is 44 + 32 + 428 + 14 = 518, and the list gets 518 - 32 - 44 - 8 = 434.
    const int wanted = footerBand() + titleBand() + hc + 14;
    const int h = juce::jlimit (180, maxH, wanted);
    panel = { x, y, w, h };
    listArea = { x + 6, y + titleBand() + 10, w - 12, juce::jmax (h - titleBand() - footerBand() - 8, 0) };
    hoverIndex = -1;
    hoverDelete = false;
    // Derives list from the new listArea; the scroll clamp reads its height, so this has to come
    // before setScrollOffset.
    updateScrollBar();
    setScrollOffset (0.0f);
    // Called by hand to place the save button: the panel has moved, but the component's own size
    // need not have changed.
    resized();
}

void PresetPopoverOverlay::resized()
{
    saveButton.setBounds (panel.getX() + 8, panel.getBottom() - footerBand() + 7, panel.getWidth() - 16,
                          footerBand() - 14);
    repaint();
}

int PresetPopoverOverlay::rowTop (int index) const
{
    // The offset keeps its fractions, so small wheel steps add up, and is rounded only when turned
    // into pixels. An index past the end gives the bottom of the last row.
    int top = list.getY() - (int) std::lround (scrollOffset);
    for (int i = 0; i < index && i < (int) rows.size(); ++i)
        top += rowHeight (rows[(size_t) i]);
    return top;
}

juce::Point<int> PresetPopoverOverlay::deleteMarkCentre (int index) const
{
    return { list.getRight() - 16, rowTop (index) + presetHeight() / 2 };
}

PresetPopoverOverlay::Hit PresetPopoverOverlay::rowAt (juce::Point<int> p) const
{
    if (! list.contains (p))
        return {};
    int top = list.getY() - (int) std::lround (scrollOffset);
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        const int h = rowHeight (row);
        if (p.y >= top && p.y < top + h)
        {
            // A header answers like empty space: no hover, no hand cursor and no click.
            if (row.isHeader)
                return {};
            const int markTop = top + (h - 20) / 2;
            // The same 20 px square that paintRow draws the mark in, from 26 to 6 px off the
            // list's right edge. In a 38 px row it starts 9 px below the row's top. Factory rows
            // have no mark.
            const bool onDeleteMark = ! row.isFactory && p.x >= list.getRight() - 26 && p.x < list.getRight() - 6 && p.y >= markTop && p.y < markTop + 20;
            return { i, onDeleteMark };
        }
        top += h;
    }
    return {};
}

void PresetPopoverOverlay::mouseMove (const juce::MouseEvent& e)
{
    const auto hit = rowAt (e.getPosition());
    setMouseCursor (hit.index >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (hit.index != hoverIndex || hit.onDelete != hoverDelete)
    {
        hoverIndex = hit.index;
        hoverDelete = hit.onDelete;
        repaint();
    }
}

void PresetPopoverOverlay::mouseExit (const juce::MouseEvent&)
{
    hoverIndex = -1;
    repaint();
}

void PresetPopoverOverlay::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    setScrollOffset (scrollOffset - 140.0f * wheel.deltaY);
}

bool PresetPopoverOverlay::keyPressed (const juce::KeyPress& key)
{
    // A page is one row short of the list's height, so a row of the previous view stays in sight;
    // the minimum of 1 px covers a list no taller than a row.
    const float row = (float) presetHeight(), page = (float) juce::jmax (list.getHeight() - presetHeight(), 1);
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        setScrollOffset (scrollOffset - row);
    else if (code == juce::KeyPress::downKey)
        setScrollOffset (scrollOffset + row);
    else if (code == juce::KeyPress::pageUpKey)
        setScrollOffset (scrollOffset - page);
    else if (code == juce::KeyPress::pageDownKey)
        setScrollOffset (scrollOffset + page);
    else if (code == juce::KeyPress::homeKey)
        setScrollOffset (0.0f);
    else if (code == juce::KeyPress::endKey)
        setScrollOffset (getMaxScrollOffset());
    else
        return false;
    // A scroll key counts as handled even when the list cannot move further; other keys return
    // false and go on to the parent component.
    return true;
}

void PresetPopoverOverlay::mouseDown (const juce::MouseEvent& e)
{
    if (! panel.contains (e.getPosition()))
    {
        if (onClose)
            onClose();
        return;
    }
    const auto hit = rowAt (e.getPosition());
    if (hit.index < 0)
        return;
    // A copy: the callbacks may replace the rows.
    const auto row = rows[(size_t) hit.index];
    if (hit.onDelete)
    {
        if (onDelete)
            onDelete (row.name);
        return;
    }
    // onChoose must not destroy this object, because onClose is read after it returns.
    if (onChoose)
        onChoose (row);
    if (onClose)
        onClose();
}

void PresetPopoverOverlay::paintRow (juce::Graphics& g, int index, int top) const
{
    const auto& row = rows[(size_t) index];
    const int lx = list.getX(), lw = list.getWidth();
    if (row.isHeader)
    {
        g.setFont (makeUiFont (10.5f, true, textScaleOf (*this)).withExtraKerningFactor (0.09f));
        g.setColour (kTextMuted);
        g.drawText (row.name, lx + 8, top + 4, lw - 16, headerHeight() - 4, juce::Justification::centredLeft, true);
        return;
    }
    // For a 38 px row the fill is 35 px high, leaving a 3 px gap that rowAt still counts as part
    // of the row. The name gets n = 19 (0.54 x 35 = 18.9) and the subtitle 35 - 19 - 2 = 14.
    const int hp = presetHeight(), a = hp - 3, n = nearest (0.54f * (float) a);
    // Matched by name, so rows that share the current name all light up; this look wins over the
    // hover one.
    const bool current = row.name == currentName;
    const juce::Rectangle<float> area ((float) lx, (float) top, (float) lw, (float) a);
    if (current)
    {
        g.setGradientFill (juce::ColourGradient (kAccent.withAlpha ((juce::uint8) 0x47), area.getTopLeft(),
                                                 kAccentDim.withAlpha ((juce::uint8) 0x1F), area.getBottomLeft(),
                                                 false));
        g.fillRoundedRectangle (area, 7.0f);
        WidgetStyle::outline (g, area, kAccent.withAlpha ((juce::uint8) 0x7A), 7.0f);
    }
    else if (index == hoverIndex)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0E));
        g.fillRoundedRectangle (area, 7.0f);
    }
    g.setColour (row.dotColour);
    // Puts the 6 px dot's centre at n / 2 + 1, level with the middle of the name, whose box starts
    // 1 px down.
    g.fillEllipse ((float) (lx + 9), (float) top + (float) n / 2.0f - 2.0f, 6.0f, 6.0f);

    // The text starts 21 px in, so 7 px stay free on the right, or 27 with a delete mark, whose
    // box begins 26 px from that edge.
    const int textW = lw - 28 - (row.isFactory ? 0 : 20);
    g.setFont (makeUiFont (12.2f, true, textScaleOf (*this)));
    g.setColour (current ? kTextWhite : kTextPrimary);
    g.drawFittedText (row.name, lx + 21, top + 1, textW, n, juce::Justification::centredLeft, 1);
    g.setFont (makeUiFont (10.2f, false, textScaleOf (*this)));
    g.setColour (current ? kAccentLight : kTextMuted);
    g.drawFittedText (row.subtitle, lx + 21, top + n, textW, a - n - 2, juce::Justification::centredLeft, 1);

    if (! row.isFactory)
    {
        g.setFont (makeUiFont (12.0f, true, textScaleOf (*this)));
        g.setColour (index == hoverIndex && hoverDelete ? kClipRed : kTextMuted);
        g.drawText (juce::String::charToString ((juce::juce_wchar) 0x00D7), // a multiplication sign
                    list.getRight() - 26, top + (hp - 20) / 2, 20, 20, juce::Justification::centred);
    }
}

void PresetPopoverOverlay::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x5C));
    const auto p = panel.toFloat();
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x8C));
    g.fillRoundedRectangle (p.translated (0.0f, 8.0f), 11.0f);
    g.setColour (kPanelBg);
    g.fillRoundedRectangle (p, 11.0f);
    WidgetStyle::outline (g, p, kAccent.withAlpha ((juce::uint8) 0x66), 11.0f);

    const int x = panel.getX(), y = panel.getY(), w = panel.getWidth(), h = panel.getHeight();
    g.setFont (makeUiFont (12.0f, true, textScaleOf (*this)).withExtraKerningFactor (0.08f));
    g.setColour (kTextSecondary);
    g.drawText ("PRESET LIBRARY", x + 12, y, w - 24, titleBand(), juce::Justification::centredLeft, true);
    g.setFont (makeMonoFont (10.5f, false, textScaleOf (*this)));
    g.setColour (kTextMuted);
    g.drawText (".mrlpreset", x + 12, y, w - 24, titleBand(), juce::Justification::centredRight, true);

    g.setColour (kHairline);
    g.fillRect (x + 1, y + titleBand() - 1, w - 2, 1);
    g.fillRect (x + 1, y + h - footerBand(), w - 2, 1);

    // Rows at the list's edges may stick out of it; the clip cuts them off there until the end of
    // this scope.
    juce::Graphics::ScopedSaveState clip (g);
    g.reduceClipRegion (list);
    int top = list.getY() - (int) std::lround (scrollOffset);
    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const int rh = rowHeight (rows[(size_t) i]);
        // Skipping a row saves only its drawing; its height still counts towards the next row's
        // top.
        if (top + rh >= list.getY() && top < list.getBottom())
            paintRow (g, i, top);
        top += rh;
    }
}
