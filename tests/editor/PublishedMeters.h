#pragma once

#include "processor/PluginProcessor.h"

// Publishes meter values as the audio thread would, changing only what `change` sets.
template <typename Change>
void publishMeters (MarloProcessor& processor, Change change)
{
    auto values = processor.meters.snapshot();
    change (values);
    processor.meters.publish (values);
    // The output stage and the de-clicker publish these two themselves.
    processor.meters.publishLimiterReduction (values.limiterDb);
    processor.meters.publishClicksRemoved (values.clicksRemoved);
}
