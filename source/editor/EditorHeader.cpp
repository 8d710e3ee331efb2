// The header bar's actions, the popovers and the update check, wired to the processor.
#include "editor/MarloEditor.h"

#include "editor/SavePresetDialog.h"
#include "processor/PluginProcessor.h"
#include "ui/MarloStyle.h"
#include "update/WebLinks.h"

namespace
{
// The dot of a factory preset's group, in the trigger and in the browser.
juce::Colour presetGroupColour (MarloProcessor::PresetGroup group)
{
    // A group without a case of its own gets kAccentLight, the colour user presets have.
    switch (group)
    {
        case MarloProcessor::PresetGroup::defaults:
            return kOrigSilver;
        case MarloProcessor::PresetGroup::broadcastTargets:
            return kAccent;
        case MarloProcessor::PresetGroup::toneAndPolish:
            return kToneBlue;
        case MarloProcessor::PresetGroup::problemSolvers:
            return kWarnAmber;
    }
    return kAccentLight;
}

// An empty text means success, and loadNoiseProfileFrom() opens its alert only for a text that is
// not empty. A new refusal therefore needs its own words here, or it would pass in silence.
juce::String noiseLoadRefusal (MarloProcessor::NoiseFileResult result)
{
    switch (result)
    {
        case MarloProcessor::NoiseFileResult::loaded:
            return {};
        case MarloProcessor::NoiseFileResult::unreadable:
            return "The file could not be read.";
        case MarloProcessor::NoiseFileResult::wrongSize:
            return "This is not a Marlo noise profile: it must be exactly 8192 bytes.";
        case MarloProcessor::NoiseFileResult::badValues:
            return "This noise profile holds invalid values (not finite or negative).";
    }
    return {};
}
} // namespace

void MarloEditor::buildHeader()
{
    presetButton.setButtonText ("Presets");
    presetButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Only the starting values; refreshPresetTrigger() keeps the name and the dot up to date after
    // each preset change.
    presetButton.presetName = processor.currentPresetName;
    presetButton.dotColour = categoryDotForPreset (processor.currentPresetName);
    prevPresetButton.setTooltip ("Jump to the previous preset.");
    nextPresetButton.setTooltip ("Jump to the next preset.");
    presetButton.setTooltip ("Open the preset library to pick or save ready-made vocal settings.");
    undoButton.setTooltip ("Undo your last change.");
    redoButton.setTooltip ("Redo a change you just undid.");
    settingsButton.setTooltip ("Open Settings: window size, hover tips toggle, presets folder, updates & reset.");

    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };
    prevPresetButton.onClick = [this] { stepPreset (-1); };
    nextPresetButton.onClick = [this] { stepPreset (+1); };
    presetButton.onClick = [this] { togglePresetBrowser(); };
    settingsButton.onClick = [this] { toggleSettings(); };

    // Buttons whose look changes only with their state: drawn from a cached image between changes.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &masterButton, &monoButton, &prevPresetButton,
                                                                        &nextPresetButton, &presetButton, &undoButton,
                                                                        &redoButton, &settingsButton })
    {
        // The cached image is redrawn only after repaint(). Code that changes a field such as
        // dotColour, isOpen or showBadge has to call it, or the button keeps its old look.
        c->setBufferedToImage (true);
        addAndMakeVisible (*c);
    }
}

juce::Colour MarloEditor::categoryDotForPreset (const juce::String& name)
{
    // The match is by name alone, so a user preset that shares a factory preset's name gets that
    // preset's group colour.
    for (const auto& preset : MarloProcessor::getFactoryPresets())
        if (preset.name == name)
            return presetGroupColour (preset.group);
    return kAccentLight; // user presets
}

