#include "dsp/DeClicker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
constexpr float kQuietBandRms = 0.002f;     // bands below this are never examined
constexpr float kOnsetRatio = 0.52f;        // future energy above this share of the centre: an onset
constexpr float kPulseRatio = 3.0f;         // while voiced, a click beats the loudest frame a pitch period back by this
constexpr float kVoicedShare = 0.1f;        // voice band around the centre above this share of the band energy: voiced
constexpr float kVoicedOnsetRatio = 0.06f;  // in a sounding voice, future energy above this share of the centre: the sound goes on
constexpr float kSoundingVoiceShare = 0.5f; // voice band around the centre above this share of the band energy: a sounding voice
constexpr float kMixCoeff = 0.005f;         // per-sample on/off smoothing, about 200 samples
constexpr float kMixSnap = 1.0e-6f;         // closer than this to its target, the mix lands on it
constexpr float kRatioGuard = 0.000001f;
constexpr float kGainGuard = 0.000000001f;

// Third smallest of five, without branches: of the middle two of the first four and the
// fifth, the middle one. It returns one of the five even with NaNs.
float median5 (const std::array<float, 5>& v) noexcept
{
    const auto lowMiddle = std::max (std::min (v[0], v[1]), std::min (v[2], v[3]));
    const auto highMiddle = std::min (std::max (v[0], v[1]), std::max (v[2], v[3]));
    return std::max (std::min (v[4], lowMiddle), std::min (std::max (v[4], lowMiddle), highMiddle));
}

int nearestBin (double frequencyHz, double binWidth) noexcept
{
    return (int) std::round (frequencyHz / binWidth);
}

int bandBin (double frequencyHz, double binWidth) noexcept
{
    return std::clamp (nearestBin (frequencyHz, binWidth), 2, 63);
}

// A band whose energy goes on after the burst is an onset, not a click. Where the voice sounds
// around the burst, plosive releases and voiced onsets are followed within 5 ms by their sound
// at 10 to 20 dB below the burst (what a de-clicker counted on clean recorded speech): there a
// burst must stand about 24 dB clear of what follows it to be taken for a click. A click in a
// pause or a quiet passage has only room tone or a faint voice around it.
bool soundGoesOn (float centreRms, float futureRms, bool inSoundingVoice) noexcept
{
    return futureRms > (inSoundingVoice ? kVoicedOnsetRatio : kOnsetRatio) * centreRms;
}
} // namespace

void DeClicker::prepare (double newSampleRate, int newNumChannels)
{
    sampleRate = newSampleRate > 0.0 && std::isfinite (newSampleRate) ? newSampleRate : 48000.0;
    numChannels = std::max (1, newNumChannels);

    for (int n = 0; n < kFrameSize; ++n)
    {
        window[(size_t) n] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * n / kFrameSize));
        synthesisWindow[(size_t) n] = window[(size_t) n] * synthesisGain / (float) kFrameSize;
    }
    fft.prepare (kFrameSize);
    computeBands();
    setSettings (settings);

    const auto hopsPerMs = 0.001 * sampleRate / kHopSize;
    pitchLagMinHops = std::max (3, (int) std::lround (kPitchLagMinMs * hopsPerMs));
    pitchLagMaxHops = std::max (pitchLagMinHops, (int) std::lround (kPitchLagMaxMs * hopsPerMs));
    chans.resize ((size_t) numChannels);
    for (auto& ch : chans)
        ch.bandHistory.assign ((size_t) (kLookaheadHops + pitchLagMaxHops + 1), {});
    reset();
}

void DeClicker::reset() noexcept
{
    for (auto& ch : chans)
        clearChannel (ch);
    clickCount = 0;
    clickEvent = false;
}

void DeClicker::clearChannel (Chan& ch) noexcept
{
    ch.inRing.fill (0.0f);
    ch.olaRing.fill (0.0f);
    ch.inWrite = 0;
    ch.inRead = kRingSize - kLatencySamples;
    ch.olaWrite = 0;
    // The first frame is written at olaWrite 0 and starts kFrameSize - kHopSize samples
    // before the first input sample: reading 256 samples behind keeps wet and dry aligned.
    ch.olaRead = kRingSize - (kLatencySamples - (kFrameSize - kHopSize));
    ch.hopFill = 0;
    ch.spectra.fill (Spectrum {});
    ch.ringSlot = 0;
    ch.framesSeen = 0;
    ch.cooldown = 0;
    ch.mix = 1.0f;
    ch.idle = false;
    ch.warmUpSamples = 0;
    std::fill (ch.bandHistory.begin(), ch.bandHistory.end(), std::array<float, kNumBands> {});
    ch.historyWrite = 0;
}

