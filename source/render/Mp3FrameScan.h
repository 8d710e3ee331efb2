#pragma once

#include <juce_core/juce_core.h>

// What an MP3 file's frames say about it, read from the frame headers themselves rather
// than from what a decoder reports: the bit rate of every frame (constant means the same
// in all), the sample rate and the channel mode. Walks the file frame by frame in fixed memory.
struct Mp3Stream
{
    bool isMp3 = false;   // every frame an MPEG Layer III frame, the stream whole
    juce::String problem; // why not, when not
    int sampleRate = 0;
    int channels = 0;
    int lowestKbps = 0, highestKbps = 0; // over the audio frames
    juce::int64 audioFrames = 0;
    bool xingTag = false; // the encoder's tag says the rate varies ("Xing"; a constant-rate file says "Info")

    bool constantRate() const { return isMp3 && audioFrames > 0 && lowestKbps == highestKbps && ! xingTag; }
    juce::String description() const; // "MP3 192 kbit/s CBR, 44100 Hz, mono"
};

namespace Mp3FrameScan
{
Mp3Stream scan (const juce::File& file);
} // namespace Mp3FrameScan
