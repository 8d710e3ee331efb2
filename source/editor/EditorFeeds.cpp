/*
 * Fills one plain struct with what the window shows, so that drawing code need not go back to the
 * processor. The meter values come from a single snapshot taken at the start, which keeps the
 * delivery verdict, its mode and its rows consistent with each other. Learning state and
 * parameters are read one by one after it.
 */
#include "editor/EditorFeeds.h"

#include "processor/PluginProcessor.h"

#include <algorithm>

EditorFeeds EditorFeeds::read (MarloProcessor& p)
{
    const auto meters = p.meters.snapshot();
    EditorFeeds f;
    f.specPass = meters.deliveryPass;
    f.deliveryJudged = meters.deliveryJudged;
    f.deliveryMode = meters.deliveryMode;
    f.deliveryRows = meters.deliveryRows;

    const auto& learning = p.noiseLearning;
    f.captureState = (int) learning.captureState();
    // Derived from the state just copied, so the flag and captureState agree within one read.
    f.learningNoise = f.captureState == (int) NoiseCaptureState::Capturing;
    f.hasNoiseProfile = learning.hasProfile();
    f.captureSeconds = learning.captureSeconds();
    f.capturePeakDb = learning.capturePeakDb();
    f.profileFloorDb = learning.profileFloorDb();
    f.profilePreview = p.getProfilePreview(); // under the processor's preview lock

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
    // The mode selected now, whereas deliveryMode is the one the rows were judged for;
    // deliveryCurrent() compares the two.
    f.levelMode = std::clamp (params.level.mode.getIndex(), 0, 3);
    f.limiterSpeed = params.output.limiterSpeed.getIndex();
    f.ceilingDb = params.output.ceilingDbtp.get();
    f.targetDb = params.level.targetDb.get();
    f.hasDeessFreq = true;
    f.deessFreqHz = params.deess.freqHz.get();

    const auto& eq = params.eq;
    // Capturing shows the whole EQ as off, while the individual switches below keep their values.
    f.toneEq.enabled = eq.on.get() && ! learning.isCapturing();
    f.toneEq.cleanOn = eq.clean.get();
    f.toneEq.deMudOn = eq.deMud.get();
    f.toneEq.presenceOn = eq.presence.get();
    f.toneEq.airOn = eq.air.get();
    f.toneEq.hpfHz = eq.hpfHz.get();
    f.toneEq.deMudDb = eq.deMudDb.get();
    f.toneEq.presenceDb = eq.presenceDb.get();
    f.toneEq.airDb = eq.airDb.get();
    f.sampleRate = p.getEffectiveSampleRate();
    return f;
}
