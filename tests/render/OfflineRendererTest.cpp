/*
 * Runs whole files through OfflineRenderer and inspects the files it leaves and the report it
 * returns. The bit depth tests render one input twice, once to 32-bit float as the reference and
 * once to the depth under test, so that what differs between the two is the final conversion and
 * not the processing. The other tests cover the plot image, the measured input and the refusal of
 * unusable inputs. The fixture gives each test its own temporary folder, which TearDown removes.
 */
#include "render/OfflineRenderer.h"

#include "render/RenderTestFiles.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

namespace
{
struct OfflineRendererFixture : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-render-test");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Renders `input` to `name` and returns what the output file holds.
    juce::AudioBuffer<float> render (const juce::File& input, const juce::String& name, int bits)
    {
        RenderRequest request;
        request.input = input;
        request.output = folder.getChildFile (name);
        request.bits = bits;
        const auto report = OfflineRenderer::render (request);
        // This is an EXPECT because ASSERT macros need a function returning void. If the render
        // fails and leaves no file, readAudio returns an empty buffer and the callers' length
        // checks stop the test.
        EXPECT_TRUE (report.ok) << report.error;
        return RenderTestFiles::readAudio (request.output);
    }

    juce::File folder;
    static constexpr double kRate = 48000.0;
};
} // namespace

// A float input whose samples fall between the 24-bit steps: the output must
// hold the processor's float output rounded (not truncated) to 24 bits.
TEST_F (OfflineRendererFixture, TwentyFourBitOutputIsTheFloatOutputRounded)
{
    const auto n = (int) kRate * 2;
    const auto input = folder.getChildFile ("float-in.wav");
    // The input is stored as 32-bit float so that its samples are not already rounded to 24-bit
    // steps before the render.
    ASSERT_TRUE (RenderTestFiles::writeWav (input,
                                            RenderTestFiles::toBuffer ({ RenderTestFiles::pinkNoise (n, 0.5, 9),
                                                                         TestSignals::sine (kRate, 440.0, 0.3, n) }),
                                            kRate, 32));
    const auto reference = render (input, "ref.wav", 32);
    const auto fixed = render (input, "out24.wav", 24);
    // The lengths are asserted before the loop because it indexes both buffers up to n. They also
    // require the render to keep the input's length.
    ASSERT_EQ (fixed.getNumSamples(), n);
    ASSERT_EQ (reference.getNumSamples(), n);

    int mismatches = 0, offGrid = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            // 8388608 is 2^23, the number of 24-bit steps in full scale. A sample at 100.6 steps
            // must come out as 101, where truncation would give 100. The clamp matters at the top,
            // since +1.0 would be 8388608, one more than the largest 24-bit value.
            const auto expected = std::clamp (std::round ((double) reference.getSample (c, i) * 8388608.0), -8388608.0, 8388607.0);
            const auto reference24 = (double) reference.getSample (c, i) * 8388608.0;
            offGrid += reference24 != std::round (reference24) ? 1 : 0;
            // Exact comparison works here because a float's significand holds any 24-bit sample
            // without loss.
            mismatches += (double) fixed.getSample (c, i) * 8388608.0 != expected ? 1 : 0;
        }
    // Two channels give 2n samples, so more than n off the grid means more than half.
    EXPECT_GT (offGrid, n); // the test means something only if most samples needed rounding
    EXPECT_EQ (mismatches, 0);
}

// A sine of 0.4 LSB would round to silence without dither (error = -signal,
// correlation -1). With TPDF dither the error is signal-independent noise of
// 0.5 LSB RMS (1/12 from rounding plus 2/12 from the dither, in LSB squared).
TEST_F (OfflineRendererFixture, SixteenBitOutputIsDitheredWithTpdf)
{
    const auto n = (int) kRate * 4;
    constexpr double lsb = 1.0 / 32768.0;
    const auto input = folder.getChildFile ("quiet-sine.wav");
    // At 24 or 32 bits this sine is still well resolved; 32-bit float keeps the input's own
    // rounding out of the measured error.
    ASSERT_TRUE (RenderTestFiles::writeWav (input, RenderTestFiles::toBuffer ({ TestSignals::sine (kRate, 1000.0, 0.4 * lsb, n) }),
                                            kRate, 32));
    const auto reference = render (input, "ref.wav", 32);
    const auto dithered = render (input, "out16.wav", 16);
    ASSERT_EQ (dithered.getNumSamples(), n);

    double sumEs = 0, sumEE = 0, sumSS = 0;
    bool onGrid = true;
    for (int i = 0; i < n; ++i)
    {
        // Both signals are scaled so that 1.0 is one 16-bit step. The rendered reference stands
        // for the signal, so any change the processor makes is not counted as dither error.
        const auto s = (double) reference.getSample (0, i) / lsb;
        const auto q = (double) dithered.getSample (0, i) / lsb;
        onGrid = onGrid && q == std::round (q);
        const auto e = q - s;
        sumEs += e * s;
        sumEE += e * e;
        sumSS += s * s;
    }
    EXPECT_TRUE (onGrid);
    // Dividing by the energies puts the result between -1 and 1. For unrelated noise over 192000
    // samples chance alone gives about 1 / sqrt(192000) = 0.002, so the limit of 0.02 leaves ample
    // room.
    const auto correlation = sumEs / std::sqrt (sumEE * sumSS);
    EXPECT_LT (std::abs (correlation), 0.02);
    // The expected 0.5 is the square root of 3/12.
    EXPECT_NEAR (std::sqrt (sumEE / n), 0.5, 0.02);
}

