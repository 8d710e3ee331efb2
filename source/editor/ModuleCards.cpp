/*
 * Creates, styles, places and updates the controls on the module cards, as children of the editor
 * component it is given. build() comes first: it stores the pointers to the editor's own drawing
 * widgets, then wires clicks and parameter attachments. After that applyView() decides which
 * controls the simple or fine view shows, layOut() gives them bounds, and refresh() writes texts,
 * colours and lit states from a snapshot of feed values. User input runs the other way, through
 * the attachments and EditorActions, so a button set up by styleButton() lights only once a later
 * refresh() reads the new value back. Visibility and bounds are chosen separately, so applyView()
 * and layOut() need the same view flag.
 */
#include "editor/ModuleCards.h"

#include "dsp/SpectralDenoiser.h"
#include "processor/ParameterIds.h"
#include "ui/MarloStyle.h"

#include <algorithm>
#include <cmath>

namespace
{
// Needed for text outside ASCII, because juce::String's plain char constructor expects ASCII only.
juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

// Levels at or below -95 dB read as silence: -95.0 gives "-inf dB", while -23.04 with " LUFS"
// gives "-23.0 LUFS". The unit brings its own leading space.
juce::String levelText (float db, const juce::String& unit)
{
    return (db <= -95.0f ? juce::String ("-inf") : juce::String (db, 1)) + unit;
}

juce::String reductionText (float db, const char* unit) { return "-" + juce::String (db, 1) + unit; }

// JUCE repaints a label only when its text or colour really changes, so calling this on every tick
// leaves the cached image of an unchanged readout alone.
void setReadout (juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, colour);
}

// Shows a state without firing the button's click handler; with a notification, a refresh could
// act like a user's click.
void setLit (juce::Button& button, bool lit) { button.setToggleState (lit, juce::dontSendNotification); }

void setEnabledAll (std::initializer_list<juce::Component*> components, bool enabled)
{
    for (auto* c : components)
        c->setEnabled (enabled);
}

// The position in these two tables is the mode number: buildLevel() passes it to applyLevelMode(),
// and refresh() compares it with the feed's levelMode. Reordering one table means reordering the
// other and modeBases too.
constexpr const char* kModeNames[] = { "ACX", "PODCAST", "COMMERCIAL", "PROMO" };
constexpr const char* kModeTips[] = {
    "Sets loudness and peak limits to match Audible / ACX audiobook requirements.",
    "Sets smooth, balanced loudness ideal for podcasts and spoken-word shows.",
    "Adds extra punch and forward loudness suited for commercial voiceovers.",
    "Maximum broadcast energy and loudness for radio promos and imaging.",
};
// The position here is the value written to the limiter speed parameter, so 0 is AUTO, 1 is FAST
// and 2 is SMOOTH.
constexpr const char* kSpeedNames[] = { "AUTO", "FAST", "SMOOTH" };
constexpr const char* kSpeedTips[] = {
    "Balanced automatic safety response for most voiceovers.",
    "Faster recovery for punchy commercials and high-energy reads.",
    "Extra-gentle recovery for natural audiobooks and intimate narration.",
};
// The de-ess voice buttons aim the band here; a frequency within 400 Hz lights the button.
constexpr float kMaleHz = 6000.0f, kFemaleHz = 7500.0f, kVoiceLightHz = 400.0f;
} // namespace

// Only keeps the two references, since the editor passes itself while it is still being
// constructed. No child is added until build(), and both objects must outlive this one.
ModuleCards::ModuleCards (juce::Component& editorToFill, EditorActions& editorActions)
    : editor (editorToFill), actions (editorActions)
{
}

// Meant to run once: attachments are appended to their lists, so a second call would bind the same
// controls to their parameters again.
void ModuleCards::build (const Widgets& w)
{
    // Must come before the card builders, because buildDeess() already reads the stored pad
    // pointer.
    widgets = w;
    buildDeclick();
    buildDenoise();
    buildToneEq();
    buildLevel();
    buildDeess();
    buildPause();
    buildOutput();

    // The window repaints whole on every refresh tick; a control whose look has not changed
    // is then drawn from its cached image instead of again from gradients and text.
    for (auto* control : controls())
        control->setBufferedToImage (true);
}

