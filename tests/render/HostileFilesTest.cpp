// marlo-render given files and folders that are not what they claim to be: each gets
// one line on stderr that says what is wrong, a failing exit status and no output.
#include "render/LossyTestFiles.h"
#include "render/RenderTestFiles.h"
#include "render/RunMarloRender.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <ebur128.h>

#include <functional>

namespace
{
// A PCM WAV file as bytes: 16-bit, `frames` frames of a quiet tone, and a data chunk
// that declares `declaredFrames` (the real count when negative).
juce::MemoryBlock wavBytes (int channels, int rate, int frames, juce::int64 declaredFrames = -1)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = channels * 2;
    const auto dataBytes = (juce::uint32) ((declaredFrames < 0 ? frames : declaredFrames) * blockAlign);
    out.write ("RIFF", 4);
    out.writeInt (36 + frames * blockAlign);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    out.writeInt ((int) (juce::uint32) ((juce::int64) rate * blockAlign)); // a hostile header may overflow it
    out.writeShort ((short) blockAlign);
    out.writeShort (16);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    for (int i = 0; i < frames * channels; ++i)
        out.writeShort ((short) (3000.0 * std::sin (0.05 * i)));
    return out.getMemoryBlock();
}

// A FLAC stream of only its STREAMINFO block, which declares `totalSamples` at 48 kHz mono.
juce::MemoryBlock flacHeaderOnly (juce::uint64 totalSamples)
{
    juce::MemoryOutputStream out;
    out.write ("fLaC", 4);
    const unsigned char blockHeader[] = { 0x80, 0, 0, 34 }; // last block, STREAMINFO, 34 bytes
    out.write (blockHeader, 4);
    out.writeShortBigEndian (4096);
    out.writeShortBigEndian (4096);
    out.writeRepeatedByte (0, 6); // frame sizes unknown
    // rate (20 bits), channels - 1 (3), bits - 1 (5), total samples (36)
    const auto packed = ((juce::uint64) 48000 << 44) | ((juce::uint64) 15 << 36) | (totalSamples & 0xfffffffffULL);
    out.writeInt64BigEndian ((juce::int64) packed);
    out.writeRepeatedByte (0, 16); // no MD5
    return out.getMemoryBlock();
}

// An AIFF file whose header says 57104 bits per sample, with a little data.
juce::MemoryBlock aiffWithHugeSamples()
{
    juce::MemoryOutputStream out;
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 26 + 8 + 64);
    out.write ("AIFFCOMM", 8);
    out.writeIntBigEndian (18);
    out.writeShortBigEndian (1);             // channels
    out.writeIntBigEndian (64);              // frames
    out.writeShortBigEndian ((short) 57104); // bits per sample
    const unsigned char rate44k[] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 };
    out.write (rate44k, 10);
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + 56);
    out.writeRepeatedByte (0, 8 + 56);
    return out.getMemoryBlock();
}

juce::MemoryBlock firstBytes (const juce::MemoryBlock& bytes, double fraction)
{
    return { bytes.getData(), (size_t) ((double) bytes.getSize() * fraction) };
}

// A valid MP3 frame header (MPEG-1 Layer III, 128 kbit/s, 44.1 kHz) followed by noise.
juce::MemoryBlock mp3HeaderThenNoise()
{
    juce::MemoryOutputStream out;
    const unsigned char header[] = { 0xff, 0xfb, 0x90, 0xc4 };
    out.write (header, 4);
    juce::Random random (23);
    for (int i = 0; i < 40000; ++i)
        out.writeByte ((char) random.nextInt (256));
    return out.getMemoryBlock();
}

// The first `keep` bytes of an MP3 and then noise.
juce::MemoryBlock mp3FramesThenNoise (const juce::MemoryBlock& mp3, size_t keep)
{
    juce::MemoryOutputStream out;
    out.write (mp3.getData(), std::min (keep, mp3.getSize()));
    juce::Random random (29);
    for (int i = 0; i < 40000; ++i)
        out.writeByte ((char) random.nextInt (256));
    return out.getMemoryBlock();
}

