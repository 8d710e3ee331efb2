/*
 * Walks an MPEG stream header by header, from the end of its ID3v2 tag to the end of the file,
 * without decoding audio. `scan` hands the bytes at each position to `parse`, whose frame length
 * gives the next position, so one stray byte between frames ends the walk. A failure leaves
 * `isMp3` false and `problem` set; `description` turns either outcome into text.
 */
#include "render/Mp3FrameScan.h"

#include "render/AudioContainer.h"

#include <array>
#include <cstring>
#include <optional>

namespace
{
struct FrameHeader
{
    int kbps = 0, rate = 0, channels = 0, bytes = 0;
    bool mpeg1 = false;
};

constexpr std::array<int, 15> kMpeg1Kbps { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 };
// Shared by MPEG-2 and MPEG-2.5. The zero at index 0 lets the header's index be used as it stands;
// `parse` refuses 0 and 15 before either table is read.
constexpr std::array<int, 15> kMpeg2Kbps { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 };

// A Layer III frame header, or nothing (free format, reserved values and other layers are not Layer III audio).
std::optional<FrameHeader> parse (const juce::uint8* b)
{
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return std::nullopt;
    const auto version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
    const auto bitrateIndex = b[2] >> 4, rateIndex = (b[2] >> 2) & 3, padding = (b[2] >> 1) & 1;
    // Layer III is coded as 1, and version 1 is reserved. Refusing rate index 3 and bitrate index
    // 15 also keeps the lookups below inside their tables.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return std::nullopt;
    FrameHeader h;
    h.mpeg1 = version == 3;
    static constexpr int kRates[3][3] = { { 11025, 12000, 8000 }, { 22050, 24000, 16000 }, { 44100, 48000, 32000 } };
    h.rate = kRates[version == 3 ? 2 : (version == 2 ? 1 : 0)][rateIndex];
    h.kbps = (h.mpeg1 ? kMpeg1Kbps : kMpeg2Kbps)[(size_t) bitrateIndex];
    h.channels = (b[3] >> 6) == 3 ? 1 : 2;
    // The whole frame in bytes, header included; the division drops the fraction and the padding
    // bit adds one byte. MPEG-1 at 128 kbit/s and 44100 Hz: 144000 * 128 / 44100 = 417, or 418
    // with padding.
    h.bytes = (h.mpeg1 ? 144000 : 72000) * h.kbps / h.rate + padding;
    return h;
}

bool holdsText (const juce::uint8* bytes, const char* text, size_t length)
{
    return std::memcmp (bytes, text, length) == 0;
}
} // namespace

juce::String Mp3Stream::description() const
{
    if (! isMp3)
        return problem;
    const auto rateText = constantRate() ? juce::String (lowestKbps) + " kbit/s CBR"
                                         : juce::String (lowestKbps) + "-" + juce::String (highestKbps) + " kbit/s variable";
    return "MP3 " + rateText + ", " + juce::String (sampleRate) + " Hz, " + (channels == 1 ? "mono" : "stereo");
}

namespace Mp3FrameScan
{
Mp3Stream scan (const juce::File& file)
{
    Mp3Stream s;
    juce::FileInputStream raw (file);
    if (raw.failedToOpen())
    {
        s.problem = "cannot be opened";
        return s;
    }
    if (AudioContainer::containerOf (file) != Container::mpeg)
    {
        s.problem = "not an MP3 file";
        return s;
    }
    juce::BufferedInputStream in (raw, 1 << 16);
    const auto size = raw.getTotalLength();
    auto position = AudioContainer::id3v2Bytes (file);
    bool first = true;
    while (position + 4 <= size)
    {
        // Room for the furthest tag: 4 header bytes, 32 of side information and 4 of text. Near
        // the end fewer bytes arrive, so the text tests check `got` first.
        std::array<juce::uint8, 40> bytes {};
        in.setPosition (position);
        const auto got = in.read (bytes.data(), (int) bytes.size());
        // What may follow the last frame: an ID3v1 or APE tag.
        if (got >= 3 && holdsText (bytes.data(), "TAG", 3) && size - position == 128)
            break;
        if (got >= 8 && holdsText (bytes.data(), "APETAGEX", 8))
            break;
        const auto header = parse (bytes.data());
        if (! header)
        {
            s.problem = "byte " + juce::String (position) + " is not the start of an MP3 frame";
            return s;
        }
        if (position + header->bytes > size)
        {
            s.problem = "the last frame is cut short";
            return s;
        }
        const auto sideInfo = header->mpeg1 ? (header->channels == 1 ? 17 : 32) : (header->channels == 1 ? 9 : 17);
        const auto tagged = first && got >= 4 + sideInfo + 4
                         && (holdsText (bytes.data() + 4 + sideInfo, "Xing", 4) || holdsText (bytes.data() + 4 + sideInfo, "Info", 4));
        // The tag frame carries no sound, so its bit rate stays out of the range; otherwise a 192
        // kbit/s file with a 128 kbit/s tag frame would look variable.
        if (tagged)
            s.xingTag = holdsText (bytes.data() + 4 + sideInfo, "Xing", 4);
        else
        {
            if (s.audioFrames == 0)
            {
                s.sampleRate = header->rate;
                s.channels = header->channels;
                s.lowestKbps = s.highestKbps = header->kbps;
            }
            else if (header->rate != s.sampleRate || header->channels != s.channels)
            {
                s.problem = "its frames change sample rate or channels at byte " + juce::String (position);
                return s;
            }
            s.lowestKbps = std::min (s.lowestKbps, header->kbps);
            s.highestKbps = std::max (s.highestKbps, header->kbps);
            ++s.audioFrames;
        }
        first = false;
        position += header->bytes;
    }
    // A file with nothing but a tag frame gets through the walk and is refused here.
    s.isMp3 = s.audioFrames > 0;
    if (! s.isMp3)
        s.problem = "holds no MP3 audio frames";
    return s;
}
} // namespace Mp3FrameScan