// The controls that get a cached image; a new control has to be added here to be cached.
// limiterMeter is left out, as refreshOutput() repaints it on every call and a cache would be
// redrawn just as often. The pointers refer to members, so they are valid only while this object
// lives.
std::vector<juce::Component*> ModuleCards::controls()
{
    std::vector<juce::Component*> all { &declickSens, &declickReduce, &declickHf, &declickListen, &clicksReadout,
                                        &captureButton, &profileStatus, &saveProfile, &loadProfile, &denoiseDepth,
                                        &denoiseReadout, &eqClean, &eqDeMud, &eqPresence, &eqAir,
                                        &eqHpf, &eqDeMudDb, &eqPresenceDb, &eqAirDb, &resetCurve,
                                        &loudnessReadout, &modeReadout, &target, &density, &attack,
                                        &release, &grReadout, &maleButton, &femaleButton, &deessAmount,
                                        &deessFreq, &deessWidth, &deessListen, &deessReadout, &gateThreshold,
                                        &gateRange, &gateRelease, &pauseReadout, &ceiling, &trim,
                                        &ceilingCaption, &peakCaption, &ceilingReadout, &peakReadout, &speedCaption,
                                        &limiterCaption, &limiterReadout };
    for (auto& b : modeButtons)
        all.push_back (&b);
    for (auto& b : speedButtons)
        all.push_back (&b);
    return all;
}

//== styles ==================================================================
void ModuleCards::setDefaultReturn (juce::Slider& slider, const char* parameterId)
{
    // getDefaultValue() is normalised to 0..1 while the slider works in real units, hence the
    // conversion: on a linear 0 to 100 range, a stored default of 0.5 returns the slider to 50. An
    // Alt-click resets in the same way as a double click.
    if (auto* p = actions.parameters().getParameter (parameterId))
        slider.setDoubleClickReturnValue (true, p->convertFrom0to1 (p->getDefaultValue()), juce::ModifierKeys::altModifier);
}

// Common set-up for the horizontal sliders. The title is kept as a component property instead of a
// label or text box, so a view change can swap it later, as applyView() does for declickSens.
void ModuleCards::styleGlassBar (juce::Slider& slider, const juce::String& title, const char* parameterId,
                                 const juce::String& tip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    slider.getProperties().set (UiProperty::barTitle, title);
    slider.setTooltip (tip);
    setDefaultReturn (slider, parameterId);
    // addChildComponent() leaves visibility as it finds it, so this call is what makes the slider
    // show.
    slider.setVisible (true);
    editor.addChildComponent (slider);
    attach (slider, parameterId);
}

// A control whose parameter the tree lacks stays unbound rather than failing.
void ModuleCards::attach (juce::Slider& slider, const char* parameterId)
{
    // Creating the attachment gives the slider the parameter's range and current value. An unbound
    // slider keeps its default range, and moving it changes no parameter.
    if (actions.parameters().getParameter (parameterId) != nullptr)
        sliderAttachments.push_back (std::make_unique<SliderAttachment> (actions.parameters(), parameterId, slider));
}

// For buttons that hold an on/off parameter. Momentary and one-of-several buttons use
// styleButton() instead and get their lit state from refresh().
void ModuleCards::styleToggle (juce::TextButton& button, const juce::String& text, const char* parameterId,
                               const juce::String& tip, bool warn)
{
    button.setButtonText (text);
    // The attachment copies the toggle state to the parameter after a click, so the click itself
    // has to flip that state; otherwise the parameter would never change.
    button.setClickingTogglesState (true);
    button.setTooltip (tip);
    if (warn)
        button.getProperties().set (UiProperty::warnStyle, true);
    editor.addAndMakeVisible (button);
    if (actions.parameters().getParameter (parameterId) != nullptr)
        buttonAttachments.push_back (std::make_unique<ButtonAttachment> (actions.parameters(), parameterId, button));
}