// Builds the browser's list: a heading for each factory group with its presets under it, then the
// user presets. Headings and user rows carry the index -1, since only factory presets are chosen
// by index.
std::vector<PresetPopoverOverlay::Row> MarloEditor::presetBrowserRows (const juce::StringArray& userPresets)
{
    std::vector<PresetPopoverOverlay::Row> rows;
    const auto& factory = MarloProcessor::getFactoryPresets();
    for (int g = 0; g < MarloProcessor::presetGroupCount; ++g)
    {
        const auto group = (MarloProcessor::PresetGroup) g;
        const auto dot = presetGroupColour (group);
        rows.push_back ({ true, true, -1, dot, MarloProcessor::presetGroupHeading (group), {} });
        // The whole list is searched for each group, so presets need not be stored in group order.
        // The row keeps the index in the factory list, not its place on screen: if presets 0 and 3
        // share a group they stand together but still carry 0 and 3.
        for (size_t i = 0; i < factory.size(); ++i)
            if (factory[i].group == group)
                rows.push_back ({ false, true, (int) i, dot, factory[i].name, factory[i].description });
    }
    // Without user presets the heading is left out too.
    if (! userPresets.isEmpty())
    {
        rows.push_back ({ true, false, -1, kAccentLight, "USER PRESETS", {} });
        for (const auto& name : userPresets)
            rows.push_back ({ false, false, -1, kAccentLight, name, "User Preset (.mrlpreset)" });
    }
    return rows;
}

void MarloEditor::refreshPresetTrigger()
{
    const auto& name = processor.currentPresetName;
    const auto dot = categoryDotForPreset (name);
    // Compared first, so that the button's cached image is thrown away only when the name or the
    // dot has really changed.
    if (presetButton.presetName != name || presetButton.dotColour != dot)
    {
        presetButton.presetName = name;
        presetButton.dotColour = dot;
        presetButton.repaint();
    }
}

void MarloEditor::choosePreset (const PresetPopoverOverlay::Row& row)
{
    // The index fits applyFactoryPreset() because presetBrowserRows() took it from the same
    // factory list; a user row is found by its name.
    if (row.isFactory)
        processor.applyFactoryPreset (row.factoryIndex);
    else
        processor.loadPreset (row.name);
    refreshPresetTrigger();
}

void MarloEditor::deleteUserPreset (const juce::String& name)
{
    processor.deletePreset (name);
    refreshPresetTrigger();
    // The popover shows rows made earlier, so they are built again from a fresh listing to drop
    // the deleted preset.
    presetPopover->setRows (presetBrowserRows (processor.listPresets()), processor.currentPresetName);
}

void MarloEditor::buildOverlays()
{
    // The callbacks are passed by position: choose, delete, save, close. They look up
    // presetPopover when they run, by which time the member has been assigned.
    presetPopover = std::make_unique<PresetPopoverOverlay> (
        [this] (const PresetPopoverOverlay::Row& row) { choosePreset (row); },
        [this] (const juce::String& name) { deleteUserPreset (name); }, [this] { promptSavePreset(); },
        [this] { closeOverlaysForClick (*presetPopover); });
    // Passed by position as well: window size, presets folder, reset, fine-tune view, hover tips,
    // update check, close. Keep this order when adding one.
    settingsPopover = std::make_unique<SettingsPopoverOverlay> (
        [this] (int w, int h) { onScaleChosen (w, h); },
        [this] {
            const auto folder = processor.presetsDir();
            // The folder may not exist before the first preset is saved, and there has to be one
            // to reveal.
            folder.createDirectory();
            folder.revealToUser();
        },
        [this] {
            // Reset means applying the first factory preset, the same one stepPreset() falls back
            // to.
            processor.applyFactoryPreset (0);
            refreshPresetTrigger();
        },
        [this] { setFineTuneView (! fineTuneView); }, [this] { toggleHoverTips(); }, [this] { checkForUpdatesNow(); },
        [this] { closeOverlaysForClick (*settingsPopover); });
    aboutPopover = std::make_unique<AboutPopoverOverlay> ([this] { closeAllOverlays(); });
    updateModal = std::make_unique<UpdateModalOverlay> ([this] { closeAllOverlays(); });
    presetPopover->setName ("presetPopover");
    settingsPopover->setName ("settingsPopover");
    aboutPopover->setName ("aboutPopover");
    updateModal->setName ("updateModal");
    // addChildComponent() leaves the overlays hidden; each appears when it is opened.
    for (auto* overlay : overlayList())
        addChildComponent (*overlay);
}

std::array<juce::Component*, 4> MarloEditor::overlayList() const
{
    // The pointers are null until buildOverlays() has run, and the overlays stay owned by their
    // members.
    return { presetPopover.get(), settingsPopover.get(), aboutPopover.get(), updateModal.get() };
}