TEST_F (OfflineRendererFixture, WritesAPlotOfTheRequestedSizeAndTheReportSeesTheInput)
{
    const auto input = folder.getChildFile ("tone.wav");
    const auto n = (int) kRate * 3;
    ASSERT_TRUE (RenderTestFiles::writeWav (input, RenderTestFiles::toBuffer ({ TestSignals::sine (kRate, 1000.0, 0.1, n) }), kRate));

    // The render has to come first: the analysis pass uses the same output path and expects the
    // file to be there already.
    for (const auto analyze : { false, true })
    {
        SCOPED_TRACE (analyze ? "analyze" : "render");
        RenderRequest request;
        request.input = input;
        request.output = folder.getChildFile ("tone-out.wav");
        request.analyzeOnly = analyze;
        // Separate names keep the analysis pass from succeeding on the plot left by the render.
        request.plot = folder.getChildFile (analyze ? "a.png" : "r.png");
        request.plotWidth = 640;
        request.plotHeight = 360;
        const auto report = OfflineRenderer::render (request);
        ASSERT_TRUE (report.ok) << report.error;
        // A sine of amplitude 0.1 peaks at 20 * log10(0.1) = -20 dB, and this is the level of the
        // input, not of the processed output.
        EXPECT_NEAR (report.in.samplePeakDb, -20.0, 0.01);
        EXPECT_NEAR (report.durationSeconds, 3.0, 1.0e-9);
        EXPECT_EQ (request.output.existsAsFile(), true); // the render wrote it; the analysis left it alone

        juce::MemoryBlock bytes;
        ASSERT_TRUE (request.plot.loadFileAsData (bytes));
        // The size check keeps the comparison of the 8-byte PNG signature inside the loaded data.
        ASSERT_GT (bytes.getSize(), 8u);
        EXPECT_EQ (std::memcmp (bytes.getData(), "\x89PNG\r\n\x1a\n", 8), 0);
        const auto image = juce::ImageFileFormat::loadFrom (request.plot);
        EXPECT_EQ (image.getWidth(), 640);
        EXPECT_EQ (image.getHeight(), 360);
    }
}

TEST_F (OfflineRendererFixture, RefusesBadInputsWithOneLine)
{
    const auto garbage = folder.getChildFile ("garbage.wav");
    garbage.replaceWithText ("this is not audio at all");
    const auto threeChannels = folder.getChildFile ("three.wav");
    // This is a well-formed WAV, so the refusal has to come from its channel count and not from
    // its format.
    juce::AudioBuffer<float> three (3, 4800);
    three.clear();
    ASSERT_TRUE (RenderTestFiles::writeWav (threeChannels, three, kRate));

    struct Case
    {
        juce::File input;
        const char* contains;
    };
    const Case cases[] = {
        { folder.getChildFile ("missing.wav"), "no such file" },
        { folder, "is a directory" },
        { garbage, "unsupported audio format" },
        { threeChannels, "only mono and stereo" },
    };
    for (const auto& c : cases)
    {
        RenderRequest request;
        request.input = c.input;
        request.output = folder.getChildFile ("never.wav");
        const auto report = OfflineRenderer::render (request);
        EXPECT_FALSE (report.ok);
        EXPECT_TRUE (report.error.contains (c.contains)) << report.error;
        // A refused input must not leave an empty or partial output file behind.
        EXPECT_FALSE (request.output.exists());
    }
}