// Clicks do not toggle these buttons. The caller assigns onClick, and any lit state is set through
// setLit().
void ModuleCards::styleButton (juce::TextButton& button, const juce::String& text, const juce::String& tip)
{
    button.setButtonText (text);
    button.setTooltip (tip);
    editor.addAndMakeVisible (button);
}

// Captions are centred by default; a caller that wants another justification has to set it after
// this call, as buildOutput() does for speedCaption.
void ModuleCards::styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, kTextMuted);
    label.setFont (makeUiFont (9.5f, true).withExtraKerningFactor (0.08f));
    editor.addAndMakeVisible (label);
}

// The colour is mostly a starting value, since refresh() recolours readouts as modules go on and
// off. modeReadout is the exception: refresh() changes only its text, so it keeps the colour given
// here.
void ModuleCards::styleReadout (juce::Label& label, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (makeMonoFont (11.0f, true));
    editor.addAndMakeVisible (label);
}

//== the cards, in the order of their controls ==================================
void ModuleCards::buildDeclick()
{
    styleGlassBar (declickSens, "STRENGTH", ParamId::declickSens,
                   "Controls how easily Marlo spots mouth clicks. Higher catches more clicks; lower leaves natural voice "
                   "untouched.");
    styleGlassBar (declickReduce, "MAX REDUCE", ParamId::declickReduce,
                   "Sets how strongly each detected mouth click gets turned down.");
    styleGlassBar (declickHf, "HF FOCUS", ParamId::declickHf,
                   "Focuses click removal more on bright, crisp ticks if lower clicks sound affected.");
    styleToggle (declickListen, utf8 ("LISTEN \xce\x94"), ParamId::declickListen,
                 "Lets you hear ONLY the mouth clicks being removed so you can check the strength.", true);
    styleReadout (clicksReadout, kTextMuted);
}

void ModuleCards::buildDenoise()
{
    styleButton (captureButton, "CAPTURE NOISE",
                 "1. Press this and play 2-3 seconds of quiet room tone.\n2. Press STOP so Marlo learns what noise to "
                 "remove.");
    // One button both starts and stops a capture; refreshNoiseLearning() changes its text and lit
    // state to match what the feed reports.
    captureButton.onClick = [this] { actions.pressCapture(); };
    styleReadout (profileStatus, kTextMuted);
    profileStatus.setFont (makeUiFont (9.8f, true));
    styleButton (saveProfile, "SAVE", "Save your learned room-noise profile to reuse on future recordings in this room.");
    // True asks for a save and false for a load. The callback is looked up at click time, so it
    // may be assigned after build(), and while it is empty a click does nothing.
    saveProfile.onClick = [this] { if (onProfileFileButton) onProfileFileButton (true); };
    styleButton (loadProfile, "LOAD", "Load a previously saved room-noise profile for this recording space.");
    loadProfile.onClick = [this] { if (onProfileFileButton) onProfileFileButton (false); };
    styleGlassBar (denoiseDepth, "DEPTH", ParamId::denoiseDepth,
                   "Sets how strongly background noise is reduced. Higher cleans louder hum/hiss; lower sounds extra "
                   "natural.");
    styleReadout (denoiseReadout, kAccentBright);
}

// Each band has a switch and a slider on separate parameters. applyView() shows the switches in
// the simple view and the sliders in the fine view, but a hidden control stays bound and keeps
// following its parameter.
void ModuleCards::buildToneEq()
{
    styleToggle (eqClean, "CLEAN HPF", ParamId::eqClean,
                 "Removes low rumble like air conditioning, footsteps, or desk bumps.", false);
    styleToggle (eqDeMud, "DE-MUD", ParamId::eqDeMud,
                 "Trims boxy or boomy thickness so your voice sounds clearer and less muddy.", false);
    styleToggle (eqPresence, "PRESENCE", ParamId::eqPresence,
                 "Adds gentle clarity so your words cut through and sound easy to understand.", false);
    styleToggle (eqAir, "AIR", ParamId::eqAir,
                 "Adds a touch of top-end brightness and polish, like a high-end studio mic.", false);
    styleGlassBar (eqHpf, "HPF CUTOFF", ParamId::eqHpfHz,
                   "Adjusts how much deep low rumble gets trimmed below your voice.");
    styleGlassBar (eqDeMudDb, "DE-MUD CUT", ParamId::eqDeMudDb,
                   "Adjusts how much boxy/boomy sound is dipped out of the lower middle.");
    styleGlassBar (eqPresenceDb, "PRESENCE", ParamId::eqPresenceDb, "Adjusts how much extra vocal clarity is added.");
    styleGlassBar (eqAirDb, "AIR SHELF", ParamId::eqAirDb, "Adjusts how much silky brightness is added at the very top.");
    styleButton (resetCurve, "RESET CURVE", "Resets all Tone EQ sliders back to their balanced starting point.");
    resetCurve.onClick = [this] { actions.resetToneCurve(); };
}

