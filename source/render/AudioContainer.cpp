/*
 * Tells audio formats apart by their first bytes, finds tags and the start of the audio by walking
 * the format's own block structure, and appends tag chunks to finished WAV and AIFF files. No
 * audio is decoded: positions follow from the sizes stated in chunks, pages and frames. The
 * functions that take a Container choose their walker by it and do not check it again, so it has
 * to come from containerOf. Each public function opens its own stream on the file, so they share
 * no read position. WAV and AIFF go through one chunk walker, told only which byte order to use.
 */
#include "render/AudioContainer.h"

#include <cstring>
#include <functional>

namespace
{
// Tag blocks larger than this (cover pictures) are read only this far; text comes first.
constexpr size_t kLargestTagBlock = 1 << 24;

// A failed or short read shows only in the block's size, which callers test or pass on with the
// data. The block is empty when the count is zero or negative or the seek fails.
juce::MemoryBlock bytesAt (juce::FileInputStream& in, juce::int64 position, juce::int64 count)
{
    juce::MemoryBlock block;
    // The cap also keeps the count within an int, which the read below takes.
    count = std::min<juce::int64> (count, (juce::int64) kLargestTagBlock);
    if (count <= 0 || ! in.setPosition (position))
        return block;
    block.setSize ((size_t) count);
    // Shrinks the block to what was really read, so a chunk that claims more than the file holds
    // leaves no unread bytes at its end.
    block.setSize ((size_t) std::max (0, in.read (block.getData(), (int) count)));
    return block;
}

void addAllMissing (juce::StringPairArray& tags, const juce::StringPairArray& more)
{
    for (const auto& key : more.getAllKeys())
        AudioTags::addMissing (tags, key.toRawUTF8(), more[key]);
}

juce::uint32 bigEndian32 (const unsigned char* p)
{
    // The casts come before the shifts: a byte of 0x80 or more shifted by 24 would not fit a
    // signed int.
    return (juce::uint32) p[0] << 24 | (juce::uint32) p[1] << 16 | (juce::uint32) p[2] << 8 | p[3];
}

// Calls `visit` with each chunk's id, body position and stated size; stops when it returns false.
// RIFF sizes are little-endian, AIFF's big-endian; both pad odd chunks to an even length.
void forEachChunk (juce::FileInputStream& in, bool bigEndian,
                   const std::function<bool (const char* id, juce::int64 body, juce::int64 size)>& visit)
{
    const auto total = in.getTotalLength();
    // The first 12 bytes are the outer id, its size and the form type ("WAVE", "AIFF"). A step is
    // at least 8 bytes, so the walk ends even when the stated sizes are zero.
    for (juce::int64 position = 12; position + 8 <= total;)
    {
        unsigned char header[8] = {};
        // Set anew for each chunk, because `visit` may have moved the stream while reading a body.
        in.setPosition (position);
        if (in.read (header, 8) != 8)
            return;
        const auto size = (juce::int64) (bigEndian ? bigEndian32 (header + 4)
                                                   : juce::ByteOrder::littleEndianInt (header + 4));
        char id[5] = {};
        std::memcpy (id, header, 4);
        if (! visit (id, position + 8, size))
            return;
        // The stated size leaves out the pad byte: a chunk of 5 bytes takes 8 + 5 + 1 = 14 in the
        // file.
        position += 8 + size + (size & 1);
    }
}

// An "id3 " or "ID3 " chunk of a WAV or AIFF file: a whole ID3v2 tag.
juce::StringPairArray id3Chunk (juce::FileInputStream& in, juce::int64 body, juce::int64 size)
{
    const auto block = bytesAt (in, body, size);
    return AudioTags::fromId3v2 (block.getData(), block.getSize());
}

juce::StringPairArray wavTags (juce::FileInputStream& in)
{
    juce::StringPairArray tags, id3;
    // The id3 tag is kept aside until the walk is over, so the INFO entries are offered first
    // whichever chunk comes first in the file.
    forEachChunk (in, false, [&] (const char* id, juce::int64 body, juce::int64 size) {
        if (std::memcmp (id, "LIST", 4) == 0)
        {
            const auto block = bytesAt (in, body, size);
            if (block.getSize() >= 4 && std::memcmp (block.getData(), "INFO", 4) == 0)
                addAllMissing (tags, AudioTags::fromRiffInfo (static_cast<const char*> (block.getData()) + 4, block.getSize() - 4));
        }
        else if (juce::String (id).equalsIgnoreCase ("id3 "))
            id3 = id3Chunk (in, body, size);
        return true;
    });
    addAllMissing (tags, id3);
    return tags;
}

juce::StringPairArray aiffTags (juce::FileInputStream& in)
{
    juce::StringPairArray tags, native;
    forEachChunk (in, true, [&] (const char* id, juce::int64 body, juce::int64 size) {
        // Read only when one of the ids below matches, so the audio chunk is passed over without
        // loading it.
        const auto text = [&] {
            const auto block = bytesAt (in, body, std::min<juce::int64> (size, 4096));
            return AudioTags::fromUtf8OrLatin1 (static_cast<const char*> (block.getData()), block.getSize());
        };
        if (std::memcmp (id, "NAME", 4) == 0)
            AudioTags::addMissing (native, AudioTags::kTitle, text());
        else if (std::memcmp (id, "AUTH", 4) == 0)
            AudioTags::addMissing (native, AudioTags::kArtist, text());
        else if (std::memcmp (id, "ANNO", 4) == 0)
            AudioTags::addMissing (native, AudioTags::kComment, text());
        else if (juce::String (id).equalsIgnoreCase ("id3 "))
            tags = id3Chunk (in, body, size);
        return true;
    });
    // The reverse of the order for WAV: the ID3 tag is the base here, and the native chunks are
    // added to it.
    addAllMissing (tags, native);
    return tags;
}

// The metadata blocks after "fLaC": a 4-byte header (last-block flag, type, 24-bit size) each.
juce::StringPairArray flacTags (juce::FileInputStream& in, juce::int64 start)
{
    constexpr int kVorbisComment = 4;
    for (auto position = start + 4; position + 4 <= in.getTotalLength();)
    {
        unsigned char header[4] = {};
        in.setPosition (position);
        if (in.read (header, 4) != 4)
            break;
        // Three bytes, high one first: 00 00 22 is 34, so the next block header lies 4 + 34 = 38
        // bytes further on.
        const auto size = (juce::int64) (header[1] << 16 | header[2] << 8 | header[3]);
        if ((header[0] & 0x7f) == kVorbisComment)
        {
            const auto block = bytesAt (in, position + 4, size);
            return AudioTags::fromVorbisComment (block.getData(), block.getSize());
        }
        if ((header[0] & 0x80) != 0)
            break;
        position += 4 + size;
    }
    return {};
}

// The second packet of the first stream (Vorbis' and Opus' comment header), from the pages'
// segment tables; a packet continues while its segments are 255 bytes long.
juce::StringPairArray oggTags (juce::FileInputStream& in)
{
    juce::MemoryOutputStream packet;
    // Counts the packets completed so far: 0 while the identification header passes, 1 while the
    // comment header is collected, 2 when it is whole.
    int packetIndex = 0;
    juce::uint32 serial = 0;
    for (juce::int64 position = 0; position + 27 <= in.getTotalLength() && packetIndex < 2;)
    {
        unsigned char header[27] = {}, lacing[255] = {};
        in.setPosition (position);
        if (in.read (header, 27) != 27 || std::memcmp (header, "OggS", 4) != 0)
            break;
        const int segments = header[26];
        if (in.read (lacing, segments) != segments)
            break;
        const auto pageSerial = juce::ByteOrder::littleEndianInt (header + 14);
        // The first page decides which stream is followed; pages with another serial number are
        // stepped over.
        if (position == 0)
            serial = pageSerial;
        auto body = position + 27 + segments;
        for (int s = 0; s < segments && pageSerial == serial && packetIndex < 2; ++s)
        {
            // Past the size limit the bytes are dropped, but the segments are still counted, so
            // the end of the packet is found all the same.
            if (packetIndex == 1 && packet.getDataSize() < kLargestTagBlock)
                packet << bytesAt (in, body, lacing[s]);
            body += lacing[s];
            // A packet of 600 bytes has the segments 255, 255, 90. One of exactly 510 has 255,
            // 255, 0, so a zero also ends a packet.
            if (lacing[s] < 255)
                ++packetIndex;
        }
        // Summed afresh from the whole segment table, since the loop above stops early at the end
        // of the second packet and skips pages of other streams.
        position = position + 27 + segments;
        for (int s = 0; s < segments; ++s)
            position += lacing[s];
    }
    const auto* data = static_cast<const char*> (packet.getData());
    const auto size = packet.getDataSize();
    // The comment data starts after the packet's signature: 7 bytes for Vorbis, 8 for Opus.
    if (size >= 7 && std::memcmp (data, "\x03vorbis", 7) == 0)
        return AudioTags::fromVorbisComment (data + 7, size - 7);
    if (size >= 8 && std::memcmp (data, "OpusTags", 8) == 0)
        return AudioTags::fromVorbisComment (data + 8, size - 8);
    return {};
}

juce::StringPairArray mpegTags (juce::FileInputStream& in, juce::int64 id3Bytes)
{
    const auto front = bytesAt (in, 0, id3Bytes);
    auto tags = AudioTags::fromId3v2 (front.getData(), front.getSize());
    // An ID3v1 tag is the last 128 bytes of a file. The test keeps that range from reaching into
    // the ID3v2 tag at the front.
    if (in.getTotalLength() >= 128 + id3Bytes)
    {
        const auto back = bytesAt (in, in.getTotalLength() - 128, 128);
        addAllMissing (tags, AudioTags::fromId3v1 (back.getData(), back.getSize()));
    }
    return tags;
}

bool startsWith (const unsigned char* bytes, size_t size, const char* magic, size_t offset = 0)
{
    // The length is tested before the bytes are compared, so a file shorter than the magic simply
    // does not match.
    const auto length = std::strlen (magic);
    return size >= offset + length && std::memcmp (bytes + offset, magic, length) == 0;
}

// An MPEG audio frame header: sync, a layer, a bit rate and a rate index.
bool isMpegFrame (const unsigned char* h, size_t size)
{
    // The layer bits must not be 00, which is what ADTS AAC has there: FF FB 90 passes, FF F1 does
    // not and is left for containerOf's later test. Bit rate index 15 and sample rate index 3 are
    // invalid.
    return size >= 4 && h[0] == 0xff && (h[1] & 0xe0) == 0xe0 && (h[1] & 0x06) != 0 && (h[2] & 0xf0) != 0xf0
        && (h[2] & 0x0c) != 0x0c;
}

// The length of the MPEG audio frame that starts with `h` (Layer II or III), 0 when `h` is none.
juce::int64 mpegFrameBytes (const unsigned char* h)
{
    if (! isMpegFrame (h, 4))
        return 0;
    // Indexed by the upper four bits of the third byte. Entry 0 is the free format, whose frame
    // length the header does not tell; the result is then just the padding bit, too small for
    // stopsInsideItsHeader to see a cut.
    static const int mpeg1Layer3[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
    static const int mpeg1Layer2[] = { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0 };
    static const int mpeg2[] = { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0 };
    static const int rates[] = { 44100, 48000, 32000, 0 };
    // The layer bits count downwards: 1 is Layer III, 2 is Layer II, 3 is Layer I.
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3; // version 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    if (layer == 3 || version == 1)                               // Layer I, or the reserved version
        return 0;
    const auto mpeg1 = version == 3;
    const auto kbps = (mpeg1 ? (layer == 1 ? mpeg1Layer3 : mpeg1Layer2) : mpeg2)[h[2] >> 4];
    // The table holds MPEG-1 rates; MPEG-2 halves them and MPEG-2.5 quarters them: 44100, 22050,
    // 11025.
    const auto rate = rates[(h[2] >> 2) & 3] / (mpeg1 ? 1 : version == 2 ? 2
                                                                         : 4);
    const auto samplesOver8 = layer == 1 && ! mpeg1 ? 72 : 144; // MPEG-2 Layer III frames hold 576 samples
    // FF FB 90 is MPEG-1 Layer III at 128 kbit/s and 44.1 kHz: 144 * 1000 * 128 / 44100 gives 417
    // in whole numbers, and the padding bit would make it 418.
    return rate > 0 ? (juce::int64) samplesOver8 * 1000 * kbps / rate + ((h[2] >> 1) & 1) : 0;
}

// Writes `chunks` after the end of the file (padded to an even length first) and the
// file's new size, less the 8 bytes of the outer header, through `writeSize`.
bool appendChunks (const juce::File& file, const juce::MemoryBlock& chunks,
                   const std::function<bool (juce::FileOutputStream&, juce::uint64)>& writeSize)
{
    juce::FileOutputStream out (file); // positioned at the end
    if (out.failedToOpen())
        return false;
    // Chunks start at even offsets, and forEachChunk looks for them there.
    if ((out.getPosition() & 1) != 0 && ! out.writeByte (0))
        return false;
    if (! out.write (chunks.getData(), chunks.getSize()))
        return false;
    // Taken before `writeSize` moves the position back into the header. A file that now ends at
    // byte 1030 gets the size 1022.
    const auto size = (juce::uint64) out.getPosition() - 8;
    if (! writeSize (out, size))
        return false;
    // The stream buffers its writes, so a full disk may show only here; the status is asked for
    // after the flush.
    out.flush();
    return out.getStatus().wasOk();
}

void writeAiffChunk (juce::MemoryOutputStream& out, const char* id, const void* data, size_t size)
{
    out.write (id, 4);
    // The size is written without the pad byte, as forEachChunk expects when it steps over the
    // chunk.
    out.writeIntBigEndian ((int) size);
    out.write (data, size);
    if ((size & 1) != 0)
        out.writeByte (0);
}
} // namespace

namespace AudioContainer
{
juce::int64 id3v2Bytes (const juce::File& file)
{
    juce::FileInputStream in (file);
    unsigned char h[10] = {};
    if (! in.openedOk() || in.read (h, 10) != 10 || std::memcmp (h, "ID3", 3) != 0)
        return 0;
    // Seven bits count in each size byte: 00 00 02 01 is 2 * 128 + 1 = 257, so the tag takes 267
    // bytes, or 277 with the footer flag. The result is not compared with the file's length.
    const auto size = (juce::int64) ((h[6] & 0x7f) << 21 | (h[7] & 0x7f) << 14 | (h[8] & 0x7f) << 7 | (h[9] & 0x7f));
    return 10 + size + ((h[5] & 0x10) != 0 ? 10 : 0);
}

Container containerOf (const juce::File& file)
{
    juce::FileInputStream in (file);
    unsigned char h[16] = {};
    // A file that cannot be opened or is empty gives size 0, matches nothing below and ends as
    // unknown.
    const auto size = in.openedOk() ? (size_t) std::max (0, in.read (h, sizeof (h))) : 0;
    if ((startsWith (h, size, "RIFF") || startsWith (h, size, "RF64")) && startsWith (h, size, "WAVE", 8))
        return Container::wav;
    if (startsWith (h, size, "FORM") && (startsWith (h, size, "AIFF", 8) || startsWith (h, size, "AIFC", 8)))
        return Container::aiff;
    if (startsWith (h, size, "fLaC"))
        return Container::flac;
    if (startsWith (h, size, "OggS"))
        return Container::ogg;
    if (startsWith (h, size, "ID3"))
    {
        // Some taggers put an ID3v2 tag in front of a FLAC stream.
        unsigned char after[4] = {};
        // Without this look behind the tag, a tagged FLAC file would be taken for MPEG audio. When
        // the tag runs past the end of the file, the answer stays mpeg.
        return in.setPosition (id3v2Bytes (file)) && in.read (after, 4) == 4 && startsWith (after, 4, "fLaC")
                 ? Container::flac
                 : Container::mpeg;
    }
    if (isMpegFrame (h, size))
        return Container::mpeg;
    if (startsWith (h, size, "ftyp", 4) || (size >= 2 && h[0] == 0xff && (h[1] & 0xf6) == 0xf0)) // ADTS
        return Container::mp4;
    return Container::unknown;
}

juce::StringPairArray read (const juce::File& file, Container container)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return {};
    switch (container)
    {
        case Container::wav: return wavTags (in);
        case Container::aiff: return aiffTags (in);
        // An ID3v2 tag in front of the FLAC stream is only skipped; the tags come from the Vorbis
        // comment block.
        case Container::flac: return flacTags (in, id3v2Bytes (file));
        case Container::ogg: return oggTags (in);
        case Container::mpeg: return mpegTags (in, id3v2Bytes (file));
        case Container::mp4:
        case Container::unknown: break;
    }
    return {};
}

std::optional<juce::int64> pcmDataStart (const juce::File& file, Container container)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || (container != Container::wav && container != Container::aiff))
        return std::nullopt;
    std::optional<juce::int64> start;
    forEachChunk (in, container == Container::aiff, [&] (const char* id, juce::int64 body, juce::int64) {
        if (container == Container::wav && std::memcmp (id, "data", 4) == 0)
            start = body;
        else if (container == Container::aiff && std::memcmp (id, "SSND", 4) == 0)
        {
            unsigned char offset[4] = {}; // then a block size, then the samples
            // The offset counts from after the two 4-byte fields: with the body at 54 and an
            // offset of 0, the samples start at 62.
            if (in.setPosition (body) && in.read (offset, 4) == 4)
                start = body + 8 + bigEndian32 (offset);
        }
        // Ends the walk at the first audio chunk found.
        return ! start.has_value();
    });
    return start;
}

