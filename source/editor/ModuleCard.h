#pragma once

#include "editor/CardControls.h"
#include "editor/CardGeometry.h"
#include "editor/EditorFeeds.h"

#include <juce_audio_processors/juce_audio_processors.h>

// One module's card: its title (the module's switch), its controls and widgets, their
// places in both views as a pure function of the card's size and the window's text scale,
// its refresh from the published values, and what it adds to the window's backdrop. The
// editor draws the card's frame behind it and places it; everything inside is the card's.
class ModuleCard : public juce::Component
{
public:
    using Rect = juce::Rectangle<int>;

    // The title row and the content area below it, in the card's coordinates: an 11 px
    // margin at the sides, 9 at top and bottom, the title 27 high (more at a text scale
    // above 1), then `titleGap`.
    struct Frame
    {
        Rect title, content;
    };
    static Frame frameFor (Rect bounds, int titleGap, float textScale = 1.0f) noexcept;

    ModuleCard (juce::AudioParameterBool& moduleSwitch, const juce::String& name, const juce::String& tip,
                juce::UndoManager& undo, int titleGap);

    // Shows the view's controls, relabels what differs by view, and lays the card out.
    void setFineTuneView (bool fineTuneView);
    bool isFineTuneView() const noexcept { return showingFineTune; }
    // The window's text scale; the card lays itself out again when it changes.
    void setTextScale (float scale);

    bool isOn() const { return title.getToggleState(); }
    // Whether the editor draws the card lit: its module runs and the master switch is on.
    virtual bool isLit (bool masterOn, const EditorFeeds&) const { return masterOn && isOn(); }
    // One refresh tick: enabled states, readouts, lights and the widgets' fields.
    virtual void refresh (const EditorFeeds&, bool masterOn) = 0;
    // What the card adds to the window's backdrop under its controls, in its own
    // coordinates, and a text that changes whenever that drawing does.
    virtual void paintBackdrop (juce::Graphics&, const EditorFeeds&) const {}
    virtual juce::String backdropState (const EditorFeeds&) const { return {}; }

    void resized() final;

    ModuleSwitch title;

protected:
    virtual void showView (bool fineTuneView) = 0;
    // Places the controls inside `content` (the card's coordinates).
    virtual void layOut (Rect content, bool fineTuneView, float textScale) = 0;

    // Adds a control; the window repaints whole on every tick, so a control whose look has
    // not changed is drawn from its cached image.
    void addControl (juce::Component& control);
    // Shows `simpleOnly` in the simple view and `fineOnly` in the fine-tune view.
    static void showIn (bool fineTuneView, std::initializer_list<juce::Component*> simpleOnly,
                        std::initializer_list<juce::Component*> fineOnly);

private:
    int titleGap;
    bool showingFineTune = false;
    float textScale = 1.0f;
};

// Writes a readout's text and colour (no notification), and a button's light.
void setReadout (juce::Label&, const juce::String& text, juce::Colour);
void setLit (juce::Button&, bool lit);
// The width a readout needs for `widest`, its longest text, at the text scale.
int readoutWidthFor (const juce::String& widest, float textScale);
// "-inf" at -95 dB and below, else one decimal; then the unit.
juce::String levelText (float db, const juce::String& unit);
// A reduction as "-x.x" and the unit ("0.0" when it rounds to nothing).
juce::String reductionText (float db, const char* unit);

// Writes a widget's field and tells whether it changed. A widget is repainted only when
// one of its fields changed, so a window whose values hold still paints nothing.
template <typename T>
bool changeField (T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
