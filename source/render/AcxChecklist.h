#pragma once

#include "render/Mp3FrameScan.h"
#include "render/RoomToneEdit.h"
#include "render/SpeechEdges.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// What one file measured, as ACX's submission checklist needs it.
struct AcxMeasurements
{
    double sampleRate = 44100.0;
    juce::int64 length = 0; // samples
    SpeechEdges::Result edges;
    double rmsDb = 0.0, truePeakDb = 0.0, noiseFloorDb = 0.0;
    Mp3Stream mp3;
};

// One file against each item of ACX's submission requirements, with the measured value.
struct AcxChecklist
{
    enum class Verdict
    {
        pass,
        fail,
        narrators // not something a file shows: the narrator's to confirm
    };

    struct Item
    {
        const char* id;     // the JSON key
        juce::String name;  // for people
        juce::String limit; // the requirement
        juce::String measured;
        std::optional<double> value; // in `unit`
        const char* unit = "";
        Verdict verdict = Verdict::pass;
        juce::String note; // why it fails, or what was done to meet it
    };

    juce::String measuredOn; // "the written MP3, decoded" or "the input as read"
    std::vector<Item> items;
    SpeechEdges::Result edges; // where the speech was found, with the threshold it was found at
    double sampleRate = 44100.0;
    std::optional<RoomToneEditPlan> edit; // what the room-tone edit did, for rendered files
    std::optional<RoomTone> loopedFrom;   // where the made-up room tone came from
    juce::String noRoomToneBecause;       // why there was none to make an end up with

    bool passes() const;
    const Item* find (const char* id) const;

    // The items judged on `m`; `edit` (with `loopedFrom`) says what was done before it was measured.
    static AcxChecklist judge (const AcxMeasurements& m, const juce::String& measuredOn,
                               const std::optional<RoomToneEditPlan>& edit, const std::optional<RoomTone>& loopedFrom,
                               const juce::String& noRoomToneBecause = {});

    juce::var toJson() const;
    juce::String toSummary() const; // indented lines for the file's summary
};