void DeClicker::computeBands() noexcept
{
    const auto binWidth = sampleRate / kFrameSize;
    const double edgesHz[] = { 1400.0, 3000.0, 5200.0, 8200.0, 14500.0 };
    for (int k = 0; k < kNumBands; ++k)
    {
        const auto lo = bandBin (edgesHz[k], binWidth);
        const auto next = bandBin (edgesHz[k + 1], binWidth);
        bandLo[(size_t) k] = lo;
        // The top band includes its upper edge; the others stop one bin below the next band.
        bandHi[(size_t) k] = std::max (lo + 1, k == kNumBands - 1 ? next : next - 1);
    }
}

void DeClicker::setSettings (const Settings& wanted) noexcept
{
    const auto s = wanted; // prepare passes the stored settings back in
    settings.enabled = s.enabled;
    settings.listen = s.listen;
    if (std::isfinite (s.sensitivity))
        settings.sensitivity = std::clamp (s.sensitivity, 0.0f, 1.0f);
    if (std::isfinite (s.reduceDb))
        settings.reduceDb = std::clamp (s.reduceDb, 6.0f, 36.0f);
    if (std::isfinite (s.hfFocus))
        settings.hfFocus = std::clamp (s.hfFocus, 0.0f, 1.0f);

    bandThreshold = 4.8f * std::exp (-0.65f * settings.sensitivity);
    binThreshold = 5.2f * std::exp (-0.7f * settings.sensitivity);
    floorGain = std::pow (10.0f, -settings.reduceDb / 20.0f);
    const auto binWidth = sampleRate / kFrameSize;
    hfStartBin = std::max (2, std::min (63, nearestBin (1400.0 + 2000.0 * settings.hfFocus, binWidth)));
}

bool DeClicker::takeClickEvent() noexcept
{
    const auto event = clickEvent;
    clickEvent = false;
    return event;
}

void DeClicker::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto channels = std::min (buffer.getNumChannels(), (int) chans.size());
    for (int c = 0; c < channels; ++c)
        processChannel (chans[(size_t) c], buffer.getWritePointer (c), buffer.getNumSamples(), c == 0);
}

// Every frame that reaches the output after this many hops was analysed, detected and
// resynthesised from real input: the spectra ring, the pitch-period history and the
// overlap-add all hold what they would hold had the unit never gone idle.
int DeClicker::getWarmUpSamples() const noexcept
{
    const auto historyHops = kLookaheadHops + pitchLagMaxHops + 1;
    return (historyHops + kSpectraFrames + kLatencySamples / kHopSize + 1) * kHopSize;
}

