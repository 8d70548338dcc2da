// The shipped program's command line, run as a process.

#include "tests/helper/helper_harness.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brisel::helper {
namespace {

const std::filesystem::path kProgram =
    std::filesystem::path(brisel::test::programFile("")) / "BriselHelperService";

TEST(HelperCommandLine, RefusesUnknownCommandsWithExactTexts) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Names are matched by case, and the name is judged before the number of arguments: foo bar is
    // an unknown command, while install now is one too many. An empty argument still counts as a
    // command. The byte FF is not valid UTF-8 and is printed as the replacement character, EF BF
    // BD.
    const Case cases[] = {
        {{"Install"}, "Error: unknown helper command: Install\n"},
        {{"foo", "bar"}, "Error: unknown helper command: foo\n"},
        {{"install", "now"}, "Error: helper accepts at most one command\n"},
        {{"uninstall", "x"}, "Error: helper accepts at most one command\n"},
        {{""}, "Error: unknown helper command: \n"},
        {{"inst\xFFll"}, "Error: unknown helper command: inst\xEF\xBF\xBDll\n"},
    };
    for (const auto& c : cases) {
        const auto result = test::runProgram(kProgram, c.args);
        EXPECT_EQ(result.exitStatus, 1) << c.args.front();
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
}

TEST(HelperCommandLine, InstallAndUninstallNeedTheServiceManager) {
    // This folder exists when systemd is the running init system, and there a real installation
    // would be attempted.
    if (std::filesystem::is_directory("/run/systemd/system"))
        GTEST_SKIP() << "systemd runs here; installing would change the machine";
    for (const std::string command : {"install", "uninstall"}) {
        const auto result = test::runProgram(kProgram, {command});
        EXPECT_EQ(result.exitStatus, 1);
        // Only the beginning is compared, so whatever follows the cause is left open.
        EXPECT_EQ(result.err.rfind(
                      "Error: open Windows service manager\n\nCaused by:\n    systemd is not running", 0),
                  0u)
            << result.err;
    }
}

TEST(HelperCommandLine, TheServiceEndsWithStatusOneWhenItCannotRun) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string err;
    };
    // 70000 lies above 65535, the highest port, and soon is not a number. Both messages quote the
    // value as it was given.
    const Case cases[] = {
        {{{"BRISEL_HELPER_PORT", "70000"}}, "Error: invalid BRISEL_HELPER_PORT: 70000\n"},
        {{{"BRISEL_HELPER_READ_TIMEOUT_MS", "soon"}}, "Error: invalid BRISEL_HELPER_READ_TIMEOUT_MS: soon\n"},
        // Listening works, but the report that it runs cannot be made: the
        // service stops without printing anything.
        {{{"BRISEL_HELPER_PORT", "0"}, {"NOTIFY_SOCKET", "/nonexistent/notify"}}, ""},
    };
    for (const auto& c : cases) {
        // The variables are set in the test process for the child to inherit. They are removed
        // right after the run, before the checks, so no case sees those of another.
        for (const auto& [name, value] : c.env) ::setenv(name.c_str(), value.c_str(), 1);
        const auto result = test::runProgram(kProgram, {});
        for (const auto& [name, value] : c.env) ::unsetenv(name.c_str());
        EXPECT_EQ(result.exitStatus, 1) << c.err;
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
}  // namespace brisel::helper