void ModuleCards::buildLevel()
{
    for (int mode = 0; mode < 4; ++mode)
    {
        auto& button = modeButtons[(size_t) mode];
        styleButton (button, kModeNames[mode], kModeTips[mode]);
        // The mode is captured by value because the loop variable is gone by the time anyone
        // clicks.
        button.onClick = [this, mode] { actions.applyLevelMode (mode); };
    }
    styleReadout (loudnessReadout, kAccentBright);
    // Has to follow styleReadout(), which would otherwise set the justification back to centred.
    loudnessReadout.setJustificationType (juce::Justification::centredRight);
    styleReadout (modeReadout, kAccentBright);
    modeReadout.setFont (makeUiFont (9.5f, true));
    styleGlassBar (target, "TARGET", ParamId::targetRms,
                   "Sets the target loudness your voice will automatically be brought up to.");
    styleGlassBar (density, "DENSITY", ParamId::compDensity, "Controls how tightly quiet and loud words are evened out.");
    styleGlassBar (attack, "ATTACK", ParamId::compAttack,
                   "Controls how quickly loud words are gently caught and smoothed down.");
    styleGlassBar (release, "RELEASE", ParamId::compRelease, "Controls how smoothly the volume recovers after a loud word.");
    styleReadout (grReadout, kTextSecondary);
    grReadout.setJustificationType (juce::Justification::centredRight);
}

void ModuleCards::buildDeess()
{
    styleButton (maleButton, "MALE", "Aims the 'S' softener at the typical range for deeper/male voices.");
    // The value is passed in Hz, not normalised. The FREQ slider is bound to the same parameter
    // and so moves along, and the button lights when refresh() sees the frequency close to its
    // target.
    maleButton.onClick = [this] { actions.setParameterAsUser (ParamId::deessFreq, kMaleHz); };
    styleButton (femaleButton, "FEMALE", "Aims the 'S' softener at the typical range for higher/female voices.");
    femaleButton.onClick = [this] { actions.setParameterAsUser (ParamId::deessFreq, kFemaleHz); };
    // The pad belongs to the editor and may be absent, so it is checked before use.
    if (widgets.deessPad != nullptr)
        widgets.deessPad->setMouseCursor (juce::MouseCursor::CrosshairCursor);
    styleGlassBar (deessAmount, "AMOUNT", ParamId::deessAmount,
                   "Controls how strongly sharp 'S' and 'SH' sounds are softened.");
    styleGlassBar (deessFreq, "FREQ", ParamId::deessFreq,
                   "Slides the softener left or right to match the sharpest part of your 'S' sound.");
    styleGlassBar (deessWidth, "WIDTH", ParamId::deessWidth,
                   "Makes the 'S' softening narrow and surgical or slightly wider and smoother.");
    styleToggle (deessListen, "LISTEN S", ParamId::deessListen,
                 "Lets you hear only the sharp 'S' sounds being reduced so you can aim it accurately.", true);
    styleReadout (deessReadout, kAccentBright);
    deessReadout.setJustificationType (juce::Justification::centredRight);
}

void ModuleCards::buildPause()
{
    styleGlassBar (gateThreshold, "THRESH", ParamId::gateThreshold,
                   "Sets how quiet a pause must be before Marlo gently turns it down.");
    styleGlassBar (gateRange, "RANGE", ParamId::gateRange,
                   "Sets how much quieter pauses and light breaths get during silence.");
    styleGlassBar (gateRelease, "RELEASE", ParamId::gateRelease,
                   "Controls how smoothly pauses fade down after you finish speaking.");
    styleReadout (pauseReadout, kAccentBright);
}

