/*
 * Converts seven descriptive tags between a map keyed by RIFF INFO names and the byte layouts of
 * RIFF INFO, Vorbis comments, ID3v2 and ID3v1. The readers of named fields walk a block of memory,
 * turn each field name into a key through keyFor, decode the text and store it with addMissing, so
 * the first non-empty value for a key wins. A length that runs past the block ends the walk, and
 * the tags found before it are kept. The two writers go through kAll in order and return an empty
 * block when no tag has a value. Calls share nothing but the constant tables.
 */
#include "render/AudioTags.h"

#include "processor/Utf8Text.h"

#include <cstring>
#include <vector>

namespace AudioTags
{
const char* const kTitle = "INAM";
const char* const kArtist = "IART";
const char* const kAlbum = "IPRD";
const char* const kComment = "ICMT";
const char* const kDate = "ICRD";
const char* const kTrack = "IPRT";
const char* const kGenre = "IGNR";
// The order is a contract: index i here is the same tag as row i of the name tables below, so a
// tag added or moved must change in all of them.
const char* const kAll[7] = { kTitle, kArtist, kAlbum, kComment, kDate, kTrack, kGenre };

namespace
{
constexpr size_t kLongestTagBytes = 1000;

// The field names each tag block uses for the seven tags, in kAll's order; a second
// name is read as well (Vorbis comments hold the comment as COMMENT or DESCRIPTION).
struct Names
{
    // The writers put out this name for RIFF and ID3v2; the alternative is only ever matched when
    // reading.
    const char* primary;
    const char* alternative;
};
constexpr Names kRiffNames[7] = { { "INAM", nullptr }, { "IART", nullptr }, { "IPRD", nullptr }, { "ICMT", nullptr }, { "ICRD", nullptr }, { "IPRT", "ITRK" }, { "IGNR", nullptr } };
constexpr Names kVorbisNames[7] = { { "TITLE", nullptr }, { "ARTIST", nullptr }, { "ALBUM", nullptr }, { "COMMENT", "DESCRIPTION" }, { "DATE", "YEAR" }, { "TRACKNUMBER", nullptr }, { "GENRE", nullptr } };
constexpr Names kId3Names[7] = { { "TIT2", "TT2" }, { "TPE1", "TP1" }, { "TALB", "TAL" }, { "COMM", "COM" }, { "TDRC", "TYER" }, { "TRCK", "TRK" }, { "TCON", "TCO" } };

// Returns kAll's own pointer rather than the matched name, which lets addId3Frame compare the
// result with kComment and kGenre by address. Case is ignored, so a Vorbis field "Title" matches
// TITLE.
const char* keyFor (const Names (&names)[7], const juce::String& field)
{
    for (size_t i = 0; i < 7; ++i)
        if (field.equalsIgnoreCase (names[i].primary) || (names[i].alternative != nullptr && field.equalsIgnoreCase (names[i].alternative)))
            return kAll[i];
    return nullptr;
}

// Bytes read with bounds: every read past the end gives zeros and marks the reader spent.
class ByteReader
{
public:
    // Null data gets length zero whatever size was passed, so no byte is ever read through it.
    ByteReader (const void* data, size_t size) : bytes (static_cast<const unsigned char*> (data)), length (data == nullptr ? 0 : size) {}

    // Compared with the bytes left rather than as position + n, which could wrap for a huge length
    // taken from the data. The subtraction cannot wrap because position never passes length.
    bool has (size_t n) const { return ! spent && n <= length - position; }
    size_t remaining() const { return spent ? 0 : length - position; }
    const unsigned char* here() const { return bytes + position; }

