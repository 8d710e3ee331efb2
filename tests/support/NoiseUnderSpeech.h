#pragma once

#include "dsp/SpectralDenoiser.h"
#include "support/RecordedVoices.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

// How much noise a noise reduction takes from under a voice, not only from its pauses: a
// voice and a noise made apart, processed, and measured apart (SNR during speech, the
// speech level, the depth in pauses, musical noise), with an FFT of the framework's, not
// Marlo's. Marlo's denoiser runs the voice and the noise through the gains it applies to
// their sum (SpectralDenoiser::followGainsOf), so the parts add up to its output exactly.
// Mono, 48 kHz. Shared by the denoiser's tests and bench/study.
namespace NoiseUnderSpeech
{
constexpr int kRate = 48000;
constexpr int kFrame = 1024; // analysis frames of the measurement

using Signal = std::vector<float>;

// A take: room tone alone for the first leadInSamples, then the voice over the same noise.
struct Take
{
    Signal voice, noise; // same length; the take is their sum
    size_t leadInSamples = 0;
};

enum class Noise
{
    pinkRoomTone, // pink noise
    fanAndHum     // a fan: broadband noise tilted to the lows, blade tones, 50 Hz mains hum, a slow swell
};

inline const char* noiseName (Noise noise) { return noise == Noise::pinkRoomTone ? "pink room tone" : "fan and hum"; }

inline double db (double powerRatio) { return 10.0 * std::log10 (std::max (powerRatio, 1.0e-30)); }

inline double powerOf (const Signal& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (auto i = from; i < std::min (to, x.size()); ++i)
        sum += (double) x[i] * x[i];
    return sum;
}

inline void scaleBy (Signal& x, double gainDb)
{
    const auto g = (float) std::pow (10.0, gainDb / 20.0);
    for (auto& v : x)
        v *= g;
}

// Pink noise (Kellet's filter on Gaussian white noise, within 0.05 dB of -3 dB per octave
// from 10 Hz up).
inline Signal pinkNoise (size_t n, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    Signal x (n);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (auto& v : x)
    {
        const auto w = white (random);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = (float) (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    return x;
}

// A fan: Gaussian noise through a 700 Hz one-pole plus a little of it straight, blade tones
// at 117 and 234 Hz, mains hum at 50 Hz with odd harmonics, and a slow 1 dB swell.
inline Signal fanAndHum (size_t n, uint32_t seed)
{
    std::mt19937 random (seed);
    std::normal_distribution<double> white (0.0, 1.0);
    Signal x (n);
    const auto a = std::exp (-2.0 * std::numbers::pi * 700.0 / kRate);
    double low = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        const auto w = white (random);
        low = (1.0 - a) * w + a * low;
        const auto t = (double) i / kRate;
        auto tone = [t] (double hz, double amp) { return amp * std::sin (2.0 * std::numbers::pi * hz * t); };
        const auto blades = tone (117.0, 0.012) + tone (234.0, 0.006);
        const auto hum = tone (50.0, 0.01) + tone (150.0, 0.004) + tone (250.0, 0.002);
        const auto swell = 1.0 + 0.06 * std::sin (2.0 * std::numbers::pi * 0.13 * t);
        x[i] = (float) (swell * (4.0 * low + 0.08 * w) + blades + hum);
    }
    return x;
}

// Speech frames: frames of the voice (frame f covers samples [f kFrame, (f + 1) kFrame)) at
// most 30 dB under their phrase's level. Pause frames: frames of the voice's digital
// silence at least 100 ms from its phrases, after the room tone at the start.
struct Regions
{
    std::vector<size_t> speech, pauses;
};

inline Regions regionsOf (const Take& take)
{
    Regions r;
    const auto& v = take.voice;
    const auto frames = v.size() / kFrame;
    std::vector<double> phraseDb (frames, -300.0);
    for (const auto& [start, end] : RecordedVoices::phrases (v, kRate))
    {
        const auto level = db (powerOf (v, start, end) / (double) (end - start));
        for (auto f = start / kFrame; f <= std::min (frames - 1, end / kFrame); ++f)
            phraseDb[f] = level;
    }
    const auto margin = (size_t) (0.1 * kRate);
    std::vector<size_t> nonZero;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            nonZero.push_back (i);
    for (size_t f = 0; f < frames; ++f)
    {
        const auto from = f * kFrame, to = from + kFrame;
        if (phraseDb[f] > -300.0 && db (powerOf (v, from, to) / kFrame) > phraseDb[f] - 30.0)
            r.speech.push_back (f);
        else if (from >= take.leadInSamples + margin)
        {
            const auto near = std::lower_bound (nonZero.begin(), nonZero.end(), from >= margin ? from - margin : 0);
            if (near == nonZero.end() || *near >= to + margin)
                r.pauses.push_back (f);
        }
    }
    return r;
}

// `voice` (phrases separated by digital silence) after `leadInSeconds` of room tone, its
// phrases at -20 dBFS RMS and the noise `snrDb` under it over the speech frames.
inline Take makeTake (const Signal& voice, Noise noise, double snrDb, double leadInSeconds = 3.0)
{
    Take t;
    t.leadInSamples = (size_t) (leadInSeconds * kRate);
    t.voice.assign (t.leadInSamples, 0.0f);
    t.voice.insert (t.voice.end(), voice.begin(), voice.end());
    double squares = 0.0;
    size_t count = 0;
    for (const auto& [start, end] : RecordedVoices::phrases (t.voice, kRate))
    {
        squares += powerOf (t.voice, start, end);
        count += end - start;
    }
    scaleBy (t.voice, -20.0 - db (squares / (double) std::max<size_t> (count, 1)));
    t.noise = noise == Noise::pinkRoomTone ? pinkNoise (t.voice.size(), 11) : fanAndHum (t.voice.size(), 12);

    double vs = 0.0, ns = 0.0;
    for (const auto f : regionsOf (t).speech)
    {
        vs += powerOf (t.voice, f * kFrame, (f + 1) * kFrame);
        ns += powerOf (t.noise, f * kFrame, (f + 1) * kFrame);
    }
    scaleBy (t.noise, db (vs / ns) - snrDb);
    return t;
}

inline Signal sum (const Take& take, float noiseSign = 1.0f)
{
    Signal x (take.voice.size());
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = take.voice[i] + noiseSign * take.noise[i];
    return x;
}

// Power spectra of Hann-windowed frames, without overlap.
class Spectra
{
public:
    static constexpr size_t bins = kFrame / 2 + 1;

    Spectra (const Signal& x, size_t frames)
    {
        juce::dsp::FFT fft (10);
        std::vector<float> buffer ((size_t) 2 * kFrame);
        power.resize (frames * bins);
        for (size_t f = 0; f < frames; ++f)
        {
            std::fill (buffer.begin(), buffer.end(), 0.0f);
            for (size_t i = 0; i < (size_t) kFrame; ++i)
                buffer[i] = x[f * kFrame + i] * (float) (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / kFrame));
            fft.performFrequencyOnlyForwardTransform (buffer.data(), true);
            for (size_t k = 0; k < bins; ++k)
                power[f * bins + k] = (double) buffer[k] * buffer[k];
        }
    }

    static size_t binOf (double hz) { return (size_t) std::lround (hz * kFrame / kRate); }
    double at (size_t frame, size_t bin) const { return power[frame * bins + bin]; }
    double sum (const std::vector<size_t>& frames, double loHz = 0.0, double hiHz = kRate) const
    {
        double s = 0.0;
        for (const auto f : frames)
            for (auto k = binOf (loHz); k < std::min (bins, binOf (hiHz)); ++k)
                s += at (f, k);
        return s;
    }

    // Spectral kurtosis over frames, 100 Hz to 16 kHz: the raw moments of the power, mu4 /
    // mu2^2, each bin divided by its mean over the frames so the colour does not count.
    // Gaussian noise gives 6; isolated tones that come and go (musical noise) more.
    double kurtosis (const std::vector<size_t>& frames) const
    {
        double m2 = 0.0, m4 = 0.0;
        size_t count = 0;
        for (auto k = binOf (100.0); k < binOf (16000.0); ++k)
        {
            double mean = 0.0;
            for (const auto f : frames)
                mean += at (f, k);
            mean /= (double) std::max<size_t> (frames.size(), 1);
            if (mean <= 0.0)
                continue;
            for (const auto f : frames)
            {
                const auto p = at (f, k) / mean;
                m2 += p * p;
                m4 += p * p * p * p;
                ++count;
            }
        }
        return count > 0 ? (m4 / (double) count) / std::pow (m2 / (double) count, 2.0) : 0.0;
    }

private:
    std::vector<double> power;
};

struct Figures
{
    double inputSnrDb = 0.0, outputSnrDb = 0.0;         // during speech, the whole band
    double inputBandSnrDb = 0.0, outputBandSnrDb = 0.0; // during speech, 100 Hz to 7 kHz
    double speechLevelDb = 0.0;                         // the voice during speech, out less in
    double noiseUnderSpeechDb = 0.0;                    // the noise during speech, out less in
    double pauseDepthDb = 0.0;                          // the noise in pauses, in less out
    double kurtosisRatioPauses = 0.0;                   // musical noise: the noise's spectral kurtosis, out over in
    double kurtosisRatioSpeech = 0.0;
    double lowNoiseDb = 0.0, midNoiseDb = 0.0, highNoiseDb = 0.0; // the noise during speech below 300 Hz, to 4 kHz, above, out less in