void ModuleCards::buildOutput()
{
    // The ceiling is not a glass bar: its orientation follows the view (applyView).
    ceiling.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // From here the steps match styleGlassBar(), but without a fixed slider style or cursor, which
    // applyView() sets instead.
    ceiling.getProperties().set (UiProperty::barTitle, "CEILING");
    ceiling.setTooltip ("Sets the absolute maximum peak volume so your audio never clips or fails delivery specs.");
    setDefaultReturn (ceiling, ParamId::ceiling);
    editor.addAndMakeVisible (ceiling);
    attach (ceiling, ParamId::ceiling);

    styleGlassBar (trim, "TRIM", ParamId::outputTrim, "Small final volume nudge up or down right before the safety ceiling.");
    styleCaption (ceilingCaption, "CEILING");
    styleCaption (peakCaption, "PEAK");
    styleReadout (ceilingReadout, kAccentBright);
    styleReadout (peakReadout, kTextPrimary);
    styleCaption (speedCaption, "RELEASE SPEED");
    speedCaption.setJustificationType (juce::Justification::centredLeft);
    for (int index = 0; index < 3; ++index)
    {
        auto& button = speedButtons[(size_t) index];
        styleButton (button, kSpeedNames[index], kSpeedTips[index]);
        // The parameter takes a float, so the button's index is sent as 0.0, 1.0 or 2.0;
        // refreshOutput() compares the feed's limiterSpeed with the same index.
        button.onClick = [this, index] { actions.setParameterAsUser (ParamId::limiterSpeed, (float) index); };
    }
    styleCaption (limiterCaption, "LIMITER GR");
    limiterCaption.setJustificationType (juce::Justification::centredLeft);
    styleReadout (limiterReadout, kAccentBright);
    limiterReadout.setJustificationType (juce::Justification::centredRight);
    editor.addAndMakeVisible (limiterMeter);
}

//== views ===================================================================
void ModuleCards::applyView (bool fine)
{
    // A control in neither list shows in both views, for example declickSens, denoiseDepth,
    // ceiling and the peak readout. One entered in both lists would follow the second loop and
    // show only in the fine view. Entries taken from widgets may be null and are skipped.
    juce::Component* simpleOnly[] = { widgets.clickSpark, widgets.eqCurve, &eqClean, &eqDeMud, &eqPresence, &eqAir,
                                      &modeButtons[0], &modeButtons[1], &modeButtons[2], &modeButtons[3],
                                      widgets.lufsMeter, &loudnessReadout, &maleButton, &femaleButton,
                                      &ceilingCaption, &peakCaption, &ceilingReadout };
    juce::Component* fineOnly[] = { &declickReduce, &declickHf, &declickListen, &saveProfile, &loadProfile,
                                    &eqHpf, &eqDeMudDb, &eqPresenceDb, &eqAirDb, &resetCurve, &modeReadout,
                                    &target, &density, &attack, &release, &deessFreq, &deessWidth, &deessListen,
                                    &gateRelease, &trim, &speedCaption, &speedButtons[0], &speedButtons[1],
                                    &speedButtons[2], &limiterCaption, &limiterReadout, &limiterMeter,
                                    widgets.checklist };
    for (auto* c : simpleOnly)
        if (c != nullptr)
            c->setVisible (! fine);
    for (auto* c : fineOnly)
        if (c != nullptr)
            c->setVisible (fine);

    declickSens.getProperties().set (UiProperty::barTitle, fine ? "SENSITIVITY" : "STRENGTH");
    // Changing a property does not repaint the slider, and its cached image would go on showing
    // the old title.
    declickSens.repaint();
    // The simple view has an upright ceiling slider and the fine view a flat one; the cursor
    // changes with it so that it points along the drag direction.
    ceiling.setSliderStyle (fine ? juce::Slider::LinearHorizontal : juce::Slider::LinearVertical);
    ceiling.setMouseCursor (fine ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownResizeCursor);
}

