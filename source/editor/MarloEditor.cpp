/*
 * Assembles the plugin window and keeps it in step with the processor. The constructor builds the
 * children, restores the stored size and starts a timer; each tick takes one EditorFeeds snapshot
 * and passes it to the cards, the band and the backdrop. resized() computes a layout that is kept
 * as a member, because the painting code draws card backgrounds and the status pill from the same
 * rectangles that place the controls. All of this shares the feeds, the layout and the fine-tune
 * flag. The startup hold in sizeState links the constructor, resized() and the timer.
 */
#include "editor/MarloEditor.h"

#include "editor/DeliveryStatus.h"
#include "processor/PluginProcessor.h"
#include "ui/MarloLogo.h"
#include "ui/MarloStyle.h"
#include "ui/WidgetStyle.h"

MarloEditor::MarloEditor (MarloProcessor& p)
    // clang-format off
    : juce::AudioProcessorEditor (p)
    , processor (p)
    , masterButton (p.params.masterActive, "ACTIVE", "BYPASSED", false,
                    "Turn all Marlo cleanup and leveling ON or OFF to compare with your raw recording.", &p.undoManager)
    , monoButton (p.params.output.monoCheck, "MONO CHECK", "MONO CHECK", true,
                  "Quick check for stereo tracks to make sure your voice still sounds balanced when played on a single "
                  "speaker. On mono voiceover tracks, volume stays the same.", &p.undoManager)
    , actions (p)
    , declick (p.params.declick, p.undoManager)
    , denoise (p.params.denoise, p.undoManager, actions)
    , toneEq (p.params.eq, p.undoManager, actions)
    , level (p.params.level, p.undoManager, actions)
    , deess (p.params.deess, p.undoManager)
    , pause (p.params.pause, p.undoManager)
    , output (p.params.output, p.undoManager)
// clang-format on
{
    // Set before the children are built, so they take up this look from the start.
    setLookAndFeel (&lookAndFeel);
    buildHeader();                   // EditorHeader.cpp
    processor.meters.startDisplay(); // the meters and the waveform are measured only while a window shows them
    buildAnalysisBand();
    buildCards();
    buildOverlays(); // EditorHeader.cpp

    addAndMakeVisible (tooltipOverlay);
    tooltipOverlay.setAlwaysOnTop (true);

    // Must come before the width is read below, or the window would not open at the stored size.
    processor.uiSettings.load();
    setConstrainer (&sizeConstrainer);
    setResizable (true, true);
    const int w = EditorLayout::openingWidthFor (processor.uiSettings.values().editorWidth);
    const int h = EditorLayout::heightForWidth (w);
    sizeState.savedWidth = w;
    sizeState.savedHeight = h;
    // For the first 1.5 seconds the timer may put this size back if a host imposes another. The
    // whole state is filled in before setSize(), since that call runs resized(), which already
    // consults it.
    sizeState.sizeHoldUntilMs = juce::Time::getMillisecondCounter() + 1500;
    sizeState.sizeRetryCount = 0;
    sizeState.sizeHoldActive = true;
    // Runs resized() at once, so the children it places must have been built by now.
    setSize (w, h);

    // The processor's tone EQ belongs to the audio thread, which redesigns it from the
    // parameters every block; the curve view keeps its own copy, filled by the first tick.
    setFineTuneView (false);
    // One tick by hand, so the window need not wait for the timer to get its first values.
    timerCallback();
    // About 30 ticks a second.
    startTimer (33);
    startDailyUpdateCheck(); // EditorHeader.cpp
}

MarloEditor::~MarloEditor()
{
    // Stopped first, so no tick can reach a window that is being taken down.
    stopTimer();
    // Pairs with startDisplay() in the constructor; without it the measuring would go on with no
    // window to show it.
    processor.meters.stopDisplay();
    // The look is a member of this editor, so it has to be detached before it is destroyed.
    setLookAndFeel (nullptr);
}

