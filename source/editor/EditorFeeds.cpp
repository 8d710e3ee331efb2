#include "editor/EditorFeeds.h"

#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <cmath>

EditorFeeds EditorFeeds::read (MarloProcessor& p)
{
    constexpr auto relaxed = std::memory_order_relaxed;
    const auto meters = p.meters.snapshot();
    EditorFeeds f;
    f.specPass = meters.deliveryPass;
    f.learningNoise = p.captureState.load (relaxed) == (int) NoiseCaptureState::Capturing;
    f.hasNoiseProfile = p.hasNoiseProfile.load (relaxed);
    f.inputDb = meters.inputDb;
    f.outputDb = meters.outputDb;
    f.truePeakDb = meters.truePeakDb;
    f.noiseFloorDb = meters.noiseFloorDb;
    f.compressorDb = meters.compressorDb;
    f.pauseDb = meters.pauseDb;
    f.denoiseDb = meters.denoiseDb;
    f.deessDb = meters.deessDb;
    f.limiterDb = meters.limiterDb;
    f.clicksRemoved = meters.clicksRemoved;
    f.clickFlash = p.meters.takeClickFlash();
    f.levelMode = std::clamp (p.params.level.mode.getIndex(), 0, 3);
    return f;
}