// Steps through one ring made of the factory presets followed by the user presets: positions 0 ..
// n - 1 are factory, n .. total - 1 are user.
void MarloEditor::stepPreset (int delta)
{
    closeAllOverlays();
    const auto& factory = MarloProcessor::getFactoryPresets();
    const auto user = processor.listPresets();
    const int n = (int) factory.size(), total = n + user.size();
    // An empty ring has nowhere to go, and the modulo below would divide by zero.
    if (total == 0)
        return;

    // -1 stands for a current name found in neither list.
    int position = -1;
    for (int i = 0; i < n && position < 0; ++i)
        if (factory[(size_t) i].name == processor.currentPresetName)
            position = i;
    // Searched only if no factory preset matched, so a name found in both lists counts as the
    // factory one.
    if (position < 0 && user.contains (processor.currentPresetName))
        position = n + user.indexOf (processor.currentPresetName);
    // In C++ the remainder of a negative number is negative, hence the added total. With 10
    // factory and 2 user presets, stepping back from 0 gives (-1 % 12 + 12) % 12 = 11, the last
    // user preset, and stepping on from 11 gives 0. An unknown position goes to 0 in either
    // direction.
    const int next = position < 0 ? 0 : ((position + delta) % total + total) % total;

    if (next < n)
        processor.applyFactoryPreset (next);
    else
        processor.loadPreset (user[next - n]);
    refreshPresetTrigger();
}

void MarloEditor::togglePresetBrowser()
{
    // Read before everything is closed; afterwards a second press, which should only close the
    // browser, would look like a first one and open it again.
    const bool wasOpen = presetPopover->isVisible();
    closeAllOverlays();
    if (wasOpen)
        return;
    // The overlay has to cover the window exactly: paint() tells overlays from widgets by
    // comparing their bounds with the window's.
    presetPopover->setBounds (getLocalBounds());
    // The presets are listed anew at each opening, so files added or removed since the last one
    // are taken into account.
    presetPopover->setRows (presetBrowserRows (processor.listPresets()), processor.currentPresetName);
    presetPopover->setAnchorBounds (layout.presetGroup);
    openOverlay (*presetPopover);
    presetButton.isOpen = true;
    presetButton.repaint();
}

void MarloEditor::toggleSettings()
{
    const bool wasOpen = settingsPopover->isVisible();
    // As in togglePresetBrowser(), wasOpen has to be read before this call.
    closeAllOverlays();
    if (wasOpen)
        return;
    settingsPopover->setBounds (getLocalBounds());
    // Besides the position this passes the present state of the view and tips switches, which may
    // have changed since the last opening.
    settingsPopover->setAnchorBounds (settingsButton.getBounds(), getWidth(), fineTuneView,
                                      processor.uiSettings.values().showTooltips);
    openOverlay (*settingsPopover);
}

// The popovers cover the window, so a click on the gear while the browser is open (or on
// the preset field while the settings are) reaches the popover, which closes. The click
// then opens the other one, as the next menu of a menu bar opens with one click.
void MarloEditor::closeOverlaysForClick (const juce::Component& closing)
{
    const auto& mouse = juce::Desktop::getInstance().getMainMouseSource();
    // isDragging() is true while a mouse button is held, which separates a click from a close that
    // came about without one.
    const bool pressed = mouse.isDragging();
    // The press position is in screen coordinates; a null source component makes getLocalPoint()
    // convert from the screen to this window.
    const auto at = getLocalPoint (nullptr, mouse.getLastMouseDownPosition()).roundToInt();
    closeAllOverlays();
    if (! pressed)
        return;
    // The popover being closed is left out for its own button. Without that test, a click on the
    // gear with the settings open would close them here, and toggleSettings(), finding them
    // closed, would open them again.
    if (&closing != settingsPopover.get() && settingsButton.getBounds().contains (at))
        toggleSettings();
    else if (&closing != presetPopover.get() && presetButton.getBounds().contains (at))
        togglePresetBrowser();
}

void MarloEditor::openAbout()
{
    closeAllOverlays();
    openOverlay (*aboutPopover);
    // JUCE calls resized() by itself only when the size changes, so reopening at the same size
    // would not lay the popover out again.
    aboutPopover->resized();
    // Keeps tips above the popover just opened; false means the keyboard focus is not taken.
    tooltipOverlay.toFront (false);
}

void MarloEditor::onScaleChosen (int width, int height)
{
    // The chosen size is recorded and the size hold cleared before setSize() at the end, because
    // setSize() calls resized() at once and that has to find the new values in place.
    sizeState.savedWidth = width;
    sizeState.savedHeight = height;
    sizeState.sizeHoldActive = false;
    sizeState.sizeHoldUntilMs = 0;
    processor.uiSettings.setEditorSize (width, height);
    processor.uiSettings.save();
    // The window size is not a parameter, so the host has to be told separately that the plugin's
    // state has changed.
    processor.notifyHostNonParamStateChanged();
    setSize (width, height);
}

