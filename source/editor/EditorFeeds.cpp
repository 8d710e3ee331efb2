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
    f.learningNoise = p.captureState.load (relaxed) == (int) NoiseCaptureState::Capturing;
    f.hasNoiseProfile = p.hasNoiseProfile.load (relaxed);
    f.inputDb = p.meterInputDb.load (relaxed);
    f.outputDb = p.meterOutputDb.load (relaxed);
    f.truePeakDb = p.meterTruePeakDb.load (relaxed);
    f.noiseFloorDb = p.meterNoiseFloorDb.load (relaxed);

    // getRawParameterValue only looks up, but is not const.
    if (auto* mode = const_cast<MarloProcessor&> (p).parameters.getRawParameterValue (ParamId::levelMode))
        f.levelMode = std::clamp ((int) std::lround (mode->load (relaxed)), 0, 3);
    return f;
}
