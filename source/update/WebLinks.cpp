/*
 * Turns address macros fixed at build time into the strings callers show or open. Page and
 * manifest addresses pass through one rewrite that reads the environment on each call, while the
 * display texts bypass it. Opening consults a process-wide recorder first, so one must be
 * installed before the call it should catch.
 */
#include "update/WebLinks.h"

namespace
{
std::function<void (const juce::String&)>& recorder()
{
    // Returned by reference, so an assignment through one call is seen by the next.
    static std::function<void (const juce::String&)> r;
    return r;
}

// The build's address with its scheme and host replaced by MARLO_WEB_ROOT when set.
juce::String withWebRoot (const juce::String& address)
{
    // Trailing slashes go because the appended path brings its own.
    const auto root = juce::SystemStats::getEnvironmentVariable ("MARLO_WEB_ROOT", {}).trimCharactersAtEnd ("/");
    if (root.isEmpty())
        return address;
    const auto schemeEnd = address.indexOf ("://");
    // For an https address schemeEnd is 5, so the search starts at 8, past the scheme's own
    // slashes; with no path the root stands alone.
    const auto pathStart = schemeEnd < 0 ? -1 : address.indexOfChar (schemeEnd + 3, '/');
    return root + (pathStart < 0 ? juce::String() : address.substring (pathStart));
}
} // namespace

namespace WebLinks
{
juce::String currentVersion()
{
    return MARLO_VERSION_TEXT;
}

juce::String manifestUrl()
{
    return withWebRoot (MARLO_UPDATE_MANIFEST_URL);
}
juce::String downloadsPage()
{
    return withWebRoot (MARLO_DOWNLOADS_PAGE_URL);
}
juce::String changelogPage()
{
    return withWebRoot (MARLO_CHANGELOG_PAGE_URL);
}
juce::String manualPage()
{
    return withWebRoot (MARLO_MANUAL_PAGE_URL);
}
juce::String authorPage()
{
    return withWebRoot (MARLO_AUTHOR_PAGE_URL);
}
juce::String makerPage()
{
    return withWebRoot (MARLO_MAKER_PAGE_URL);
}
juce::String authorPageText()
{
    // Without a scheme separator this yields an empty string.
    return juce::String (MARLO_AUTHOR_PAGE_URL).fromFirstOccurrenceOf ("://", false, false);
}
juce::String makerPageText()
{
    return juce::String (MARLO_MAKER_PAGE_URL).fromFirstOccurrenceOf ("://", false, false);
}

juce::String downloadTarget (const juce::String& manifestDownloadUrl)
{
    const auto candidate = manifestDownloadUrl.trim();
    // An address with three slashes after the colon gives an empty host and falls back.
    const auto host = candidate.fromFirstOccurrenceOf ("://", false, false).initialSectionNotContaining ("/?#");
    const bool https =
        candidate.startsWithIgnoreCase ("https://") && host.isNotEmpty() && ! candidate.containsAnyOf (" \t\r\n\"'<>\\");
    return https ? candidate : downloadsPage();
}

void open (const juce::String& url)
{
    if (auto& r = recorder())
        r (url);
    else
        juce::URL (url).launchInDefaultBrowser();
}

void setRecorderForTests (std::function<void (const juce::String&)> r)
{
    recorder() = std::move (r);
}
} // namespace WebLinks
