#include "dsp/VoiceEQ.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
VoiceEQ preparedEq (double rate = 48000.0)
{
    VoiceEQ eq;
    eq.prepare (rate, 2);
    return eq;
}

void processBothStages (VoiceEQ& eq, juce::AudioBuffer<float>& buffer)
{
    eq.processStage1 (buffer);
    eq.processStage2 (buffer);
}

double gainDb (double linear) { return 20.0 * std::log10 (linear); }

// Every band on, with the default corner and gains.
constexpr VoiceEQ::Settings kAllBands { .deMudOn = true, .presenceOn = true, .airOn = true };

void switchOff (VoiceEQ& eq)
{
    auto s = eq.getSettings();
    s.enabled = false;
    eq.setSettings (s);
}
} // namespace

TEST (VoiceEQTest, SectionCoefficientsAt48kMatchTheCookbook)
{
    // Expected values from an independent evaluation of the cookbook formulas.
    VoiceEQ eq;
    eq.setSettings ({ .hpfHz = 100.0f, .deMudDb = -6.0f, .presenceDb = 3.0f, .airDb = 4.5f });
    eq.prepare (48000.0, 2);

    const BiquadCoefficients expected[VoiceEQ::kNumSections] = {
        { 0.993497481340776, -0.993497481340776, 0.0, -0.986994962681551, 0.0 },                           // 1st-order HP 100 Hz
        { 0.993455200391318, -1.98691040078264, 0.993455200391318, -1.98682528541948, 0.986995516145788 }, // HP 100 Hz, Q 1
        { 0.996743626268009, -1.97149153056682, 0.974951610393863, -1.97142239230891, 0.971764374919789 }, // low shelf 125 Hz -4.5 dB
        { 0.989789298122398, -1.95792549410161, 0.969270683634476, -1.95792549410161, 0.959059981756874 }, // bell 260 Hz -6 dB
        { 1.06214851316005, -1.58587428318566, 0.636552785811985, -1.58587428318566, 0.698701298972036 },  // bell 2800 Hz +3 dB
        { 1.35866805857583, -0.684917371696312, 0.225539078864897, -0.226170901651184, 0.1254606673956 },  // high shelf 9500 Hz +4.5 dB
    };
    for (int s = 0; s < VoiceEQ::kNumSections; ++s)
    {
        const auto& c = eq.getSection (s).getCoefficients();
        const auto& e = expected[s];
        constexpr double tol = 1.0e-12;
        EXPECT_NEAR (c.b0, e.b0, tol) << "section " << s;
        EXPECT_NEAR (c.b1, e.b1, tol) << "section " << s;
        EXPECT_NEAR (c.b2, e.b2, tol) << "section " << s;
        EXPECT_NEAR (c.a1, e.a1, tol) << "section " << s;
        EXPECT_NEAR (c.a2, e.a2, tol) << "section " << s;
    }
}

TEST (VoiceEQTest, CleanBandIsThirdOrderButterworth)
{
    auto eq = preparedEq(); // clean on at 80 Hz, everything else off
    // |H|^2 = x^6 / (1 + x^6) with x = f / 80 Hz.
    struct Case
    {
        double hz, expectedDb;
    };
    const Case cases[] = { { 80.0, -3.0103 }, { 160.0, -0.0673 }, { 40.0, -18.1291 }, { 20.0, -36.1247 }, { 10.0, -54.1854 } };
    for (const auto& c : cases)
        EXPECT_NEAR (eq.getMagnitudeDb (c.hz), c.expectedDb, 0.01) << c.hz << " Hz";
    EXPECT_NEAR (eq.getMagnitudeDb (10.0) - eq.getMagnitudeDb (20.0), -18.06, 0.05); // 18 dB per octave
}

