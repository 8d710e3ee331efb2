/*
 * Measures a file in one pass and finds its speech afterwards. Samples add up to 10 ms frames,
 * which update the ladder of candidate edges, and five frames make a block for the level
 * histogram. Once all audio is in, the result takes the threshold from the histogram's percentiles
 * and reads the edges off the one matching rung. Preparing must come first, since it sizes the
 * ladder and clears all counts.
 */
#include "render/SpeechEdges.h"
#include "render/DeliveryCheck.h"

#include "dsp/SpeechThreshold.h"

#include <cmath>

void SpeechEdges::prepare (double sampleRate, int numChannels)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    channels = juce::jlimit (1, 2, numChannels);
    frameLength = std::max (1, (int) std::lround (kFrameSeconds * rate));
    framesPerBlock = 5; // 50 ms, the level analyser's blocks
    frameSquares = blockSquares = 0.0;
    frameFill = blockFrames = 0;
    frames = silentFrames = samples = 0;
    lastSilentFrame = -1;
    histogram.fill (0);
    countedBlocks = 0;
    ladder.assign ((size_t) kRungs, {});
}

void SpeechEdges::process (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto used = std::min (channels, buffer.getNumChannels());
    // Partial frames and blocks carry over between calls, so the buffer sizes do not shift the
    // frame grid.
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < used; ++c)
        {
            const auto x = (double) buffer.getSample (c, startSample + i);
            frameSquares += x * x;
        }
        if (++frameFill == frameLength)
            finishFrame();
    }
    samples += numSamples;
}

void SpeechEdges::finishFrame() noexcept
{
    const auto meanSquare = frameSquares / ((double) frameLength * channels);
    const auto levelDb = powerDb (meanSquare);
    const auto silent = levelDb <= kDigitalSilenceDb;

    // Rungs below the frame's level see it as loud; a silent frame is loud for none.
    const auto loudRungs = silent ? 0 : juce::jlimit (0, kRungs, (int) std::ceil ((levelDb - kLowestDb) / kRungDb));
    // A frame at -40.2 dB gives ceil (59.8 / 0.5) = 120 loud rungs, 0 to 119, the top one at
    // -40.5. A frame exactly on a rung's level is not loud for it.
    for (int k = 0; k < kRungs; ++k)
    {
        auto& rung = ladder[(size_t) k];
        if (k < loudRungs)
        {
            // Equality makes this fire once per run, and the onset test keeps the first run only.
            // If the third loud frame is 12, the onset is 10. Silent frames end the run on every
            // rung, so silentFrames holds just those before the onset.
            if (++rung.run == kMinimumRunFrames && rung.onsetFrame < 0)
            {
                rung.onsetFrame = frames - (kMinimumRunFrames - 1);
                rung.silentBeforeOnset = silentFrames;
                rung.lastSilentBeforeOnset = lastSilentFrame;
            }
            // Each further loud frame moves the offset on and forgets any silence found after an
            // earlier run, so the last long enough run wins.
            if (rung.run >= kMinimumRunFrames)
            {
                rung.offsetFrame = frames + 1;
                rung.silentBeforeOffset = silentFrames;
                rung.firstSilentAfterOffset = -1;
            }
        }
        else
        {
            rung.run = 0;
            if (silent && rung.offsetFrame >= 0 && rung.firstSilentAfterOffset < 0)
                rung.firstSilentAfterOffset = frames;
        }
    }
    if (silent)
    {
        ++silentFrames;
        lastSilentFrame = frames;
    }
    // Raised only after the ladder is updated, which uses it as the current frame's index.
    ++frames;
    blockSquares += frameSquares;
    frameSquares = 0.0;
    frameFill = 0;
    if (++blockFrames == framesPerBlock)
        finishBlock();
}

void SpeechEdges::finishBlock() noexcept
{
    const auto db = powerDb (blockSquares / ((double) frameLength * framesPerBlock * channels));
    if (db >= kCountedAboveDb)
    {
        // -39.9 dB falls in bin floor (60.1 / 0.25) = 240, which percentileDb reports as its
        // centre, -39.875. Louder than full scale goes into the last bin.
        ++histogram[(size_t) juce::jlimit (0, kHistogramBins - 1, (int) std::floor ((db - kLowestDb) / 0.25))];
        ++countedBlocks;
    }
    blockSquares = 0.0;
    blockFrames = 0;
}

double SpeechEdges::percentileDb (double fraction) const
{
    if (countedBlocks == 0)
        return kLowestDb;
    // A rank counted from 0: with 100 blocks, 0.15 gives round (14.85) = 15, and the bin that
    // takes the running count above 15 holds that block.
    const auto index = juce::jlimit<juce::int64> (0, countedBlocks - 1, (juce::int64) std::llround (fraction * (double) (countedBlocks - 1)));
    juce::int64 seen = 0;
    for (int b = 0; b < kHistogramBins; ++b)
    {
        seen += histogram[(size_t) b];
        if (seen > index)
            return kLowestDb + (b + 0.5) * 0.25;
    }
    return 0.0;
}

SpeechEdges::Result SpeechEdges::result() const
{
    Result r;
    r.length = samples;
    r.floorDb = percentileDb (0.15);
    r.loudDb = percentileDb (0.95);
    r.thresholdDb = SpeechThreshold::fromLevels ((float) r.floorDb, (float) r.loudDb);
    if (ladder.empty())
        return r;

    // The first rung at or above the threshold: its frames are louder than it.
    const auto k = juce::jlimit (0, kRungs - 1, (int) std::ceil ((r.thresholdDb - kLowestDb) / kRungDb - 1.0e-9));
    // A threshold of -42.3 dB gives ceil (115.4) = 116, the rung at -42. The tiny subtraction
    // keeps rounding error from pushing a threshold that lies on a rung up to the next.
    const auto& rung = ladder[(size_t) k];
    const auto frameSamples = (juce::int64) frameLength;
    // Without speech the whole file counts as head: the tail and both room tone ranges are empty.
    if (rung.onsetFrame < 0)
    {
        r.onset = r.offset = r.headToneStart = r.tailToneEnd = samples;
        r.headSilent = silentFrames * frameSamples;
        return r;
    }
    r.speechFound = true;
    r.onset = std::min (samples, rung.onsetFrame * frameSamples);
    r.offset = std::min (samples, rung.offsetFrame * frameSamples);
    // With no silence before the onset, -1 + 1 puts the start at sample 0.
    r.headToneStart = std::min (r.onset, (rung.lastSilentBeforeOnset + 1) * frameSamples);
    r.tailToneEnd = rung.firstSilentAfterOffset >= 0 ? std::min (samples, rung.firstSilentAfterOffset * frameSamples) : samples;
    r.headSilent = rung.silentBeforeOnset * frameSamples;
    // The final count less the one noted at the last loud frame leaves the silence after the
    // speech.
    r.tailSilent = (silentFrames - rung.silentBeforeOffset) * frameSamples;
    return r;
}