    juce::uint32 littleEndian32()
    {
        // A short read returns 0 and also marks the reader spent, so a caller can tell it from a
        // stored zero by its next has or skip, which fails even for zero bytes.
        if (! has (4))
            return (spent = true, 0u);
        const auto* p = bytes + position;
        position += 4;
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    bool skip (size_t n)
    {
        if (! has (n))
            return ! (spent = true);
        position += n;
        return true;
    }

private:
    const unsigned char* bytes;
    size_t length, position = 0;
    bool spent = false;
};

juce::String fromCodePoints (const std::vector<juce::juce_wchar>& points)
{
    std::vector<juce::juce_wchar> text (points);
    // CharPointer_UTF32 finds the end of the text by a zero, which the list of code points does
    // not carry.
    text.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (text.data()));
}

juce::String fromLatin1 (const unsigned char* text, size_t size)
{
    std::vector<juce::juce_wchar> points;
    // Latin-1 byte values equal the first 256 Unicode code points, so 0xe9 becomes U+00E9 without
    // a table. A zero ends the text early.
    for (size_t i = 0; i < size && text[i] != 0; ++i)
        points.push_back ((juce::juce_wchar) text[i]);
    return fromCodePoints (points);
}

// UTF-16 in the given byte order; a broken surrogate pair becomes U+FFFD.
juce::String fromUtf16 (const unsigned char* text, size_t size, bool bigEndian)
{
    std::vector<juce::juce_wchar> points;
    const auto unitAt = [&] (size_t i) {
        return (juce::juce_wchar) (bigEndian ? (text[i] << 8) | text[i + 1] : text[i] | (text[i + 1] << 8));
    };
    // Needs two whole bytes per step, so an odd last byte is ignored. The limit counts code points
    // here, not bytes.
    for (size_t i = 0; i + 1 < size && points.size() < kLongestTagBytes; i += 2)
    {
        auto unit = unitAt (i);
        if (unit == 0)
            break;
        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            const auto low = unitAt (i + 2);
            if (low >= 0xdc00 && low <= 0xdfff)
            {
                // Joins the two halves of a pair: d83d and de00 give 0x10000 + (0x3d << 10) +
                // 0x200 = 0x1f600. The extra step of 2 passes the low half, which would otherwise
                // be read again as a broken one.
                points.push_back (0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                i += 2;
                continue;
            }
        }
        points.push_back (unit >= 0xd800 && unit <= 0xdfff ? (juce::juce_wchar) 0xfffd : unit);
    }
    return fromCodePoints (points).trim();
}

// An ID3v2 text in its encoding byte's form: 0 Latin-1, 1 UTF-16 with a byte-order mark,
// 2 UTF-16 big-endian, 3 UTF-8. `consumed` is set to the bytes up to and including the
// terminator (for a COMM frame's description), or all of them.
juce::String id3Text (int encoding, const unsigned char* text, size_t size, size_t* consumed = nullptr)
{
    const auto wide = encoding == 1 || encoding == 2;
    size_t end = 0;
    // Wide text is searched two bytes at a time, because a single zero byte is half of an ordinary
    // character: "A" is 41 00 in little-endian order.
    if (wide)
        while (end + 1 < size && (text[end] != 0 || text[end + 1] != 0))
            end += 2;
    else
        while (end < size && text[end] != 0)
            ++end;
    // Capped at size because the last text of a frame may have no terminator; callers subtract
    // this from the bytes left and rely on it never being larger.
    if (consumed != nullptr)
        *consumed = std::min (size, end + (wide ? 2 : 1));
    if (encoding == 0)
        return fromUtf8OrLatin1 (reinterpret_cast<const char*> (text), end);
    if (encoding == 3)
        return fromBytes (reinterpret_cast<const char*> (text), end);
    if (encoding == 2)
        return fromUtf16 (text, end, true);
    // The byte-order mark picks the byte order and is stepped over so that it does not become part
    // of the text. Without one, encoding 1 is read as little-endian.
    if (end >= 2 && text[0] == 0xfe && text[1] == 0xff)
        return fromUtf16 (text + 2, end - 2, true);
    if (end >= 2 && text[0] == 0xff && text[1] == 0xfe)
        return fromUtf16 (text + 2, end - 2, false);
    return fromUtf16 (text, end, false);
}

// Joins four bytes of 7 bits each, highest first, ignoring their top bits: 00 00 02 01 is 2 * 128
// + 1 = 257. The caller must have four bytes at p.
juce::uint32 syncsafe (const unsigned char* p)
{
    return ((juce::uint32) (p[0] & 0x7f) << 21) | ((juce::uint32) (p[1] & 0x7f) << 14) | ((juce::uint32) (p[2] & 0x7f) << 7)
         | (juce::uint32) (p[3] & 0x7f);
}

// Drops the zero that unsynchronisation puts after an ff byte, so ff 00 e0 becomes ff e0. Only one
// zero goes per ff: ff 00 00 becomes ff 00.
std::vector<unsigned char> withoutUnsynchronisation (const unsigned char* data, size_t size)
{
    std::vector<unsigned char> out;
    out.reserve (size);
    for (size_t i = 0; i < size; ++i)
    {
        out.push_back (data[i]);
        if (data[i] == 0xff && i + 1 < size && data[i + 1] == 0)
            ++i;
    }
    return out;
}

// One frame's content into `tags`: the text frames' first value, a comment without a
// description (those with one hold players' data such as iTunNORM).
void addId3Frame (juce::StringPairArray& tags, const juce::String& id, const unsigned char* content, size_t size)
{
    // The first byte of the content names the text encoding; an empty frame or a value above 3
    // cannot be decoded.
    if (size < 1 || content[0] > 3)
        return;
    const int encoding = content[0];
    if (id == "TXXX" || id == "TXX") // a described text: ffmpeg writes the comment as TXXX "comment"
    {
        // The value starts after the encoding byte and the description with its terminator. For 03
        // "comment" 00 "Hi", 11 bytes in all, descriptionBytes is 8 and the 2 bytes from offset 9
        // are the value.
        size_t descriptionBytes = 0;
        if (id3Text (encoding, content + 1, size - 1, &descriptionBytes).equalsIgnoreCase ("comment"))
            addMissing (tags, kComment, id3Text (encoding, content + 1 + descriptionBytes, size - 1 - descriptionBytes));
        return;
    }
    const auto* key = keyFor (kId3Names, id);
    if (key == nullptr)
        return;
    if (key != kComment)
    {
        // The genre rules below reduce "(101)Speech" to "Speech", while "(101)" alone becomes
        // empty and a bare "17" is dropped, so neither stores a genre and a later frame can still
        // supply one.
        auto text = id3Text (encoding, content + 1, size - 1);
        if (key == kGenre && text.startsWithChar ('(') && text.containsChar (')')) // ID3v2.3's "(101)Speech"
            text = text.fromFirstOccurrenceOf (")", false, false).trim();
        if (key == kGenre && text.containsOnly ("0123456789"))
            return; // a number of ID3v1's genre list: no name to carry
        addMissing (tags, key, text);
        return;
    }
    // A comment has a three-letter language after the encoding byte, so its description starts at
    // offset 4.
    if (size < 4)
        return;
    size_t descriptionBytes = 0;
    const auto description = id3Text (encoding, content + 4, size - 4, &descriptionBytes);
    if (description.isEmpty())
        addMissing (tags, key, id3Text (encoding, content + 4 + descriptionBytes, size - 4 - descriptionBytes));
}

// The inverse of syncsafe: 257 is written as 00 00 02 01. Four bytes of 7 bits hold values up to
// 268435455.
void writeSyncsafe (juce::MemoryOutputStream& out, size_t value)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        out.writeByte ((char) ((value >> shift) & 0x7f));
}
} // namespace

