// The update check against a real HTTP server on 127.0.0.1, and the update dialog.
#include "LocalHttpServer.h"
#include "MessagePump.h"

#include "ui/MarloStyle.h"
#include "update/UpdateChecker.h"
#include "update/UpdateModalOverlay.h"
#include "update/WebLinks.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace
{
// Each reply in these tests is registered under this path, below the root that SetUp puts in
// MARLO_WEB_ROOT. It has to match the path the checker requests, or the prepared replies are never
// served.
constexpr const char* manifestPath = "/plugins/marlo/latest.json";

// The four callback arguments kept as one value, so a test can inspect them after the callback has
// returned.
struct CheckOutcome
{
    bool ok = false, updateAvailable = false;
    juce::String latest, downloadUrl;
};

// Points the update code at a local server through the environment and records page openings
// instead of launching a browser. Tests set a reply, run a check, then read the outcome, the
// timestamp file or `opened`. GoogleTest builds a new fixture for each test, so the request count
// and the recorded pages start empty.
class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv ("MARLO_WEB_ROOT", server.root().toRawUTF8(), 1);
        WebLinks::setRecorderForTests ([this] (const juce::String& url) { opened.add (url); });
        // The timestamp file outlives a test, and one test puts a directory at this path, hence
        // the recursive delete. Tests that expect no file after a failed check rely on this.
        UpdateChecker::getTimestampFile().deleteRecursively();
    }
    void TearDown() override
    {
        // The recorder captures `this`, so it has to go before the fixture is destroyed.
        WebLinks::setRecorderForTests ({});
        ::setenv ("MARLO_WEB_ROOT", "http://127.0.0.1:9", 1);
    }

    void serveManifest (const juce::String& body, int delayMs = 0, const juce::String& type = "application/json")
    {
        // The last field stays false for a reply that does arrive; the timeout test sets it to
        // true.
        server.setReply (manifestPath, { 200, type, body, delayMs, false });
    }

    // One check through checkAsync, its callback delivered by the message loop.
    std::optional<CheckOutcome> runCheck (UpdateChecker& checker, int timeoutMs = 10000)
    {
        // Stays empty until the callback runs, so an empty result means that no callback came
        // within timeoutMs, which differs from a check that came back with ok == false.
        std::optional<CheckOutcome> outcome;
        const bool started =
            checker.checkAsync ("3.9.3",
                                [&outcome] (bool ok, bool available, juce::String latest, juce::String url) {
                                    // The callback writes `outcome` on the thread that pumps and
                                    // reads it, which is why no lock is needed.
                                    EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
                                    outcome = CheckOutcome { ok, available, latest, url };
                                });
        EXPECT_TRUE (started);
        EXPECT_TRUE (pumpUntil ([&] { return outcome.has_value(); }, timeoutMs));
        return outcome;
    }

    LocalHttpServer server;
    juce::StringArray opened;
};

