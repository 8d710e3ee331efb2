/*
 * Copies the tone EQ's parameters into the voice EQ as one complete settings value, forcing the EQ
 * off while noise is being learned.
 */
#include "processor/PluginProcessor.h"

void MarloProcessor::syncVoiceEqFromParams()
{
    // Learning overrides the on switch alone; the bands keep their settings.
    voiceEq.setSettings ({ .enabled = params.eq.on.get() && ! isLearningNoise(),
                           .cleanOn = params.eq.clean.get(),
                           .deMudOn = params.eq.deMud.get(),
                           .presenceOn = params.eq.presence.get(),
                           .airOn = params.eq.air.get(),
                           .hpfHz = params.eq.hpfHz.get(),
                           .deMudDb = params.eq.deMudDb.get(),
                           .presenceDb = params.eq.presenceDb.get(),
                           .airDb = params.eq.airDb.get() });
}