bool stopsInsideItsHeader (const juce::File& file, Container container)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    const auto size = in.getTotalLength();
    if (container == Container::mpeg)
    {
        const auto start = id3v2Bytes (file);
        unsigned char frame[4] = {};
        // Also true when the tag fills the whole file or runs past its end, leaving no room for a
        // frame header.
        if (start + 4 > size || ! in.setPosition (start) || in.read (frame, 4) != 4)
            return true;
        // When the bytes after the tag are no Layer II or III frame header, the length is 0 and
        // the file does not count as cut.
        return start + mpegFrameBytes (frame) > size; // the first frame, often the info frame, is cut
    }
    if (container == Container::flac)
    {
        const auto start = id3v2Bytes (file);
        for (auto position = start + 4;;)
        {
            unsigned char header[4] = {};
            if (! in.setPosition (position) || in.read (header, 4) != 4)
                return true;
            position += 4 + (header[1] << 16 | header[2] << 8 | header[3]);
            // Comes before the last-block test, so a file that ends exactly with its last metadata
            // block is reported too.
            if (position >= size)
                return true; // no audio frame after the metadata
            if ((header[0] & 0x80) != 0)
                return false;
        }
    }
    if (container != Container::wav && container != Container::aiff)
        return false;
    unsigned char outer[8] = {};
    if (in.read (outer, 8) != 8)
        return true;
    const auto declared = (juce::int64) (container == Container::aiff ? bigEndian32 (outer + 4)
                                                                      : juce::ByteOrder::littleEndianInt (outer + 4));
    // An RF64 file keeps its real size elsewhere, and 0 or 0xffffffff is what a writer that could
    // not go back to the header leaves. With a size that fits the file, nothing says that bytes
    // are missing.
    if (std::memcmp (outer, "RF64", 4) == 0 || declared == 0 || declared == 0xffffffff || declared + 8 <= size)
        return false;
    // The container says there is more; the header is cut when the audio's chunk is missing.
    return ! pcmDataStart (file, container).has_value();
}

