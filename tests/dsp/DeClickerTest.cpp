#include "dsp/DeClicker.h"
#include "dsp/RadixTwoFft.h"
#include "support/ProcessorHarness.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

namespace
{
constexpr int kDelay = 352;

using Settings = DeClicker::Settings;

// Runs a freshly prepared de-clicker over `audio` in place, in blocks of `block` samples.
int runDeClicker (juce::AudioBuffer<float>& audio, double rate, const Settings& s = {}, int block = 512)
{
    DeClicker d;
    d.prepare (rate, audio.getNumChannels());
    d.setSettings (s);
    for (int start = 0; start < audio.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                       std::min (block, audio.getNumSamples() - start));
        d.process (view);
    }
    return d.getClickCount();
}

// Low-level noise, about -66 dBFS: a quiet passage between phrases.
std::vector<float> quietPassage (int numSamples, uint32_t seed = 99)
{
    return TestSignals::whiteNoise (0.001, numSamples, seed);
}

// Energy of x[start .. start + length) between loHz and hiHz, from a plain DFT.
double bandEnergy (const float* x, int length, double rate, double loHz, double hiHz)
{
    double energy = 0.0;
    for (int k = 1; k < length / 2; ++k)
    {
        const auto hz = k * rate / length;
        if (hz < loHz || hz > hiHz)
            continue;
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += (double) x[n] * std::polar (1.0, -2.0 * std::numbers::pi * k * n / length);
        energy += std::norm (sum);
    }
    return energy;
}
} // namespace

TEST (RadixTwoFft, MatchesNaiveDft)
{
    for (const int size : { 2, 16, 128 })
    {
        SCOPED_TRACE (size);
        RadixTwoFft fft;
        fft.prepare (size);
        ASSERT_EQ (fft.getSize(), size);

        const auto re0 = TestSignals::whiteNoise (1.0, size, 7);
        const auto im0 = TestSignals::whiteNoise (1.0, size, 8);
        for (const double sign : { -1.0, 1.0 })
        {
            auto re = re0, im = im0;
            if (sign < 0)
                fft.forward (re.data(), im.data());
            else
                fft.inverse (re.data(), im.data());

            for (int k = 0; k < size; ++k)
            {
                std::complex<double> expected;
                for (int n = 0; n < size; ++n)
                    expected += std::complex<double> (re0[(size_t) n], im0[(size_t) n])
                              * std::polar (1.0, sign * 2.0 * std::numbers::pi * k * n / size);
                EXPECT_NEAR (re[(size_t) k], expected.real(), 2.0e-5 * size) << "bin " << k << " sign " << sign;
                EXPECT_NEAR (im[(size_t) k], expected.imag(), 2.0e-5 * size) << "bin " << k << " sign " << sign;
            }
        }
    }

    RadixTwoFft notPowerOfTwo;
    notPowerOfTwo.prepare (100);
    EXPECT_EQ (notPowerOfTwo.getSize(), 0);
}

// That the count and the output do not depend on the block size is part of UnitContractTest.
TEST (DeClicker, CountsEachClickOfAQuietPassageInAnyBlockSize)
{
    constexpr double rate = 48000.0;
    auto signal = quietPassage (20000);
    for (const int at : { 3000, 7001, 12345, 16000 })
        signal[(size_t) at] += 0.5f;

    for (const int block : { 20000, 1, 32, 77, 1000 })
    {
        auto audio = TestSignals::toBuffer (signal, 1);
        EXPECT_EQ (runDeClicker (audio, rate, {}, block), 4) << block;
    }
}