TEST_F (UpdateCheckTest, ComparesTheManifestVersionWithTheInstalledOne)
{
    struct Case
    {
        const char* version;
        bool newer;
    };
    for (const auto& c : { Case { "3.9.3", false }, Case { "3.9.4", true }, Case { "3.10", true }, Case { "4", true },
                           Case { "3.9.2", false }, Case { "3.9", false }, Case { "3.9.3.1", true }, Case { "3.10.0-beta", true } })
    {
        serveManifest (juce::String (R"({"version":")") + c.version + R"(","download_url":"https://x.test/d"})");
        UpdateChecker checker;
        const auto outcome = runCheck (checker);
        ASSERT_TRUE (outcome.has_value()) << c.version;
        EXPECT_TRUE (outcome->ok) << c.version;
        EXPECT_EQ (outcome->updateAvailable, c.newer) << c.version;
        EXPECT_EQ (checker.isUpdateAvailable(), c.newer) << c.version;
        // The version comes back exactly as the manifest wrote it, even when it is not newer.
        EXPECT_EQ (outcome->latest, juce::String (c.version));
        EXPECT_FALSE (checker.isBusy());
    }
}

TEST_F (UpdateCheckTest, AnswersThatAreNoManifestFailAndLeaveTheTimestampAlone)
{
    struct Case
    {
        const char* what;
        LocalHttpServer::Reply reply;
    };
    // The 500 case carries a well-formed, newer version, so it passes only if the HTTP status
    // counts as well as the body. The array case holds a version string, but not under a "version"
    // key.
    const Case cases[] = {
        { "html page", { 200, "text/html", "<html><body>Welcome</body></html>" } },
        { "empty object", { 200, "application/json", "{}" } },
        { "empty version", { 200, "application/json", R"({"version":""})" } },
        { "array", { 200, "application/json", R"(["3.10"])" } },
        { "error status with a manifest body", { 500, "application/json", R"({"version":"9.0"})" } },
        { "missing file", { 404, "text/plain", "not found" } },
    };
    for (const auto& c : cases)
    {
        server.setReply (manifestPath, c.reply);
        UpdateChecker checker;
        const auto outcome = runCheck (checker);
        ASSERT_TRUE (outcome.has_value()) << c.what;
        EXPECT_FALSE (outcome->ok) << c.what;
        EXPECT_FALSE (outcome->updateAvailable) << c.what;
        EXPECT_FALSE (checker.isUpdateAvailable()) << c.what;
        // SetUp removed the file and no case may create it, so a single wrong write shows up here.
        EXPECT_FALSE (UpdateChecker::getTimestampFile().exists()) << c.what;
    }
}

TEST_F (UpdateCheckTest, ASuccessfulCheckWritesTheTimeAndAFailedOneForgetsTheLastResult)
{
    serveManifest (R"({"version":"4.0"})");
    UpdateChecker checker;
    // Taken before the check, so the written time must lie between this value and the clock read
    // after it.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (runCheck (checker)->updateAvailable);
    const auto written = UpdateChecker::getTimestampFile().loadFileAsString().trim();
    // Checked before the numeric comparisons because getLargeIntValue would also accept digits
    // followed by other text.
    EXPECT_TRUE (written.containsOnly ("0123456789"));
    EXPECT_GE (written.getLargeIntValue(), before);
    EXPECT_LE (written.getLargeIntValue(), juce::Time::currentTimeMillis());
    EXPECT_FALSE (UpdateChecker::isCheckDue (juce::Time::currentTimeMillis()));

    server.setReply (manifestPath, { 200, "text/html", "<p>maintenance</p>" });
    EXPECT_FALSE (runCheck (checker)->ok);
    // The same checker found 4.0 a moment ago, so this shows that a failed check clears the
    // remembered result, while the timestamp of the last success stays as it was.
    EXPECT_FALSE (checker.isUpdateAvailable());
    EXPECT_EQ (UpdateChecker::getTimestampFile().loadFileAsString().trim(), written);
}

TEST_F (UpdateCheckTest, AServerThatNeverAnswersFailsAfterTheTimeout)
{
    server.setReply (manifestPath, { 200, "application/json", {}, 0, true });
    UpdateChecker checker;
    const auto start = juce::Time::getMillisecondCounter();
    // The pump waits well beyond the checker's own timeout, so the failure has to come from the
    // checker and not from the test giving up.
    const auto outcome = runCheck (checker, 20000);
    ASSERT_TRUE (outcome.has_value());
    EXPECT_FALSE (outcome->ok);
    // The lower bound tells a real timeout from an immediate connection error. The unsigned
    // subtraction stays right even if the millisecond counter wraps.
    EXPECT_GE (juce::Time::getMillisecondCounter() - start, 4000u);
    EXPECT_FALSE (checker.isBusy());
}

TEST_F (UpdateCheckTest, ASecondRequestWhileOneRunsIsDroppedWithoutItsCallback)
{
    // The 800 ms delay keeps the first check running while the second is requested.
    serveManifest (R"({"version":"3.9.4"})", 800);
    UpdateChecker checker;
    int firstCalls = 0, secondCalls = 0;
    ASSERT_TRUE (checker.checkAsync ("3.9.3", [&] (bool, bool, juce::String, juce::String) { ++firstCalls; }));
    EXPECT_TRUE (checker.isBusy());
    EXPECT_FALSE (checker.checkAsync ("3.9.3", [&] (bool, bool, juce::String, juce::String) { ++secondCalls; }));
    ASSERT_TRUE (pumpUntil ([&] { return firstCalls > 0; }, 10000));
    // The condition is never true, so this pumps for the full 200 ms and gives a wrongly queued
    // second callback time to arrive before the counts are read.
    pumpUntil ([] { return false; }, 200);
    EXPECT_EQ (firstCalls, 1);
    EXPECT_EQ (secondCalls, 0);
    EXPECT_EQ (server.requestCount(), 1);
}

TEST_F (UpdateCheckTest, ACheckerDestroyedWhileItsWorkerWaitsIsSafe)
{
    serveManifest (R"({"version":"5"})", 600);
    bool called = false;
    {
        // The inner scope destroys the checker while the reply is still held back for 600 ms.
        // `called` is declared outside it because the callback is still expected to arrive
        // afterwards.
        UpdateChecker checker;
        ASSERT_TRUE (checker.checkAsync ("3.9.3", [&] (bool ok, bool available, juce::String, juce::String) { called = ok && available; }));
    }
    EXPECT_TRUE (pumpUntil ([&] { return called; }, 10000));
}

// A program about to end waits for the workers of checkers long gone, as a test binary
// does before JUCE shuts down.
TEST_F (UpdateCheckTest, AProgramCanWaitForEveryRunningCheckToEnd)
{
    serveManifest (R"({"version":"5"})", 400);
    {
        UpdateChecker first;
        ASSERT_TRUE (first.checkAsync ("3.9.3", {}));
    }
    UpdateChecker second;
    ASSERT_TRUE (second.checkAsync ("3.9.3", {}));
    // The replies take 400 ms, so a 50 ms wait must end with false. The wait is static and also
    // covers the worker whose checker has already been destroyed.
    EXPECT_FALSE (UpdateChecker::waitUntilNoneRuns (50)) << "both still wait for the server";
    EXPECT_TRUE (UpdateChecker::waitUntilNoneRuns (10000));
    EXPECT_FALSE (second.isBusy());
    // Both requests reached the server: a running check blocks a second one on the same checker,
    // not on another.
    EXPECT_EQ (server.requestCount(), 2);
}

TEST_F (UpdateCheckTest, TheDailyRuleReadsTheTimestampFile)
{
    const auto now = juce::Time::currentTimeMillis();
    const auto hour = (juce::int64) 3'600'000;
    struct Case
    {
        const char* what;
        juce::String content;
        bool due;
    };
    // The cases place the limit between 23 and 25 hours. Surrounding whitespace is tolerated, but
    // `now` followed by "ms" counts as unreadable and therefore due; reading only its leading
    // digits would make it look fresh.
    const Case cases[] = {
        { "23 hours ago", juce::String (now - 23 * hour), false },
        { "25 hours ago", juce::String (now - 25 * hour), true },
        { "23 hours ago with spaces", " " + juce::String (now - 23 * hour) + "\n", false },
        { "not a number", "yesterday", true },
        { "number with text", juce::String (now) + "ms", true },
        { "empty", "", true },
    };
    const auto file = UpdateChecker::getTimestampFile();
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.content));
        EXPECT_EQ (UpdateChecker::isCheckDue (now), c.due) << c.what;
    }
    file.deleteFile();
    EXPECT_TRUE (UpdateChecker::isCheckDue (now)) << "missing";
    // A directory at the file's path cannot be read as a timestamp, so the check must count as
    // due.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_TRUE (UpdateChecker::isCheckDue (now)) << "a directory";
    file.deleteRecursively();
}

