/*
 * Forwards the cards' requests to the processor that the constructor was given by reference, which
 * must outlive this object. Parameter changes look the parameter up by id and skip it when the
 * lookup finds none.
 */
#include "editor/EditorActions.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

juce::AudioProcessorValueTreeState& EditorActions::parameters() { return processor.parameters; }

juce::UndoManager& EditorActions::undoManager() { return processor.undoManager; }

void EditorActions::applyLevelMode (int mode)
{
    processor.applyLevelModePreset ((MarloProcessor::LevelMode) mode);
}

void EditorActions::setParameterAsUser (const char* parameterId, float plainValue)
{
    auto* p = processor.parameters.getParameter (parameterId);
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    // The host works with normalised values, so the plain one is converted through the parameter's
    // own range.
    p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    p->endChangeGesture();
}

void EditorActions::resetToneCurve()
{
    // Opened before the first write, so that the four changes form one undo step, separate from
    // earlier edits.
    processor.undoManager.beginNewTransaction ("Reset Tone EQ Curves");
    for (const char* id : { ParamId::eqHpfHz, ParamId::eqDeMudDb, ParamId::eqPresenceDb, ParamId::eqAirDb })
        if (auto* p = processor.parameters.getParameter (id))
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