TEST (VoiceEQTest, DeMudShelfAndBellGains)
{
    VoiceEQ eq;
    eq.setSettings ({ .cleanOn = false, .deMudOn = true, .deMudDb = -6.0f });
    eq.prepare (48000.0, 2);

    // The shelf carries 0.75 of the cut: -4.5 dB plateau, half of it at its 125 Hz midpoint.
    EXPECT_NEAR (gainDb (eq.getSection (2).magnitudeAt (48000.0, 0.0)), -4.5, 1.0e-9);
    EXPECT_NEAR (gainDb (eq.getSection (2).magnitudeAt (48000.0, 125.0)), -2.25, 1.0e-9);
    EXPECT_NEAR (gainDb (eq.getSection (3).magnitudeAt (48000.0, 260.0)), -6.0, 1.0e-9);
    EXPECT_NEAR (gainDb (eq.getSection (3).magnitudeAt (48000.0, 0.0)), 0.0, 1.0e-9);
    // Combined (independently evaluated): the two sections overlap.
    EXPECT_NEAR (eq.getMagnitudeDb (125.0), -3.6634, 1.0e-3);
    EXPECT_NEAR (eq.getMagnitudeDb (260.0), -6.3862, 1.0e-3);
    EXPECT_NEAR (eq.getMagnitudeDb (20.0), -4.5051, 1.0e-3);
}

TEST (VoiceEQTest, MagnitudeFloorAndOff)
{
    VoiceEQ eq;
    auto settings = kAllBands;
    settings.hpfHz = 160.0f;
    eq.setSettings (settings);
    eq.prepare (48000.0, 2);
    EXPECT_NEAR (eq.getMagnitudeDb (1.0), -100.0f, 1.0e-4); // -133 dB before the floor
    EXPECT_NEAR (eq.getMagnitudeDb (0.0), -100.0f, 1.0e-4); // the high-pass has its zero at DC

    switchOff (eq);
    for (const auto hz : { 0.0, 20.0, 260.0, 2800.0, 9500.0, 23999.0 })
        EXPECT_EQ (eq.getMagnitudeDb (hz), 0.0f) << hz << " Hz";
}

TEST (VoiceEQTest, OffSettlesToBitTransparentAndStopsComputing)
{
    VoiceEQ eq;
    eq.setSettings (kAllBands);
    eq.prepare (48000.0, 2);
    auto noise = TestSignals::toBuffer (TestSignals::whiteNoise (0.3, 48000), 2);
    processBothStages (eq, noise);

    switchOff (eq);
    auto fade = TestSignals::toBuffer (TestSignals::whiteNoise (0.3, 4800, 99), 2); // 100 ms: mixes below 1e-4
    processBothStages (eq, fade);
    for (const auto band : { VoiceEQ::clean, VoiceEQ::deMud, VoiceEQ::presence, VoiceEQ::air })
        EXPECT_LT (eq.getMix (band), VoiceEQ::kSkipMix);

    const auto statesBefore = eq.getSection (0).state[0].s1;
    const auto input = TestSignals::toBuffer (TestSignals::whiteNoise (0.3, 512, 7), 2);
    auto output = input;
    processBothStages (eq, output);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (output.getSample (c, i), input.getSample (c, i)) << c << ", " << i;
    EXPECT_EQ (eq.getSection (0).state[0].s1, statesBefore); // skipped, not merely mixed out
}

