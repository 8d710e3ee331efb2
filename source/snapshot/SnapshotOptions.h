#pragma once

#include "render/ProcessorSetup.h"

#include <juce_core/juce_core.h>

#include <optional>

class MarloProcessor;

// marlo-snapshot's command line.
struct SnapshotOptions
{
    juce::File output;
    std::optional<juce::Point<int>> size; // width, height; the stored size when absent
    float scale = 1.0f;
    ProcessorSetup setup; // --preset and --set, as marlo-render applies them
    juce::File feed;      // audio processed before the picture is taken
    bool fineTuneView = false;
    juce::String overlay; // empty, or one of overlayNames
    static inline const juce::StringArray overlayNames { "presets", "settings", "about", "update-checking",
                                                         "update-current", "update-available", "update-failed" };
    bool help = false;

    struct Parsed;
    // `processor` checks the --set identifiers and values.
    static Parsed parse (const juce::StringArray& args, const juce::File& workingDirectory, MarloProcessor& processor);

    static constexpr const char* usage = "usage: marlo-snapshot -o FILE.png [--size WxH] [--scale F] [--preset NAME] [--set ID=VALUE]...\n"
                                         "                      [--feed AUDIO] [--view simple|fine] [--noise-profile FILE.mrlnoise]\n"
                                         "                      [--overlay presets|settings|about|update-checking|update-current|\n"
                                         "                                 update-available|update-failed]\n"
                                         "Draws the Marlo editor off screen and writes it as a PNG.\n";
};

struct SnapshotOptions::Parsed
{
    SnapshotOptions options;
    juce::String error; // empty when the command line is good
    bool ok() const { return error.isEmpty(); }
};
