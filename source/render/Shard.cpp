/*
 * Splits "K/N" at the first slash, accepts only plain digits on both sides, and range-checks the
 * pair before folding K into a slice index.
 */
#include "render/Shard.h"

namespace
{
bool wholeNumber (const juce::String& text, int& value)
{
    // Seven digits fit an int and still admit kMostShards; signs, spaces and a second slash fail
    // the digit test.
    if (text.isEmpty() || text.length() > 7 || ! text.containsOnly ("0123456789"))
        return false;
    value = text.getIntValue();
    return true;
}
} // namespace

std::optional<Shard> Shard::parse (const juce::String& text, juce::String& error)
{
    const auto k = text.upToFirstOccurrenceOf ("/", false, false);
    const auto n = text.fromFirstOccurrenceOf ("/", false, false);
    Shard shard;
    if (text.containsChar ('/') && wholeNumber (k, shard.given) && wholeNumber (n, shard.count) && shard.count >= 1
        && shard.count <= kMostShards && shard.given <= shard.count)
    {
        // K = N wraps: "4/4" gives index 0 while given stays 4.
        shard.index = shard.given % shard.count;
        return shard;
    }
    error = "--shard takes K/N: N shards (1 to " + juce::String (kMostShards) + ") and this one's number K, from 0 to N-1 "
                                                                                "or from 1 to N (N is the same shard as 0), got \""
          + text + "\"";
    return std::nullopt;
}
