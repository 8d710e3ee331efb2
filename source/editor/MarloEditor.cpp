/*
 * Builds the plugin window, then keeps it current through two paths. A timer tick copies the
 * processor's state into `feeds`, and the readouts, widgets, cards and painting all work from that
 * one snapshot. A resize recomputes the integer layout and hands the rectangles to the child
 * components, while painting reuses the copies kept in `cardBounds` and `presetGroupBounds`. Both
 * paths share `sizeState`, which holds the stored size against the host just after opening. The
 * constructor therefore fills `sizeState` before its first setSize(), and each tick reads `feeds`
 * before it refreshes anything.
 */
#include "editor/MarloEditor.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "ui/MarloLogo.h"
#include "ui/MarloStyle.h"

namespace
{
// Formats a level with one decimal; -95 dB and below read as "-inf". The unit brings its own
// leading space, so -23.46 with " LUFS" gives "-23.5 LUFS".
juce::String levelText (float db, const juce::String& unit)
{
    return (db <= -95.0f ? juce::String ("-inf") : juce::String (db, 1)) + unit;
}

// A stroke is centred on its path, so a 1 px line drawn on the bounds would spill half a pixel
// outside them. Insetting by 0.5 keeps it within the area: a left edge at 14 gets a line covering
// 14 to 15.
void outlineShrunk (juce::Graphics& g, juce::Rectangle<float> area, float radius)
{
    g.drawRoundedRectangle (area.reduced (0.5f), radius, 1.0f);
}
} // namespace