juce::String fromBytes (const char* text, size_t maxLength)
{
    if (text == nullptr)
        return {};
    // The search for a zero stops at maxLength, so a fixed-width field that is filled to its end
    // needs no terminator.
    auto length = std::min (strnlen (text, maxLength), kLongestTagBytes);
    if (length == kLongestTagBytes)
        while (length > 0 && (text[length] & 0xc0) == 0x80) // cut before a character, not inside one
            --length;
    return utf8TextFrom (text, length).value_or (juce::String()).trim();
}

juce::String fromUtf8OrLatin1 (const char* text, size_t maxLength)
{
    if (text == nullptr)
        return {};
    const auto length = std::min (strnlen (text, maxLength), kLongestTagBytes);
    if (const auto utf8 = utf8TextFrom (text, length); utf8.has_value())
        return fromBytes (text, length);
    // Bytes that are not valid UTF-8 are taken one by one as Latin-1, so an old tag keeps its
    // accented letters instead of being lost.
    return fromLatin1 (reinterpret_cast<const unsigned char*> (text), length).trim();
}

juce::StringPairArray pick (const juce::StringPairArray& metadata)
{
    juce::StringPairArray tags;
    for (const auto* key : kAll)
        if (const auto value = metadata.getValue (key, {}); value.isNotEmpty())
            tags.set (key, value);
    return tags;
}

void addMissing (juce::StringPairArray& tags, const char* key, const juce::String& value)
{
    // Keeping the first value makes the order of calls a priority: in a Vorbis block a DESCRIPTION
    // placed before COMMENT supplies the comment.
    if (value.isNotEmpty() && tags.getValue (key, {}).isEmpty())
        tags.set (key, value);
}

