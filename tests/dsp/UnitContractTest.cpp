// What every DSP unit promises, checked over one table of units: switched off it is a
// pure delay of its own look-ahead; its output and readings do not depend on how the
// stream is cut into blocks; after a block of non-finite samples it works again as a
// unit that never saw them. Adding a unit is one adapter and one table entry.
#include "dsp/Compressor.h"
#include "dsp/DeClicker.h"
#include "dsp/DeEsser.h"
#include "dsp/LoudnessAnalyzer.h"
#include "dsp/PauseReducer.h"
#include "dsp/SoftLimiter.h"
#include "dsp/VoiceEQ.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace
{
//== adapters ===================================================================
// One unit as the contract drives it: its working settings switched on or off, a second
// working setting for a change in mid-stream, and the readings that must not depend on
// the block size.
class ContractUnit
{
public:
    virtual ~ContractUnit() = default;
    virtual void prepare (double rate, int channels) = 0;
    virtual void setOn (bool on) = 0;
    virtual void changeSettings() = 0;
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual int latencySamples() const = 0;
    virtual std::vector<double> readings() const { return {}; }
    virtual bool readingsAreCounts() const { return false; } // true: they only ever add up
    virtual float reductionDb() const { return 0.0f; }       // the published reduction of the last block
};

class DeClickerUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on }); }
    void changeSettings() override { unit.setSettings ({ .sensitivity = 0.8f, .reduceDb = 12.0f, .hfFocus = 0.5f }); }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return DeClicker::kLatencySamples; }
    std::vector<double> readings() const override { return { (double) unit.getClickCount() }; }
    bool readingsAreCounts() const override { return true; }

private:
    DeClicker unit;
};

class CompressorUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override
    {
        settings.enabled = on;
        unit.setSettings (settings);
    }
    void changeSettings() override
    {
        settings.thresholdDb = -30.0f;
        settings.ratio = 4.0f;
        settings.attackMs = 3.0f;
        settings.releaseMs = 80.0f;
        unit.setSettings (settings);
    }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return unit.getLookaheadSamples(); }
    float reductionDb() const override { return unit.getGainReductionDb(); }

private:
    Compressor::Settings settings;
    Compressor unit;
};

// Both stages in a row, as the chain runs them with the levelling between.
class VoiceEqUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on, .presenceOn = true }); }
    // Every stage keeps a band on, so no stage comes to rest in the middle of a run.
    void changeSettings() override { unit.setSettings ({ .cleanOn = false, .deMudOn = true, .presenceOn = true, .airOn = true }); }
    void process (juce::AudioBuffer<float>& buffer) override
    {
        unit.processStage1 (buffer);
        unit.processStage2 (buffer);
    }
    int latencySamples() const override { return 0; }

private:
    VoiceEQ unit;
};

class PauseReducerUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on }); }
    void changeSettings() override { unit.setSettings ({ .thresholdDb = -30.0f, .rangeDb = 30.0f, .releaseMs = 60.0f }); }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return unit.getLookaheadSamples(); }
    std::vector<double> readings() const override { return { unit.isOpen() ? 1.0 : 0.0 }; }
    float reductionDb() const override { return unit.getGainReductionDb(); }

private:
    PauseReducer unit;
};

class DeEsserUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on, .freqHz = 7000.0f, .amount = 1.0f, .width = 0.65f }); }
    void changeSettings() override { unit.setSettings ({ .enabled = true, .freqHz = 5000.0f, .amount = 0.6f, .width = 0.2f }); }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return unit.getLookaheadSamples(); }
    float reductionDb() const override { return unit.getGainReductionDb(); }

private:
    DeEsser unit;
};

class SoftLimiterUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on, .ceilingDb = -1.0f }); }
    void changeSettings() override { unit.setSettings ({ .ceilingDb = -3.0f, .speed = SoftLimiter::fastSpeed }); }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return unit.getDelaySamples(); }
    float reductionDb() const override { return unit.getGainReductionDb(); }

private:
    SoftLimiter unit;
};

class SafetyClipperUnit final : public ContractUnit
{
public:
    void prepare (double rate, int) override { unit.prepare (rate); }
    void setOn (bool on) override { unit.setSettings ({ .enabled = on, .ceilingDb = -1.0f }); }
    void changeSettings() override { unit.setSettings ({ .ceilingDb = -3.0f }); }
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return 0; }
    float reductionDb() const override { return unit.getClipDb(); }

