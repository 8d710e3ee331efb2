#include "render/TrimForecast.h"

#include "render/OfflineRenderer.h"

#include <cmath>

void TrimForecast::prepare (double sampleRate, int numChannels, double ceilingDb, double gainMs, double releaseMs,
                            std::vector<double> gainsDb)
{
    channels = juce::jlimit (1, 2, numChannels);
    ceiling = std::pow (10.0, ceilingDb / 20.0);
    gainCoeff = std::exp (-1.0 / (std::max (1.0, gainMs) * 0.001 * sampleRate));
    releaseCoeff = std::exp (-1.0 / (std::max (1.0, releaseMs) * 0.001 * sampleRate));
    candidates.clear();
    candidates.resize (gainsDb.size());
    for (size_t i = 0; i < gainsDb.size(); ++i)
    {
        candidates[i].gain = std::pow (10.0, std::max (0.0, gainsDb[i]) / 20.0);
        candidates[i].loudness.prepare (sampleRate, channels);
        candidates[i].limiter.prepare (sampleRate, channels);
        candidates[i].limiter.setCeilingDb ((float) ceilingDb);
        candidates[i].limiter.setSpeedMode (gainMs < 20 ? 1 : gainMs > 50 ? 2 : 0);
    }
    samples = 0;
}

void TrimForecast::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto used = std::min (channels, buffer.getNumChannels());
    if (scratch.getNumSamples() < numSamples || scratch.getNumChannels() != used)
        scratch.setSize (used, numSamples, false, false, true);
    headroom.resize ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int c = 0; c < used; ++c)
            peak = std::max (peak, std::abs (buffer.getSample (c, startSample + i)));
        headroom[(size_t) i] = peak > 0.0f ? (float) (ceiling / peak) : 1.0e30f;
    }

    for (auto& candidate : candidates)
    {
        double squares = 0.0;
        for (int c = 0; c < used; ++c)
            for (int i = 0; i < numSamples; ++i)
                scratch.setSample (c, i, buffer.getSample (c, startSample + i) * (float) candidate.gain);
        juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), used, 0, numSamples);
        candidate.limiter.process (view);
        for (int c = 0; c < used; ++c)
            for (int i = 0; i < numSamples; ++i)
                squares += (double) scratch.getSample (c, i) * scratch.getSample (c, i);
        candidate.squares += squares;
        candidate.loudness.process (scratch, 0, numSamples);
    }
    samples += numSamples;
}

std::vector<double> TrimForecast::levelsDb (bool rmsStyle) const
{
    std::vector<double> levels;
    for (const auto& candidate : candidates)
    {
        if (! rmsStyle)
            levels.push_back (candidate.loudness.integratedLufs());
        else
        {
            const auto meanSquare = samples > 0 ? candidate.squares / ((double) samples * channels) : 0.0;
            levels.push_back (meanSquare > 0.0 ? 10.0 * std::log10 (meanSquare) : -120.0);
        }
    }
    return levels;
}

double TrimForecast::gainFor (const std::vector<double>& gainsDb, const std::vector<double>& levelsDb, double aimDb)
{
    if (gainsDb.empty() || gainsDb.size() != levelsDb.size())
        return 0.0;
    if (! (levelsDb[0] < aimDb))
        return gainsDb[0];
    for (size_t i = 1; i < gainsDb.size(); ++i)
        if (levelsDb[i] >= aimDb && levelsDb[i] > levelsDb[i - 1])
            return gainsDb[i - 1] + (gainsDb[i] - gainsDb[i - 1]) * (aimDb - levelsDb[i - 1]) / (levelsDb[i] - levelsDb[i - 1]);
    return gainsDb.back();
}

double TrimForecast::gainFor (const juce::File& file, double ceilingDb, int limiterSpeed, double firstLevelDb, double aimDb,
                              double largestGainDb, bool rmsStyle)
{
    // The limiter's two time constants per speed (AUTO, FAST, SMOOTH).
    constexpr double gainMs[] = { 35.0, 18.0, 65.0 }, releaseMs[] = { 140.0, 65.0, 260.0 };
    const auto speed = juce::jlimit (0, 2, limiterSpeed);
    // The plain correction first, then steps above it for what the limiter takes.
    const auto plain = std::min (aimDb - firstLevelDb, largestGainDb);
    std::vector<double> gains;
    for (const auto extra : { 0.0, 1.0, 2.5 })
        if (plain + extra < largestGainDb - 0.05)
            gains.push_back (plain + extra);
    gains.push_back (largestGainDb);

    juce::String error;
    auto reader = OfflineRenderer::openInput (file, error);
    if (reader == nullptr || gains.size() < 2)
        return plain;
    TrimForecast forecast;
    forecast.prepare (reader->sampleRate, (int) reader->numChannels, ceilingDb, gainMs[speed], releaseMs[speed], gains);
    juce::AudioBuffer<float> buffer ((int) reader->numChannels, 1 << 15);
    for (juce::int64 position = 0; position < reader->lengthInSamples;)
    {
        const auto count = (int) std::min<juce::int64> (buffer.getNumSamples(), reader->lengthInSamples - position);
        if (! reader->read (&buffer, 0, count, position, true, reader->numChannels > 1))
            return plain;
        forecast.process (buffer, 0, count);
        position += count;
    }
    return gainFor (gains, forecast.levelsDb (rmsStyle), aimDb);
}