// Places hidden controls as well as visible ones, with whatever rectangle CardLayout::compute()
// returns for the given view. Since those rectangles depend on the flag, a view change needs a new
// layOut() as well as applyView().
void ModuleCards::layOut (const std::array<juce::Rectangle<int>, EditorLayout::cardCount>& cards, bool fine)
{
    const auto r = CardLayout::compute (cards, fine);
    // Accepts null so that the editor's optional widgets can be listed like the controls owned
    // here.
    auto place = [] (juce::Component* c, juce::Rectangle<int> bounds) {
        if (c != nullptr)
            c->setBounds (bounds);
    };
    place (widgets.clickSpark, r.clickSpark);
    place (&declickSens, r.declickSens);
    place (&declickReduce, r.declickReduce);
    place (&declickHf, r.declickHf);
    place (&declickListen, r.declickListen);
    place (&clicksReadout, r.clicksReadout);

    place (&captureButton, r.capture);
    place (&profileStatus, r.profileStatus);
    place (widgets.noiseProfile, r.profileView);
    place (&saveProfile, r.saveProfile);
    place (&loadProfile, r.loadProfile);
    place (&denoiseDepth, r.depth);
    place (&denoiseReadout, r.denoiseReadout);

    place (widgets.eqCurve, r.curve);
    place (&eqClean, r.clean);
    place (&eqDeMud, r.deMud);
    place (&eqPresence, r.presence);
    place (&eqAir, r.air);
    place (&eqHpf, r.hpf);
    place (&eqDeMudDb, r.deMudDb);
    place (&eqPresenceDb, r.presenceDb);
    place (&eqAirDb, r.airDb);
    place (&resetCurve, r.resetCurve);

    // Buttons and rectangles are paired by index, so the layout's array must hold at least as many
    // entries as there are mode buttons, in the same order.
    for (size_t i = 0; i < modeButtons.size(); ++i)
        place (&modeButtons[i], r.modeButtons[i]);
    place (widgets.lufsMeter, r.lufsMeter);
    place (&loudnessReadout, r.loudnessReadout);
    place (&modeReadout, r.modeReadout);
    place (&target, r.target);
    place (&density, r.density);
    place (&attack, r.attack);
    place (&release, r.release);
    // This meter is in neither applyView() list, as are the noise profile, the pad and the output
    // meter, so this class moves them but never hides them.
    place (widgets.levelGrMeter, r.grMeter);
    place (&grReadout, r.grReadout);

    place (&maleButton, r.male);
    place (&femaleButton, r.female);
    place (widgets.deessPad, r.pad);
    place (&deessAmount, r.amount);
    place (&deessFreq, r.freq);
    place (&deessWidth, r.width);
    place (&deessListen, r.listenS);
    place (&deessReadout, r.deessReadout);

    place (&gateThreshold, r.gateThreshold);
    place (&gateRange, r.gateRange);
    place (&gateRelease, r.gateRelease);
    place (&pauseReadout, r.pauseReadout);

    place (&ceiling, r.ceiling);
    place (&trim, r.trim);
    place (&ceilingCaption, r.ceilingCaption);
    place (&peakCaption, r.peakCaption);
    place (&ceilingReadout, r.ceilingReadout);
    place (&peakReadout, r.peakReadout);
    place (widgets.outputMeter, r.outputMeter);
    place (&speedCaption, r.speedCaption);
    for (size_t i = 0; i < speedButtons.size(); ++i)
        place (&speedButtons[i], r.speedButtons[i]);
    place (&limiterCaption, r.limiterCaption);
    place (&limiterReadout, r.limiterReadout);
    place (&limiterMeter, r.limiterMeter);
    place (widgets.checklist, r.checklist);
}