private:
    SafetyClipper unit;
};

// A meter: it leaves the buffer alone and has no switch.
class LoudnessAnalyzerUnit final : public ContractUnit
{
public:
    void prepare (double rate, int channels) override { unit.prepare (rate, channels); }
    void setOn (bool) override {}
    void changeSettings() override {}
    void process (juce::AudioBuffer<float>& buffer) override { unit.process (buffer); }
    int latencySamples() const override { return 0; }
    std::vector<double> readings() const override
    {
        return { unit.getRawPower(), unit.getWeightedPower(), unit.getNoiseFloorPower(), unit.isFloorValid() ? 1.0 : 0.0,
                 unit.getLoudBlockPower(), (double) unit.getBlocksInRing() };
    }

private:
    LoudnessAnalyzer unit;
};

//== signals ====================================================================
using Signal = std::function<std::vector<float> (double rate, int n, int channel)>;

// Something for every unit to do: 4 Hz syllables of a voiced buzz with a sibilant burst in
// each, peaks above full scale, pauses of room tone at -66 dBFS with a click in some, and
// a quieter right channel with its own noise.
std::vector<float> voiceProgramme (double rate, int n, int channel)
{
    const auto noise = TestSignals::whiteNoise (1.0, n, 31u + (uint32_t) channel);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        const auto t = i / rate;
        const auto phase = std::fmod (4.0 * t, 1.0);
        const auto syllable = std::fmod (t, 1.0) > 0.7 ? 0.0 : std::pow (std::sin (std::numbers::pi * phase), 2.0);
        const auto buzz = std::sin (2.0 * std::numbers::pi * 130.0 * t) + 0.4 * std::sin (2.0 * std::numbers::pi * 650.0 * t)
                        + 0.2 * std::sin (2.0 * std::numbers::pi * 2700.0 * t);
        const auto hiss = phase > 0.6 && phase < 0.8 ? 0.3 * std::sin (2.0 * std::numbers::pi * 7000.0 * t) : 0.0;
        const auto click = i % 9973 == 7000 ? 0.5 : 0.0;
        v[(size_t) i] = (float) ((channel == 0 ? 1.0 : 0.8) * syllable * (0.9 * buzz + hiss) + 0.001 * noise[(size_t) i] + click);
    }
    return v;
}

Signal sineOf (double frequencyHz, double amplitude)
{
    return [=] (double rate, int n, int) { return TestSignals::sine (rate, frequencyHz, amplitude, n); };
}

juce::AudioBuffer<float> bufferOf (const Signal& signal, double rate, int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int c = 0; c < channels; ++c)
    {
        const auto v = signal (rate, n, c);
        b.copyFrom (c, 0, v.data(), n);
    }
    return b;
}

//== the table ==================================================================
// Positions in samples after the bad block has left the look-ahead.
struct Recovery
{
    Signal after;                     // what follows the bad block
    int finiteFrom;                   // from here the output is finite and bounded ...
    int matchesFrom;                  // ... and from here it matches a run that never saw the bad block
    float tolerance;                  // of the output and the readings
    float untouchedTolerance = -1.0f; // at least 0: on a fresh unit `after` comes out as the delayed input, within this
    // An infinity may count as the loudest of peaks, which the unit then releases from like
    // any other: from here, and within this, it matches (negative: as for a NaN).
    int infinityMatchesFrom = -1;
    float infinityTolerance = 0.0f;
};

struct UnitEntry
{
    const char* name;
    std::function<std::unique_ptr<ContractUnit>()> make;
    bool hasOutput;          // false: a meter, only its readings count
    int preparedOffFade;     // prepared off, the output may differ from the delayed input by 1e-5 this long
    double offSettleSeconds; // switched off while working, the output is exact this long after
    Recovery recovery;
    // Off and on again at grid points, in blocks cut at a 512-sample grid as the chain cuts
    // them, the output is the same for any block size ...
    bool restsOnTheGrid = true;
    // ... also when it is switched on again at any grid point of its fade.
    bool wakesAnywhereInItsFade = true;
};

template <typename Adapter>
std::unique_ptr<ContractUnit> make()
{
    return std::make_unique<Adapter>();
}

