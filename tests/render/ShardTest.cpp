/*
 * Checks how a "K/N" text becomes a shard and how the shards of one count divide a list. The first
 * test feeds single texts to the parser, good and bad. The second parses every task of small
 * counts and asks each shard which positions it holds, so it relies on the parsing that the first
 * one pins down.
 */
#include "render/Shard.h"

#include <gtest/gtest.h>

#include <map>

TEST (Shard, TakesKOfNCountedFromZeroOrFromOne)
{
    struct Case
    {
        const char* text;
        int index, count;
    };
    // K equal to N wraps to index 0, so "4/4" gives 0 of 4. Leading zeros stay decimal: "007/8"
    // gives 7.
    for (const auto& c : { Case { "0/1", 0, 1 }, Case { "1/1", 0, 1 }, Case { "0/4", 0, 4 }, Case { "3/4", 3, 4 },
                           Case { "4/4", 0, 4 }, Case { "007/8", 7, 8 }, Case { "999999/1000000", 999999, 1000000 } })
    {
        juce::String error;
        const auto shard = Shard::parse (c.text, error);
        ASSERT_TRUE (shard.has_value()) << c.text << ": " << error;
        EXPECT_EQ (shard->index, c.index) << c.text;
        EXPECT_EQ (shard->count, c.count) << c.text;
    }
    // Signs, spaces, decimals and extra parts are refused, as are K above N ("5/4"), a zero count
    // and a count one above the accepted 1000000.
    for (const auto* bad : { "", "/", "4", "5/4", "-1/4", "0/0", "1/0", "a/b", "1/4/8", " 1/4", "1/4 ", "1.0/4", "+1/4",
                             "0/1000001", "99999999999/4" })
    {
        juce::String error;
        EXPECT_FALSE (Shard::parse (bad, error).has_value()) << bad;
        EXPECT_TRUE (error.startsWith ("--shard takes K/N")) << bad << ": " << error;
        EXPECT_TRUE (error.contains (juce::String ("\"") + bad + "\"")) << error;
        // The message must fit on one line of output.
        EXPECT_FALSE (error.containsChar ('\n'));
    }
}

// However the tasks are numbered, the N shards of a list hold every input once, in slices
// that differ by one input at most, and the task numbered N renders what task 0 would.
TEST (Shard, NShardsHoldEveryInputOnceInEqualSlices)
{
    for (int count = 1; count <= 9; ++count)
        for (int listed = 0; listed <= 40; ++listed)
            for (const int first : { 0, 1 })
            {
                // An entry appears only once a shard holds that position, so a position nobody
                // holds shows up as a missing entry.
                std::map<int, int> holders; // position -> how many shards hold it
                // Each starts at the opposite extreme, so the first shard's size replaces both.
                int smallest = listed, largest = 0;
                for (int task = first; task < first + count; ++task)
                {
                    juce::String error;
                    const auto shard = Shard::parse (juce::String (task) + "/" + juce::String (count), error);
                    ASSERT_TRUE (shard.has_value()) << error;
                    int size = 0;
                    for (int p = 0; p < listed; ++p)
                        if (shard->holds (p))
                        {
                            ++holders[p];
                            ++size;
                        }
                    // sizeOf() must agree with counting holds() position by position.
                    EXPECT_EQ (shard->sizeOf (listed), size) << task << "/" << count << " of " << listed;
                    smallest = std::min (smallest, size);
                    largest = std::max (largest, size);
                }
                EXPECT_EQ ((int) holders.size(), listed) << count << " shards of " << listed;
                for (const auto& [position, times] : holders)
                    EXPECT_EQ (times, 1) << "position " << position << " of " << listed << ", " << count << " shards";
                // For example, 7 inputs over 3 shards must split into sizes 3, 2 and 2 in some
                // order; with fewer inputs than shards, some shards are empty.
                EXPECT_LE (largest - smallest, 1) << count << " shards of " << listed;
            }
}