// Off long enough to rest, then on again: once the warm-up and the fade-in are over, the
// output is that of a de-clicker that never went off, clicks removed alike.
TEST (DeClicker, SwitchingBackOnFromRestMatchesOneThatStayedOn)
{
    constexpr int length = 60000, offAt = 5000, onAt = 25000;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const int block : { 1, 37, 512 })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, block " << block);
            auto signal = quietPassage (length);
            for (int at = 1000; at < length; at += 3331)
                signal[(size_t) at] += 0.5f;
            auto stayed = TestSignals::toBuffer (signal, 2);
            auto switched = TestSignals::toBuffer (signal, 2);
            DeClicker on, cycled;
            on.prepare (rate, 2);
            cycled.prepare (rate, 2);
            const auto settled = onAt + cycled.getWarmUpSamples() + 3000;
            for (int start = 0; start < length; start += block)
            {
                const auto n = std::min (block, length - start);
                juce::AudioBuffer<float> a (stayed.getArrayOfWritePointers(), 2, start, n);
                juce::AudioBuffer<float> b (switched.getArrayOfWritePointers(), 2, start, n);
                cycled.setSettings ({ .enabled = start < offAt || start >= onAt });
                on.process (a);
                cycled.process (b);
            }
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const auto expectedDry = i >= kDelay ? signal[(size_t) (i - kDelay)] : 0.0f;
                    if (i >= offAt + 3500 && i < onAt)
                    {
                        ASSERT_EQ (switched.getSample (c, i), expectedDry) << "resting, sample " << i;
                    }
                    else if (i >= onAt && i < onAt + cycled.getWarmUpSamples() - block)
                    {
                        ASSERT_EQ (switched.getSample (c, i), expectedDry) << "warming up, sample " << i;
                    }
                    else if (i >= settled) // bit for bit except near removed clicks (within 2e-6)
                    {
                        ASSERT_NEAR (switched.getSample (c, i), stayed.getSample (c, i), 1.0e-5f) << "back on, sample " << i;
                    }
                }
        }
}

TEST (DeClicker, SteadySignalsNeverTrigger)
{
    constexpr double rate = 48000.0;
    constexpr int length = 5 * 48000;
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        float sensitivity;
    };
    auto sinePlusNoise = TestSignals::sine (rate, 3000.0, 0.3, length);
    const auto hiss = TestSignals::whiteNoise (0.02, length, 3);
    for (int i = 0; i < length; ++i)
        sinePlusNoise[(size_t) i] += hiss[(size_t) i];
    // Noise is tested up to the most sensitive factory preset (0.65): at full sensitivity
    // chance peaks of white noise pass the band test now and then.
    const Case cases[] = {
        { "1 kHz sine", TestSignals::sine (rate, 1000.0, 0.5, length), 1.0f },
        { "6 kHz sine", TestSignals::sine (rate, 6000.0, 0.3, length), 1.0f },
        { "loud white noise", TestSignals::whiteNoise (0.5, length, 1), 0.65f },
        { "quiet white noise", TestSignals::whiteNoise (0.01, length, 2), 0.65f },
        { "3 kHz sine in hiss", sinePlusNoise, 0.65f },
    };
    for (const auto& c : cases)
        for (const float sensitivity : { 0.55f, c.sensitivity })
        {
            SCOPED_TRACE (testing::Message() << c.name << ", sensitivity " << sensitivity);
            auto audio = TestSignals::toBuffer (c.signal, 1);
            EXPECT_EQ (runDeClicker (audio, rate, { .sensitivity = sensitivity }), 0);
            // Nothing removed: the resynthesis gives the delayed input back.
            for (int i = 1000; i < length; ++i)
                ASSERT_NEAR (audio.getSample (0, i), c.signal[(size_t) (i - kDelay)], 1.0e-5f) << "sample " << i;
        }
}

// A voiced sound as a source-filter model: a pulse train at the pitch through three formant
// resonators (700, 1200 and 2600 Hz), -29 to -25 dBFS RMS.
std::vector<float> voicedVowel (double rate, double pitchHz, int numSamples)
{
    std::vector<float> out ((size_t) numSamples, 0.0f);
    const double formantsHz[] = { 700.0, 1200.0, 2600.0 }, gains[] = { 1.0, 0.5, 0.25 };
    for (int f = 0; f < 3; ++f)
    {
        // Two-pole resonator with 100 Hz bandwidth.
        const auto radius = std::exp (-std::numbers::pi * 100.0 / rate);
        const auto a1 = 2.0 * radius * std::cos (2.0 * std::numbers::pi * formantsHz[f] / rate), a2 = -radius * radius;
        double y1 = 0.0, y2 = 0.0, phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            phase += pitchHz / rate;
            const auto pulse = phase >= 1.0 ? 1.0 : 0.0;
            phase -= pulse;
            const auto y = 0.012 * gains[f] * pulse + a1 * y1 + a2 * y2;
            y2 = y1;
            y1 = y;
            out[(size_t) i] += (float) y;
        }
    }
    return out;
}