// The order matters: child components exist before the overlays and the tip layer are added, the
// settings are loaded before the size is chosen, and the size is set before the first refresh.
// setSize() calls resized() synchronously, so whatever that method touches must be built by then.
MarloEditor::MarloEditor (MarloProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    // `lookAndFeel` is a member, so the destructor has to detach it again before it goes away.
    setLookAndFeel (&lookAndFeel);
    auto& tree = processor.parameters;

    for (auto* b : { &masterButton, &monoButton })
        addAndMakeVisible (*b);
    masterAttachment = std::make_unique<ButtonAttachment> (tree, ParamId::masterActive, masterButton);
    monoAttachment = std::make_unique<ButtonAttachment> (tree, ParamId::monoCheck, monoButton);
    presetButton.setButtonText ("Presets");
    presetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    presetButton.presetName = processor.currentPresetName;
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &prevPresetButton, &nextPresetButton, &presetButton, &undoButton, &redoButton, &settingsButton })
        addAndMakeVisible (*c);
    masterButton.setTooltip ("Turn all Marlo cleanup and leveling ON or OFF to compare with your raw recording.");
    monoButton.setTooltip ("Quick check for stereo tracks to make sure your voice still sounds balanced when played on a "
                           "single speaker. On mono voiceover tracks, volume stays the same.");
    prevPresetButton.setTooltip ("Jump to the previous preset.");
    nextPresetButton.setTooltip ("Jump to the next preset.");
    presetButton.setTooltip ("Open the preset library to pick or save ready-made vocal settings.");
    undoButton.setTooltip ("Undo your last change.");
    redoButton.setTooltip ("Redo a change you just undid.");
    settingsButton.setTooltip ("Open Settings: window size, hover tips toggle, presets folder, updates & reset.");
    wireHeader(); // EditorHeader.cpp

    processor.meters.startDisplay(); // the meters and the waveform are measured only while a window shows them
    addAndMakeVisible (waveformView);
    styleCaption (inCaption, "IN");
    styleReadout (inReadout, kTextWhite);
    styleCaption (outCaption, "OUT");
    styleReadout (outReadout, kTextWhite);
    styleCaption (truePeakCaption, "TRUE PEAK");
    styleReadout (truePeakReadout, kTextWhite);
    styleCaption (floorCaption, "FLOOR");
    styleReadout (floorReadout, kTextWhite);
    // styleReadout() sets an 11 point font; these four are larger, so this loop has to come after
    // those calls.
    for (auto* readout : { &inReadout, &outReadout, &truePeakReadout, &floorReadout })
        readout->setFont (makeMonoFont (13.0f, true));
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (makeUiFont (11.0f, true));
    addAndMakeVisible (statusLabel);

    addModuleTitle (declickTitle, declickTitleAttachment, ParamId::declickOn,
                    "Removes distracting mouth clicks, lip smacks, and tiny saliva pops automatically.");
    addAndMakeVisible (clickSparkView);
    addModuleTitle (denoiseTitle, denoiseTitleAttachment, ParamId::denoiseOn,
                    "Quiets steady background noise like AC hum, computer fans, or room hiss.");
    addAndMakeVisible (noiseProfileView);
    addModuleTitle (toneEqTitle, toneEqTitleAttachment, ParamId::eqOn,
                    juce::String::fromUTF8 ("Shapes the tone of your voice \xe2\x80\x94 cutting rumble and muddiness "
                                            "while adding clarity and sparkle."));
    eqCurveView.syncFromProcessor();
    addAndMakeVisible (eqCurveView);
    addModuleTitle (levelTitle, levelTitleAttachment, ParamId::levelAuto,
                    "Automatically brings your voice up to the right loudness and keeps quiet and loud words "
                    "balanced.");
    addAndMakeVisible (lufsMeter);
    addAndMakeVisible (levelGrMeter);
    addModuleTitle (deessTitle, deessTitleAttachment, ParamId::deessOn,
                    "Softens sharp or harsh 'S', 'SH', and 'T' sounds without making your voice sound dull.");
    // Created here rather than as a plain member because it needs the parameter tree. It must
    // exist before cards.build() below, which is given its raw pointer; the editor keeps
    // ownership.
    deessPad = std::make_unique<DeEssXYPad> (tree);
    addAndMakeVisible (*deessPad);
    addModuleTitle (pauseTitle, pauseTitleAttachment, ParamId::gateOn,
                    "Gently quiets room tone and light breaths during pauses between your sentences.");
    addModuleTitle (outputTitle, outputTitleAttachment, ParamId::outputOn,
                    "Prevents your audio from ever going too loud or distorting at the very end.");
    addAndMakeVisible (outputMeter);
    addChildComponent (checklistView); // fine-tune view only
    cards.build ({ &clickSparkView, &noiseProfileView, &eqCurveView, &lufsMeter, &levelGrMeter, deessPad.get(),
                   &outputMeter, &checklistView });
    cards.onProfileFileButton = [this] (bool save) { save ? chooseNoiseProfileToSave() : chooseNoiseProfileToLoad(); };

    flipButton.getProperties().set (UiProperty::heroFlip, true);
    flipButton.setTooltip ("Switch between the easy Simple View and the extra fine-tuning controls.");
    flipButton.onClick = [this] { setFineTuneView (! fineTuneView); };
    addAndMakeVisible (flipButton);
    flipHintLabel.setJustificationType (juce::Justification::centred);
    flipHintLabel.setColour (juce::Label::textColourId, kTextMuted);
    flipHintLabel.setFont (makeUiFont (10.5f, false));
    addAndMakeVisible (flipHintLabel);

    buildOverlays(); // EditorHeader.cpp

    addAndMakeVisible (tooltipOverlay);
    tooltipOverlay.setAlwaysOnTop (true);

    // Must come before values() is read for the opening width.
    processor.uiSettings.load();
    setResizable (true, true);
    setResizeLimits (EditorLayout::minWidth, EditorLayout::minHeight, EditorLayout::maxWidth, EditorLayout::maxHeight);
    getConstrainer()->setFixedAspectRatio (EditorLayout::aspectRatio);
    // The stored height is not used: the height follows from the width, so the pair keeps the
    // fixed aspect ratio. A stored width below the minimum opens at 1140, which gives 652.
    const int w = EditorLayout::openingWidthFor (processor.uiSettings.values().editorWidth);
    const int h = EditorLayout::heightForWidth (w);
    sizeState.savedWidth = w;
    sizeState.savedHeight = h;
    // Set before setSize(), because the resized() it triggers compares the clock with this
    // deadline and so does not store the opening size as a user's choice. 1500 ms is about 45
    // timer ticks.
    sizeState.sizeHoldUntilMs = juce::Time::getMillisecondCounter() + 1500;
    sizeState.sizeRetryCount = 0;
    sizeState.sizeHoldActive = true;
    setSize (w, h);

    cacheStaticChildren();
    // The processor's tone EQ belongs to the audio thread, which redesigns it from the
    // parameters every block; the curve view keeps its own copy. Syncing it from here would
    // race with a block in progress.
    updateGlobalFlipView();
    // Run once by hand so that `feeds` and the readouts hold real values before the first paint.
    // The editor is not showing yet, so the size hold lets this call through to the refresh.
    timerCallback();
    // The output meter's ballistics in refreshWidgets() are counted in ticks of this length, about
    // 30 a second: 45 ticks make the 1.5 s hold and 0.7333 dB a tick makes 22 dB/s. Changing the
    // interval changes those speeds too.
    startTimer (33);
}

