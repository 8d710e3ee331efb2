#pragma once

#include "StudySupport.h"

#include "processor/LevelModes.h"

namespace LevellingStudy
{
struct StepFigures
{
    double secondPartRmsDb = 0.0;
    double recoverySeconds = -1.0, recoverySpeechSeconds = -1.0; // to a 1 s window within 1 LU of the settled gain
    double worstAfterRecoveryLu = 0.0;                           // the largest miss of a 1 s window after that
    double shortTermWithin1LuSeconds = -1.0;                     // 3 s gated output loudness within 1 LU of the target
    double shortTermPeakOverTargetLu = 0.0;                      // its largest excess over the target, first 6 s
    double firstPhrasesLu = 0.0;                                 // the first two phrases after the cut against the settled gain
    double outputLufs = 0.0;                                     // of the second part
};

// A voice whose first 30 s are at `firstLufs` and whose rest (10 s more) is `dropDb` lower
// (negative: higher), cut at a phrase start; rendered in `mode` (-1: default settings).
StepFigures step (const Study::Signal& voice, double firstLufs, double dropDb, int mode = -1);

// The programme `step` renders.
Study::Signal stepProgramme (const Study::Signal& voice, double firstLufs, double dropDb);

struct SagFigures
{
    double inputRangeLu = 0.0, outputRangeLu = 0.0, outputLufs = 0.0;
    double blocksMoreThan3DbLowPct = 0.0, worstBlockDb = 0.0; // 400 ms blocks of speech against the median gain
};

// The first 90 s of a voice with its phrases at `phraseRmsDb`, rendered in `mode`.
SagFigures sag (const Study::Signal& voice, double phraseRmsDb, int mode = -1);
} // namespace LevellingStudy