const UnitEntry kUnits[] = {
    // The de-clicker's mix starts at 1 and settles on dry within about 3000 samples. Frames
    // that held a bad sample leave its spectra ring 15 hops later.
    { "DeClicker", make<DeClickerUnit>, true, 3000, 0.1, { sineOf (440.0, 0.3), 15 * 32 + 128, 15 * 32 + 128, 1.0e-5f, 1.0e-5f } },
    { "Compressor", make<CompressorUnit>, true, 0, 1.0, { sineOf (440.0, 0.3), 0, 24000, 1.0e-5f } },
    { "VoiceEQ", make<VoiceEqUnit>, true, 0, 0.1, { [] (double, int n, int c) { return TestSignals::whiteNoise (0.1, n, 5u + (uint32_t) c); }, 0, 9600, 1.0e-6f } },
    { "PauseReducer", make<PauseReducerUnit>, true, 0, 1.0, { [] (double, int n, int) { return std::vector<float> ((size_t) n, 0.1f); }, 0, 14400, 1.0e-6f } },
    { "DeEsser", make<DeEsserUnit>, true, 0, 1.5, { sineOf (7000.0, 0.1), 0, 7200, 0.05f } },
    // A quiet sine leaves the limiter alone four samples after the bad block has gone; after
    // an infinity its gain comes back within 0.01 dB of unity (a float one-pole stalls there).
    { "SoftLimiter", make<SoftLimiterUnit>, true, 0, 1.0, { sineOf (440.0, 0.5), 0, 4, 0.0f, 0.0f, 48000, 1.0e-3f } },
    { "SafetyClipper", make<SafetyClipperUnit>, true, 0, 0.0, { sineOf (440.0, 0.5), 0, 0, 0.0f, 0.0f } },
    // Non-finite samples count as silence: the readings equal those of a run with zeros.
    { "LoudnessAnalyzer", make<LoudnessAnalyzerUnit>, false, 0, 0.0, { sineOf (1000.0, 0.1 * std::sqrt (2.0)), 0, 0, 0.0f } },
};

//== running ====================================================================
struct Played
{
    juce::AudioBuffer<float> audio;
    std::vector<std::vector<double>> readings; // after each block
    std::vector<float> reductions;             // after each block
};

// Plays `audio` through `unit` in blocks of the given lengths (cycled); `before (start)` may
// change the settings before the block that starts at `start`, and every position in `cuts`
// starts a block.
Played play (ContractUnit& unit, juce::AudioBuffer<float> audio, const std::vector<int>& lengths, const std::vector<int>& cuts = {},
             const std::function<void (int)>& before = {})
{
    Played run { std::move (audio), {}, {} };
    const auto n = run.audio.getNumSamples();
    for (int start = 0, k = 0; start < n; ++k)
    {
        auto length = std::min (lengths[(size_t) k % lengths.size()], n - start);
        for (const auto cut : cuts)
            if (cut > start && cut < start + length)
                length = cut - start;
        if (before)
            before (start);
        juce::AudioBuffer<float> view (run.audio.getArrayOfWritePointers(), run.audio.getNumChannels(), start, length);
        unit.process (view);
        run.readings.push_back (unit.readings());
        run.reductions.push_back (unit.reductionDb());
        start += length;
    }
    return run;
}

std::unique_ptr<ContractUnit> prepared (const UnitEntry& entry, double rate, int channels, bool on)
{
    auto unit = entry.make();
    unit->setOn (on);
    unit->prepare (rate, channels);
    return unit;
}

void PrintTo (const UnitEntry& entry, std::ostream* os) { *os << entry.name; }

std::vector<UnitEntry> unitsWhere (bool (*keep) (const UnitEntry&))
{
    std::vector<UnitEntry> units;
    for (const auto& u : kUnits)
        if (keep (u))
            units.push_back (u);
    return units;
}

class UnitContract : public testing::TestWithParam<UnitEntry>
{
};

// A meter has no switch and no output of its own.
class SwitchableUnitContract : public testing::TestWithParam<UnitEntry>
{
};

class GridRestContract : public testing::TestWithParam<UnitEntry>
{
};

class FadeWakeContract : public testing::TestWithParam<UnitEntry>
{
};

