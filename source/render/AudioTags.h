#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

// The tags podcasters keep, carried from input to output. Kept in a reader's
// metadataValues under RIFF INFO names, whatever the file held them as, in UTF-8.
namespace AudioTags
{
extern const char* const kTitle;   // "INAM"
extern const char* const kArtist;  // "IART"
extern const char* const kAlbum;   // "IPRD"
extern const char* const kComment; // "ICMT"
extern const char* const kDate;    // "ICRD"
extern const char* const kTrack;   // "IPRT"
extern const char* const kGenre;   // "IGNR"
extern const char* const kAll[7];

// A tag's text as a file holds it: nothing when it is not UTF-8 (the framework's strings
// need valid UTF-8), at most 1000 bytes, cut before a character, trimmed.
juce::String fromBytes (const char* text, size_t maxLength);

// The same for a field that may be Latin-1 (ID3v1, AIFF text chunks): UTF-8 when the
// bytes are valid UTF-8, else each byte is the Latin-1 character.
juce::String fromUtf8OrLatin1 (const char* text, size_t maxLength);

// Only the tags of `metadata`, so nothing else of an input's header is copied.
juce::StringPairArray pick (const juce::StringPairArray& metadata);

// Sets `key` in `tags` unless it already holds a value or `value` is empty.
void addMissing (juce::StringPairArray& tags, const char* key, const juce::String& value);

// The tag blocks of the formats, read from their bytes. Malformed parts are skipped.
juce::StringPairArray fromRiffInfo (const void* data, size_t size);      // a LIST chunk's body after "INFO"
juce::StringPairArray fromVorbisComment (const void* data, size_t size); // vendor, count, KEY=value fields
juce::StringPairArray fromId3v2 (const void* data, size_t size);         // a whole tag from "ID3"
juce::StringPairArray fromId3v1 (const void* data, size_t size);         // the 128 bytes from "TAG"

// The tag blocks written: a whole "LIST" chunk with its header (padded), and an ID3v2.4
// tag of UTF-8 text frames. Empty when `tags` holds none of the keys.
juce::MemoryBlock riffInfoChunk (const juce::StringPairArray& tags);
juce::MemoryBlock id3v2Tag (const juce::StringPairArray& tags);
} // namespace AudioTags
