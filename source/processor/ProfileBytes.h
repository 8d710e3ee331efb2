#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// A noise profile as stored in .mrlnoise files and state blocks: 32-bit floats,
// little-endian, no header.
namespace ProfileBytes
{
juce::MemoryBlock toLittleEndian (const std::vector<float>& values);
std::vector<float> fromLittleEndian (const juce::MemoryBlock& block);
} // namespace ProfileBytes