void DeClicker::processChannel (Chan& ch, float* data, int numSamples, bool countsClicks) noexcept
{
    if (! settings.enabled && ch.mix == 0.0f)
    {
        ch.warmUpSamples = 0;
        runIdle (ch, data, numSamples);
        return;
    }
    if (ch.idle)
        startWarmUp (ch);

    const auto target = settings.enabled ? 1.0f : 0.0f;
    const auto playsRemoved = settings.enabled && settings.listen;
    auto inWrite = ch.inWrite, inRead = ch.inRead, olaRead = ch.olaRead;
    auto mix = ch.mix;
    // Fading out, the channel goes idle from the sample after its mix lands on 0, wherever
    // the block ends: the rest then starts at the same place in the stream for any block size.
    auto idleFrom = numSamples;
    // One sample through the dry delay and out of the overlap-add ring, mixed at `mixNow`.
    const auto step = [&] (float x, float mixNow) noexcept {
        ch.inRing[(size_t) inWrite] = x;
        const auto dry = ch.inRing[(size_t) inRead];
        inWrite = (inWrite + 1) & kRingMask;
        inRead = (inRead + 1) & kRingMask;
        const auto wet = ch.olaRing[(size_t) olaRead];
        ch.olaRing[(size_t) olaRead] = 0.0f;
        olaRead = (olaRead + 1) & kRingMask;
        const auto y = dry + (wet - dry) * mixNow;
        return playsRemoved ? (dry - y) * kListenGain : y;
    };

    // Hop by hop: a hop's frame is analysed and resynthesised once its last input is in. The
    // resynthesis adds to the ring from the sample after the one read last, so reading the
    // hop's wet samples first gives what reading them around it gives.
    for (int i = 0; i < numSamples;)
    {
        const auto end = std::min (numSamples, i + kHopSize - ch.hopFill);
        const auto from = i;
        // A click found while the mix still waits is not removed, so it is not counted: what
        // counts is the wait before the hop's last sample.
        auto waitBeforeLast = ch.warmUpSamples;
        auto stopped = false;
        if (mix == target && ch.warmUpSamples == 0)
        {
            // Settled: the ramp would leave the mix where it is.
            for (; i < end; ++i)
                data[i] = step (data[i], mix);
        }
        else
        {
            for (; i < end; ++i)
            {
                waitBeforeLast = ch.warmUpSamples;
                if (ch.warmUpSamples > 0)
                {
                    --ch.warmUpSamples;
                }
                else
                {
                    mix += (target - mix) * kMixCoeff;
                    if (std::abs (target - mix) < kMixSnap)
                        mix = target;
                }
                data[i] = step (data[i], mix);
                if (target == 0.0f && mix == 0.0f)
                {
                    ++i;
                    stopped = true;
                    break;
                }
            }
        }

        ch.hopFill += i - from;
        if (ch.hopFill == kHopSize)
        {
            ch.hopFill = 0;
            ch.inWrite = inWrite; // the frame is read from the dry delay
            runHop (ch, countsClicks && waitBeforeLast == 0);
        }
        if (stopped)
        {
            idleFrom = i;
            break;
        }
    }

    ch.inWrite = inWrite;
    ch.inRead = inRead;
    ch.olaRead = olaRead;
    ch.mix = mix;
    if (idleFrom < numSamples)
        runIdle (ch, data + idleFrom, numSamples - idleFrom);
}

// Switched off and faded out: the output is the delayed input, exactly what the
// crossfade gives at mix 0, and the analysis rests.
void DeClicker::runIdle (Chan& ch, float* data, int numSamples) noexcept
{
    ch.idle = true;
    auto inWrite = ch.inWrite, inRead = ch.inRead;
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = data[i];
        ch.inRing[(size_t) inWrite] = x;
        data[i] = ch.inRing[(size_t) inRead];
        inWrite = (inWrite + 1) & kRingMask;
        inRead = (inRead + 1) & kRingMask;
    }
    ch.inWrite = inWrite;
    ch.inRead = inRead;
    ch.olaRead = (ch.olaRead + numSamples) & kRingMask;
    ch.olaWrite = (ch.olaWrite + kHopSize * ((ch.hopFill + numSamples) / kHopSize)) & kRingMask;
    ch.hopFill = (ch.hopFill + numSamples) % kHopSize;
}

// Back from idle: the dry delay kept the input the frames are read from, so the analysis
// starts afresh on the same hop grid and the mix waits until it is warm.
void DeClicker::startWarmUp (Chan& ch) noexcept
{
    ch.idle = false;
    ch.olaRing.fill (0.0f);
    ch.spectra.fill (Spectrum {});
    ch.framesSeen = 0;
    ch.cooldown = 0;
    std::fill (ch.bandHistory.begin(), ch.bandHistory.end(), std::array<float, kNumBands> {});
    // The first kLookaheadHops frames only fill the look-ahead: the first resynthesis then
    // lands where it would have landed had the frames never stopped.
    ch.olaWrite = (ch.olaWrite + kLookaheadHops * kHopSize) & kRingMask;
    ch.warmUpSamples = getWarmUpSamples();
}