std::optional<int> largestWavChannelCount (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk() || containerOf (file) != Container::wav)
        return std::nullopt;
    std::optional<int> most;
    forEachChunk (in, false, [&] (const char* id, juce::int64 body, juce::int64) {
        unsigned char format[4] = {}; // a format tag, then the channel count
        if (std::memcmp (id, "fmt ", 4) == 0 && in.setPosition (body) && in.read (format, 4) == 4)
            most = std::max (most.value_or (0), (int) juce::ByteOrder::littleEndianShort (format + 2));
        // Goes on past the first match, so that each "fmt " chunk the walk reaches is counted.
        return true;
    });
    return most;
}

bool appendToPcmFile (const juce::File& file, const juce::StringPairArray& tags)
{
    const auto container = containerOf (file);
    // The kind of file is judged by its content, not its extension. Having no tags to write counts
    // as success, and the file is left untouched.
    if (AudioTags::pick (tags).size() == 0 || (container != Container::wav && container != Container::aiff))
        return true;
    if (container == Container::wav)
    {
        // containerOf answers wav for RIFF and RF64 alike, but their sizes lie in different
        // places, so the magic is read again.
        bool rf64 = false;
        // The stream lives only as long as this block, so it is closed before appendChunks opens
        // the file for writing.
        if (juce::FileInputStream in (file); in.openedOk())
        {
            char magic[4] = {};
            rf64 = in.read (magic, 4) == 4 && std::memcmp (magic, "RF64", 4) == 0;
        }
        return appendChunks (file, AudioTags::riffInfoChunk (tags), [rf64] (juce::FileOutputStream& out, juce::uint64 size) {
            // Offset 20 is the 12 bytes of the outer header plus the 8 of the ds64 chunk's id and
            // size. The field there has 64 bits, so no limit is tested.
            if (rf64) // the size is in the ds64 chunk that follows "RF64", size, "WAVE"
                return out.setPosition (20) && out.writeInt64 ((juce::int64) size);
            // A plain RIFF size has 32 bits; a larger one is refused rather than cut down to its
            // low bits.
            return size <= 0xffffffffu && out.setPosition (4) && out.writeInt ((int) (juce::uint32) size);
        });
    }

    juce::MemoryOutputStream chunks;
    const std::pair<const char*, const char*> native[] = { { "NAME", AudioTags::kTitle },
                                                           { "AUTH", AudioTags::kArtist },
                                                           { "ANNO", AudioTags::kComment } };
    // Tags without a value get no chunk, while the ID3 chunk below is written in any case.
    for (const auto& [id, key] : native)
        if (const auto value = tags.getValue (key, {}); value.isNotEmpty())
            writeAiffChunk (chunks, id, value.toRawUTF8(), value.getNumBytesAsUTF8());
    const auto id3 = AudioTags::id3v2Tag (tags);
    writeAiffChunk (chunks, "ID3 ", id3.getData(), id3.getSize());
    // The same field at offset 4 as in a RIFF file, but big-endian.
    return appendChunks (file, chunks.getMemoryBlock(), [] (juce::FileOutputStream& out, juce::uint64 size) {
        return size <= 0xffffffffu && out.setPosition (4) && out.writeIntBigEndian ((int) (juce::uint32) size);
    });
}
} // namespace AudioContainer
