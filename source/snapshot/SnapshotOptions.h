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
    static inline const juce::StringArray overlayNames { "presets", "presets-end", "settings", "about",
                                                         "update-checking", "update-current", "update-available",
                                                         "update-failed" };
    juce::String hover;  // a parameter ID or a button's text: its hover tip is shown
    juce::String dialog; // empty, or one of dialogNames
    static inline const juce::StringArray dialogNames { "save-preset" };
    juce::String capture; // empty, or one of captureStates
    static inline const juce::StringArray captureStates { "running", "finished" };
    juce::StringArray userPresets; // saved (from the settings) into a temporary presets folder
    bool updateBadge = false;      // a newer version known: the dot on the gear
    bool help = false;
    bool version = false;

    struct Parsed;
    // `processor` checks the --set identifiers and values.
    static Parsed parse (const juce::StringArray& args, const juce::File& workingDirectory, MarloProcessor& processor);

    static constexpr const char* usage =
        "Usage: marlo-snapshot -o FILE.png [options]\n"
        "\n"
        "Draws the Marlo editor off screen (no display needed) and writes it as a PNG.\n"
        "\n"
        "  -o FILE.png             the picture to write\n"
        "  --size WxH              the editor's size, 940x538 to 1680x960 (default: the\n"
        "                          size stored in the interface settings)\n"
        "  --scale F               pixels per point, 0.25 to 4 (default 1)\n"
        "  --preset NAME           a factory or user preset, as marlo-render takes it\n"
        "  --set ID=VALUE          set a parameter in its own units, after the preset;\n"
        "                          repeatable\n"
        "  --feed AUDIO            run AUDIO through the processor first, the editor's\n"
        "                          refresh ticking in audio time, so the readouts show it\n"
        "  --noise-profile FILE.mrlnoise\n"
        "                          load a saved noise profile first\n"
        "  --view simple|fine      the simple or the fine-tune view (default simple)\n"
        "  --overlay NAME          draw an overlay open: presets, presets-end (the list\n"
        "                          scrolled to its end), settings, about, update-checking,\n"
        "                          update-current, update-available or update-failed\n"
        "  --hover ID              the hover tip of a control: a parameter ID (deessAmount)\n"
        "                          or a button's text (\"CAPTURE NOISE\")\n"
        "  --dialog save-preset    the save-preset dialog open over the window\n"
        "  --capture running|finished\n"
        "                          a noise capture under way (1.5 s of room tone so far) or\n"
        "                          just finished (3 s learned), after any --feed\n"
        "  --user-preset NAME      a user preset of the settings, listed in the browser;\n"
        "                          repeatable. The presets live in a temporary folder: your\n"
        "                          own presets and settings are neither read nor changed\n"
        "  --update-badge          a newer version known: the dot on the gear\n"
        "  -h, --help              show this help\n"
        "  --version               print the version and exit\n"
        "\n"
        "Exit status: 0 when the picture was written, 1 when it could not be, 2 for bad\n"
        "arguments.\n";
};

struct SnapshotOptions::Parsed
{
    SnapshotOptions options;
    juce::String error; // empty when the command line is good
    bool ok() const { return error.isEmpty(); }
};
