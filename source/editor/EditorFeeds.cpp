#include "editor/EditorFeeds.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

EditorFeeds EditorFeeds::read (const MarloProcessor& p)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    EditorFeeds f;
    f.specPass = p.specPass.load (relaxed);
    f.captureState = p.captureState.load (relaxed);
    f.learningNoise = f.captureState == (int) NoiseCaptureState::Capturing;
    f.hasNoiseProfile = p.hasNoiseProfile.load (relaxed);
    f.captureSeconds = p.captureSeconds.load (relaxed);
    f.capturePeakDb = p.capturePeakDb.load (relaxed);
    f.profileFloorDb = p.profileFloorDb.load (relaxed);
    f.inputDb = p.meterInputDb.load (relaxed);
    f.outputDb = p.meterOutputDb.load (relaxed);
    f.truePeakDb = p.meterTruePeakDb.load (relaxed);
    f.noiseFloorDb = p.meterNoiseFloorDb.load (relaxed);
    f.compGrDb = p.grCompDb.load (relaxed);
    f.pauseGrDb = p.grPauseDb.load (relaxed);
    f.denoiseGrDb = p.grDenoiseDb.load (relaxed);
    f.deessGrDb = p.grDeessDb.load (relaxed);
    f.limiterGrDb = p.grLimiterDb.load (relaxed);
    f.clicksRemoved = p.clicksRemoved.load (relaxed);

    // getRawParameterValue only looks up, but is not const.
    auto& tree = const_cast<MarloProcessor&> (p).parameters;
    auto value = [&tree] (const char* id) { return tree.getRawParameterValue (id); };
    if (auto* mode = value (ParamId::levelMode))
        f.levelMode = std::clamp ((int) std::lround (mode->load (relaxed)), 0, 3);
    if (auto* speed = value (ParamId::limiterSpeed))
        f.limiterSpeed = (int) std::lround (speed->load (relaxed));
    if (auto* ceiling = value (ParamId::ceiling))
        f.ceilingDb = ceiling->load (relaxed);
    if (auto* target = value (ParamId::targetRms))
        f.targetDb = target->load (relaxed);
    if (auto* freq = value (ParamId::deessFreq))
    {
        f.hasDeessFreq = true;
        f.deessFreqHz = freq->load (relaxed);
    }
    return f;
}