TEST (VoiceEQTest, SwitchingABandOnFadesWithoutAStep)
{
    // Switching a band on only moves its mix; its filters ran all along because
    // the other band of its stage is on. So out = base + (ref - base) mix, with
    // base from an EQ with only the partner band on, ref from one with both on,
    // and mix the one-pole 1 - (1 - c)^(k + 1). A partner that comes after the
    // switched band is set to 0 dB, where it passes its input unchanged.
    struct Case
    {
        const char* name;
        VoiceEQ::Band band, partner;
        float deMudDb, presenceDb, airDb;
    };
    const Case cases[] = {
        { "clean", VoiceEQ::clean, VoiceEQ::deMud, 0.0f, 4.5f, 4.5f },
        { "de-mud", VoiceEQ::deMud, VoiceEQ::clean, -6.0f, 4.5f, 4.5f },
        { "presence", VoiceEQ::presence, VoiceEQ::air, -6.0f, 4.5f, 0.0f },
        { "air", VoiceEQ::air, VoiceEQ::presence, -6.0f, 4.5f, 4.5f },
    };
    constexpr double rate = 48000.0;
    constexpr int settle = 24000, fade = 2400;
    const auto coeff = 1.0 - std::exp (-1.0 / (0.01 * rate));
    for (const auto& c : cases)
    {
        auto setBand = [] (VoiceEQ& eq, VoiceEQ::Band band, bool on) {
            auto s = eq.getSettings();
            bool* flags[] = { &s.cleanOn, &s.deMudOn, &s.presenceOn, &s.airOn };
            *flags[band] = on;
            eq.setSettings (s);
        };
        auto setup = [&] (bool bandOn) {
            VoiceEQ eq;
            eq.setSettings ({ .cleanOn = false, .deMudDb = c.deMudDb, .presenceDb = c.presenceDb, .airDb = c.airDb });
            setBand (eq, c.partner, true);
            setBand (eq, c.band, bandOn);
            eq.prepare (rate, 1);
            return eq;
        };
        auto switched = setup (false);
        auto baseEq = setup (false);
        auto referenceEq = setup (true);
        const auto noise = TestSignals::whiteNoise (0.25, settle + fade);
        auto out = TestSignals::toBuffer (noise, 1);
        auto base = TestSignals::toBuffer (noise, 1);
        auto reference = TestSignals::toBuffer (noise, 1);
        juce::AudioBuffer<float> head (out.getArrayOfWritePointers(), 1, 0, settle);
        juce::AudioBuffer<float> tail (out.getArrayOfWritePointers(), 1, settle, fade);
        processBothStages (switched, head);
        setBand (switched, c.band, true);
        processBothStages (switched, tail);
        processBothStages (baseEq, base);
        processBothStages (referenceEq, reference);

        double worst = 0.0, largestChange = 0.0;
        for (int k = 0; k < fade; ++k)
        {
            const double b = base.getSample (0, settle + k), r = reference.getSample (0, settle + k);
            const auto mix = 1.0 - std::pow (1.0 - coeff, k + 1);
            worst = std::max (worst, std::abs (out.getSample (0, settle + k) - (b + (r - b) * mix)));
            largestChange = std::max (largestChange, std::abs (r - b));
        }
        EXPECT_GT (largestChange, 0.02) << c.name; // the band does change this signal
        // A restarted filter or a stepped mix would miss by about largestChange.
        EXPECT_LT (worst, 1.0e-3 * largestChange) << c.name;
    }
}

TEST (VoiceEQTest, LowRatesKeepEverySettingFiniteAndBounded)
{
    // The air shelf at 9500 Hz lies above 0.45 of 16 kHz: the design limit must hold through the EQ.
    struct Setting
    {
        float hpfHz, deMudDb, presenceDb, airDb;
    };
    const Setting settings[] = { { 40, 0, 0, 0 }, { 160, -6, 4.5f, 4.5f }, { 40, -6, 0, 4.5f }, { 160, 0, 4.5f, 0 }, { 80, -2.5f, 1.5f, 1.5f } };
    for (const auto rate : { 16000.0, 22050.0 })
    {
        for (const auto& s : settings)
        {
            VoiceEQ eq;
            eq.setSettings ({
                .deMudOn = true,
                .presenceOn = true,
                .airOn = true,
                .hpfHz = s.hpfHz,
                .deMudDb = s.deMudDb,
                .presenceDb = s.presenceDb,
                .airDb = s.airDb,
            });
            eq.prepare (rate, 2);
            for (int section = 0; section < VoiceEQ::kNumSections; ++section)
            {
                const auto& c = eq.getSection (section).getCoefficients();
                EXPECT_LT (std::abs (c.a2), 1.0) << rate; // poles inside the unit circle
                EXPECT_LT (std::abs (c.a1), 1.0 + c.a2) << rate;
            }
            auto buffer = TestSignals::toBuffer (TestSignals::whiteNoise (1.0, (int) rate), 2);
            const auto nyquistTone = TestSignals::sine (rate, 0.49 * rate, 1.0, (int) rate);
            buffer.copyFrom (1, 0, nyquistTone.data(), (int) rate);
            processBothStages (eq, buffer);
            EXPECT_TRUE (TestSignals::allFinite (buffer)) << rate;
            EXPECT_LT (TestSignals::peak (buffer.getReadPointer (0), (int) rate), 4.0) << rate;
            EXPECT_LT (TestSignals::peak (buffer.getReadPointer (1), (int) rate), 4.0) << rate;
            for (double hz = 0.0; hz < rate / 2; hz += rate / 64)
                EXPECT_LE (eq.getMagnitudeDb (hz), 13.6f) << rate << " Hz " << hz; // at most the sum of the boosts
        }
    }
}