juce::StringPairArray fromRiffInfo (const void* data, size_t size)
{
    juce::StringPairArray tags;
    ByteReader in (data, size);
    // An entry is a four-letter id, a 32-bit little-endian length and the text. Fewer than 8 bytes
    // cannot hold another header, which ends the walk.
    while (in.has (8))
    {
        const juce::String id (reinterpret_cast<const char*> (in.here()), 4);
        in.skip (4);
        const auto length = (size_t) in.littleEndian32();
        if (! in.has (length))
            break;
        if (const auto* key = keyFor (kRiffNames, id))
            addMissing (tags, key, fromUtf8OrLatin1 (reinterpret_cast<const char*> (in.here()), length));
        in.skip (length);
        if ((length & 1) != 0 && in.remaining() > 0) // RIFF pads odd entries to an even length
            in.skip (1);
    }
    return tags;
}

juce::StringPairArray fromVorbisComment (const void* data, size_t size)
{
    juce::StringPairArray tags;
    ByteReader in (data, size);
    // If even the length is cut off, littleEndian32 gives 0 but leaves the reader spent, so skip
    // fails and an empty set is returned. An empty vendor string with its length present passes.
    if (! in.skip (in.littleEndian32())) // the vendor string
        return tags;
    // The stored count is only an upper limit. A wrong, huge one cannot run on, since each pass
    // uses at least the 4 bytes of a length.
    for (auto count = in.littleEndian32(); count > 0 && in.has (4); --count)
    {
        const auto length = (size_t) in.littleEndian32();
        if (! in.has (length))
            break;
        const auto* field = reinterpret_cast<const char*> (in.here());
        const auto* equals = static_cast<const char*> (std::memchr (field, '=', length));
        if (equals != nullptr)
            if (const auto* key = keyFor (kVorbisNames, juce::String (field, (size_t) (equals - field))))
                addMissing (tags, key, fromBytes (equals + 1, length - (size_t) (equals + 1 - field)));
        in.skip (length);
    }
    return tags;
}

juce::StringPairArray fromId3v2 (const void* data, size_t size)
{
    juce::StringPairArray tags;
    const auto* h = static_cast<const unsigned char*> (data);
    if (data == nullptr || size < 10 || std::memcmp (h, "ID3", 3) != 0)
        return tags;
    const int version = h[3], flags = h[5];
    if (version < 2 || version > 4 || (version == 2 && (flags & 0x40) != 0)) // v2.2's compression has no scheme
        return tags;
    // The stored size leaves out the 10-byte header. It is cut to the bytes given, so a tag that
    // is only partly there still yields its complete frames.
    const auto tagSize = std::min ((size_t) syncsafe (h + 6), size - 10);
    std::vector<unsigned char> body (h + 10, h + 10 + tagSize);
    if ((flags & 0x80) != 0 && version < 4) // v2.4 marks unsynchronisation per frame
        body = withoutUnsynchronisation (body.data(), body.size());

    size_t at = 0;
    // Version 4 counts the size field in the header's size and version 3 does not: a stored 6
    // means frames start at 6 in the first and at 10 in the second. An offset past the end just
    // keeps the loop from running.
    if ((flags & 0x40) != 0 && body.size() >= 4) // an extended header
        at = version == 4 ? syncsafe (body.data()) : 4 + ((size_t) body[0] << 24 | (size_t) body[1] << 16 | (size_t) body[2] << 8 | body[3]);

    const size_t idBytes = version == 2 ? 3 : 4, headerBytes = version == 2 ? 6 : 10;
    // A zero where an id should start is padding, after which no frames follow.
    while (at < body.size() && body.size() - at >= headerBytes && body[at] != 0)
    {
        const auto* f = body.data() + at;
        const juce::String id (reinterpret_cast<const char*> (f), idBytes);
        // Version 2 has three plain size bytes, version 3 four plain ones and version 4 four
        // syncsafe ones. The same 00 00 02 01 is 513 in version 3 but 257 in version 4, so a
        // mix-up loses every later frame.
        size_t length = version == 2 ? ((size_t) f[3] << 16 | (size_t) f[4] << 8 | f[5])
                      : version == 4 ? (size_t) syncsafe (f + 4)
                                     : ((size_t) f[4] << 24 | (size_t) f[5] << 16 | (size_t) f[6] << 8 | f[7]);
        if (length > body.size() - at - headerBytes)
            break;
        const auto* content = f + headerBytes;
        const int formatFlags = version == 2 ? 0 : f[9];
        // Compressed or encrypted frames are left out; grouping and length bytes are stepped over.
        const bool unreadable = version == 3 ? (formatFlags & 0xc0) != 0 : (formatFlags & 0x0c) != 0;
        size_t skipBytes = version == 3 ? ((formatFlags & 0x20) != 0 ? 1 : 0)
                                        : ((formatFlags & 0x40) != 0 ? 1 : 0) + ((formatFlags & 0x01) != 0 ? 4 : 0);
        if (! unreadable && skipBytes <= length)
        {
            if (version == 4 && (formatFlags & 0x02) != 0)
            {
                const auto plain = withoutUnsynchronisation (content + skipBytes, length - skipBytes);
                addId3Frame (tags, id, plain.data(), plain.size());
            }
            else
                addId3Frame (tags, id, content + skipBytes, length - skipBytes);
        }
        // Moves by the stored length whether or not the frame was used, so a frame that is left
        // out does not hide those behind it.
        at += headerBytes + length;
    }
    return tags;
}

