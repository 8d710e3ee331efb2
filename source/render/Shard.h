#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// One of N equal slices of a list of inputs, so that N processes (on one machine or many)
// render the list between them, each input once. Input i (counted from 0 in the list as
// given) belongs to slice i mod N: the slices differ by one input at most, neighbours in the
// list (often alike in length) go to different slices, and appending to the list moves
// nothing that was listed before.
struct Shard
{
    int index = 0; // 0 to count - 1
    int count = 1;
    int given = 0; // K as given: index, or count for index 0

    static constexpr int kMostShards = 1000000;

    // "K/N" with 1 <= N <= kMostShards and 0 <= K <= N. K = N is slice 0, so task numbers
    // counted from 0 (0 to N-1) and from 1 (1 to N) each name every slice once. Empty
    // optional, saying why in `error`, for anything else.
    static std::optional<Shard> parse (const juce::String& text, juce::String& error);

    bool holds (int position) const { return position % count == index; }
    int sizeOf (int listed) const { return listed > index ? (listed - index + count - 1) / count : 0; }

    // "K/N", as given.
    juce::String name() const { return juce::String (given) + "/" + juce::String (count); }
};