void MarloEditor::buildAnalysisBand()
{
    addAndMakeVisible (waveformView);
    waveformView.paintCornersFrom (&backdrop); // it scrolls every frame: the window need not paint under it
    const std::pair<juce::Label*, const char*> captions[] = {
        { &inCaption, "IN" }, { &outCaption, "OUT" }, { &truePeakCaption, "TRUE PEAK" }, { &floorCaption, "FLOOR" }
    };
    for (auto [caption, text] : captions)
        styleCaption (*caption, text);
    for (auto* readout : { &inReadout, &outReadout, &truePeakReadout, &floorReadout })
    {
        styleReadout (*readout, kTextWhite);
        // Applied after the shared readout style, so this font is the one that stands.
        readout->setFont (makeMonoFont (13.0f, true, 1.0f));
    }
    statusLabel.setJustificationType (juce::Justification::centred);
    statusLabel.setFont (makeUiFont (11.0f, true, 1.0f));
    // Labels whose look changes only with their text: drawn from a cached image between changes.
    for (juce::Label* label : { &inCaption, &inReadout, &outCaption, &outReadout, &truePeakCaption, &truePeakReadout,
                                &floorCaption, &floorReadout, &statusLabel })
    {
        label->setBufferedToImage (true);
        addAndMakeVisible (*label);
    }
}

void MarloEditor::buildCards()
{
    for (auto* card : moduleCards())
        addAndMakeVisible (*card);
    // One callback serves both directions: true opens the save chooser, false the load chooser.
    denoise.onProfileFile = [this] (bool save) { save ? chooseNoiseProfileToSave() : chooseNoiseProfileToLoad(); };
    // The editor owns the flag, so the flip card asks for the opposite view here and
    // setFineTuneView() passes the result to the flip card and the modules alike.
    flip.onFlip = [this] { setFineTuneView (! fineTuneView); };
    addAndMakeVisible (flip);
}

// The order must match the Card enum from declickCard on. resized() and isCardLit() turn an index
// in this array into a card number, so a swap would put a module in another one's place.
std::array<ModuleCard*, 7> MarloEditor::moduleCards() noexcept
{
    return { &declick, &denoise, &toneEq, &level, &deess, &pause, &output };
}

// Needs the same order as the version above; isCardLit() reads this one.
std::array<const ModuleCard*, 7> MarloEditor::moduleCards() const noexcept
{
    return { &declick, &denoise, &toneEq, &level, &deess, &pause, &output };
}

void MarloEditor::setFineTuneView (bool fine)
{
    fineTuneView = fine;
    flip.setFineTuneView (fine);
    for (auto* card : moduleCards())
        card->setFineTuneView (fine);
    // The modules draw part of the window's backdrop, so flipping them makes the whole window out
    // of date, not just their controls.
    repaint();
}

void MarloEditor::closeAllOverlays()
{
    for (auto* overlay : overlayList())
        if (overlay != nullptr)
            overlay->setVisible (false);
    // The preset button does not learn by itself that its popover closed; it is told here and
    // drawn again.
    presetButton.isOpen = false;
    presetButton.repaint();
}

void MarloEditor::openOverlay (juce::Component& overlay)
{
    // Sized on opening, because resized() only follows overlays that are visible at that moment.
    overlay.setBounds (getLocalBounds());
    overlay.setVisible (true);
    overlay.toFront (true);
}

bool MarloEditor::isCardLit (EditorLayout::Card card) const
{
    // These two have no module behind them. Without this return, the band would index the array at
    // -1 and the flip card at 7, one past its end.
    if (card == EditorLayout::analysisBand || card == EditorLayout::flipCard)
        return true;
    return moduleCards()[(size_t) (card - EditorLayout::declickCard)]->isLit (masterOn(), feeds);
}