// An MPEG-1 Layer III stream without its first frame, LAME's info frame: nothing states its length.
juce::MemoryBlock withoutInfoFrame (const juce::MemoryBlock& mp3)
{
    const auto* h = static_cast<const unsigned char*> (mp3.getData());
    const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    const int rates[] = { 44100, 48000, 32000, 0 };
    const auto rate = rates[(h[2] >> 2) & 3];
    const auto frameBytes = rate > 0 ? (size_t) (144000 * kbps[h[2] >> 4] / rate + ((h[2] >> 1) & 1)) : 0;
    return { h + frameBytes, mp3.getSize() - frameBytes };
}

// The pages of an Ogg stream (header 27 bytes + segment table + body each).
std::vector<juce::MemoryBlock> oggPages (const juce::MemoryBlock& stream)
{
    std::vector<juce::MemoryBlock> pages;
    const auto* bytes = static_cast<const unsigned char*> (stream.getData());
    for (size_t at = 0; at + 27 <= stream.getSize();)
    {
        const size_t segments = bytes[at + 26];
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i)
            length += bytes[at + 27 + i];
        pages.emplace_back (bytes + at, length);
        at += length;
    }
    return pages;
}

// Two Ogg Vorbis streams: one after the other (chained), or page by page (multiplexed).
juce::MemoryBlock twoOggStreams (bool interleaved)
{
    const auto a = LossyTestFiles::bytesOf (".ogg", 48000, 1, 24000), b = LossyTestFiles::bytesOf (".ogg", 48000, 1, 24000);
    if (! interleaved)
    {
        auto both = a;
        both.append (b.getData(), b.getSize());
        return both;
    }
    const auto pa = oggPages (a), pb = oggPages (b);
    juce::MemoryOutputStream out;
    for (size_t i = 0; i < std::max (pa.size(), pb.size()); ++i)
    {
        if (i < pa.size())
            out << pa[i];
        if (i < pb.size())
            out << pb[i];
    }
    return out.getMemoryBlock();
}

// An Ogg Vorbis stream whose pages from a third to a half of the way have a byte of their
// body changed: the pages are whole, their checksums wrong, the audio in them lost.
juce::MemoryBlock oggWithBadPages()
{
    juce::MemoryOutputStream out;
    const auto pages = oggPages (LossyTestFiles::bytesOf (".ogg", 48000, 1, 240000));
    for (size_t i = 0; i < pages.size(); ++i)
    {
        auto page = pages[i];
        if (i >= pages.size() / 3 && i <= pages.size() / 2)
            static_cast<char*> (page.getData())[page.getSize() - 5] ^= 0x5a;
        out << page;
    }
    return out.getMemoryBlock();
}

// An Ogg stream with noise in place of its middle third.
juce::MemoryBlock oggWithNoise()
{
    auto bytes = LossyTestFiles::bytesOf (".ogg", 48000, 1, 240000);
    juce::Random random (31);
    auto* data = static_cast<char*> (bytes.getData());
    for (auto i = bytes.getSize() / 3; i < bytes.getSize() * 2 / 3; ++i)
        data[i] = (char) random.nextInt (256);
    return bytes;
}

juce::MemoryBlock m4aHeader()
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (32);
    out.write ("ftypM4A ", 8);
    out.writeRepeatedByte (0, 20);
    return out.getMemoryBlock();
}

struct HostileCase
{
    const char* name;
    // Prepares the folder and returns the arguments that point marlo-render at it.
    std::function<std::vector<std::string> (const juce::File& folder)> arrange;
    const char* expectedInMessage;
};

std::vector<std::string> renderInto (const juce::File& input, const juce::File& output)
{
    return { input.getFullPathName().toStdString(), "-o", output.getFullPathName().toStdString() };
}

// A file with the given bytes, rendered to out.wav next to it.
std::function<std::vector<std::string> (const juce::File&)> fileWith (const char* name, juce::MemoryBlock bytes)
{
    return [name, bytes] (const juce::File& folder) {
        const auto input = folder.getChildFile (name);
        input.create(); // an empty write would remove the file
        if (bytes.getSize() > 0)
            input.replaceWithData (bytes.getData(), bytes.getSize());
        return renderInto (input, folder.getChildFile ("out.wav"));
    };
}

juce::File validInput (const juce::File& folder)
{
    const auto input = folder.getChildFile ("take.wav");
    const auto bytes = wavBytes (1, 48000, 4800);
    input.replaceWithData (bytes.getData(), bytes.getSize());
    return input;
}

