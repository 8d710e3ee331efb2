/*
 * Estimates the gain that brings a file to a target level once a limiter has taken its share. The
 * file version of gainFor chooses a few candidate gains and reads the file once; process runs each
 * block through every candidate's own gain, limiter and meter. levelsDb then returns one level per
 * candidate, in the order of the gains, and the other gainFor interpolates between them. prepare
 * must run before process, as it builds the candidates and resets the sample count.
 */
#include "render/TrimForecast.h"

#include "render/OfflineRenderer.h"

#include <cmath>

void TrimForecast::prepare (double sampleRate, int numChannels, double ceilingDb, int limiterSpeed, std::vector<double> gainsDb)
{
    channels = juce::jlimit (1, 2, numChannels);
    // Clearing first rebuilds the candidates, so no limiter or meter state survives from an
    // earlier signal.
    candidates.clear();
    candidates.resize (gainsDb.size());
    for (size_t i = 0; i < gainsDb.size(); ++i)
    {
        auto& c = candidates[i];
        c.gain = (float) std::pow (10.0, std::max (0.0, gainsDb[i]) / 20.0);
        c.limiter.prepare (sampleRate, channels);
        c.limiter.setSettings ({ .ceilingDb = (float) ceilingDb, .speed = (SoftLimiter::Speed) juce::jlimit (0, 2, limiterSpeed) });
        c.loudness.prepare (sampleRate, channels);
    }
    samples = 0;
}

void TrimForecast::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    const auto used = std::min (channels, buffer.getNumChannels());
    if (scratch.getNumSamples() < numSamples || scratch.getNumChannels() != used)
        scratch.setSize (used, numSamples, false, false, true);
    // The scratch buffer may be longer than this block; the view limits the limiter and the meter
    // to exactly numSamples.
    juce::AudioBuffer<float> view (scratch.getArrayOfWritePointers(), used, 0, numSamples);
    for (auto& candidate : candidates)
    {
        for (int c = 0; c < used; ++c)
        {
            // Copied afresh from the input for each candidate, since the limiter has overwritten
            // the scratch with the previous one's output.
            juce::FloatVectorOperations::copyWithMultiply (view.getWritePointer (c), buffer.getReadPointer (c, startSample),
                                                           candidate.gain, numSamples);
        }
        candidate.limiter.process (view);
        for (int c = 0; c < used; ++c)
        {
            const auto* y = view.getReadPointer (c);
            for (int i = 0; i < numSamples; ++i)
                candidate.squares += (double) y[i] * y[i];
        }
        candidate.loudness.process (view, 0, numSamples);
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
            // Averaged over samples and channels together; a mean square of 0.01 gives -20 dB, and
            // silence gives -120 instead of minus infinity.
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
    // Written as a negated comparison so that a NaN level also ends here, with the smallest gain.
    if (! (levelsDb[0] < aimDb))
        return gainsDb[0];
    // Takes the first rising pair that reaches the aim; the rise also keeps the divisor above
    // zero. Gains 4 and 5 with levels -20.5 and -19.7 and an aim of -20 give 4 + 0.5 / 0.8 =
    // 4.625.
    for (size_t i = 1; i < gainsDb.size(); ++i)
        if (levelsDb[i] >= aimDb && levelsDb[i] > levelsDb[i - 1])
            return gainsDb[i - 1] + (gainsDb[i] - gainsDb[i - 1]) * (aimDb - levelsDb[i - 1]) / (levelsDb[i] - levelsDb[i - 1]);
    // No candidate got there, so the largest gain tried is the answer.
    return gainsDb.back();
}

double TrimForecast::gainFor (const juce::File& file, double ceilingDb, int limiterSpeed, double firstLevelDb, double aimDb,
                              double largestGainDb, bool rmsStyle)
{
    // The plain correction, then steps above it for what the limiter takes, then the most
    // the trim can give. Each candidate costs a limiter and a loudness meter over the file,
    // so four keep the forecast to well under a render pass with every module on.
    const auto plain = std::min (aimDb - firstLevelDb, largestGainDb);
    // From -24 to an aim of -18 with at most 12 dB, the candidates are 6, 7, 8.5 and 12. The 0.05
    // dB margin avoids a near duplicate of the largest gain.
    std::vector<double> gains;
    for (const auto extra : { 0.0, 1.0, 2.5 })
        if (extra == 0.0 || plain + extra < largestGainDb - 0.05)
            gains.push_back (plain + extra);
    if (gains.back() < largestGainDb - 0.05)
        gains.push_back (largestGainDb);

    juce::String error;
    auto reader = OfflineRenderer::openInput (file, error);
    // With a single candidate there is nothing to interpolate, so the plain correction stands, as
    // it does when the file cannot be opened or read.
    if (reader == nullptr || gains.size() < 2)
        return plain;
    TrimForecast forecast;
    forecast.prepare (reader->sampleRate, (int) reader->numChannels, ceilingDb, limiterSpeed, gains);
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