void MarloEditor::toggleHoverTips()
{
    const bool tipsOn = ! processor.uiSettings.values().showTooltips;
    processor.uiSettings.setShowTooltips (tipsOn);
    processor.uiSettings.save();
    processor.notifyHostNonParamStateChanged();
    // The settings popover may still be open and shows this switch, so it gets the new value right
    // away.
    settingsPopover->setAnchorBounds (settingsButton.getBounds(), getWidth(), fineTuneView, tipsOn);
    // Turning tips off also drops the tip target here, without waiting for the next mouse move.
    if (! tipsOn)
        tooltipOverlay.updateForTarget (nullptr, {});
}

//== saving a user preset ====================================================
std::unique_ptr<SavePresetDialog> MarloEditor::makeSavePresetDialog()
{
    auto window = std::make_unique<SavePresetDialog>();
    window->setLookAndFeel (&lookAndFeel); // on the desktop it would draw in JUCE's own look
    window->setColour (juce::AlertWindow::textColourId, kTextPrimary);
    // The button is found by its visible text, so renaming it in the dialog would lose the accent
    // without any error.
    for (auto* child : window->getChildren()) // Save is the main action: the accent button
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Save")
            button->getProperties().set (UiProperty::heroFlip, true);
    return window;
}

void MarloEditor::promptSavePreset()
{
    closeAllOverlays();
    // Ownership is released because the last argument of enterModalState() has JUCE delete the
    // dialog when it is dismissed; an owner here would delete it a second time.
    auto* window = makeSavePresetDialog().release();
    // The host may close the window while the dialog is open: the callback checks.
    juce::Component::SafePointer<MarloEditor> editor (this);
    juce::Component::SafePointer<SavePresetDialog> dialog (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [editor, dialog] (int result) {
                                     // JUCE runs this callback before it deletes the dialog, so
                                     // the typed name can still be read from it.
                                     if (editor != nullptr && dialog != nullptr)
                                         editor->finishSavePreset (result, dialog->typedName());
                                 }),
                             true);
    // Has to follow enterModalState(), which makes the dialog visible: a component that is not on
    // screen cannot take the focus.
    window->nameField().grabKeyboardFocus();
}

void MarloEditor::finishSavePreset (int result, const juce::String& typedName)
{
    // Only result 1 saves. A name of nothing but spaces counts as empty, but trim() serves this
    // test alone: the name is passed on as typed.
    if (result != 1 || typedName.trim().isEmpty())
        return;
    // The library's rule makes a file name of whatever was typed (never a path), and the
    // file is replaced through a temporary file.
    processor.saveUserPreset (typedName);
    // Reads the name back from the processor, so the button shows what the processor holds and not
    // the raw text.
    refreshPresetTrigger();
}

//== noise profile files =====================================================
// Where the desktop has no file dialog of its own (zenity, kdialog), the framework's
// chooser is a window of its own, modal over this one: without a window manager it can
// open out of sight, and every click on the editor is then refused until it is found.
// As a child of the editor it opens inside the window, always in view. A desktop dialog
// runs as a process of its own and leaves the editor free while it is open.
std::unique_ptr<juce::FileChooser> MarloEditor::makeNoiseFileChooser (const juce::String& title)
{
    // The flags after the pattern ask for the desktop's own dialog where there is one, and not to
    // treat file packages as folders.
    return std::make_unique<juce::FileChooser> (title, processor.presetsDir(), "*.mrlnoise", true, false, this);
}

void MarloEditor::chooseNoiseProfileToSave()
{
    // launchAsync() returns at once, and a chooser destroyed while open takes its dialog with it,
    // so it is kept in a member. Saving and loading share that member: opening one replaces the
    // other.
    noiseFileChooser = makeNoiseFileChooser ("Save Noise Profile");
    juce::Component::SafePointer<MarloEditor> editor (this);
    noiseFileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                   [editor] (const juce::FileChooser& chooser) {
                                       // Cancelling gives an empty File, which ends the matter
                                       // without touching noiseFileMessage.
                                       if (editor != nullptr && chooser.getResult() != juce::File())
                                           editor->saveNoiseProfileTo (chooser.getResult());
                                   });
}

