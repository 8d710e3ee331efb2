/*
 * Measures how a denoiser treats voice and noise separately when only its mixed output is
 * available. Each take is processed twice, with the noise added and then subtracted, and half the
 * sum and half the difference of the outputs estimate the two parts. Marlo's denoiser and ffmpeg's
 * afftdn pass through the same split and the same measure, so their figures compare.
 */
#include "DenoiseStudy.h"

namespace
{
using namespace NoiseUnderSpeech;

// Voice and noise out of two runs, of voice + noise and voice - noise.
std::pair<Signal, Signal> byInversion (const Signal& plus, const Signal& minus)
{
    // Both runs must be equally long and aligned. Outputs of 0.5 and 0.1 give voice 0.3 and noise
    // 0.2.
    Signal v (plus.size()), n (plus.size());
    for (size_t i = 0; i < plus.size(); ++i)
    {
        v[i] = 0.5f * (plus[i] + minus[i]);
        n[i] = 0.5f * (plus[i] - minus[i]);
    }
    return { v, n };
}
} // namespace

namespace DenoiseStudy
{
Take makeTake (const Study::Signal& voice, NoiseUnderSpeech::Noise noise, double snrDb)
{
    const Signal first (voice.begin(), voice.begin() + (std::ptrdiff_t) std::min (voice.size(), (size_t) (90 * kRate)));
    return NoiseUnderSpeech::makeTake (first, noise, snrDb);
}

Figures marloByInversion (const Take& take, float depth)
{
    const auto profile = learnedProfile (take);
    // Both runs share one learned profile, so only the sign of the noise differs.
    const auto plus = denoiseInStep ({ sum (take, 1.0f) }, depth, profile, false);
    const auto minus = denoiseInStep ({ sum (take, -1.0f) }, depth, profile, false);
    const auto [v, n] = byInversion (plus[0], minus[0]);
    return measure (take, v, n);
}

Figures afftdn (const Take& take, const juce::String& options, const juce::File& workFolder)
{
    auto run = [&] (const Signal& x, const char* name) -> Signal {
        const auto in = workFolder.getChildFile (juce::String (name) + "-in.wav");
        const auto out = workFolder.getChildFile (juce::String (name) + "-out.wav");
        Study::writeMono (in, x);
        // Without -y and with stdin off, ffmpeg refuses to overwrite an existing file.
        out.deleteFile();
        // afftdn samples the noise between the two commands: 0.5 s to the end of the room tone.
        const auto filter = "asendcmd=c='0.5 afftdn sn start; " + juce::String ((double) take.leadInSamples / kRate)
                          + " afftdn sn stop',afftdn=" + options;
        juce::ChildProcess ffmpeg;
        const juce::StringArray command { "ffmpeg", "-nostdin", "-loglevel", "error", "-i", in.getFullPathName(), "-af", filter,
                                          "-c:a", "pcm_f32le", out.getFullPathName() };
        if (! ffmpeg.start (command) || ! ffmpeg.waitForProcessToFinish (600000) || ffmpeg.getExitCode() != 0)
            return {};
        auto y = Study::readMono (out);
        // Trims or pads to the input's length, so both runs line up with the take.
        y.resize (x.size(), 0.0f);
        return y;
    };
    const auto plus = run (sum (take, 1.0f), "plus");
    const auto minus = run (sum (take, -1.0f), "minus");
    if (plus.empty() || minus.empty())
        return {};
    const auto [v, n] = byInversion (plus, minus);
    return measure (take, v, n);
}
} // namespace DenoiseStudy
