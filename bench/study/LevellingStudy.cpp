#include "LevellingStudy.h"

#include <cstdio>

// How the levelling follows a voice whose level drops or rises at a phrase start, and
// whether it keeps a quiet voice level: the figures of the levelling tables in
// bench/levelling_study.sh. Everything is measured on the output against the input, with
// libebur128 and the BS.1770 filter of StudySupport, not with Marlo's own meters.
namespace
{
using namespace Study;

constexpr double kTarget = -16.0; // the default preset's (PODCAST)
constexpr int kStep = kRate / 10; // SteppedLoudness's 100 ms

// The voice cut in two at a phrase start about `firstSeconds` in: [0, cut) and [cut, end).
size_t cutAtPhrase (const Signal& voice, double firstSeconds)
{
    for (const auto& [start, end] : phrases (voice))
        if ((double) start >= firstSeconds * kRate)
            return start;
    return voice.size() / 2;
}

struct Step
{
    Signal programme;
    size_t cut = 0;
};

// The first part at `firstLufs`, the second `dropDb` lower (negative: higher).
Step makeStep (const Signal& voice, double firstLufs, double dropDb)
{
    Step s { voice, cutAtPhrase (voice, 30.0) };
    s.programme.resize (std::min (voice.size(), s.cut + (size_t) (40 * kRate)));
    const auto first = measure (s.programme, 0, s.cut);
    scaleBy (s.programme, firstLufs - first.integratedLufs, 0, s.cut);
    const auto second = measure (s.programme, s.cut, s.programme.size());
    scaleBy (s.programme, firstLufs - dropDb - second.integratedLufs, s.cut, s.programme.size());
    return s;
}

// The gain over 1 s windows of speech (gated output loudness less gated input loudness),
// every 100 ms step from the cut; NaN where the input window holds no speech.
std::vector<double> windowGains (const SteppedLoudness& in, const SteppedLoudness& out, int cutStep)
{
    std::vector<double> g;
    for (int e = cutStep + 10; e <= in.steps(); ++e)
    {
        const auto a = in.gatedLufs (e - 10, e), b = out.gatedLufs (e - 10, e);
        g.push_back (std::isfinite (a) && std::isfinite (b) ? b - a : std::nan (""));
    }
    return g;
}

// Seconds of speech (steps whose input is not digital silence) from the cut to `step`.
double speechSeconds (const Signal& x, int cutStep, int step)
{
    int speaking = 0;
    for (int s = cutStep; s < step; ++s)
    {
        const auto from = (size_t) s * kStep;
        bool silent = true;
        for (auto i = from; i < std::min (x.size(), from + kStep) && silent; ++i)
            silent = x[i] == 0.0f;
        speaking += silent ? 0 : 1;
    }
    return speaking / 10.0;
}
} // namespace

