/*
 * Decides how audio files are read and written by format: picks a codec from the output's
 * extension, opens compressed inputs and reads tags. openCompressed() looks at the leading bytes
 * first and sends an Ogg file through scanOggPages(), so damaged, truncated or multi-stream files
 * get a precise error before libsndfile sees them. Files that are neither Ogg nor MPEG audio come
 * back as null with no error, and unreadableError() has the message for that case. Tag text passes
 * through AudioTags::fromBytes(), which drops what is not UTF-8.
 */
#include "render/AudioFileFormats.h"

#include "processor/Utf8Text.h"
#include "render/Mpg123Reader.h"
#include "render/SndfileReader.h"

#include <sndfile.h>

#include <cstring>

namespace AudioTags
{
const char* const kTitle = "INAM";
const char* const kArtist = "IART";
const char* const kAlbum = "IPRD";
const char* const kComment = "ICMT";
const char* const kAll[4] = { kTitle, kArtist, kAlbum, kComment };

juce::String fromBytes (const char* text, size_t maxLength)
{
    if (text == nullptr)
        return {};
    // Limits the text to 1000 bytes. If a two-byte character fills bytes 999 and 1000, text[1000]
    // is a continuation byte, so the length drops to 999 and the whole character is left out. A
    // text of exactly 1000 bytes has its zero at text[1000] and loses nothing.
    auto length = std::min<size_t> (strnlen (text, maxLength), 1000);
    if (length == 1000)
        while (length > 0 && (text[length] & 0xc0) == 0x80) // cut before a character, not inside one
            --length;
    return utf8TextFrom (text, length).value_or (juce::String()).trim();
}

juce::StringPairArray pick (const juce::StringPairArray& metadata)
{
    // Empty values are left out, so an empty result means no tags at all; addTagsFromFile() relies
    // on that.
    juce::StringPairArray tags;
    for (const auto* key : kAll)
        if (const auto value = metadata.getValue (key, {}); value.isNotEmpty())
            tags.set (key, value);
    return tags;
}
} // namespace AudioTags

namespace
{
// How an Ogg file is laid out, from its page headers alone.
struct OggLayout
{
    int logicalStreams = 0;     // beginning-of-stream pages
    bool complete = false;      // every page whole, the last one marked end-of-stream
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
    bool lastEnds = false;
    juce::int64 position = 0;
    while (position < size)
    {
        unsigned char header[27] = {};
        in.setPosition (position);
        // A short read here or below means the file stops inside a page; complete is still false
        // then.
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
        // Lacing values of 255, 255 and 10 give a body of 520 bytes, and the page takes 27 + 3 +
        // 520 = 550.
        juce::int64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += lacing[i];
        if ((header[5] & 0x02) != 0)
            ++layout.logicalStreams;
        lastEnds = (header[5] & 0x04) != 0;
        // The granule position is little-endian in bytes 6 to 13, hence the walk downwards. The
        // value -1, for a page on which no packet ends, is negative and does not count as audio.
        juce::int64 granule = 0;
        for (int i = 13; i >= 6; --i)
            granule = (juce::int64) (((juce::uint64) granule << 8) | header[i]);
        layout.hasAudio = layout.hasAudio || granule > 0;
        position += 27 + segments + body;
    }
    // A last body that is cut short puts position past size, so equality is needed, not just the
    // end of the loop.
    layout.complete = position == size && lastEnds;
    return layout;
}

bool startsWith (const juce::File& file, const char* magic, int offset = 0)
{
    const auto length = (int) std::strlen (magic);
    juce::FileInputStream in (file);
    juce::HeapBlock<char> bytes ((size_t) (offset + length), true);
    return in.openedOk() && in.read (bytes.get(), offset + length) == offset + length
        && std::memcmp (bytes.get() + offset, magic, (size_t) length) == 0;
}

// An ID3v2 tag or an MPEG audio frame header (sync, a layer, a bit rate and a rate index).
bool looksLikeMpegAudio (const juce::File& file)
{
    if (file.hasFileExtension ("mp3;mp2;mpga") || startsWith (file, "ID3"))
        return true;
    juce::FileInputStream in (file);
    unsigned char h[4] = {};
    if (! in.openedOk() || in.read (h, 4) != 4)
        return false;
    // Bytes ff fb 90 pass. An ADTS header such as ff f1 has zero layer bits and is turned down,
    // which leaves it to looksLikeMp4OrAac().
    return h[0] == 0xff && (h[1] & 0xe0) == 0xe0 && (h[1] & 0x06) != 0 && (h[2] & 0xf0) != 0xf0 && (h[2] & 0x0c) != 0x0c;
}

bool looksLikeMp4OrAac (const juce::File& file)
{
    if (file.hasFileExtension ("m4a;m4b;mp4;aac"))
        return true;
    // The box type follows a four-byte size, so it is looked for at offset 4.
    if (startsWith (file, "ftyp", 4))
        return true;
    juce::FileInputStream in (file);
    unsigned char h[2] = {};
    return in.openedOk() && in.read (h, 2) == 2 && h[0] == 0xff && (h[1] & 0xf6) == 0xf0; // ADTS
}
} // namespace