MarloEditor::~MarloEditor()
{
    // The timer goes first so that no tick runs while the editor is being taken apart.
    // stopDisplay() pairs with the constructor's startDisplay().
    stopTimer();
    processor.meters.stopDisplay();
    setLookAndFeel (nullptr);
}

void MarloEditor::styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, kTextMuted);
    label.setFont (makeUiFont (9.5f, true).withExtraKerningFactor (0.08f));
    addAndMakeVisible (label);
}

// The colour is a starting value for the analysis band's readouts, since refreshAnalysisBand()
// sets it again on each refresh.
void MarloEditor::styleReadout (juce::Label& label, juce::Colour colour)
{
    label.setJustificationType (juce::Justification::centred);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (makeMonoFont (11.0f, true));
    addAndMakeVisible (label);
}

// The attachment ties the title's toggle state to its parameter in both directions. The rest of
// the editor then asks the title, not the parameter, whether a module is on. The attachment refers
// to the button and must be destroyed before it.
void MarloEditor::addModuleTitle (ModuleTitleButton& title, std::unique_ptr<ButtonAttachment>& attachment,
                                  const char* parameterId, const juce::String& tip)
{
    title.setTooltip (tip);
    addAndMakeVisible (title);
    attachment = std::make_unique<ButtonAttachment> (processor.parameters, parameterId, title);
}

void MarloEditor::setFineTuneView (bool fine)
{
    fineTuneView = fine;
    updateGlobalFlipView();
}

// Brings the whole window in line with `fineTuneView`; the constructor calls it directly for the
// initial view. resized() is called by hand because flipping the view leaves the window size
// unchanged, so nothing else would trigger a new layout. It comes after applyView(), so the cards
// are laid out in the view they have just switched to.
void MarloEditor::updateGlobalFlipView()
{
    const auto flipText = fineTuneView ? "SIMPLE VIEW" : "FINE-TUNE MODE";
    if (flipButton.getButtonText() != flipText)
        flipButton.setButtonText (flipText);
    flipHintLabel.setText (fineTuneView ? "Showing pro controls on all modules" : "Flip all modules to pro controls",
                           juce::dontSendNotification);
    cards.applyView (fineTuneView);
    resized();
    repaint();
}

// Entries in the list may be null and are skipped. The preset button keeps its own open flag, so
// it is reset here along with the popovers.
void MarloEditor::closeAllOverlays()
{
    for (auto* overlay : overlayList())
        if (overlay != nullptr)
            overlay->setVisible (false);
    presetButton.isOpen = false;
    presetButton.repaint();
}

// resized() gives bounds only to overlays that are visible, so a hidden one may still have the
// size of an earlier window. Setting the bounds here brings it up to date before it appears.
void MarloEditor::openOverlay (juce::Component& overlay)
{
    overlay.setBounds (getLocalBounds());
    overlay.setVisible (true);
    overlay.toFront (true);
}

bool MarloEditor::isCardLit (EditorLayout::Card card) const
{
    using namespace EditorLayout;
    // These two have no module title, so they must return before the table below is indexed.
    if (card == analysisBand || card == flipCard)
        return true;
    // In the order of the Card enum from declickCard on, because the index is card - declickCard:
    // deessCard is 5, so it reads entry 4. A module added to the enum needs its title at the same
    // place here.
    const ModuleTitleButton* titles[] = { &declickTitle, &denoiseTitle, &toneEqTitle, &levelTitle,
                                          &deessTitle, &pauseTitle, &outputTitle };
    // Learning a noise profile lights the denoise card even when its module is off, matching the
    // noise view's active state in refreshWidgets(). With the master off no module card is lit.
    const bool on = titles[card - declickCard]->getToggleState() || (card == denoiseCard && feeds.learningNoise);
    return masterOn() && on;
}