TEST (DeClicker, GlottalPulsesOfAVoiceAreNotClicks)
{
    // Between 100 and 250 Hz the frames beside a pulse fall between pulses, so a pulse looks like
    // a brief burst; only the pulse one period back shows that it is the voice. The first pulse
    // has none before it and may count once.
    // Where the voice's energy after the click is more than 24 dB below it (pitch from 250 Hz at
    // 48 kHz, whose next pulse lies in the look-ahead, and 96 kHz, whose frames lie closer) the
    // click counts as the onset of a sound in a sounding voice and is only reduced by 6 dB: the
    // price of leaving the plosives and voiced onsets of real speech alone.
    struct Case
    {
        double rate, pitchHz, clickCutDb = -10.0;
    };
    const Case cases[] = {
        { 48000.0, 90.0 },
        { 48000.0, 100.0 },
        { 48000.0, 120.0 },
        { 48000.0, 150.0 },
        { 48000.0, 180.0 },
        { 48000.0, 200.0 },
        { 48000.0, 250.0, -6.0 },
        { 48000.0, 300.0, -6.0 },
        { 44100.0, 110.0 },
        { 44100.0, 190.0 },
        { 96000.0, 110.0, -6.0 },
        { 96000.0, 190.0, -6.0 },
    };
    for (const auto [rate, pitchHz, clickCutDb] : cases)
    {
        SCOPED_TRACE (testing::Message() << pitchHz << " Hz at " << rate << " Hz");
        const auto length = (int) (2 * rate), settled = (int) (0.1 * rate), clickAt = (int) rate; // settled: several periods
        const auto vowel = voicedVowel (rate, pitchHz, length);
        EXPECT_GT (TestSignals::rms (vowel.data(), length), 0.03);
        auto audio = TestSignals::toBuffer (vowel, 1);
        EXPECT_LE (runDeClicker (audio, rate), 1);
        for (int i = settled + kDelay; i < length; ++i)
            ASSERT_NEAR (audio.getSample (0, i), vowel[(size_t) (i - kDelay)], 1.0e-4f) << "sample " << i;

        // A click well above the pulses is still taken out of the vowel.
        auto withClick = vowel;
        for (int n = 0; n < 64; ++n)
            withClick[(size_t) (clickAt + n)] += (float) (0.4 * std::exp (-4.0 * n / 64.0) * std::sin (2.0 * std::numbers::pi * 5000.0 * n / rate));
        auto clicked = TestSignals::toBuffer (withClick, 1);
        EXPECT_GE (runDeClicker (clicked, rate), 1);
        const int start = clickAt + kDelay - 128;
        const auto before = bandEnergy (withClick.data() + start - kDelay, 512, rate, 4000.0, 12000.0);
        const auto after = bandEnergy (clicked.getReadPointer (0) + start, 512, rate, 4000.0, 12000.0);
        EXPECT_LT (10.0 * std::log10 (after / before), clickCutDb);
    }
}

