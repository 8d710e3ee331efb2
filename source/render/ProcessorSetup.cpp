/*
 * Applies the command line's choices to one processor in two stages. applyParameters sets the
 * preset, then the mode, then the single assignments, so that a later step wins over an earlier
 * one. applyNoise loads a profile, learns one from a given range or from room tone it searches
 * for, and saves the result. Both stop at the first hard failure with false, leaving in place what
 * was already applied.
 */
#include "render/ProcessorSetup.h"

#include "processor/PluginProcessor.h"
#include "render/NoiseOptions.h"
#include "render/PresetOptions.h"

#include <tuple>
#include <utility>

bool ProcessorSetup::applyParameters (MarloProcessor& processor, juce::String& error) const
{
    if (preset.isNotEmpty() && ! PresetOptions::applyPreset (processor, preset, error))
        return false;
    if (mode.isNotEmpty() && ! PresetOptions::applyMode (processor, mode, error))
        return false;
    for (const auto& assignment : assignments)
        assignment.applyTo (processor);
    return true;
}

bool ProcessorSetup::applyNoise (MarloProcessor& processor, juce::AudioFormatReader& reader,
                                 std::optional<float>& learnedFloorDb, juce::String& error) const
{
    // The search outcome and the warnings are dropped here, so a search that finds nothing shows
    // only as an unset `learnedFloorDb`, unless learnNoiseAutoRequired makes it an error.
    AutoNoiseOutcome ignored;
    juce::StringArray warnings;
    return applyNoise (processor, reader, {}, learnedFloorDb, ignored, warnings, error);
}

bool ProcessorSetup::applyNoise (MarloProcessor& processor, juce::AudioFormatReader& reader, const juce::File& input,
                                 std::optional<float>& learnedFloorDb, AutoNoiseOutcome& autoNoise,
                                 juce::StringArray& warnings, juce::String& error) const
{
    if (noiseProfile != juce::File() && ! NoiseOptions::loadProfile (processor, noiseProfile, error))
        return false;
    if (learnNoise)
    {
        auto start = learnStartSeconds, end = learnEndSeconds;
        std::optional<RoomTone> roomTone;
        if (learnNoiseAuto)
        {
            // Clears anything left from before. With a fixed range nothing is cleared, so the
            // caller must then pass an outcome whose reason is empty, or the learning below is
            // skipped.
            autoNoise = {};
            autoNoise.searched = true;
            const auto search = RoomToneFinder::search (reader);
            roomTone = search.found;
            if (roomTone)
                std::tie (start, end) = std::pair (roomTone->startSeconds, roomTone->endSeconds);
            else
                autoNoise.notLearnedBecause = "no room tone found: " + search.whyNone;
        }
        // An empty reason means there is a range to learn from, either the given one or the room
        // tone's.
        if (autoNoise.notLearnedBecause.isEmpty())
        {
            float floorDb = 0.0f;
            juce::String learnError;
            if (NoiseOptions::learnFromRange (processor, reader, start, end, floorDb, learnError))
            {
                learnedFloorDb = floorDb;
                autoNoise.learnedFrom = roomTone;
                if (! learnNoiseAuto)
                    warnings.addArray (NoiseOptions::windowWarnings (reader, start, end));
                // Learning switches the denoiser on at its suggested depth; what the
                // command line set explicitly still wins.
                for (const auto& assignment : assignments)
                    assignment.applyTo (processor);
            }
            else if (! learnNoiseAuto)
            {
                // A range given by the user must work, so its failure ends here. A range found by
                // the search only leaves a reason, which is fatal just under
                // learnNoiseAutoRequired.
                error = input == juce::File() ? learnError : input.getFullPathName() + ": " + learnError;
                return false;
            }
            else
                autoNoise.notLearnedBecause = "the room tone found at " + juce::String (start, 2) + "-"
                                            + juce::String (end, 2) + " s could not be learned (" + learnError + ")";
        }
        if (autoNoise.notLearnedBecause.isNotEmpty() && learnNoiseAutoRequired)
        {
            error = input.getFullPathName() + ": " + autoNoise.notLearnedBecause + " (--learn-noise auto-or-fail)";
            return false;
        }
    }
    // Comes last, so that the file holds the profile as loading and learning left it.
    if (saveNoiseProfile != juce::File() && ! NoiseOptions::saveProfile (processor, saveNoiseProfile, error))
        return false;
    return true;
}