TEST_F (UpdateCheckTest, TheDialogOpensOnlyHttpsDownloadAddresses)
{
    struct Case
    {
        const char* what;
        juce::String manifest;
        juce::String expectedPage; // empty: the downloads page
    };
    // Only an https address with a host is opened as given; the others fall back to the downloads
    // page. The javascript case uses the R"J( delimiter because its text contains )" and would end
    // a plain raw string early.
    const Case cases[] = {
        { "https file", R"({"version":"3.10","download_url":"https://cdn.example.com/Marlo-3.10.pkg"})",
          "https://cdn.example.com/Marlo-3.10.pkg" },
        { "no download_url", R"({"version":"3.10"})", {} },
        { "plain http", R"({"version":"3.10","download_url":"http://cdn.example.com/Marlo.pkg"})", {} },
        { "javascript", R"J({"version":"3.10","download_url":"javascript:alert(1)"})J", {} },
        { "file url", R"({"version":"3.10","download_url":"file:///etc/passwd"})", {} },
        { "https without host", R"({"version":"3.10","download_url":"https:///x"})", {} },
    };
    for (const auto& c : cases)
    {
        serveManifest (c.manifest);
        UpdateChecker checker;
        const auto outcome = runCheck (checker);
        // An unusable download address does not fail the check itself; it is the dialog that picks
        // the page.
        ASSERT_TRUE (outcome.has_value() && outcome->ok && outcome->updateAvailable) << c.what;

        int closes = 0;
        UpdateModalOverlay dialog ([&closes] { ++closes; });
        dialog.setBounds (0, 0, 1140, 652);
        dialog.setState (UpdateModalOverlay::State::UpdateAvailable, outcome->latest, outcome->downloadUrl);
        EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), juce::String::fromUTF8 ("Download v3.10 \xe2\x86\x92")) << c.what;
        EXPECT_TRUE ((bool) dialog.getPrimaryButton().getProperties()[UiProperty::heroFlip]) << "the download is the main action";
        EXPECT_TRUE (dialog.getChangelogLink().isVisible());
        opened.clear();
        dialog.getPrimaryButton().triggerClick();
        // triggerClick only posts the click, so the message loop must run before its effects can
        // be read.
        pumpUntil ([&] { return closes > 0; }, 2000);
        ASSERT_EQ (opened.size(), 1) << c.what;
        EXPECT_EQ (opened[0], c.expectedPage.isEmpty() ? server.root() + "/marlo/downloads" : c.expectedPage) << c.what;
        EXPECT_EQ (closes, 1);
    }
}

TEST_F (UpdateCheckTest, TheDialogStatesShowTheirTextsAndButtons)
{
    int closes = 0;
    // One dialog goes through all the states, so each setState must also undo the previous one:
    // the changelog link shown for UpdateAvailable has to be hidden again for Failed.
    UpdateModalOverlay dialog ([&closes] { ++closes; });
    dialog.setBounds (0, 0, 1140, 652);
    struct Case
    {
        UpdateModalOverlay::State state;
        const char* title;
        const char* button;
        bool changelog, opensPage;
    };
    using S = UpdateModalOverlay::State;
    const Case cases[] = {
        { S::Checking, "Checking for Updates...", "Close", false, false },
        { S::UpToDate, "You're Up to Date!", "OK", true, false },
        { S::UpdateAvailable, "Update Available: v4", "Download v4 \xe2\x86\x92", true, true },
        { S::Failed, "Couldn't Check for Updates", "Open My Downloads", false, true },
    };
    for (const auto& c : cases)
    {
        // The download address is empty in every state, so UpdateAvailable opens the downloads
        // page here.
        dialog.setState (c.state, c.state == S::UpdateAvailable ? "4" : "", "");
        EXPECT_EQ (dialog.titleText(), c.title);
        EXPECT_EQ (dialog.getPrimaryButton().getButtonText(), juce::String::fromUTF8 (c.button));
        EXPECT_EQ (dialog.getChangelogLink().isVisible(), c.changelog);
        opened.clear();
        closes = 0;
        dialog.getPrimaryButton().triggerClick();
        pumpUntil ([&] { return closes > 0; }, 2000);
        EXPECT_EQ (closes, 1) << c.title;
        EXPECT_EQ (opened.size(), c.opensPage ? 1 : 0) << c.title;
        if (c.opensPage)
        {
            EXPECT_EQ (opened[0], server.root() + "/marlo/downloads");
        }
    }
    EXPECT_TRUE (dialog.getCardBounds().getWidth() > 0);
    // Inside the card nothing happens; the dimmed area and the close button close.
    const auto press = [&dialog] (juce::Point<int> at) {
        const auto now = juce::Time::getCurrentTime();
        // Calling mouseDown directly runs the handler at once, so the presses below need no
        // pumping, unlike the button clicks.
        dialog.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                                            juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                            &dialog, &dialog, now, at.toFloat(), now, 1, false));
    };
    closes = 0;
    press (dialog.getCardBounds().getCentre());
    EXPECT_EQ (closes, 0);
    // This point lies near the dialog's corner, outside the centred test point's card.
    press ({ 5, 5 });
    EXPECT_EQ (closes, 1);
    dialog.getCloseButton().triggerClick();
    // The press outside the card already counted one close, so the button's close is the second.
    pumpUntil ([&] { return closes > 1; }, 2000);
    EXPECT_EQ (closes, 2);
    dialog.getChangelogLink().triggerClick();
    // `opened` still holds the page from the Failed case, so the test looks for the address
    // instead of counting entries.
    pumpUntil ([&] { return opened.contains (server.root() + "/marlo/changelog"); }, 2000);
    EXPECT_TRUE (opened.contains (server.root() + "/marlo/changelog"));
}
} // namespace