// The hop's filters eight lanes at a time and the plain loops: the same output bit for bit
// and the same clicks, at the rates whose model orders leave a part of eight lags over
// (22 and 24) and at the longest order (32), across a block of non-finite samples.
TEST (DeClicker, WideVectorsGiveThePlainLoopsOutput)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        const auto length = (int) rate;
        auto signal = voicedVowel (rate, 140.0, length);
        const auto noise = TestSignals::whiteNoise (0.002, length, 7);
        for (int i = 0; i < length; ++i)
            signal[(size_t) i] += noise[(size_t) i];
        for (const int at : { 9000, 21000, 30001 })
            for (int n = 0; n < 24; ++n)
                signal[(size_t) (at + n)] += (float) (0.3 * std::exp (-0.2 * n) * std::sin (1.9 * n));
        for (int i = 36000; i < 36100; ++i)
            signal[(size_t) i] = i % 2 == 0 ? NAN : INFINITY;

        std::vector<std::vector<float>> outputs;
        std::vector<int> counts;
        for (const bool wide : { true, false })
        {
            DeClicker d;
            d.prepare (rate, 1);
            d.allowWideVectors (wide);
            auto audio = TestSignals::toBuffer (signal, 1);
            for (int start = 0; start < length; start += 333)
            {
                juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), 1, start, std::min (333, length - start));
                d.process (view);
            }
            outputs.emplace_back (audio.getReadPointer (0), audio.getReadPointer (0) + length);
            counts.push_back (d.getClickCount());
        }
        EXPECT_GE (counts[0], 3);
        EXPECT_EQ (counts[0], counts[1]);
        for (int i = 0; i < length; ++i)
        {
            const auto a = outputs[0][(size_t) i], b = outputs[1][(size_t) i];
            ASSERT_TRUE (std::memcmp (&a, &b, sizeof a) == 0) << "sample " << i << ": " << a << " vs " << b;
        }
    }
}

