/*
 * Runs at most one version check at a time per checker: checkAsync claims the shared busy flag, a
 * detached thread blocks in fetch, stores the outcome in the shared state and posts the callback
 * to the message thread. A process-wide counter tracks the workers, so waitUntilNoneRuns can poll
 * it. A successful check writes a timestamp for isCheckDue, but checkAsync does not consult it, so
 * the caller decides whether a check is due.
 */
#include "update/UpdateChecker.h"

#include "update/WebLinks.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <thread>

std::atomic<int> UpdateChecker::checksRunning { 0 };

UpdateChecker::UpdateChecker()
    : shared (std::make_shared<SharedState>())
{
}

bool UpdateChecker::checkAsync (const juce::String& currentVersion, Callback callback)
{
    // Tests and claims the flag in one atomic step, so two simultaneous calls cannot both start a
    // worker.
    if (shared->busy.exchange (true))
        return false;
    // Counted before the thread exists, so a wait that begins right after this call already sees
    // the check.
    ++checksRunning;

    std::thread (
        [state = shared, version = currentVersion, url = WebLinks::manifestUrl(), done = std::move (callback)]() mutable {
            const auto result = fetch (url, version);
            // A failed check leaves the old timestamp, so it does not postpone the next due check.
            if (result.ok)
                getTimestampFile().replaceWithText (juce::String (juce::Time::currentTimeMillis()));
            state->updateAvailable = result.ok && result.updateAvailable;
            // Posted before the flag clears, so "not busy" means the worker is done with JUCE.
            if (done)
                juce::MessageManager::callAsync (
                    [done = std::move (done), result] { done (result.ok, result.updateAvailable, result.latest, result.downloadUrl); });
            state->busy = false;
            // Last step of the worker: a count of zero implies the callback is posted and the flag
            // cleared.
            --checksRunning;
        })
        .detach();
    return true;
}

bool UpdateChecker::waitUntilNoneRuns (int timeoutMs)
{
    for (int waited = 0; checksRunning.load() > 0 && waited < timeoutMs; waited += 5)
        juce::Thread::sleep (5);
    return checksRunning.load() == 0;
}

juce::File UpdateChecker::getTimestampFile()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                            .getChildFile ("Fenwright")
                            .getChildFile ("Marlo");
    folder.createDirectory();
    return folder.getChildFile ("last_update_check.txt");
}

bool UpdateChecker::isCheckDue (juce::int64 nowMs)
{
    const auto file = getTimestampFile();
    if (! file.existsAsFile())
        return true;
    const auto text = file.loadFileAsString().trim();
    // Empty or non-numeric text counts as 0, the epoch, so a damaged file makes a check due.
    const auto last = text.containsOnly ("0123456789") && text.isNotEmpty() ? text.getLargeIntValue() : 0;
    return nowMs - last > checkIntervalMs;
}

bool UpdateChecker::isNewer (const juce::String& latest, const juce::String& current)
{
    juce::StringArray a, b;
    a.addTokens (latest, ".", {});
    b.addTokens (current, ".", {});
    const auto number = [] (const juce::StringArray& tokens, int i) { return i < tokens.size() ? std::atoi (tokens[i].toRawUTF8()) : 0; };
    // The first differing part decides: for 3.10 against 3.9.3, 10 beats 9 and the last 3 is never
    // read. Missing parts count as 0.
    for (int i = 0; i < juce::jmax (a.size(), b.size()); ++i)
        if (number (a, i) != number (b, i))
            return number (b, i) < number (a, i);
    return false;
}

UpdateChecker::Result UpdateChecker::fetch (const juce::String& manifestUrl, const juce::String& currentVersion)
{
    Result result;
    int status = 0;
    const auto options = juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                             .withConnectionTimeoutMs (connectionTimeoutMs)
                             .withNumRedirectsToFollow (5)
                             .withStatusCode (&status);
    const auto stream = juce::URL (manifestUrl).createInputStream (options);
    // An error page is no manifest, whatever its body says.
    if (stream == nullptr || status < 200 || status > 299)
        return result;

    const auto manifest = juce::JSON::parse (stream->readEntireStreamAsString());
    if (! manifest.isObject())
        return result;
    result.latest = manifest.getProperty ("version", {}).toString();
    result.downloadUrl = manifest.getProperty ("download_url", {}).toString();
    // The version is required, the download address is not: the dialog replaces an empty one with
    // the downloads page.
    result.ok = result.latest.isNotEmpty();
    result.updateAvailable = result.ok && isNewer (result.latest, currentVersion);
    return result;
}