void MarloEditor::chooseNoiseProfileToLoad()
{
    noiseFileChooser = makeNoiseFileChooser ("Load Noise Profile");
    juce::Component::SafePointer<MarloEditor> editor (this);
    noiseFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [editor] (const juce::FileChooser& chooser) {
                                       // The editor is tested first because it may have been
                                       // closed while the chooser was open.
                                       if (editor != nullptr && chooser.getResult() != juce::File())
                                           editor->loadNoiseProfileFrom (chooser.getResult());
                                   });
}

bool MarloEditor::saveNoiseProfileTo (const juce::File& chosen)
{
    // The processor writes a temporary file and renames it into place.
    const bool saved = processor.saveNoiseProfile (chosen);
    // Empty on success, which also clears the message of an earlier attempt.
    noiseFileMessage =
        saved ? juce::String() : juce::String ("There is no noise profile to save, or the file could not be written.");
    return saved;
}

bool MarloEditor::loadNoiseProfileFrom (const juce::File& chosen)
{
    // The processor's one loading path: it checks the file and hands the profile to the
    // audio thread; the display follows from the values it accepted.
    const auto result = processor.loadNoiseProfile (chosen);
    noiseFileMessage = noiseLoadRefusal (result);
    // The message is kept in any case, but the alert opens only if the editor is on screen. It
    // does not block: the function returns its result while the alert is still open.
    if (noiseFileMessage.isNotEmpty() && isShowing())
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle ("Load Noise Profile")
                                          .withMessage (noiseFileMessage + "\nThe current profile stays in use.")
                                          .withButton ("OK")
                                          .withAssociatedComponent (this),
                                      nullptr);
    return result == MarloProcessor::NoiseFileResult::loaded;
}

//== update check ============================================================
void MarloEditor::setUpdateBadge (bool available)
{
    // The gear is drawn from a cached image, so it is repainted only when the badge really
    // changes.
    if (settingsButton.showBadge != available)
    {
        settingsButton.showBadge = available;
        settingsButton.repaint();
    }
}

void MarloEditor::startDailyUpdateCheck()
{
    // Shows what the checker already knows first, so the badge is right even when no new check is
    // due.
    setUpdateBadge (processor.updateChecker.isUpdateAvailable());
    if (! UpdateChecker::isCheckDue (juce::Time::currentTimeMillis()))
        return;
    juce::Component::SafePointer<MarloEditor> editor (this);
    // Runs unseen: the callback touches nothing but the badge, and a check that fails opens no
    // dialog.
    processor.updateChecker.checkAsync (WebLinks::currentVersion(),
                                        [editor] (bool, bool available, juce::String, juce::String) {
                                            if (editor != nullptr)
                                                editor->setUpdateBadge (available);
                                        });
}

void MarloEditor::showUpdateDialog (UpdateModalOverlay::State state, const juce::String& latest,
                                    const juce::String& downloadUrl)
{
    closeAllOverlays();
    // The state is set before the overlay is opened, so it never appears with the content of an
    // earlier check.
    updateModal->setState (state, latest, downloadUrl);
    openOverlay (*updateModal);
}

void MarloEditor::checkForUpdatesNow()
{
    closeAllOverlays();
    // The dialog opens in its Checking state at once; the callback then changes that same overlay
    // in place. It does not open it again, so a user who closes it meanwhile is not interrupted by
    // the result.
    updateModal->setState (UpdateModalOverlay::State::Checking, {}, {});
    openOverlay (*updateModal);
    juce::Component::SafePointer<MarloEditor> editor (this);
    // Unlike the daily check, this one does not ask isCheckDue(): the user wants an answer now.
    processor.updateChecker.checkAsync (WebLinks::currentVersion(),
                                        [editor] (bool ok, bool available, juce::String latest, juce::String url) {
                                            if (editor == nullptr)
                                                return;
                                            editor->setUpdateBadge (available);
                                            using State = UpdateModalOverlay::State;
                                            // Failure is tested first, so a check that did not get
                                            // through is not reported as up to date.
                                            if (! ok)
                                                editor->updateModal->setState (State::Failed, {}, {});
                                            else if (available)
                                                editor->updateModal->setState (State::UpdateAvailable, latest, url);
                                            else
                                                editor->updateModal->setState (State::UpToDate, {}, {});
                                        });
}