namespace AudioFileFormats
{
const char* const kReadFormats = "WAV, AIFF, FLAC, MP3, Ogg Vorbis and Opus";

OutputCodec codecFor (const juce::File& output)
{
    const auto ext = output.getFileExtension().toLowerCase();
    if (ext == ".wav" || ext == ".aif" || ext == ".aiff" || ext == ".flac")
        return OutputCodec::pcm;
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
        case OutputCodec::pcm:
        case OutputCodec::unknown: break;
    }
    return "PCM";
}

std::unique_ptr<juce::AudioFormatReader> openCompressed (const juce::File& file, juce::String& error)
{
    error.clear();
    if (startsWith (file, "OggS"))
    {
        const auto layout = scanOggPages (file);
        // The order of these checks picks the message: a file with headers but no audio page is
        // reported as holding no audio even when it is truncated as well.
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
        if (! layout.hasAudio)
        {
            error = file.getFullPathName() + ": holds no audio";
            return {};
        }
        if (! layout.complete)
        {
            error = file.getFullPathName() + ": the Ogg stream stops before its end (truncated?)";
            return {};
        }
        return SndfileReader::open (file, error);
    }
    if (looksLikeMpegAudio (file))
        return Mpg123Reader::open (file, error);
    return {};
}

juce::String unreadableError (const juce::File& file)
{
    // The names are quoted so that the suggested command survives spaces in them.
    if (looksLikeMp4OrAac (file))
        return file.getFullPathName() + ": M4A/AAC is not read; convert it first, e.g. ffmpeg -i "
             + file.getFileName().quoted() + " " + (file.getFileNameWithoutExtension() + ".wav").quoted() + " ("
             + kReadFormats + " are read)";
    return file.getFullPathName() + ": unreadable or unsupported audio format (" + kReadFormats + " are supported)";
}

void addTagsFromFile (juce::AudioFormatReader& reader, const juce::File& file)
{
    if (! AudioTags::pick (reader.metadataValues).getAllKeys().isEmpty())
        return; // the framework's reader found them (WAV's INFO list)
    SF_INFO info {};
    auto* handle = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
    if (handle == nullptr)
        return;
    const std::pair<int, const char*> tags[] = { { SF_STR_TITLE, AudioTags::kTitle },
                                                 { SF_STR_ARTIST, AudioTags::kArtist },
                                                 { SF_STR_ALBUM, AudioTags::kAlbum },
                                                 { SF_STR_COMMENT, AudioTags::kComment } };
    // sf_get_string() returns null for a tag the file lacks, which fromBytes() turns into an empty
    // string. The text belongs to the handle, so it is copied before sf_close().
    for (const auto& [type, key] : tags)
        if (const auto text = AudioTags::fromBytes (sf_get_string (handle, type), 4096); text.isNotEmpty())
            reader.metadataValues.set (key, text);
    sf_close (handle);
}
} // namespace AudioFileFormats