TEST (DeClicker, IsolatedImpulseCountsOnce)
{
    struct Case
    {
        double rate;
        int position; // different offsets within a hop
    };
    const Case cases[] = {
        { 48000.0, 8000 },
        { 48000.0, 8007 },
        { 48000.0, 8016 },
        { 48000.0, 8031 },
        { 44100.0, 8010 },
        { 96000.0, 16020 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz at " << c.position);
        auto signal = quietPassage (c.position * 2);
        signal[(size_t) c.position] += 0.5f;
        auto audio = TestSignals::toBuffer (signal, 1);
        EXPECT_EQ (runDeClicker (audio, c.rate), 1);

        // The impulse is pulled down by about the default 24 dB above 1.4 kHz.
        const auto* out = audio.getReadPointer (0);
        const int start = c.position + kDelay - 256;
        const auto before = bandEnergy (signal.data() + start - kDelay, 512, c.rate, 2000.0, 12000.0);
        const auto after = bandEnergy (out + start, 512, c.rate, 2000.0, 12000.0);
        EXPECT_LT (10.0 * std::log10 (after / before), -18.0);
    }
}

TEST (DeClicker, ImpulsesWithinTheCooldownCountOnce)
{
    // Every frame that detects restarts the 12-hop cooldown, so impulses closer than 384 samples
    // count once wherever they fall on the hop grid. An impulse lies in up to four centre frames,
    // so pairs count twice only from 12 hops plus a frame apart (480 samples) on; 600 always does.
    struct Case
    {
        int spacing;
        int expectedCount;
    };
    const Case cases[] = {
        { 20, 1 },
        { 64, 1 },
        { 140, 1 },
        { 220, 1 },
        { 250, 1 },
        { 270, 1 },
        { 292, 1 },
        { 330, 1 },
        { 383, 1 },
        { 600, 2 },
        { 2000, 2 },
    };
    for (const auto& c : cases)
        for (int offset = 0; offset < 32; offset += 3)
        {
            SCOPED_TRACE (testing::Message() << "spacing " << c.spacing << ", offset " << offset);
            auto signal = quietPassage (12000);
            signal[(size_t) (4000 + offset)] += 0.5f;
            signal[(size_t) (4000 + offset + c.spacing)] += 0.5f;
            auto audio = TestSignals::toBuffer (signal, 1);
            EXPECT_EQ (runDeClicker (audio, 48000.0), c.expectedCount);
        }
}

TEST (DeClicker, ListenPlaysTheRemovedPartTenDbLouder)
{
    constexpr double rate = 48000.0;
    constexpr int length = 16000;
    auto signal = TestSignals::sine (rate, 500.0, 0.2, length);
    const auto quiet = signal;
    signal[8000] += 0.5f;

    auto normal = TestSignals::toBuffer (signal, 1);
    runDeClicker (normal, rate);
    auto removed = TestSignals::toBuffer (signal, 1);
    runDeClicker (removed, rate, { .listen = true });
    auto nothingRemoved = TestSignals::toBuffer (quiet, 1);
    runDeClicker (nothingRemoved, rate, { .listen = true });
    auto listenWhileOff = TestSignals::toBuffer (signal, 1);
    runDeClicker (listenWhileOff, rate, { .enabled = false, .listen = true });

    double removedEnergy = 0.0;
    for (int i = kDelay; i < length; ++i)
    {
        const auto delayedInput = signal[(size_t) (i - kDelay)];
        ASSERT_NEAR (removed.getSample (0, i), (delayedInput - normal.getSample (0, i)) * 3.1622777f, 1.0e-5f) << i;
        ASSERT_NEAR (nothingRemoved.getSample (0, i), 0.0f, 1.0e-5f) << i;
        ASSERT_NEAR (listenWhileOff.getSample (0, i), delayedInput, 1.0e-5f) << i;
        removedEnergy += (double) removed.getSample (0, i) * removed.getSample (0, i);
    }
    EXPECT_GT (removedEnergy, 0.25 * 0.5); // most of the click, 10 dB louder
}

TEST (DeClicker, TurnsAClickDownByReduceDb)
{
    // In digital silence the interpolation from both sides is 0, so what is left of an impulse
    // is the impulse times 10^(-reduceDb / 20), over the whole range of the control.
    constexpr double rate = 48000.0;
    for (const float reduceDb : { 6.0f, 12.0f, 24.0f, 36.0f })
    {
        SCOPED_TRACE (reduceDb);
        std::vector<float> signal (16000, 0.0f);
        signal[8000] = 0.5f;
        auto audio = TestSignals::toBuffer (signal, 1);
        EXPECT_EQ (runDeClicker (audio, rate, { .reduceDb = reduceDb }), 1);
        double left = 0.0;
        for (int i = 0; i < audio.getNumSamples(); ++i)
            left += (double) audio.getSample (0, i) * audio.getSample (0, i);
        EXPECT_NEAR (10.0 * std::log10 (left / 0.25), -reduceDb, 0.1);
        EXPECT_NEAR (audio.getSample (0, 8000 + kDelay), 0.5f * std::pow (10.0f, -reduceDb / 20.0f), 1.0e-6f);
    }
}

TEST (DeClicker, ClicksOnChannelOneAreRemovedButNotCounted)
{
    constexpr double rate = 48000.0;
    juce::AudioBuffer<float> audio (2, 16000);
    const auto quiet0 = quietPassage (16000, 1), quiet1 = quietPassage (16000, 2);
    audio.copyFrom (0, 0, quiet0.data(), 16000);
    audio.copyFrom (1, 0, quiet1.data(), 16000);
    audio.addSample (1, 8000, 0.5f);
    juce::AudioBuffer<float> input (audio);

    EXPECT_EQ (runDeClicker (audio, rate), 0);
    const int start = 8000 + kDelay - 256;
    const auto before = bandEnergy (input.getReadPointer (1) + start - kDelay, 512, rate, 2000.0, 12000.0);
    const auto after = bandEnergy (audio.getReadPointer (1) + start, 512, rate, 2000.0, 12000.0);
    EXPECT_LT (10.0 * std::log10 (after / before), -18.0);
}

TEST (DeClicker, ChainPublishesCountAndFlash)
{
    ProcessorHarness host;
    auto& p = host.processor;
    EXPECT_EQ (p.getLatencySamples(), 3024);

    std::vector<float> signal (24000, 0.0f);
    signal[4000] = 0.5f;
    signal[16000] = 0.5f;
    auto first = TestSignals::toBuffer (std::vector<float> (signal.begin(), signal.begin() + 12000), 2);

    host.setParameter ("masterActive", 0.0f); // a counted click stays pending while the master is off
    host.process (first);
    EXPECT_EQ (p.meters.snapshot().clicksRemoved, 1);
    EXPECT_FALSE (p.meters.takeClickFlash());

    host.setParameter ("masterActive", 1.0f);
    auto second = TestSignals::toBuffer (std::vector<float> (signal.begin() + 12000, signal.end()), 2);
    host.process (second);
    EXPECT_EQ (p.meters.snapshot().clicksRemoved, 2);
    EXPECT_TRUE (p.meters.takeClickFlash());

    p.reset();
    EXPECT_EQ (p.meters.snapshot().clicksRemoved, 0);
}