namespace LevellingStudy
{
Signal stepProgramme (const Signal& voice, double firstLufs, double dropDb) { return makeStep (voice, firstLufs, dropDb).programme; }

StepFigures step (const Signal& voice, double firstLufs, double dropDb, int mode)
{
    const auto s = makeStep (voice, firstLufs, dropDb);
    const auto y = render (s.programme, mode, {});
    const SteppedLoudness in (s.programme), out (y);
    const auto cutStep = (int) (s.cut / kStep);
    const auto target = mode == 0 ? -20.0 : mode < 0 ? kTarget
                                                     : (double) LevelModes::settings[(size_t) mode].targetRms;

    StepFigures f;
    f.secondPartRmsDb = rmsDb (s.programme, s.cut, s.programme.size());
    const auto gains = windowGains (in, out, cutStep);
    std::vector<double> settled;
    for (size_t i = gains.size() > 100 ? gains.size() - 100 : 0; i < gains.size(); ++i)
        if (std::isfinite (gains[i]))
            settled.push_back (gains[i]);
    const auto settledGain = percentile (settled, 0.5);

    // Recovery: the first 1 s window after the cut within 1 LU of the settled gain.
    f.recoverySeconds = f.recoverySpeechSeconds = -1.0;
    for (size_t i = 0; i < gains.size(); ++i)
        if (std::isfinite (gains[i]) && std::abs (gains[i] - settledGain) <= 1.0)
        {
            const auto endStep = cutStep + 10 + (int) i;
            f.recoverySeconds = (endStep - cutStep) / 10.0;
            f.recoverySpeechSeconds = speechSeconds (s.programme, cutStep, endStep);
            double worst = 0.0;
            for (auto j = i; j < gains.size(); ++j)
                if (std::isfinite (gains[j]))
                    worst = std::max (worst, std::abs (gains[j] - settledGain));
            f.worstAfterRecoveryLu = worst;
            break;
        }

    // Short-term (3 s, gated) output loudness after the cut against the target; its
    // overshoot over the first 6 s, from windows of the second part alone.
    f.shortTermWithin1LuSeconds = -1.0;
    f.shortTermPeakOverTargetLu = -100.0;
    for (int e = cutStep + 10; e <= std::min (out.steps(), cutStep + 150); ++e)
    {
        const auto st = out.gatedLufs (std::max (cutStep, e - 30), e);
        if (! std::isfinite (st))
            continue;
        if (e >= cutStep + 30 && f.shortTermWithin1LuSeconds < 0.0 && std::abs (st - target) <= 1.0)
            f.shortTermWithin1LuSeconds = (e - cutStep) / 10.0;
        if (e <= cutStep + 60)
            f.shortTermPeakOverTargetLu = std::max (f.shortTermPeakOverTargetLu, st - target);
    }
    // The first two phrases after the cut.
    const auto ph = phrases (s.programme);
    for (size_t k = 0; k < ph.size(); ++k)
        if (ph[k].first >= s.cut && k + 1 < ph.size())
        {
            const auto from = (int) (ph[k].first / kStep), to = (int) (ph[k + 1].second / kStep) + 1;
            f.firstPhrasesLu = out.gatedLufs (from, to) - in.gatedLufs (from, to) - settledGain;
            break;
        }
    f.outputLufs = measure (y, s.cut, y.size()).integratedLufs;
    return f;
}

SagFigures sag (const Signal& voice, double phraseRmsDb, int mode)
{
    auto x = voice;
    x.resize (std::min (x.size(), (size_t) (90 * kRate)));
    double squares = 0.0;
    size_t count = 0;
    for (const auto& [start, end] : phrases (x))
    {
        for (auto i = start; i < end; ++i)
            squares += (double) x[i] * x[i];
        count += end - start;
    }
    scaleBy (x, phraseRmsDb - 10.0 * std::log10 (squares / (double) std::max<size_t> (count, 1)));
    const auto y = render (x, mode, {});

    const auto skip = (size_t) (5 * kRate);
    SagFigures f;
    f.inputRangeLu = measure (x, skip, x.size()).rangeLu;
    const auto out = measure (y, skip, y.size());
    f.outputRangeLu = out.rangeLu;
    f.outputLufs = out.integratedLufs;

    // The gain of every 400 ms block of speech against the median gain.
    const SteppedLoudness in (x), o (y);
    std::vector<double> gains;
    for (int e = 54; e <= in.steps(); ++e)
    {
        const auto a = in.momentaryLufs (e), b = o.momentaryLufs (e);
        if (a > -70.0 && std::isfinite (b) && a > phraseRmsDb - 15.0) // speech, not a block mostly of silence
            gains.push_back (b - a);
    }
    const auto median = percentile (gains, 0.5);
    int low = 0;
    double worst = 0.0;
    for (const auto g : gains)
    {
        low += g < median - 3.0 ? 1 : 0;
        worst = std::min (worst, g - median);
    }
    f.blocksMoreThan3DbLowPct = gains.empty() ? 0.0 : 100.0 * low / (double) gains.size();
    f.worstBlockDb = worst;
    return f;
}
} // namespace LevellingStudy