//== size and layout =========================================================
void MarloEditor::resized()
{
    const int W = getWidth(), H = getHeight();
    const float scale = EditorLayout::textScaleFor (W);
    // An exact comparison is enough, since the same width gives the same scale. It spares the
    // children a look change when only the height differs.
    if (scale != lookAndFeel.getTextScale())
    {
        lookAndFeel.setTextScale (scale);
        sendLookAndFeelChange(); // every child draws its text anew at this window's scale
    }

    const bool mouseHeld = juce::Desktop::getInstance().getMainMouseSource().isDragging();
    const auto& stored = processor.uiSettings.values();
    // Sizes set by the host or by the startup hold pass through here too, and must not overwrite
    // what the user chose.
    if (EditorSizeRules::isUserResizeToStore (sizeState, juce::Time::getMillisecondCounter(), isShowing(), mouseHeld, W,
                                              H, stored.editorWidth, stored.editorHeight))
    {
        // The saved size moves along with the drag and the hold ends, so a later tick does not
        // pull the window back to the old size.
        sizeState.savedWidth = W;
        sizeState.savedHeight = H;
        processor.uiSettings.setEditorSize (W, H);
        sizeState.sizeHoldActive = false;
        processor.uiSettings.save();
        processor.notifyHostNonParamStateChanged();
    }

    // Kept for painting as well; it must be renewed before anything is placed or drawn at this
    // size.
    layout = EditorLayout::compute (W, H, scale);

    masterButton.setBounds (layout.masterButton);
    settingsButton.setBounds (layout.settingsButton);
    monoButton.setBounds (layout.monoButton);
    prevPresetButton.setBounds (layout.prevPreset);
    nextPresetButton.setBounds (layout.nextPreset);
    presetButton.setBounds (layout.presetTrigger);
    undoButton.setBounds (layout.undo);
    redoButton.setBounds (layout.redo);

    statusLabel.setBounds (layout.statusLabel);
    // Both arrays follow the layout's order of IN, OUT, TRUE PEAK, FLOOR, as the widths there
    // differ by position.
    juce::Label* captions[] = { &inCaption, &outCaption, &truePeakCaption, &floorCaption };
    juce::Label* readouts[] = { &inReadout, &outReadout, &truePeakReadout, &floorReadout };
    for (size_t i = 0; i < EditorLayout::statCount; ++i)
    {
        captions[i]->setBounds (layout.statCaptions[i]);
        readouts[i]->setBounds (layout.statReadouts[i]);
    }
    waveformView.setBounds (layout.waveform);

    const auto cards = moduleCards();
    for (size_t i = 0; i < cards.size(); ++i)
    {
        // The scale goes in before the bounds, so a layout started by setBounds() already works
        // with the new text size.
        cards[i]->setTextScale (scale);
        // The first module goes to card 1 and the last, index 6, to card 7.
        cards[i]->setBounds (layout.cards[(size_t) EditorLayout::declickCard + i]);
    }
    flip.setBounds (layout.cards[EditorLayout::flipCard]);

    tooltipOverlay.setBounds (getLocalBounds());
    // Raised above the cards without taking the keyboard focus.
    tooltipOverlay.toFront (false);
    for (auto* overlay : overlayList())
        if (overlay != nullptr && overlay->isVisible())
            overlay->setBounds (getLocalBounds());
}

//== refresh =================================================================
void MarloEditor::timerCallback()
{
    // While the stored size is being put back, the rest of the tick is skipped; the next one
    // refreshes the contents.
    if (EditorSizeRules::stepStartupHold (sizeState, isShowing(), getWidth(), getHeight(),
                                          juce::Time::getMillisecondCounter()))
    {
        setSize (sizeState.savedWidth, sizeState.savedHeight);
        return;
    }

    // Runs before the snapshot, so whatever it changes in the processor can show in this tick.
    actions.runCaptureFallbackIfDue();
    // One reading serves the whole tick, so the cards and the band agree with each other; later
    // paints use it too.
    feeds = EditorFeeds::read (processor);
    refreshWaveform();
    refreshPresetTrigger();
    undoButton.setEnabled (processor.undoManager.canUndo());
    redoButton.setEnabled (processor.undoManager.canRedo());
    refreshHoverTip();

    const bool m = masterOn();
    // The header's mono check belongs to the output stage.
    monoButton.setEnabled (output.isOn() && m);
    for (auto* card : moduleCards())
        card->refresh (feeds, m);
    // Has to precede the backdrop check below, because it sets statusLit, which decides how the
    // pill is painted.
    refreshAnalysisBand();
    // Everything else repaints itself when its look changes.
    if (changeField (tickBackdropState, backdropState()))
        repaint();
}

void MarloEditor::refreshWaveform()
{
    // Remembers whether the view switched, as that calls for a repaint even when no new points
    // have arrived.
    const bool switched = changeField (waveformView.showAfter, masterOn());
    // The buffer must have room for the limit passed here; n says how many of its points are
    // valid.
    const int n = processor.meters.readPoints (drainedPoints.data(), BeforeAfterWaveform::kMaxPointsPerDrain);
    waveformView.appendPoints (drainedPoints.data(), n);
    if (switched || n > 0)
        waveformView.repaint();
}