void DeClicker::runHop (Chan& ch, bool countsClicks) noexcept
{
    analyse (ch);

    ch.ringSlot = (ch.ringSlot + 1) % kSpectraFrames;
    const auto framesBefore = ch.framesSeen;
    ch.framesSeen = std::min (ch.framesSeen + 1, kSpectraFrames);
    if (ch.cooldown > 0)
        --ch.cooldown;

    if (framesBefore < kLookaheadHops)
        return;

    const auto centreSlot = (ch.ringSlot + kLookaheadHops) % kSpectraFrames;
    const auto& centre = ch.spectra[(size_t) centreSlot];
    workRe = centre.re;
    workIm = centre.im;

    // Every detecting frame restarts the cooldown, so that impulses closer than 12 hops count once
    // however they fall on the hop grid.
    if (settings.enabled && ch.framesSeen >= kSpectraFrames && attenuateClick (ch, centreSlot) && countsClicks)
    {
        if (ch.cooldown == 0)
        {
            if (clickCount < INT_MAX)
                ++clickCount;
            clickEvent = true;
        }
        ch.cooldown = kCooldownHops;
    }

    resynthesise (ch);
}

void DeClicker::analyse (Chan& ch) noexcept
{
    // The latest kFrameSize inputs, in at most two straight pieces of the ring.
    const auto start = (ch.inWrite - kFrameSize) & kRingMask;
    const auto firstPiece = std::min (kFrameSize, kRingSize - start);
    for (int n = 0; n < firstPiece; ++n)
        fftFrame[(size_t) n] = ch.inRing[(size_t) (start + n)] * window[(size_t) n];
    for (int n = firstPiece; n < kFrameSize; ++n)
        fftFrame[(size_t) n] = ch.inRing[(size_t) (n - firstPiece)] * window[(size_t) n];

    auto& s = ch.spectra[(size_t) ch.ringSlot];
    fft.forward (fftFrame.data(), s.re.data(), s.im.data());
    int b = 0;
#if defined(__SSE2__)
    // Four at a time: the same products, sum and correctly rounded square root.
    for (; b + 4 <= kNumBins; b += 4)
    {
        const auto re = _mm_loadu_ps (s.re.data() + b), im = _mm_loadu_ps (s.im.data() + b);
        _mm_storeu_ps (s.mag.data() + b, _mm_sqrt_ps (_mm_add_ps (_mm_mul_ps (re, re), _mm_mul_ps (im, im))));
    }
#endif
    for (; b < kNumBins; ++b)
        s.mag[(size_t) b] = std::sqrt (s.re[(size_t) b] * s.re[(size_t) b] + s.im[(size_t) b] * s.im[(size_t) b]);
    for (int k = 0; k < kNumBands; ++k)
    {
        const auto lo = bandLo[(size_t) k], hi = bandHi[(size_t) k];
        float sum = 0.0f;
        for (int b = lo; b <= hi; ++b)
            sum += s.mag[(size_t) b] * s.mag[(size_t) b];
        s.bandRms[(size_t) k] = hi >= lo ? std::sqrt (sum / (float) (hi - lo + 1)) : 0.0f;
    }
    float voiceSum = 0.0f;
    const auto voiceBins = bandLo[0] - 1; // bins 1 .. bandLo[0] - 1, DC left out
    for (int b = 1; b <= voiceBins; ++b)
        voiceSum += s.mag[(size_t) b] * s.mag[(size_t) b];
    s.voiceRms = voiceBins > 0 ? std::sqrt (voiceSum / (float) voiceBins) : 0.0f;

    ch.bandHistory[(size_t) ch.historyWrite] = s.bandRms;
    ch.historyWrite = (ch.historyWrite + 1) % (int) ch.bandHistory.size();
}

// Loudest band energy in the frames 4 to 12 ms before the centre frame: while a voice of 83 to
// 250 Hz sounds, the glottal pulse before this one lies there. Higher voices have their next pulse
// within the look-ahead, where the onset test sees it.
float DeClicker::pitchPeriodPeak (const Chan& ch, int band) const noexcept
{
    const auto size = (int) ch.bandHistory.size();
    const auto centre = ch.historyWrite - 1 - kLookaheadHops + size; // historyWrite - 1 holds the newest frame
    float peak = 0.0f;
    for (int lag = pitchLagMinHops; lag <= pitchLagMaxHops; ++lag)
        peak = std::max (peak, ch.bandHistory[(size_t) ((centre - lag) % size)][(size_t) band]);
    return peak;
}