//== size and layout =========================================================
void MarloEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    // Set before the layout, which takes the same scale for its button and readout widths. A width
    // of 1140 gives 1.0.
    gUiFontScale = EditorLayout::textScaleFor (W);

    const bool mouseHeld = juce::Desktop::getInstance().getMainMouseSource().isDragging();
    const auto& stored = processor.uiSettings.values();
    if (EditorSizeRules::isUserResizeToStore (sizeState, juce::Time::getMillisecondCounter(), isShowing(), mouseHeld, W,
                                              H, stored.editorWidth, stored.editorHeight))
    {
        // A user's drag becomes the new size to hold and ends the start-up hold, so later ticks do
        // not pull the window back. Once setEditorSize() has recorded the size, another resized()
        // at the same size no longer differs from the stored one and writes nothing.
        sizeState.savedWidth = W;
        sizeState.savedHeight = H;
        processor.uiSettings.setEditorSize (W, H);
        sizeState.sizeHoldActive = false;
        processor.uiSettings.save();
        processor.notifyHostNonParamStateChanged();
    }

    layout = EditorLayout::compute (W, H, gUiFontScale);
    cardBounds = layout.cards;
    presetGroupBounds = layout.presetGroup;

    masterButton.setBounds (layout.masterButton);
    settingsButton.setBounds (layout.settingsButton);
    monoButton.setBounds (layout.monoButton);
    prevPresetButton.setBounds (layout.prevPreset);
    nextPresetButton.setBounds (layout.nextPreset);
    presetButton.setBounds (layout.presetTrigger);
    undoButton.setBounds (layout.undo);
    redoButton.setBounds (layout.redo);

    statusLabel.setBounds (layout.statusLabel);
    // Both arrays follow the layout's order of IN, OUT, TRUE PEAK, FLOOR; the index is the only
    // link between a label and its rectangle.
    juce::Label* captions[] = { &inCaption, &outCaption, &truePeakCaption, &floorCaption };
    juce::Label* readouts[] = { &inReadout, &outReadout, &truePeakReadout, &floorReadout };
    for (size_t i = 0; i < EditorLayout::statCount; ++i)
    {
        captions[i]->setBounds (layout.statCaptions[i]);
        readouts[i]->setBounds (layout.statReadouts[i]);
    }
    waveformView.setBounds (layout.waveform);

    using namespace EditorLayout;
    std::pair<ModuleTitleButton*, Card> titles[] = {
        { &declickTitle, declickCard },
        { &denoiseTitle, denoiseCard },
        { &toneEqTitle, toneEqCard },
        { &levelTitle, levelCard },
        { &deessTitle, deessCard },
        { &pauseTitle, pauseCard },
        { &outputTitle, outputCard },
    };
    // Only the title part of each module area is placed here; what lies below it is left to
    // cards.layOut().
    for (auto [title, card] : titles)
        title->setBounds (moduleArea (card, cardBounds[card]).title);

    cards.layOut (cardBounds, fineTuneView);

    flipButton.setBounds (layout.flipButton);
    flipHintLabel.setBounds (layout.flipHint);

    tooltipOverlay.setBounds (getLocalBounds());
    // Raised without taking keyboard focus, so a resize does not interrupt typing.
    tooltipOverlay.toFront (false);
    for (auto* overlay : overlayList())
        if (overlay != nullptr && overlay->isVisible())
            overlay->setBounds (getLocalBounds());
}