// Plays `input` in blocks of the given lengths cut at every grid point, switched off at
// offAt and on again at onAt (both grid points).
Played playSwitchedAtGridPoints (const UnitEntry& entry, double rate, const juce::AudioBuffer<float>& input, int grid,
                                 const std::vector<int>& lengths, int offAt, int onAt)
{
    std::vector<int> gridPoints;
    for (int g = grid; g < input.getNumSamples(); g += grid)
        gridPoints.push_back (g);
    auto unit = prepared (entry, rate, input.getNumChannels(), true);
    return play (*unit, input, lengths, gridPoints, [&] (int start) {
        if (start == offAt || start == onAt)
            unit->setOn (start == onAt);
    });
}

void expectSameAudio (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other)
{
    for (int c = 0; c < reference.getNumChannels(); ++c)
        for (int i = 0; i < reference.getNumSamples(); ++i)
            ASSERT_EQ (other.getSample (c, i), reference.getSample (c, i)) << "channel " << c << ", sample " << i;
}
} // namespace

TEST_P (SwitchableUnitContract, SwitchedOffIsAPureDelayOfItsLookahead)
{
    const auto& entry = GetParam();

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int channels : { 1, 2 })
            for (const int block : { 1, 31, 256, 512, 4096 })
                for (const bool preparedOff : { true, false })
                {
                    SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " ch, block " << block
                                                     << (preparedOff ? ", prepared off" : ", switched off while working"));
                    const auto switchOffAt = preparedOff ? 0 : (int) (0.5 * rate);
                    const auto exactFrom = preparedOff ? entry.preparedOffFade : switchOffAt + block + (int) (entry.offSettleSeconds * rate);
                    const auto n = exactFrom + (int) (0.5 * rate);
                    const auto input = bufferOf (voiceProgramme, rate, channels, n);

                    auto unit = prepared (entry, rate, channels, ! preparedOff);
                    const auto run = play (*unit, input, { block }, { switchOffAt }, [&] (int start) {
                        if (start == switchOffAt)
                            unit->setOn (false);
                    });
                    const auto delay = unit->latencySamples();
                    for (int c = 0; c < channels; ++c)
                        for (int i = preparedOff ? 0 : exactFrom; i < n; ++i)
                        {
                            const auto expected = i >= delay ? input.getSample (c, i - delay) : 0.0f;
                            if (i >= exactFrom)
                                ASSERT_EQ (run.audio.getSample (c, i), expected) << "channel " << c << ", sample " << i;
                            else
                                ASSERT_NEAR (run.audio.getSample (c, i), expected, 1.0e-5f) << "channel " << c << ", sample " << i;
                        }
                    EXPECT_EQ (run.reductions.back(), 0.0f);
                }
}

TEST_P (UnitContract, SameOutputAndReadingsForAnyBlockSize)
{
    // A settings change in mid-stream lands at a block start in every pattern.
    const auto& entry = GetParam();
    constexpr double rate = 48000.0;
    const auto n = (int) (2.5 * rate), changeAt = (int) (1.2 * rate);
    for (const int channels : { 1, 2 })
    {
        const auto input = bufferOf (voiceProgramme, rate, channels, n);
        auto playIn = [&] (const std::vector<int>& lengths) {
            auto unit = prepared (entry, rate, channels, true);
            auto run = play (*unit, input, lengths, { changeAt }, [&] (int start) {
                if (start == changeAt)
                    unit->changeSettings();
            });
            return std::make_pair (std::move (run), unit->readings());
        };
        const auto [whole, wholeReadings] = playIn ({ n });
        if (entry.hasOutput)
        {
            const auto delay = prepared (entry, rate, channels, true)->latencySamples();
            bool acted = false;
            for (int i = delay; i < n && ! acted; ++i)
                acted = whole.audio.getSample (0, i) != input.getSample (0, i - delay);
            EXPECT_TRUE (acted) << "the unit leaves this programme alone: the test would prove nothing";
        }

        const std::vector<std::vector<int>> patterns = {
            { 1 },
            { 7 },
            { 32 },
            { 77 },
            { 512 },
            { 1000 },
            { 4096 },
            { 1, 7, 64, 100, 511, 512, 1000, 1024, 4096, 3, 2047, 130 },
        };
        for (const auto& lengths : patterns)
        {
            SCOPED_TRACE (testing::Message() << channels << " ch, blocks " << lengths.front() << (lengths.size() > 1 ? " and on" : ""));
            const auto [blocks, blockReadings] = playIn (lengths);
            EXPECT_EQ (blockReadings, wholeReadings);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (blocks.audio.getSample (c, i), whole.audio.getSample (c, i)) << "channel " << c << ", sample " << i;
        }
    }
}

