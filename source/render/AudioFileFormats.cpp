#include "render/AudioFileFormats.h"

#include "render/Mpg123Reader.h"
#include "render/SndfileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// How an Ogg file is laid out, from its page headers alone.
struct OggLayout
{
    int logicalStreams = 0;     // beginning-of-stream pages
    bool pagesWhole = false;    // the last page ends where the file does
    bool lastEnds = false;      // the last page is marked end-of-stream
    juce::int64 damagedAt = -1; // where something other than a page starts
    bool hasAudio = false;      // a page past the headers (whose granule positions are 0)
};

// Walks the pages (27-byte header, segment table, body) without decoding anything.
OggLayout scanOggPages (const juce::File& file)
{
    OggLayout layout;
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return layout;
    const auto size = in.getTotalLength();
    juce::int64 position = 0;
    while (position < size)
    {
        unsigned char header[27] = {};
        in.setPosition (position);
        if (in.read (header, 27) != 27)
            return layout;
        if (std::memcmp (header, "OggS", 4) != 0)
        {
            layout.damagedAt = position;
            return layout;
        }
        unsigned char lacing[255] = {};
        const int segments = header[26];
        if (in.read (lacing, segments) != segments)
            return layout;
        juce::int64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        if ((header[5] & 0x02) != 0)
            ++layout.logicalStreams;
        layout.lastEnds = (header[5] & 0x04) != 0;
        juce::int64 granule = 0;
        for (int i = 13; i >= 6; --i)
            granule = (juce::int64) (((juce::uint64) granule << 8) | header[i]);
        layout.hasAudio = layout.hasAudio || granule > 0;
        position += 27 + segments + body;
    }
    layout.pagesWhole = position == size;
    return layout;
}
} // namespace

namespace AudioFileFormats
{
const char* const kReadFormats = "WAV, AIFF, FLAC, MP3, Ogg Vorbis and Opus";

OutputCodec codecFor (const juce::File& output)
{
    const auto ext = output.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".aif" || ext == ".aiff")
        return OutputCodec::pcm;
    if (ext == ".flac")
        return OutputCodec::flac;
    if (ext == ".mp3")
        return OutputCodec::mp3;
    if (ext == ".ogg" || ext == ".oga")
        return OutputCodec::vorbis;
    if (ext == ".opus")
        return OutputCodec::opus;
    return OutputCodec::unknown;
}

bool isLossy (OutputCodec codec)
{
    return codec == OutputCodec::mp3 || codec == OutputCodec::vorbis || codec == OutputCodec::opus;
}

juce::String codecName (OutputCodec codec)
{
    switch (codec)
    {
        case OutputCodec::mp3: return "MP3";
        case OutputCodec::vorbis: return "Ogg Vorbis";
        case OutputCodec::opus: return "Opus";
        case OutputCodec::flac: return "FLAC";
        case OutputCodec::pcm:
        case OutputCodec::unknown: break;
    }
    return "PCM";
}

std::unique_ptr<juce::AudioFormatReader> openCompressed (const juce::File& file, Container container, juce::String& error)
{
    error.clear();
    if (container == Container::flac)
        return SndfileReader::open (file, error);
    if (container == Container::mpeg)
        return Mpg123Reader::open (file, error);
    if (container != Container::ogg)
        return {};
    const auto layout = scanOggPages (file);
    if (layout.logicalStreams > 1)
    {
        error = file.getFullPathName() + ": holds " + juce::String (layout.logicalStreams)
              + " logical Ogg streams (chained or multiplexed); only files of one stream are read";
        return {};
    }
    if (layout.damagedAt >= 0)
    {
        error = file.getFullPathName() + ": the Ogg stream is damaged at byte " + juce::String (layout.damagedAt);
        return {};
    }
    // A page cut off is a cut file; whole pages without audio are an empty one, whatever its
    // last page says; audio without the end-of-stream page is a file cut at a page's end.
    if (! layout.pagesWhole || (layout.hasAudio && ! layout.lastEnds))
    {
        error = file.getFullPathName() + ": the Ogg stream stops before its end (truncated?)";
        return {};
    }
    if (! layout.hasAudio)
    {
        error = file.getFullPathName() + ": holds no audio";
        return {};
    }
    return SndfileReader::open (file, error);
}

juce::String unreadableError (const juce::File& file, Container container)
{
    if (container == Container::mp4 || (container == Container::unknown && file.hasFileExtension ("m4a;m4b;mp4;aac")))
        return file.getFullPathName() + ": M4A/AAC is not read; convert it first, e.g. ffmpeg -i "
             + file.getFileName().quoted() + " " + (file.getFileNameWithoutExtension() + ".wav").quoted() + " ("
             + kReadFormats + " are read)";
    return file.getFullPathName() + ": unreadable or unsupported audio format (" + kReadFormats + " are supported)";
}

juce::String whyUnopenable (const juce::File& file)
{
    // Without blocking: opening a named pipe waits for a writer.
    const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return juce::String (std::strerror (errno)).toLowerCase(); // "permission denied", "no such file or directory"
    struct stat st
    {
    };
    const auto regular = fstat (fd, &st) == 0 && S_ISREG (st.st_mode);
    ::close (fd);
    return regular ? juce::String() : "not a regular file (the readers seek in it)";
}
} // namespace AudioFileFormats