//== refresh =================================================================
void MarloEditor::timerCallback()
{
    // While the size is wrong the tick does nothing but re-apply it, and the next tick checks
    // again. This happens at most four times, after which normal refreshing resumes at whatever
    // size the host has set.
    if (EditorSizeRules::stepStartupHold (sizeState, isShowing(), getWidth(), getHeight(),
                                          juce::Time::getMillisecondCounter()))
    {
        setSize (sizeState.savedWidth, sizeState.savedHeight);
        return;
    }

    actions.runCaptureFallbackIfDue();
    // One read per tick keeps the text, the meters and the painted card states consistent with
    // each other.
    feeds = EditorFeeds::read (processor);
    refreshPresetTrigger();
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());
    refreshAnalysisBand();
    // Must stay ahead of refreshCards(), which passes on the `outPeakHold` and `limiterGrDisplay`
    // values updated here.
    refreshWidgets();
    refreshCards();
    // Lit cards, the status pill and the legend are painted by the editor itself, so changes in
    // `feeds` show only after it repaints.
    repaint();
}

// Matches on the exact, case-sensitive name. A renamed factory preset falls through to the user
// colour unless its entry here is changed too, and a user preset with a listed name gets that
// group's colour.
juce::Colour MarloEditor::categoryDotForPreset (const juce::String& name)
{
    if (name == "INIT - Default")
        return kOrigSilver;
    if (juce::StringArray { "Audiobook (ACX)", "Podcast Host", "Commercial Voiceover", "Radio Promo" }.contains (name))
        return kAccent;
    if (juce::StringArray { "Warm & Deep", "Crisp & Clear", "Natural Light Touch" }.contains (name))
        return juce::Colour (0xFF60A5FAu);
    if (juce::StringArray { "Noisy Room Rescue", "Harsh S-Sound Fix" }.contains (name))
        return kWarnAmber;
    return kAccentLight; // user presets
}

// Compares the processor's current name with what the button shows on each refresh, so a preset
// change is picked up whichever control caused it.
void MarloEditor::refreshPresetTrigger()
{
    const auto& name = processor.currentPresetName;
    const auto dot = categoryDotForPreset (name);
    if (presetButton.presetName != name || presetButton.dotColour != dot)
    {
        presetButton.presetName = name;
        presetButton.dotColour = dot;
        presetButton.repaint();
    }
}

void MarloEditor::refreshAnalysisBand()
{
    const bool m = masterOn();
    // Mode 0 is shown in dB and the other modes in LUFS; the same unit serves the IN and OUT
    // readouts.
    const juce::String unit = feeds.levelMode == 0 ? " dB" : " LUFS";
    const auto levelColour = m ? kTextWhite : kTextMuted;
    auto setReadout = [] (juce::Label& label, const juce::String& text, juce::Colour colour) {
        label.setText (text, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, colour);
    };
    // The input is the same with or without processing, so it stays white when the master is off
    // and the others are muted.
    setReadout (inReadout, levelText (feeds.inputDb, unit), kTextWhite);
    setReadout (outReadout, levelText (feeds.outputDb, unit), levelColour);
    // Anything above 0 dBTP turns red, even with the master off; exactly 0.0 keeps the normal
    // colour.
    setReadout (truePeakReadout, levelText (feeds.truePeakDb, " dBTP"),
                feeds.truePeakDb > 0.0f ? kClipRed : levelColour);
    setReadout (floorReadout, levelText (feeds.noiseFloorDb, " dB"), levelColour);

    // Indexed by `levelMode`, so the entries must follow the mode numbers and a fifth mode would
    // need a fifth text. The escapes are UTF-8 bytes, which is why the text goes through
    // fromUTF8().
    static const char* const passTexts[] = { "\xe2\x9c\x93 ACX PASS", "\xe2\x9c\x93 PODCAST PASS",
                                             "\xe2\x9c\x93 COMMERCIAL PASS", "\xe2\x9c\x93 PROMO PASS" };
    if (m && feeds.specPass)
        setReadout (statusLabel, juce::String::fromUTF8 (passTexts[feeds.levelMode]), kTextWhite);
    else if (m)
        setReadout (statusLabel, "ANALYZING...", kTextSecondary);
    else
        setReadout (statusLabel, "BYPASSED", kTextMuted);
}