const HostileCase kCases[] = {
    { "empty file", fileWith ("empty.wav", {}), "unreadable or unsupported audio format" },
    { "header without data", fileWith ("header.wav", wavBytes (2, 48000, 0)), "holds no audio" },
    { "declared length beyond the file", fileWith ("long.wav", wavBytes (1, 48000, 480, 0x3fffffff)),
      "more than the file holds" },
    { "FLAC header declaring 2^30 samples", fileWith ("long.flac", flacHeaderOnly (1ULL << 30)),
      "the file stops inside its header (truncated?)" },
    { "57104 bits per sample", fileWith ("deep.aiff", aiffWithHugeSamples()), "unsupported sample depth" },
    { "8 channels", fileWith ("eight.wav", wavBytes (8, 48000, 480)), "has 8 channels" },
    { "65535 channels", fileWith ("many.wav", wavBytes (65535, 48000, 1)), "has 65535 channels" },
    { "1 Hz", fileWith ("one.wav", wavBytes (1, 1, 480)), "unsupported sample rate 1 Hz" },
    { "8 kHz, which the chain would run at 48 kHz", fileWith ("phone.wav", wavBytes (1, 8000, 4800)),
      "unsupported sample rate 8000 Hz" },
    { "a directory as input",
      [] (const juce::File& folder) {
          const auto dir = folder.getChildFile ("take.wav");
          dir.createDirectory();
          return renderInto (dir, folder.getChildFile ("out.wav"));
      },
      "is a directory" },
    { "output under a regular file",
      [] (const juce::File& folder) {
          const auto plain = folder.getChildFile ("notes.txt");
          plain.replaceWithText ("not a folder");
          return renderInto (validInput (folder), plain.getChildFile ("out.wav"));
      },
      "cannot write here" },
    { "output folder under a regular file",
      [] (const juce::File& folder) {
          const auto plain = folder.getChildFile ("notes.txt");
          plain.replaceWithText ("not a folder");
          return std::vector<std::string> { validInput (folder).getFullPathName().toStdString(), "--out-dir",
                                            plain.getChildFile ("out").getFullPathName().toStdString() };
      },
      "cannot create the folder" },
    { "truncated MP3", fileWith ("cut.mp3", firstBytes (LossyTestFiles::bytesOf (".mp3", 44100, 1, 88200), 0.6)),
      "the stream holds" },
    { "truncated Ogg Vorbis", fileWith ("cut.ogg", firstBytes (LossyTestFiles::bytesOf (".ogg", 44100, 2, 88200), 0.6)),
      "the Ogg stream stops before its end (truncated?)" },
    { "truncated Opus", fileWith ("cut.opus", firstBytes (LossyTestFiles::bytesOf (".opus", 48000, 1, 96000), 0.6)),
      "the Ogg stream stops before its end (truncated?)" },
    { "an MP3 header and then noise", fileWith ("noise.mp3", mp3HeaderThenNoise()), "not a readable MP3 stream" },
    // With an info frame the stated length gives it away; without one, that the frames found
    // fill so little of the file.
    { "MP3 frames and then noise",
      fileWith ("frames.mp3", mp3FramesThenNoise (LossyTestFiles::bytesOf (".mp3", 44100, 1, 88200), 4000)),
      "(truncated or damaged?)" },
    { "untagged MP3 frames and then noise",
      fileWith ("frames.mp3", mp3FramesThenNoise (withoutInfoFrame (LossyTestFiles::bytesOf (".mp3", 44100, 1, 88200)), 1000)),
      "not an MP3 stream past its first frames" },
    { "chained Ogg streams", fileWith ("chained.ogg", twoOggStreams (false)), "holds 2 logical Ogg streams" },
    { "multiplexed Ogg streams", fileWith ("muxed.ogg", twoOggStreams (true)), "holds 2 logical Ogg streams" },
    { "Ogg pages with wrong checksums", fileWith ("checksums.ogg", oggWithBadPages()),
      "not a readable Ogg Vorbis or Opus stream" },
    { "Ogg with noise in its middle", fileWith ("noisy.ogg", oggWithNoise()), "the Ogg stream is damaged at byte" },
    { "an Opus file of no samples", fileWith ("none.opus", LossyTestFiles::bytesOf (".opus", 48000, 2, 0)), "holds no audio" },
    { "an empty Opus file", fileWith ("empty.opus", {}), "unreadable or unsupported audio format" },
    { "M4A", fileWith ("talk.m4a", m4aHeader()), "M4A/AAC is not read; convert it first" },
    { "an argument that is not UTF-8", [] (const juce::File&) { return std::vector<std::string> { "take\xff\xfe.wav" }; },
      "argument 1 is not UTF-8 text" },
};

