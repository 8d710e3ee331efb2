// The MP3 check made before a render (would LAME's info frame fit, making the file gapless?)
// against LAME itself: every MP3 rate, both widths and every constant bit rate, encoded and
// decoded again; gapless means the decoded length is the length written.
#include "render/AudioFileFormats.h"
#include "render/LossyOutput.h"
#include "render/SndfileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (Mp3Gapless, TheCheckBeforeTheRenderAgreesWithLame)
{
    const auto folder = juce::File::createTempFile ("marlo-gapless");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("probe.mp3");
    int refused = 0;
    for (const auto rate : { 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 })
        for (const auto channels : { 1, 2 })
            for (const auto kbps : { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 })
            {
                const auto length = rate / 4;
                LossyEncoding encoding;
                encoding.mp3Kbps = kbps;
                juce::String error;
                {
                    auto writer = SndfileWriter::create (file, OutputCodec::mp3, rate, channels, 16, encoding, {}, error);
                    ASSERT_NE (writer, nullptr) << error;
                    std::vector<float> tone ((size_t) length);
                    for (int i = 0; i < length; ++i)
                        tone[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 440.0 * i / rate);
                    const float* pointers[2] = { tone.data(), tone.data() };
                    ASSERT_TRUE (writer->write (reinterpret_cast<const int**> (pointers), length));
                }
                const auto decoded = AudioFileFormats::openCompressed (file, Container::mpeg, error);
                ASSERT_NE (decoded, nullptr) << error;
                const auto lameIsGapless = decoded->lengthInSamples == length;
                const auto problem = LossyOutput::gaplessProblem (file, rate, channels, encoding);
                EXPECT_EQ (problem.isEmpty(), lameIsGapless) << rate << " Hz, " << channels << " channels, " << kbps
                                                             << " kbit/s: decoded " << decoded->lengthInSamples << " of "
                                                             << length << "; " << problem;
                refused += problem.isEmpty() ? 0 : 1;
            }
    folder.deleteRecursively();
    EXPECT_GT (refused, 0); // the table reaches the rates where the frame is too small
}
