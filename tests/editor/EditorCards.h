#pragma once

#include "editor/MarloEditor.h"

// The window's module cards by name, for a test to reach their controls.
struct EditorCards
{
    explicit EditorCards (MarloEditor& e)
        : declick (e.deClickCard()), denoise (e.denoiseCard()), toneEq (e.toneEqCard()), level (e.levelCard()),
          deess (e.deEssCard()), pause (e.pauseCleanupCard()), output (e.outputCard())
    {
    }

    DeClickCard& declick;
    DenoiseCard& denoise;
    ToneEqCard& toneEq;
    LevelCard& level;
    DeEssCard& deess;
    PauseCleanupCard& pause;
    OutputCard& output;
};
