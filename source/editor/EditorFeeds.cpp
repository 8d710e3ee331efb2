/*
 * Gathers one tick's values from three places in the processor: the meter snapshot, the noise
 * learning state and the parameters. The meters are copied once at the start, so their fields come
 * from the same snapshot.
 */
#include "editor/EditorFeeds.h"

#include "processor/PluginProcessor.h"

#include <algorithm>

EditorFeeds EditorFeeds::read (MarloProcessor& p)
{
    const auto meters = p.meters.snapshot();
    EditorFeeds f;
    f.specPass = meters.deliveryPass;
    const auto& learning = p.noiseLearning;
    f.captureState = (int) learning.captureState();
    // Derived from the copy just stored, not from a second read, so the two fields cannot
    // disagree.
    f.learningNoise = f.captureState == (int) NoiseCaptureState::Capturing;
    f.hasNoiseProfile = learning.hasProfile();
    f.captureSeconds = learning.captureSeconds();
    f.capturePeakDb = learning.capturePeakDb();
    f.profileFloorDb = learning.profileFloorDb();
    f.inputDb = meters.inputDb;
    f.outputDb = meters.outputDb;
    f.truePeakDb = meters.truePeakDb;
    f.noiseFloorDb = meters.noiseFloorDb;
    f.compGrDb = meters.compressorDb;
    f.pauseGrDb = meters.pauseDb;
    f.denoiseGrDb = meters.denoiseDb;
    f.deessGrDb = meters.deessDb;
    f.limiterGrDb = meters.limiterDb;
    f.clicksRemoved = meters.clicksRemoved;
    f.clickFlash = p.meters.takeClickFlash();

    const auto& params = p.params;
    // Keeps the mode within the four values the field allows.
    f.levelMode = std::clamp (params.level.mode.getIndex(), 0, 3);
    f.limiterSpeed = params.output.limiterSpeed.getIndex();
    f.ceilingDb = params.output.ceilingDbtp.get();
    f.targetDb = params.level.targetDb.get();
    f.hasDeessFreq = true;
    f.deessFreqHz = params.deess.freqHz.get();
    return f;
}