//== painting ================================================================
void MarloEditor::paintBackdrop (juce::Graphics& g)
{
    const auto W = (float) getWidth(), H = (float) getHeight();
    // Painted from back to front: the backdrop covers the whole window first, then come the
    // header, the preset well and the cards, and last the details that lie on the cards.
    g.setGradientFill (juce::ColourGradient::vertical (kBgTop, 0.0f, kBgBottom, H));
    g.fillRect (getLocalBounds());
    juce::ignoreUnused (W);

    paintHeader (g);

    if (! presetGroupBounds.isEmpty())
    {
        const auto well = presetGroupBounds.toFloat();
        g.setColour (kWellBg);
        g.fillRoundedRectangle (well, 8.0f);
        g.setColour (kHairline);
        outlineShrunk (g, well, 8.0f);
    }

    using namespace EditorLayout;
    // The legend and the pill sit on this card, so it has to be painted before them.
    paintCard (g, cardBounds[analysisBand], true);
    paintAnalysisLegend (g, cardBounds[analysisBand]);
    paintStatusPill (g);
    for (int card = declickCard; card <= outputCard; ++card)
        paintCard (g, cardBounds[(size_t) card], isCardLit ((Card) card));
    paintCard (g, cardBounds[flipCard], true);

    // The well behind the denoise card's status label.
    const auto well = denoiseStatusLabel (cardBounds[denoiseCard]).toFloat();
    if (! well.isEmpty())
    {
        // The highlight covers both a finished profile and one still being learned. Each branch
        // leaves its outline colour set for the shared outlineShrunk() call below.
        if (feeds.hasNoiseProfile || feeds.learningNoise)
        {
            g.setGradientFill (juce::ColourGradient::vertical (kAccent.withAlpha ((juce::uint8) 0x42), well.getY(),
                                                               kAccentDim.withAlpha ((juce::uint8) 0x1F),
                                                               well.getBottom()));
            g.fillRoundedRectangle (well, 6.5f);
            g.setColour (kAccent.withAlpha ((juce::uint8) 0x73));
        }
        else
        {
            g.setColour (kWellBg);
            g.fillRoundedRectangle (well, 6.5f);
            g.setColour (kHairlineDim);
        }
        outlineShrunk (g, well, 6.5f);
    }
}