//== refresh =================================================================
void ModuleCards::refresh (const EditorFeeds& f, const ModuleStates& on, const OutputDisplay& output, bool fine)
{
    // A module counts as active only when both its own switch and the master are on; with the
    // master off, every flag below is false and all the cards go dim.
    const bool m = on.master;
    // Denoise also counts as active during a noise capture, so DEPTH stays usable and its readout
    // bright while its own switch is off. The master still overrides this: learning with the
    // master off gives false.
    const bool dc = on.declick && m, dn = (on.denoise || f.learningNoise) && m, eq = on.toneEq && m,
               lv = on.level && m, gt = on.pause && m, ds = on.deess && m, out = on.output && m;

    setEnabledAll ({ &declickSens, &declickReduce, &declickHf, &declickListen }, dc);
    // Capture, save, load and reset-curve appear in none of these enable calls, so they can still
    // be pressed while their module is off.
    denoiseDepth.setEnabled (dn);
    setEnabledAll ({ &eqClean, &eqDeMud, &eqPresence, &eqAir, &eqHpf, &eqDeMudDb, &eqPresenceDb, &eqAirDb }, eq);
    setEnabledAll ({ &modeButtons[0], &modeButtons[1], &modeButtons[2], &modeButtons[3], &target, &density, &attack,
                     &release },
                   lv);
    setEnabledAll ({ &gateThreshold, &gateRange, &gateRelease }, gt);
    setEnabledAll ({ &maleButton, &femaleButton, &deessAmount, &deessFreq, &deessWidth, &deessListen }, ds);
    setEnabledAll ({ &ceiling, &trim, &speedButtons[0], &speedButtons[1], &speedButtons[2] }, out);

    // An inactive module's figures are still updated and only drawn dimmer, here and in the
    // readouts below.
    setReadout (clicksReadout, juce::String (f.clicksRemoved) + " CLICKS", dc ? kTextSecondary : kTextDim);

    refreshNoiseLearning (f, dn);

    static const char* const modeBases[] = { "ACX BASE", "PODCAST BASE", "COMMERCIAL BASE", "PROMO BASE" };
    // The clamp protects the modeBases lookup and keeps exactly one mode button lit: a value of -1
    // counts as 0 and lights ACX, and 7 counts as 3 and lights PROMO.
    const int mode = std::clamp (f.levelMode, 0, 3);
    for (int i = 0; i < 4; ++i)
        setLit (modeButtons[(size_t) i], mode == i);
    modeReadout.setText (modeBases[mode], juce::dontSendNotification);
    // Only the unit text is chosen here, so outputDb must already hold the measure that fits the
    // mode. A value of -20 reads "-20.0 dB" in mode 0 and "-20.0 LUFS" in the others.
    const juce::String unit = mode == 0 ? " dB" : " LUFS";
    setReadout (loudnessReadout, levelText (f.outputDb, unit), lv ? kAccentBright : kTextDim);
    setReadout (grReadout, reductionText (f.compGrDb, " dB GR"), lv ? kTextSecondary : kTextDim);

    // Without a frequency in the feed, both voice buttons and the readout keep their last state.
    if (f.hasDeessFreq)
    {
        const float hz = f.deessFreqHz;
        // The comparison is strict: MALE lights between 5600 and 6400 Hz and FEMALE between 7100
        // and 7900 Hz, ends excluded. The ranges do not meet, so at most one is lit, and 6800 Hz
        // lights neither.
        setLit (maleButton, std::abs (hz - kMaleHz) < kVoiceLightHz);
        setLit (femaleButton, std::abs (hz - kFemaleHz) < kVoiceLightHz);
        auto text = juce::String (hz / 1000.0f, 1) + " kHz";
        // Up to 0.2 dB of reduction only the frequency shows, which stops tiny movements from
        // flickering in the text. At 6500 Hz and 2.3 dB, the fine view reads "6.5 kHz (-2.3)",
        // while the simple view replaces the frequency with "-2.3 dB".
        if (f.deessGrDb > 0.2f)
            text = fine ? text + " (-" + juce::String (f.deessGrDb, 1) + ")" : reductionText (f.deessGrDb, " dB");
        setReadout (deessReadout, text, ds ? kAccentBright : kTextDim);
    }

    setReadout (pauseReadout, reductionText (f.pauseGrDb, " dB"), gt ? kAccentBright : kTextDim);

    refreshOutput (f, output, out, fine);
}