// Pulls the bursting bins of the centre frame down in workRe/workIm; true when it did.
bool DeClicker::attenuateClick (const Chan& ch, int centreSlot) noexcept
{
    // The two frames on either side of the centre share most of its samples: they are skipped.
    std::array<const Spectrum*, 5> past {}, future {};
    for (int d = 3; d <= 7; ++d)
    {
        past[(size_t) d - 3] = &ch.spectra[(size_t) ((centreSlot + kSpectraFrames - d) % kSpectraFrames)];
        future[(size_t) d - 3] = &ch.spectra[(size_t) ((centreSlot + d) % kSpectraFrames)];
    }
    const auto& centre = ch.spectra[(size_t) centreSlot];
    auto medianOf = [] (const std::array<const Spectrum*, 5>& frames, auto field) {
        return median5 ({ field (*frames[0]), field (*frames[1]), field (*frames[2]), field (*frames[3]), field (*frames[4]) });
    };

    // A voiced sound keeps energy below band 0 between its pulses; a click in a pause leaves the
    // frames around it quiet there.
    const auto voiceOf = [] (const Spectrum& s) { return s.voiceRms; };
    const auto voiceAround = std::max (medianOf (past, voiceOf), medianOf (future, voiceOf));

    binGain.fill (1.0f);
    bool clicked = false;

    for (int k = 0; k < kNumBands; ++k)
    {
        if (bandHi[(size_t) k] < hfStartBin)
            continue;

        const auto bandOf = [k] (const Spectrum& s) { return s.bandRms[(size_t) k]; };
        const auto e = centre.bandRms[(size_t) k];
        const auto p = medianOf (past, bandOf);
        const auto f = medianOf (future, bandOf);
        if (e < kQuietBandRms || soundGoesOn (e, f, voiceAround >= kSoundingVoiceShare * e))
            continue;
        if (! (e / (std::max (f, p) + kRatioGuard) > bandThreshold))
            continue;
        // A glottal pulse of a voice below about 250 Hz: the frames beside it fall between
        // pulses, but the previous pulse, one pitch period back, was as strong.
        if (voiceAround >= kVoicedShare * e && ! (e > kPulseRatio * pitchPeriodPeak (ch, k)))
            continue;

        int attenuatedBins = 0;
        for (int b = std::max (bandLo[(size_t) k], hfStartBin); b <= bandHi[(size_t) k]; ++b)
        {
            const auto magOf = [b] (const Spectrum& s) { return s.mag[(size_t) b]; };
            const auto m = centre.mag[(size_t) b];
            const auto pb = medianOf (past, magOf);
            const auto fb = medianOf (future, magOf);
            const auto r = m / (std::max (pb, fb) + kRatioGuard);
            const auto ref = 0.5f * (pb + fb);
            if (r > binThreshold && m > ref)
            {
                const auto t = std::clamp ((r - binThreshold) / (0.8f * binThreshold), 0.0f, 1.0f);
                const auto targetGain = 1.0f - t * (1.0f - floorGain);
                binGain[(size_t) b] = std::clamp ((ref + (m - ref) * targetGain) / (m + kGainGuard), kMinBinGain, 1.0f);
                ++attenuatedBins;
            }
        }
        if (attenuatedBins > 1)
            clicked = true;
    }

    if (! clicked)
        return false;

    const auto lo = hfStartBin, hi = bandHi[kNumBands - 1];
    for (int b = lo; b <= hi; ++b)
        smoothGain[(size_t) b] = 0.2f * binGain[(size_t) std::max (b - 1, lo)] + 0.6f * binGain[(size_t) b]
                               + 0.2f * binGain[(size_t) std::min (b + 1, hi)];
    for (int b = lo; b <= hi; ++b)
    {
        workRe[(size_t) b] *= smoothGain[(size_t) b];
        workIm[(size_t) b] *= smoothGain[(size_t) b];
    }
    return true;
}

void DeClicker::resynthesise (Chan& ch) noexcept
{
    // Bins 0 and 64 come from the forward transform with imaginary parts of exactly 0.
    fft.inverse (workRe.data(), workIm.data(), fftFrame.data());
    const auto firstPiece = std::min (kFrameSize, kRingSize - ch.olaWrite);
    for (int n = 0; n < firstPiece; ++n)
        ch.olaRing[(size_t) (ch.olaWrite + n)] += fftFrame[(size_t) n] * synthesisWindow[(size_t) n];
    for (int n = firstPiece; n < kFrameSize; ++n)
        ch.olaRing[(size_t) (n - firstPiece)] += fftFrame[(size_t) n] * synthesisWindow[(size_t) n];
    ch.olaWrite = (ch.olaWrite + kHopSize) & kRingMask;
}
