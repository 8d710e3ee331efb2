// The levelling stage of the chain: the AGC (AutoLeveller) steers the voice towards the
// loudness target, then the look-ahead compressor, which the AGC sets for each cell.
#include "processor/PluginProcessor.h"

#include <algorithm>

// At a grid point, from the level measured up to it and the previous cell's priming
// energy: the AGC steps by one cell and the compressor takes its settings.
void MarloProcessor::stepLevelling (bool notLearning) noexcept
{
    AutoLeveller::Settings settings;
    settings.enabled = params.level.on.get() && notLearning;
    // Index 0 ("ACX") measures RMS and aims 1 dB higher; every other mode measures LUFS.
    settings.rmsStyle = isRmsStyle();
    settings.targetDb = params.level.targetDb.get();
    settings.density = params.level.density.get();
    settings.attackMs = params.level.attackMs.get();
    settings.releaseMs = params.level.releaseMs.get();

    AutoLeveller::Readings readings;
    readings.levelDb = levelAnalyzer.getLevelDb (settings.rmsStyle);
    readings.fastLevelDb = levelAnalyzer.getFastLevelDb (settings.rmsStyle);
    readings.noiseFloorDb = levelAnalyzer.getNoiseFloorDb();
    if (const auto profileFloor = learnedProfileFloorDb())
        readings.noiseFloorDb = std::min (readings.noiseFloorDb, *profileFloor);
    readings.loudBlockDb = levelAnalyzer.getLoudBlockDb();
    readings.recentFloorDb = levelAnalyzer.getRecentFloorDb();
    readings.recentMedianDb = levelAnalyzer.getRecentMedianDb();
    readings.recentLoudDb = levelAnalyzer.getRecentLoudBlockDb();
    readings.compressorEnergies = compressor.takeEnergies();

    const auto wasResting = leveller.isResting();
    leveller.stepCell (settings, readings);
    compressor.setSettings (leveller.getCompressorSettings());
    // The analyser feeds only the AGC: it rests with it and starts afresh when it wakes.
    if (wasResting && ! leveller.isResting())
        levelAnalyzer.reset();
}

void MarloProcessor::runLevelling (juce::AudioBuffer<float>& buffer) noexcept
{
    if (! leveller.isResting())
        levelAnalyzer.process (buffer);
    leveller.process (buffer);
    compressor.process (buffer);
}