// Picks one status in a fixed order: a running capture, then a failed one, then a stored profile,
// then none. denoiseEnabled affects only the reduction readout's colour, not the status.
void ModuleCards::refreshNoiseLearning (const EditorFeeds& f, bool denoiseEnabled)
{
    juce::String buttonText, statusText;
    juce::Colour statusColour = kTextWhite;
    if (f.learningNoise)
    {
        buttonText = "STOP (" + juce::String (f.captureSeconds, 1) + "s)";
        // Both limits count as good: from -95 to -18 dB inclusive reads "Listening...", so -40 is
        // fine, -96 gives "No Signal" and -17 gives "Too Loud!".
        statusText = f.capturePeakDb < -95.0f ? "No Signal" : f.capturePeakDb > -18.0f ? "Too Loud!"
                                                                                       : "Listening...";
    }
    else
    {
        buttonText = f.hasNoiseProfile ? "RE-CAPTURE" : "CAPTURE NOISE";
        // Tested before hasNoiseProfile so that an older profile cannot hide a failed retry; in
        // that case the button still reads RE-CAPTURE while the status asks for another try.
        if (f.captureState == (int) NoiseCaptureState::TooShort || f.captureState == (int) NoiseCaptureState::Silent)
        {
            statusText = f.captureState == (int) NoiseCaptureState::TooShort ? "Unstable - Retry" : "No Audio - Retry";
            statusColour = kWarnAmber;
        }
        else if (f.hasNoiseProfile)
        {
            // Rounding and converting to an integer drops the decimals: a floor of -62.6 reads
            // "LEARNED (-63 dB)".
            statusText = "LEARNED (" + juce::String ((juce::int64) std::round (f.profileFloorDb)) + " dB)";
        }
        else
        {
            statusText = "No Profile";
            statusColour = kTextMuted;
        }
    }
    setLit (captureButton, f.learningNoise);
    // While learning, the seconds in the text change about every tenth of a second; at other times
    // the text usually stays the same and the button is left untouched.
    if (captureButton.getButtonText() != buttonText)
        captureButton.setButtonText (buttonText);
    setReadout (profileStatus, statusText, statusColour);
    setReadout (denoiseReadout, reductionText (f.denoiseGrDb, " dB"), denoiseEnabled ? kAccentBright : kTextDim);
}

// Takes two adjacent flags, first whether the output module is active and then the view, so
// swapping them would compile without complaint.
void ModuleCards::refreshOutput (const EditorFeeds& f, const OutputDisplay& output, bool out, bool fine)
{
    const auto valueColour = out ? kAccentBright : kTextDim;
    setReadout (ceilingReadout, juce::String (f.ceilingDb, 1) + " dBTP", valueColour);

    // Uses the held peak prepared by the caller, not a raw level from the feed, so no hold or
    // decay is worked out here.
    const float hold = output.peakHoldDb;
    const auto peak = hold <= -95.0f ? juce::String ("-inf") : juce::String (hold, 1);
    // An inactive module is dim even when the peak is over. Otherwise anything above 0 dB turns
    // red, judged before rounding: 0.04 shows as "0.0" in red, while exactly 0 keeps the normal
    // colour.
    setReadout (peakReadout, fine ? peak : peak + " pk", ! out ? kTextDim : hold > 0.0f ? kClipRed
                                                                                        : kTextPrimary);

    // Only the bar is limited to its range: a reduction beyond rangeDb fills it completely, while
    // the readout below still gives the full figure.
    limiterMeter.valueDb = std::clamp (output.limiterGrDb, 0.0f, limiterMeter.rangeDb);
    limiterMeter.active = out;
    // Setting the meter's fields does not redraw it, so the repaint has to be asked for after both
    // are set.
    limiterMeter.repaint();
    setReadout (limiterReadout, reductionText (output.limiterGrDb, " dB"), valueColour);

    // Unlike the level mode, this value is not clamped, so a speed outside 0 to 2 leaves all three
    // buttons unlit.
    for (int i = 0; i < 3; ++i)
        setLit (speedButtons[(size_t) i], f.limiterSpeed == i);
}
