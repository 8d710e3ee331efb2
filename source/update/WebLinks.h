#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// The maker's web addresses (build settings) and the one way Marlo opens a page.
// MARLO_WEB_ROOT (for example http://127.0.0.1:8123) replaces the scheme and host of every
// address, keeping its path: the tests and the snapshot tool set it so that nothing they
// run reaches the internet.
namespace WebLinks
{
// The installed version, as the update check and the popovers show it.
juce::String currentVersion();

juce::String manifestUrl();
juce::String downloadsPage();
juce::String changelogPage();
juce::String manualPage();
juce::String authorPage();
juce::String makerPage();
// The build's addresses as the about box shows them (no scheme), whatever MARLO_WEB_ROOT says.
juce::String authorPageText();
juce::String makerPageText();

// The page a manifest's download address leads to: the address itself only when it is
// an https URL with a host, else the downloads page (the manifest is outside input).
juce::String downloadTarget (const juce::String& manifestDownloadUrl);

// Opens a page in the default browser, or hands it to the recorder a test installed.
void open (const juce::String& url);
// Tests record the pages that would open instead of starting a browser; empty restores.
void setRecorderForTests (std::function<void (const juce::String&)> recorder);
} // namespace WebLinks