juce::StringPairArray fromId3v1 (const void* data, size_t size)
{
    juce::StringPairArray tags;
    const auto* t = static_cast<const char*> (data);
    if (data == nullptr || size < 128 || std::memcmp (t, "TAG", 3) != 0)
        return tags;
    // The fields sit at fixed offsets: title 3, artist 33, album 63, year 93, comment 97.
    addMissing (tags, kTitle, fromUtf8OrLatin1 (t + 3, 30));
    addMissing (tags, kArtist, fromUtf8OrLatin1 (t + 33, 30));
    addMissing (tags, kAlbum, fromUtf8OrLatin1 (t + 63, 30));
    addMissing (tags, kDate, fromUtf8OrLatin1 (t + 93, 4));
    // ID3v1.1 keeps the track number in the comment's last two bytes: a zero, then the number.
    const auto v11 = t[125] == 0 && t[126] != 0;
    addMissing (tags, kComment, fromUtf8OrLatin1 (t + 97, v11 ? 28 : 30));
    // The cast to unsigned keeps track numbers above 127 positive where char is signed.
    if (v11)
        addMissing (tags, kTrack, juce::String ((int) (unsigned char) t[126]));
    return tags;
}

juce::MemoryBlock riffInfoChunk (const juce::StringPairArray& tags)
{
    juce::MemoryOutputStream body;
    body.write ("INFO", 4);
    for (size_t i = 0; i < 7; ++i)
    {
        const auto value = tags.getValue (kAll[i], {});
        if (value.isEmpty())
            continue;
        // The length written counts the terminating zero but not the pad byte. "Talk" is 5 bytes
        // plus one pad, so its entry takes 8 + 6 = 14 bytes and the LIST size is 4 + 14 = 18.
        const auto bytes = value.getNumBytesAsUTF8() + 1; // with its terminating zero
        body.write (kRiffNames[i].primary, 4);
        body.writeInt ((int) bytes);
        body.write (value.toRawUTF8(), bytes);
        if ((bytes & 1) != 0)
            body.writeByte (0);
    }
    // Only the "INFO" word was written, so there is no tag to store.
    if (body.getDataSize() == 4)
        return {};
    juce::MemoryOutputStream chunk;
    chunk.write ("LIST", 4);
    chunk.writeInt ((int) body.getDataSize());
    chunk << body.getMemoryBlock();
    return chunk.getMemoryBlock();
}

juce::MemoryBlock id3v2Tag (const juce::StringPairArray& tags)
{
    juce::MemoryOutputStream frames;
    for (size_t i = 0; i < 7; ++i)
    {
        const auto value = tags.getValue (kAll[i], {});
        if (value.isEmpty())
            continue;
        juce::MemoryOutputStream content;
        content.writeByte (3); // UTF-8
        // Writing 4 bytes of a three-letter literal includes its closing zero, which is the empty
        // description that addId3Frame looks for when it reads a comment back.
        if (kAll[i] == kComment)
            content.write ("XXX", 4); // language unknown, then an empty description's terminator
        content.write (value.toRawUTF8(), value.getNumBytesAsUTF8());
        frames.write (kId3Names[i].primary, 4);
        writeSyncsafe (frames, content.getDataSize());
        frames.writeShort (0); // no frame flags
        frames << content.getMemoryBlock();
    }
    if (frames.getDataSize() == 0)
        return {};
    juce::MemoryOutputStream tag;
    const unsigned char header[] = { 'I', 'D', '3', 4, 0, 0 };
    tag.write (header, sizeof (header));
    // Counts the frames only, without the 10-byte header, as fromId3v2 expects. A lone title
    // "Talk" has 5 bytes of content and a 15-byte frame, so 15 is written and the tag is 25 bytes
    // long.
    writeSyncsafe (tag, frames.getDataSize());
    tag << frames.getMemoryBlock();
    return tag.getMemoryBlock();
}
} // namespace AudioTags