TEST_P (UnitContract, WorksAgainAfterABlockOfNonFiniteSamples)
{
    const auto& entry = GetParam();
    const auto& r = entry.recovery;
    constexpr int block = 256, badLength = 512;
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };
    for (const double rate : { 44100.0, 48000.0 })
        for (const int channels : { 1, 2 })
            for (const auto bad : badValues)
                for (const bool onlyFirstChannel : { false, true })
                    for (const int badAt : { 0, 48 * block }) // on a fresh unit, and in the middle of working
                    {
                        if (onlyFirstChannel && channels == 1)
                            continue;
                        SCOPED_TRACE (testing::Message() << rate << " Hz, " << channels << " ch, " << bad << (onlyFirstChannel ? " in channel 0" : "")
                                                         << " at " << badAt);
                        const auto releasesFromInfinity = ! std::isnan (bad) && r.infinityMatchesFrom >= 0;
                        const auto tolerance = releasesFromInfinity ? r.infinityTolerance : r.tolerance;
                        const auto badEnd = badAt + badLength;
                        const auto n = badEnd + (releasesFromInfinity ? r.infinityMatchesFrom : r.matchesFrom) + (int) (0.5 * rate);
                        auto clean = bufferOf (voiceProgramme, rate, channels, n);
                        const auto after = bufferOf (r.after, rate, channels, n - badEnd);
                        for (int c = 0; c < channels; ++c)
                        {
                            clean.clear (c, badAt, badLength);
                            clean.copyFrom (c, badEnd, after, c, 0, n - badEnd);
                        }
                        auto poisoned = clean;
                        for (int c = 0; c < (onlyFirstChannel ? 1 : channels); ++c)
                            for (int i = badAt; i < badEnd; ++i)
                                poisoned.setSample (c, i, bad);

                        auto cleanUnit = prepared (entry, rate, channels, true);
                        auto poisonedUnit = prepared (entry, rate, channels, true);
                        const auto expected = play (*cleanUnit, clean, { block });
                        const auto run = play (*poisonedUnit, poisoned, { block });

                        const auto delay = poisonedUnit->latencySamples();
                        const auto finiteFrom = badEnd + delay + r.finiteFrom;
                        const auto matchesFrom = badEnd + delay + (releasesFromInfinity ? r.infinityMatchesFrom : r.matchesFrom);
                        float cleanPeak = 0.0f;
                        for (int c = 0; c < channels; ++c)
                            cleanPeak = std::max (cleanPeak, expected.audio.getMagnitude (c, finiteFrom, n - finiteFrom));
                        for (int c = 0; entry.hasOutput && c < channels; ++c)
                            for (int i = finiteFrom; i < n; ++i)
                            {
                                const auto y = run.audio.getSample (c, i);
                                ASSERT_TRUE (std::isfinite (y)) << "channel " << c << ", sample " << i;
                                ASSERT_LE (std::abs (y), 2.0f * cleanPeak) << "channel " << c << ", sample " << i;
                                if (i < matchesFrom)
                                    continue;
                                ASSERT_NEAR (y, expected.audio.getSample (c, i), tolerance) << "channel " << c << ", sample " << i;
                                if (badAt == 0 && r.untouchedTolerance >= 0.0f)
                                {
                                    ASSERT_NEAR (y, clean.getSample (c, i - delay), std::max (r.untouchedTolerance, tolerance))
                                        << "channel " << c << ", sample " << i;
                                }
                            }

                        // A meter's readings after every block; a unit's from the match on, counts as
                        // changes from there (the clean run may have counted the gap).
                        const auto first = entry.hasOutput ? (size_t) ((matchesFrom + block - 1) / block) : 0;
                        const auto countsFrom = poisonedUnit->readingsAreCounts();
                        const auto since = [&] (const Played& x, size_t b, size_t k) { return x.readings[b][k] - (countsFrom ? x.readings[first][k] : 0.0); };
                        for (size_t b = first; b < run.readings.size(); ++b)
                        {
                            EXPECT_NEAR (run.reductions[b], expected.reductions[b], releasesFromInfinity ? 0.01f : tolerance) << "block " << b;
                            ASSERT_EQ (run.readings[b].size(), expected.readings[b].size());
                            for (size_t k = 0; k < run.readings[b].size(); ++k)
                                ASSERT_NEAR (since (run, b, k), since (expected, b, k), tolerance) << "block " << b << ", reading " << k;
                        }
                    }
}