void MarloEditor::refreshHoverTip()
{
    // None while tips are off, a popover covers the window or a dialog (the preset name,
    // a file chooser) holds the input.
    const bool popoverOpen = (presetPopover != nullptr && presetPopover->isVisible())
                          || (settingsPopover != nullptr && settingsPopover->isVisible())
                          || (aboutPopover != nullptr && aboutPopover->isVisible())
                          || isCurrentlyBlockedByAnotherModalComponent();
    // The mouse position is in screen coordinates and is converted to this window's own.
    const auto pointer =
        getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();
    tooltipOverlay.updateForTarget (
        FloatingTooltipOverlay::rootFor (*this, processor.uiSettings.values().showTooltips, popoverOpen), pointer);
}

void MarloEditor::refreshAnalysisBand()
{
    const bool m = masterOn();
    const juce::String unit = feeds.levelMode == 0 ? " dB" : " LUFS";
    const auto levelColour = m ? kTextWhite : kTextMuted;
    // The input is the same with the master on or off, so this readout stays white while the
    // others are muted when it is off.
    setReadout (inReadout, levelText (feeds.inputDb, unit), kTextWhite);
    setReadout (outReadout, levelText (feeds.outputDb, unit), levelColour);
    setReadout (truePeakReadout, levelText (feeds.truePeakDb, " dBTP"),
                feeds.truePeakDb > 0.0f ? kClipRed : levelColour);
    setReadout (floorReadout, levelText (feeds.noiseFloorDb, " dB"), levelColour);

    const auto pill = DeliveryStatus::pillFor (m, feeds);
    setReadout (statusLabel, pill.text, pill.colour);
    // The label carries only the text and its colour; the pill behind it is painted by the window
    // from this flag.
    statusLit = pill.lit;
}

//== painting ================================================================
void MarloEditor::paintBackdrop (juce::Graphics& g)
{
    // Painted from back to front: window, header, preset well, card backgrounds, and last what
    // each module adds on top of its own background.
    g.setGradientFill (juce::ColourGradient::vertical (kBgTop, 0.0f, kBgBottom, (float) getHeight()));
    g.fillRect (getLocalBounds());

    paintHeader (g);

    // Empty until the first layout, when there is no well to draw.
    if (! layout.presetGroup.isEmpty())
    {
        const auto well = layout.presetGroup.toFloat();
        g.setColour (kWellBg);
        g.fillRoundedRectangle (well, 8.0f);
        WidgetStyle::outline (g, well, kHairline, 8.0f);
    }

    using EditorLayout::Card;
    paintCard (g, layout.cards[EditorLayout::analysisBand], true);
    paintAnalysisLegend (g, layout.cards[EditorLayout::analysisBand]);
    paintStatusPill (g);
    for (int card = EditorLayout::declickCard; card <= EditorLayout::outputCard; ++card)
        paintCard (g, layout.cards[(size_t) card], isCardLit ((Card) card));
    paintCard (g, layout.cards[EditorLayout::flipCard], true);

    // Each card's own part of the backdrop, under its controls.
    for (auto* card : moduleCards())
    {
        // Restores the origin after each card; otherwise the translations would add up and push
        // every later card further off.
        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation ((float) card->getX(), (float) card->getY()));
        card->paintBackdrop (g, feeds);
    }
}

void MarloEditor::paintHeader (juce::Graphics& g)
{
    // The same height rule as the layout's header, so the painted strip and the buttons on it stay
    // together.
    const int hh = juce::jmin (getHeight(), 56);
    g.setGradientFill (juce::ColourGradient::vertical (kHeaderTop, 0.0f, kHeaderBot, (float) hh));
    g.fillRect (0, 0, getWidth(), hh);
    g.setColour (kHairline);
    g.fillRect (0, hh - 1, getWidth(), 1);

    MarloBrand::paintLogo (g, { 16.0f, 12.0f, 32.0f, 32.0f }, true);
    auto wordMark = MarloBrand::makeWordMark (22.0f);
    // The logo ends at x = 48 and the word mark begins at 57; neither follows the text scale.
    wordMark.applyTransform (juce::AffineTransform::translation (57.0f, 36.5f));
    MarloBrand::paintWordMark (g, wordMark);
}