void MarloEditor::paintHeader (juce::Graphics& g)
{
    // The same 56 px limit as in the layout's header, whose buttons are centred on half this
    // height; the two have to change together.
    const int hh = juce::jmin (getHeight(), 56);
    g.setGradientFill (juce::ColourGradient::vertical (kHeaderTop, 0.0f, kHeaderBot, (float) hh));
    g.fillRect (0, 0, getWidth(), hh);
    g.setColour (kHairline);
    g.fillRect (0, hh - 1, getWidth(), 1);

    const auto logo = makeMarloLogoPath ({ 16.0f, 12.0f, 32.0f, 32.0f });
    g.setColour (juce::Colour (0xFF8F71FFu).withAlpha ((juce::uint8) 0x38));
    // Stroked before the fill, which then covers the inner half of the line and leaves a faint rim
    // of about 1.3 px around the logo.
    g.strokePath (logo, juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    juce::ColourGradient logoFill (juce::Colour (0xFFA890FFu), 16.0f, 12.0f, juce::Colour (0xFF7C5CFFu), 16.0f, 44.0f,
                                   false);
    logoFill.addColour (0.45, juce::Colour (0xFF8F71FFu));
    g.setGradientFill (logoFill);
    g.fillPath (logo);

    // The text is turned into a path so that the gradient can run from the real top to the real
    // bottom of the letters.
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (makeWordMarkFont (22.0f).withExtraKerningFactor (0.08f), "MARLO", 57.0f, 36.5f);
    juce::Path wordMark;
    glyphs.createPath (wordMark);
    const auto textBounds = wordMark.getBounds();
    juce::ColourGradient wordFill (kTextWhite, 0.0f, textBounds.getY(), juce::Colour (0xFF8F71FFu), 0.0f,
                                   textBounds.getBottom(), false);
    wordFill.addColour (0.48, juce::Colour (0xFFDCD4FFu));
    g.setGradientFill (wordFill);
    g.fillPath (wordMark);
}

void MarloEditor::paintAnalysisLegend (juce::Graphics& g, juce::Rectangle<int> band)
{
    static constexpr float heights[] = { 0.25f, 0.55f, 0.9f, 0.45f, 1.0f, 0.65f, 0.3f };
    const auto X = (float) band.getX(), Y = (float) band.getY();
    const bool m = masterOn();

    // Draws seven rounded bars centred on Y + 16, each with its share of `tall`. With `tall` at 15
    // the first bar is 3.75 high, from Y + 14.125 to Y + 17.875. The loop count must match the
    // length of `heights`.
    auto glyph = [&g, Y] (float left, float step, float offset, float width, float tall, juce::Colour colour) {
        g.setColour (colour);
        for (int k = 0; k < 7; ++k)
        {
            const float h = tall * heights[k];
            g.fillRoundedRectangle (left + (float) k * step + offset, Y + 16.0f - h / 2.0f, width, h, width / 2.0f);
        }
    };
    // The offset centres each bar in its step: (17 / 7 - 1.5) / 2 is 0.4642857. The second call
    // follows the same rule with 22 / 7 and 1.6342857, so a new width needs a new offset.
    glyph (X + 13.0f, 17.0f / 7.0f, 0.4642857f, 1.5f, 8.58f,
           juce::Colours::white.withAlpha ((juce::uint8) (m ? 0xEB : 0xB2)));
    glyph (X + 120.0f, 22.0f / 7.0f, 0.7542857f, 1.6342857f, 15.0f, m ? kAccentBright : kTextDim);

    g.setFont (makeUiFont (12.5f, true));
    // The stronger text colour marks what is being heard: PROCESSED with the master on, ORIGINAL
    // with it off.
    g.setColour (m ? kTextSecondary : kTextPrimary);
    g.drawText ("ORIGINAL", juce::Rectangle<float> (X + 35.0f, Y + 4.0f, 82.0f, 24.0f),
                juce::Justification::centredLeft, false);
    g.setColour (m ? kTextPrimary : kTextDim);
    g.drawText ("PROCESSED", juce::Rectangle<float> (X + 148.0f, Y + 4.0f, 102.0f, 24.0f),
                juce::Justification::centredLeft, false);
}

void MarloEditor::paintStatusPill (juce::Graphics& g)
{
    // Takes its place from the label, which draws its text on top as a child component. The
    // highlighted case uses the same condition as the pass text in refreshAnalysisBand(), and the
    // two must agree.
    const auto pill = statusLabel.getBounds().toFloat();
    if (pill.isEmpty())
        return;
    if (masterOn() && feeds.specPass)
    {
        g.setColour (kAccentLight.withAlpha ((juce::uint8) 0x2E));
        g.fillRoundedRectangle (pill.expanded (1.5f), 8.0f);
        g.setGradientFill (juce::ColourGradient::vertical (kAccentLight.withAlpha ((juce::uint8) 0x7A), pill.getY(),
                                                           kAccent.withAlpha ((juce::uint8) 0x47), pill.getBottom()));
        g.fillRoundedRectangle (pill, 7.0f);
        g.setColour (kAccentLight.withAlpha ((juce::uint8) 0xD9));
    }
    else
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x09));
        g.fillRoundedRectangle (pill, 7.0f);
        g.setColour (kHairline);
    }
    outlineShrunk (g, pill, 7.0f);
}

void MarloEditor::paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, bool lit)
{
    if (bounds.isEmpty())
        return;
    const auto card = bounds.toFloat();
    g.setColour (lit ? kCardBg : kCardDim);
    g.fillRoundedRectangle (card, 10.0f);
    if (lit)
    {
        g.setColour (kSpecularTop);
        // The highlight along the top starts and ends 10 px in, where the rounded corners meet the
        // straight edge. A card narrower than 20 px would give a negative width, hence the floor
        // at 0.
        g.fillRect (juce::Rectangle<float> (card.getX() + 10.0f, card.getY(), juce::jmax (card.getWidth() - 20.0f, 0.0f),
                                            1.0f));
    }
    g.setColour (lit ? kHairline : kHairlineDim);
    outlineShrunk (g, card, 10.0f);
}

//== mouse ===================================================================
void MarloEditor::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (brandArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                         : juce::MouseCursor::NormalCursor);
}

void MarloEditor::mouseDown (const juce::MouseEvent& e)
{
    // The popover is checked as well as the position, so a click on the brand area does nothing
    // while there is no about popover.
    if (brandArea.contains (e.getPosition()) && aboutPopover != nullptr)
        openAbout();
}
