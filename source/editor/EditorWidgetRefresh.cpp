// The refresh tick's part that feeds the drawing widgets: copies what the processor
// publishes into their fields, applies the output meter's ballistics and moves the
// hover tip. The widgets only paint what they are given.
#include "editor/MarloEditor.h"

#include "processor/PluginProcessor.h"

#include <algorithm>

void MarloEditor::refreshWidgets()
{
    const bool m = masterOn();
    const bool learning = feeds.learningNoise;
    const bool declickActive = declickTitle.getToggleState() && m;
    const bool denoiseActive = (denoiseTitle.getToggleState() || learning) && m;
    const bool eqActive = toneEqTitle.getToggleState() && m;
    const bool levelActive = levelTitle.getToggleState() && m;
    const bool deessActive = deessTitle.getToggleState() && m;
    const bool outputActive = outputTitle.getToggleState() && m;
    const float ceilingDb = feeds.ceilingDb;
    // The level target as the "TARGET" bar shows it.
    const float targetDb = feeds.targetDb;

    // Hover tip: none while tips are off or a popover covers the window.
    const bool popoverOpen = (presetPopover != nullptr && presetPopover->isVisible())
                          || (settingsPopover != nullptr && settingsPopover->isVisible())
                          || (aboutPopover != nullptr && aboutPopover->isVisible());
    const auto pointer = getLocalPoint (nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition()).roundToInt();
    tooltipOverlay.updateForTarget (FloatingTooltipOverlay::rootFor (*this, processor, popoverOpen), pointer);

    waveformView.showAfter = m;
    if (waveformView.drainFrom (processor.meters) > 0)
        waveformView.repaint();

    clickSparkView.active = declickActive;
    clickSparkView.sparks[(size_t) clickSparkView.writeIndex] = feeds.clickFlash ? 1.0f : 0.0f;
    clickSparkView.writeIndex = (clickSparkView.writeIndex + 1) % ClickSparkView::kSlots;
    clickSparkView.repaint();

    noiseProfileView.copyProfileFrom (processor);
    noiseProfileView.hasProfile = feeds.hasNoiseProfile;
    noiseProfileView.active = denoiseActive;
    noiseProfileView.capturing = learning;
    noiseProfileView.repaint();

    eqCurveView.active = eqActive;
    eqCurveView.syncFromProcessor();
    eqCurveView.repaint();

    lufsMeter.levelDb = feeds.outputDb;
    lufsMeter.targetDb = targetDb;
    lufsMeter.active = levelActive;
    lufsMeter.repaint();
    levelGrMeter.valueDb = std::clamp (feeds.compGrDb, 0.0f, levelGrMeter.rangeDb);
    levelGrMeter.active = levelActive;
    levelGrMeter.repaint();

    deessPad->active = deessActive;
    deessPad->liveReductionDb = feeds.deessGrDb;
    deessPad->repaint();

    // Output level: rises at once, falls 22 dB/s; the hold keeps a peak 1.5 s, then falls 12 dB/s.
    const float truePeak = feeds.truePeakDb;
    const float fallen = outPeakDisplay - 0.7333333f;
    outPeakDisplay = fallen > truePeak && ! (outPeakDisplay < truePeak) ? fallen : truePeak;
    if (outPeakHold <= truePeak)
    {
        outPeakHold = truePeak;
        outPeakHoldTicks = 45;
    }
    else if (outPeakHoldTicks-- <= 1)
    {
        outPeakHold = std::max (outPeakHold - 0.4f, truePeak);
    }
    const float limiterGr = feeds.limiterGrDb;
    limiterGrDisplay = limiterGrDisplay < limiterGr ? limiterGr : std::max (limiterGrDisplay - 0.35f, 0.0f);

    outputMeter.levelDb = outPeakDisplay;
    outputMeter.peakDb = outPeakHold;
    outputMeter.ceilingDb = ceilingDb;
    outputMeter.active = outputActive;
    outputMeter.repaint();

    checklistView.active = m;
    checklistView.judge ({ feeds.levelMode, feeds.outputDb, truePeak, feeds.noiseFloorDb, ceilingDb, targetDb });
    checklistView.repaint();
}