TEST (VoiceEQTest, PrepareStartsMixesAtTargetsAndLimitsRate)
{
    const auto mixes = [] (const VoiceEQ& eq) {
        return std::array<float, 4> {
            eq.getMix (VoiceEQ::clean),
            eq.getMix (VoiceEQ::deMud),
            eq.getMix (VoiceEQ::presence),
            eq.getMix (VoiceEQ::air),
        };
    };
    VoiceEQ eq;
    eq.setSettings ({ .presenceOn = true });
    eq.prepare (4000.0, 0);
    EXPECT_EQ (eq.getSampleRate(), 48000.0);
    EXPECT_EQ (eq.getNumChannels(), 1);
    EXPECT_EQ (mixes (eq), (std::array<float, 4> { 1.0f, 0.0f, 1.0f, 0.0f }));
    EXPECT_NEAR (eq.getMixCoeff(), 1.0 - std::exp (-1.0 / 480.0), 1.0e-7);
    switchOff (eq);
    eq.reset();
    EXPECT_EQ (mixes (eq), (std::array<float, 4> { 0.0f, 0.0f, 0.0f, 0.0f }));
}

// Channels processed together come out bit for bit as each channel processed alone, through
// moving mixes, a redesign, a rest and a wake, and a non-finite sample in one channel only.
TEST (VoiceEQTest, EachChannelComesOutAsItWouldAlone)
{
    struct Change
    {
        int atBlock;
        VoiceEQ::Settings settings;
    };
    const Change changes[] = {
        { 0, kAllBands },
        { 3, { .deMudOn = true, .presenceOn = false, .airOn = true } },                                // presence fades out
        { 5, { .deMudOn = true, .presenceOn = true, .airOn = true, .hpfHz = 140.0f, .airDb = 4.5f } }, // redesign mid-fade
        { 9, { .enabled = false } },                                                                   // both stages come to rest
        { 40, { .cleanOn = false, .presenceOn = true } },                                              // and wake
    };
    constexpr int blocks = 60;
    constexpr int nanChannel = 1, nanAt = 7 * 256 + 100;
    for (const auto channels : { 2, 3 })
    {
        for (const auto blockSize : { 256, 37 })
        {
            SCOPED_TRACE (juce::String (channels) + " channels, blocks of " + juce::String (blockSize));
            const auto n = blocks * blockSize;
            juce::AudioBuffer<float> together (channels, n);
            for (int c = 0; c < channels; ++c)
                together.copyFrom (c, 0, TestSignals::whiteNoise (0.5, n, 11 + (uint32_t) c).data(), n);
            together.setSample (nanChannel, nanAt % n, std::numeric_limits<float>::quiet_NaN());
            auto alone = together;

            VoiceEQ eq;
            std::vector<VoiceEQ> single ((size_t) channels);
            eq.prepare (48000.0, channels);
            for (auto& s : single)
                s.prepare (48000.0, 1);
            for (int b = 0; b < blocks; ++b)
            {
                for (const auto& change : changes)
                    if (change.atBlock == b)
                    {
                        eq.setSettings (change.settings);
                        for (auto& s : single)
                            s.setSettings (change.settings);
                    }
                juce::AudioBuffer<float> block (together.getArrayOfWritePointers(), channels, b * blockSize, blockSize);
                processBothStages (eq, block);
                for (int c = 0; c < channels; ++c)
                {
                    float* one[] = { alone.getWritePointer (c, b * blockSize) };
                    juce::AudioBuffer<float> part (one, 1, blockSize);
                    processBothStages (single[(size_t) c], part);
                }
            }
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ (std::bit_cast<uint32_t> (together.getSample (c, i)), std::bit_cast<uint32_t> (alone.getSample (c, i)))
                        << "channel " << c << ", sample " << i;
            for (int band = 0; band < 4; ++band)
                EXPECT_EQ (eq.getMix ((VoiceEQ::Band) band), single[0].getMix ((VoiceEQ::Band) band));
        }
    }
}
