// Every test process runs with HOME in a fresh temporary folder, so that no test,
// and no marlo-render started by one, can read or write the real user's settings
// and presets. Tests that look at those files make their own TempUserHome on top.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace
{
class IsolatedHome
{
public:
    IsolatedHome()
    {
        const char* tmp = std::getenv ("TMPDIR");
        std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/marlo-test-home-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort(); // better no tests than tests in the real home
        folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
        // Every web address Marlo would reach points at a closed local port (discard);
        // tests that talk to a server set their own.
        ::setenv ("MARLO_WEB_ROOT", "http://127.0.0.1:9", 1);
    }

    ~IsolatedHome()
    {
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

private:
    std::string folder;
};

const IsolatedHome isolatedHome;
} // namespace
