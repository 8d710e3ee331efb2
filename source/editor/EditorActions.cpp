/*
 * Carries out the cards' requests on the processor, by calling it directly or by writing
 * parameters between a begin and an end of a change gesture.
 */
#include "editor/EditorActions.h"

#include "processor/PluginProcessor.h"

void EditorActions::applyLevelMode (int mode)
{
    processor.applyLevelModePreset ((MarloProcessor::LevelMode) mode);
}

void EditorActions::setParameterAsUser (juce::RangedAudioParameter& p, float plainValue)
{
    p.beginChangeGesture();
    // The host takes normalised values, so the plain value is converted to 0 .. 1 first.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    p.endChangeGesture();
}

void EditorActions::resetToneCurve()
{
    // Opened before the writes, so they do not join the transaction of an earlier edit.
    processor.undoManager.beginNewTransaction ("Reset Tone EQ Curves");
    const auto& eq = processor.params.eq;
    for (juce::RangedAudioParameter* p : { &eq.hpfHz, &eq.deMudDb, &eq.presenceDb, &eq.airDb })
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->getDefaultValue());
        p->endChangeGesture();
    }
}

void EditorActions::pressCapture() { processor.toggleNoiseLearning(); }

void EditorActions::runCaptureFallbackIfDue()
{
    if (processor.noiseLearningIdleFallbackDue())
        processor.runNoiseLearningIdleFallback();
}