void MarloEditor::paintAnalysisLegend (juce::Graphics& g, juce::Rectangle<int> band)
{
    static constexpr float heights[] = { 0.25f, 0.55f, 0.9f, 0.45f, 1.0f, 0.65f, 0.3f };
    const auto X = (float) band.getX(), Y = (float) band.getY();
    const bool m = masterOn();

    auto glyph = [&g, Y] (float left, float step, float offset, float width, float tall, juce::Colour colour) {
        g.setColour (colour);
        for (int k = 0; k < 7; ++k)
        {
            const float h = tall * heights[k];
            g.fillRoundedRectangle (left + (float) k * step + offset, Y + 16.0f - h / 2.0f, width, h, width / 2.0f);
        }
    };
    glyph (X + 13.0f, 17.0f / 7.0f, 0.4642857f, 1.5f, 8.58f, WidgetStyle::white (m ? 0xEB : 0xB2));
    glyph (X + 120.0f, 22.0f / 7.0f, 0.7542857f, 1.6342857f, 15.0f, m ? kAccentBright : kTextDim);

    g.setFont (makeUiFont (12.5f, true, lookAndFeel.getTextScale()));
    // With the master off, the stronger colour goes to ORIGINAL and PROCESSED is dimmed, matching
    // what is heard.
    g.setColour (m ? kTextSecondary : kTextPrimary);
    g.drawText ("ORIGINAL", juce::Rectangle<float> (X + 35.0f, Y + 4.0f, 82.0f, 24.0f),
                juce::Justification::centredLeft, false);
    g.setColour (m ? kTextPrimary : kTextDim);
    g.drawText ("PROCESSED", juce::Rectangle<float> (X + 148.0f, Y + 4.0f, 102.0f, 24.0f),
                juce::Justification::centredLeft, false);
}

void MarloEditor::paintStatusPill (juce::Graphics& g)
{
    // Taken from the label itself, so the shape stays behind the text wherever the layout puts it.
    const auto pill = statusLabel.getBounds().toFloat();
    if (pill.isEmpty())
        return;
    if (statusLit)
    {
        // A faint shape 1.5 larger on each side goes first and shows as a glow around the pill.
        g.setColour (kAccentLight.withAlpha ((juce::uint8) 0x2E));
        g.fillRoundedRectangle (pill.expanded (1.5f), 8.0f);
        g.setGradientFill (juce::ColourGradient::vertical (kAccentLight.withAlpha ((juce::uint8) 0x7A), pill.getY(),
                                                           kAccent.withAlpha ((juce::uint8) 0x47), pill.getBottom()));
        g.fillRoundedRectangle (pill, 7.0f);
        WidgetStyle::outline (g, pill, kAccentLight.withAlpha ((juce::uint8) 0xD9), 7.0f);
    }
    else
    {
        g.setColour (WidgetStyle::white (0x09));
        g.fillRoundedRectangle (pill, 7.0f);
        WidgetStyle::outline (g, pill, kHairline, 7.0f);
    }
}

void MarloEditor::paintCard (juce::Graphics& g, juce::Rectangle<int> bounds, bool lit)
{
    // A window too small for a card leaves it empty, and nothing is drawn for it.
    if (bounds.isEmpty())
        return;
    const auto card = bounds.toFloat();
    g.setColour (lit ? kCardBg : kCardDim);
    g.fillRoundedRectangle (card, 10.0f);
    if (lit)
    {
        g.setColour (kSpecularTop);
        // A highlight one pixel high along the top edge, shortened by the corner radius of 10 at
        // both ends so that it does not stick out past the curve. The max covers cards narrower
        // than 20.
        g.fillRect (juce::Rectangle<float> (card.getX() + 10.0f, card.getY(), juce::jmax (card.getWidth() - 20.0f, 0.0f),
                                            1.0f));
    }
    WidgetStyle::outline (g, card, lit ? kHairline : kHairlineDim, 10.0f);
}

//== mouse ===================================================================
void MarloEditor::mouseMove (const juce::MouseEvent& e)
{
    // The hand cursor marks the same area that mouseDown() treats as a button.
    setMouseCursor (brandArea.contains (e.getPosition()) ? juce::MouseCursor::PointingHandCursor
                                                         : juce::MouseCursor::NormalCursor);
}

void MarloEditor::mouseDown (const juce::MouseEvent& e)
{
    // The popover may not exist, in which case a click on the brand does nothing.
    if (brandArea.contains (e.getPosition()) && aboutPopover != nullptr)
        openAbout();
}
