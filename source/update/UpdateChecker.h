#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

// Asks the maker's server for the latest version on a detached worker thread and reports
// on the message thread. One per plug-in instance, so the last result outlives the window.
class UpdateChecker
{
public:
    using Callback = std::function<void (bool ok, bool updateAvailable, juce::String latest, juce::String downloadUrl)>;

    struct Result
    {
        bool ok = false;
        bool updateAvailable = false;
        juce::String latest, downloadUrl;
    };

    static constexpr int connectionTimeoutMs = 5000;
    static constexpr juce::int64 checkIntervalMs = 86'400'000;

    UpdateChecker();

    // Starts a check unless one runs; a dropped request never calls its callback.
    // Returns whether a check started.
    bool checkAsync (const juce::String& currentVersion, Callback callback);

    bool isBusy() const noexcept { return shared->busy.load(); }
    // Waits until no checker of the process runs a check, for at most timeoutMs: a
    // program about to shut JUCE down lets the detached workers finish with it first.
    // Returns whether none runs.
    static bool waitUntilNoneRuns (int timeoutMs);
    bool isUpdateAvailable() const noexcept { return shared->updateAvailable.load(); }

    // "last_update_check.txt" in the maker's folder of the application data; the folder is
    // created when missing.
    static juce::File getTimestampFile();
    // True when the last successful check is more than a day before nowMs (or unknown).
    static bool isCheckDue (juce::int64 nowMs);

    // Whether `latest` is a higher dotted version than `current` (3.10 > 3.9.3, 3.9 == 3.9.0).
    static bool isNewer (const juce::String& latest, const juce::String& current);
    // The blocking request and comparison the worker runs.
    static Result fetch (const juce::String& manifestUrl, const juce::String& currentVersion);

private:
    // Shared with the worker by reference count: a worker still waiting for the server
    // when the plug-in goes away writes into this, never into a destroyed checker.
    struct SharedState
    {
        std::atomic<bool> busy { false };
        std::atomic<bool> updateAvailable { false };
    };
    std::shared_ptr<SharedState> shared;
    static std::atomic<int> checksRunning; // of every checker in the process

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