    double snrGainDb() const { return outputSnrDb - inputSnrDb; }
    double bandSnrGainDb() const { return outputBandSnrDb - inputBandSnrDb; }
};

// The figures of a voice and a noise as processed, each aligned with its input.
inline Figures measure (const Take& take, const Signal& voiceOut, const Signal& noiseOut)
{
    const auto r = regionsOf (take);
    const auto frames = take.voice.size() / kFrame;
    const Spectra vIn (take.voice, frames), nIn (take.noise, frames), vOut (voiceOut, frames), nOut (noiseOut, frames);
    Figures f;
    f.inputSnrDb = db (vIn.sum (r.speech) / nIn.sum (r.speech));
    f.outputSnrDb = db (vOut.sum (r.speech) / nOut.sum (r.speech));
    f.inputBandSnrDb = db (vIn.sum (r.speech, 100.0, 7000.0) / nIn.sum (r.speech, 100.0, 7000.0));
    f.outputBandSnrDb = db (vOut.sum (r.speech, 100.0, 7000.0) / nOut.sum (r.speech, 100.0, 7000.0));
    f.speechLevelDb = db (vOut.sum (r.speech) / vIn.sum (r.speech));
    f.noiseUnderSpeechDb = db (nOut.sum (r.speech) / nIn.sum (r.speech));
    f.pauseDepthDb = -db (nOut.sum (r.pauses) / nIn.sum (r.pauses));
    f.kurtosisRatioPauses = nOut.kurtosis (r.pauses) / nIn.kurtosis (r.pauses);
    f.kurtosisRatioSpeech = nOut.kurtosis (r.speech) / nIn.kurtosis (r.speech);
    f.lowNoiseDb = db (nOut.sum (r.speech, 0.0, 300.0) / nIn.sum (r.speech, 0.0, 300.0));
    f.midNoiseDb = db (nOut.sum (r.speech, 300.0, 4000.0) / nIn.sum (r.speech, 300.0, 4000.0));
    f.highNoiseDb = db (nOut.sum (r.speech, 4000.0) / nIn.sum (r.speech, 4000.0));
    return f;
}

// The profile Marlo's denoiser learns from the take's room tone, 0.5 s to its end.
inline std::vector<float> learnedProfile (const Take& take)
{
    SpectralDenoiser d;
    d.prepare (kRate, 1);
    auto tone = sum (take);
    const auto from = (size_t) (0.5 * kRate), to = take.leadInSamples;
    d.startCapture();
    for (auto start = from; start < to; start += SpectralDenoiser::hopSize)
    {
        float* p = tone.data() + start;
        juce::AudioBuffer<float> view (&p, 1, (int) std::min<size_t> (SpectralDenoiser::hopSize, to - start));
        d.process (view, 1);
    }
    d.stopCapture();
    d.finalizeLearnedProfile();
    return { d.profilePowers().begin(), d.profilePowers().end() };
}

// Signals through denoisers with the same profile and depth, in step on the 512-sample grid;
// with `follow`, every one after the first applies the first one's gains. Outputs aligned
// with the inputs (the frame's delay removed).
inline std::vector<Signal> denoiseInStep (std::vector<Signal> signals, float depth, const std::vector<float>& profile, bool follow)
{
    const auto latency = (size_t) SpectralDenoiser::fftSize;
    std::vector<SpectralDenoiser> denoisers (signals.size());
    for (size_t i = 0; i < signals.size(); ++i)
    {
        denoisers[i].setSettings ({ true, depth });
        denoisers[i].prepare (kRate, 1);
        denoisers[i].installProfile (profile);
        if (follow && i > 0)
            denoisers[i].followGainsOf (&denoisers[0]);
        signals[i].resize (signals[i].size() + latency, 0.0f);
    }
    const auto total = signals[0].size();
    for (size_t start = 0; start < total; start += SpectralDenoiser::hopSize)
        for (size_t i = 0; i < signals.size(); ++i)
        {
            float* p = signals[i].data() + start;
            juce::AudioBuffer<float> view (&p, 1, (int) std::min<size_t> (SpectralDenoiser::hopSize, total - start));
            denoisers[i].process (view, 1);
        }
    for (auto& s : signals)
        s.erase (s.begin(), s.begin() + (std::ptrdiff_t) latency);
    return signals;
}

// Marlo's denoiser learned on the take's room tone, at `depth`; `output` (when given)
// receives what it made of the take.
inline Figures marlo (const Take& take, float depth, Signal* output = nullptr)
{
    const auto out = denoiseInStep ({ sum (take), take.voice, take.noise }, depth, learnedProfile (take), true);
    if (output != nullptr)
        *output = out[0];
    return measure (take, out[1], out[2]);
}

// The same frames as Marlo's (2048-point square-root Hann, every 512 samples) with each
// bin's gain from the true spectra of the voice and the noise, S / (S + N), at least Marlo's
// floor at `depth`: the ideal Wiener gain, an oracle no estimate from the sum can know.
inline Figures idealWiener (const Take& take, float depth)
{
    constexpr size_t n = 2048, hop = 512;
    juce::dsp::FFT fft (11);
    std::vector<float> window (n);
    for (size_t i = 0; i < n; ++i)
        window[i] = (float) std::sqrt (0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * (double) i / n));
    const auto floorGain = std::pow (10.0, -(22.0 * depth + 4.0) / 20.0);
    const auto len = take.voice.size();
    Signal vOut (len + n, 0.0f), nOut (len + n, 0.0f);
    std::vector<float> bv (2 * n), bn (2 * n);
    for (size_t start = 0; start + n <= len; start += hop)
    {
        std::fill (bv.begin(), bv.end(), 0.0f);
        std::fill (bn.begin(), bn.end(), 0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            bv[i] = take.voice[start + i] * window[i];
            bn[i] = take.noise[start + i] * window[i];
        }
        fft.performRealOnlyForwardTransform (bv.data());
        fft.performRealOnlyForwardTransform (bn.data());
        // Bin k is (re, im) at 2k, 2k + 1; the inverse mirrors bins 0 .. n / 2.
        for (size_t k = 0; k <= n / 2; ++k)
        {
            const auto s = (double) bv[2 * k] * bv[2 * k] + (double) bv[2 * k + 1] * bv[2 * k + 1];
            const auto q = (double) bn[2 * k] * bn[2 * k] + (double) bn[2 * k + 1] * bn[2 * k + 1];
            const auto g = (float) std::max (floorGain, s / std::max (s + q, 1.0e-30));
            for (auto* b : { &bv, &bn })
            {
                (*b)[2 * k] *= g;
                (*b)[2 * k + 1] *= g;
            }
        }
        fft.performRealOnlyInverseTransform (bv.data());
        fft.performRealOnlyInverseTransform (bn.data());
        // Square-root Hann twice at a quarter frame sums to 2.
        for (size_t i = 0; i < n; ++i)
        {
            vOut[start + i] += 0.5f * bv[i] * window[i];
            nOut[start + i] += 0.5f * bn[i] * window[i];
        }
    }
    vOut.resize (len);
    nOut.resize (len);
    return measure (take, vOut, nOut);
}
} // namespace NoiseUnderSpeech