struct HostileFiles : ::testing::Test
{
    void SetUp() override
    {
        folder = juce::File::createTempFile ("marlo-hostile");
        ASSERT_TRUE (folder.createDirectory());
    }
    void TearDown() override { folder.deleteRecursively(); }

    // Every file and folder below `folder`, hidden ones (temporary files) included.
    juce::StringArray contents() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            names.add (f.getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    juce::File folder;
};

double integratedLufs (const juce::AudioBuffer<float>& audio, double rate)
{
    auto* st = ebur128_init ((unsigned) audio.getNumChannels(), (unsigned long) rate, EBUR128_MODE_I);
    std::vector<float> interleaved ((size_t) (audio.getNumSamples() * audio.getNumChannels()));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < audio.getNumChannels(); ++c)
            interleaved[(size_t) (i * audio.getNumChannels() + c)] = audio.getSample (c, i);
    ebur128_add_frames_float (st, interleaved.data(), (size_t) audio.getNumSamples());
    double lufs = 0.0;
    ebur128_loudness_global (st, &lufs);
    ebur128_destroy (&st);
    return lufs;
}
} // namespace

TEST_F (HostileFiles, EachFailsWithOneLineAndLeavesNoOutput)
{
    for (const auto& c : kCases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        const auto args = c.arrange (folder);
        const auto before = contents();

        const auto r = RunMarloRender::run (args, folder);
        EXPECT_NE (r.exitCode, 0);
        EXPECT_GT (r.exitCode, -1) << "marlo-render did not exit normally";
        const auto lines = juce::StringArray::fromLines (r.err.trim());
        EXPECT_EQ (lines.size(), 1) << r.err;
        EXPECT_TRUE (r.err.startsWith ("marlo-render: ")) << r.err;
        EXPECT_TRUE (r.err.contains (c.expectedInMessage)) << r.err;
        EXPECT_EQ (contents(), before) << "output or temporary files were left behind";
    }
}

// 768 kHz is a rate real interfaces record at: it renders, and like any other rate.
TEST_F (HostileFiles, A768kHzFileRendersLikeThe48kHzOne)
{
    struct Render
    {
        double rate;
        juce::AudioBuffer<float> out;
    };
    std::vector<Render> renders { { 48000.0, {} }, { 768000.0, {} } };
    for (auto& render : renders)
    {
        const auto n = (int) (3.0 * render.rate);
        const auto voice = RenderTestFiles::speechLike (render.rate, n, 11);
        const auto input = folder.getChildFile ("voice" + juce::String ((int) render.rate) + ".wav");
        ASSERT_TRUE (RenderTestFiles::writeWav (input, RenderTestFiles::toBuffer ({ voice, voice }), render.rate));
        const auto output = folder.getChildFile ("out" + juce::String ((int) render.rate) + ".wav");
        const auto r = RunMarloRender::run ({ input.getFullPathName(), "-o", output.getFullPathName(), "-q" }, folder);
        ASSERT_EQ (r.exitCode, 0) << r.err;

        double rate = 0.0;
        render.out = RenderTestFiles::readAudio (output, &rate);
        EXPECT_EQ (rate, render.rate);
        ASSERT_EQ (render.out.getNumSamples(), n);
        ASSERT_EQ (render.out.getNumChannels(), 2);
        EXPECT_LE (render.out.getMagnitude (0, n), std::pow (10.0f, -0.9f / 20.0f)); // the -1 dBTP ceiling holds
    }
    const auto at48k = integratedLufs (renders[0].out, renders[0].rate);
    const auto at768k = integratedLufs (renders[1].out, renders[1].rate);
    EXPECT_GT (at48k, -30.0); // the chain did level the voice
    EXPECT_NEAR (at768k, at48k, 1.0);
}