const auto kNameOf = [] (const testing::TestParamInfo<UnitEntry>& info) { return std::string (info.param.name); };
INSTANTIATE_TEST_SUITE_P (EveryUnit, UnitContract, testing::ValuesIn (kUnits), kNameOf);
INSTANTIATE_TEST_SUITE_P (EveryUnit, SwitchableUnitContract, testing::ValuesIn (unitsWhere ([] (const UnitEntry& u) { return u.hasOutput; })), kNameOf);

// The chain cuts host blocks at its 512-sample control grid and changes settings only
// there: switched off long enough to rest and on again, a unit gives in any smaller
// blocks what it gives in grid-long ones.
TEST_P (GridRestContract, SameOutputForAnyBlockSizeAcrossARest)
{
    const auto& entry = GetParam();
    constexpr double rate = 48000.0;
    constexpr int grid = 512;
    const auto n = (int) (4.0 * rate), offAt = 47 * grid, onAt = 234 * grid;
    const auto input = bufferOf (voiceProgramme, rate, 2, n);
    const auto reference = playSwitchedAtGridPoints (entry, rate, input, grid, { grid }, offAt, onAt);
    const std::vector<std::vector<int>> patterns = { { 1 }, { 7 }, { 100 }, { 511 }, { 1, 7, 64, 100, 511, 3, 130 } };
    for (const auto& lengths : patterns)
    {
        SCOPED_TRACE (testing::Message() << "blocks " << lengths.front() << (lengths.size() > 1 ? " and on" : ""));
        expectSameAudio (reference.audio, playSwitchedAtGridPoints (entry, rate, input, grid, lengths, offAt, onAt).audio);
    }
}

// Where a unit comes to rest must lie in the stream too: switched on again at the grid
// point just after its fade ends, small blocks may have passed a block start there that
// grid-long ones have not. Every grid point from the switch-off to past the settled fade.
TEST_P (FadeWakeContract, SameOutputForAnyBlockSizeWhenSwitchedOnAtAnyPointOfTheFade)
{
    const auto& entry = GetParam();
    constexpr double rate = 48000.0;
    constexpr int grid = 512;
    // Off at 0.36 s: the de-esser's fade (1.04 s to a mix of 0 in float) ends in the sibilant
    // burst at 1.4 s, where a unit that ran on and one that started afresh differ.
    const auto offAt = 34 * grid, cells = (int) (entry.offSettleSeconds * rate / grid) + 2;
    // A second after the switch-on holds a whole cycle of the programme's syllables.
    const auto longest = bufferOf (voiceProgramme, rate, 2, offAt + cells * grid + (int) rate);
    for (int cell = 1; cell <= cells; ++cell)
    {
        SCOPED_TRACE (testing::Message() << "on again " << cell << " grid points after the switch-off");
        const auto onAt = offAt + cell * grid, n = onAt + (int) rate;
        juce::AudioBuffer<float> input (2, n);
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, 0, longest, c, 0, n);
        const auto reference = playSwitchedAtGridPoints (entry, rate, input, grid, { grid }, offAt, onAt);
        expectSameAudio (reference.audio, playSwitchedAtGridPoints (entry, rate, input, grid, { 64 }, offAt, onAt).audio);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryUnit, GridRestContract,
                          testing::ValuesIn (unitsWhere ([] (const UnitEntry& u) { return u.hasOutput && u.restsOnTheGrid; })), kNameOf);
INSTANTIATE_TEST_SUITE_P (EveryUnit, FadeWakeContract,
                          testing::ValuesIn (unitsWhere ([] (const UnitEntry& u) { return u.hasOutput && u.wakesAnywhereInItsFade; })),
                          kNameOf);
