// TUN authorisation on the setup road: the real helper program on a port of
// the test, the elevation command set to a script of the test, the
// stand-in core started directly or through the helper.

#include "app/common/system.h"
#include "tests/setup/setup_harness.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::kCoreStartBudget;
using test::readWhole;
using test::SetupRoad;
using test::TestElevation;

// The TUN switch of a generated configuration.
std::optional<bool> tunEnable(const QByteArray& yaml) {
    const qsizetype block = yaml.indexOf("\ntun:\n");
    if (block < 0) return std::nullopt;
    const qsizetype key = yaml.indexOf("\n  enable: ", block + 5);
    if (key < 0) return std::nullopt;
    return yaml.mid(key + 11, 4) == "true";
}

class TunRoad : public SetupRoad {
  protected:
    void prepare(TestElevation::Mode mode) {
        elevation = std::make_unique<TestElevation>(mode);
        state.options.tun.enable = true;
        // The helper answers a start once it has hashed and copied the core
        // and started it: seconds for a sanitizer build on a busy machine.
        build(elevation->port, elevation->secretFile, kCoreStartBudget);
        SystemOptions options;
        options.elevation.command = {elevation->script};
        options.helperPath = test::helperProgramPath();
        SystemHooks hooks;
        hooks.readiness = [this](bool logFailure, std::optional<std::chrono::milliseconds> timeout) {
            return helper->readiness(logFailure, timeout);
        };
        system = std::make_unique<System>(options, hooks);
        state.authorizeCore = [this] { return system->authorizeCore(); };
    }

    void TearDown() override {
        SetupRoad::TearDown();
        // The helpers go after the core they started.
        runningHelper.reset();
        elevation.reset();
    }

    std::optional<test::HelperProcess> runningHelper;
    std::unique_ptr<TestElevation> elevation;
    std::unique_ptr<System> system;
};

TEST_F(TunRoad, AReadyHelperAuthorisesTunAtOnce) {
    prepare(TestElevation::Mode::decline);
    runningHelper.emplace(elevation->port, elevation->secretFile);
    ASSERT_TRUE(
        test::waitFor([&] { return await(helper->readiness(false)) == HelperServiceReadiness::ready; }, 20s));
    startCore();
    EXPECT_EQ(test::parentOf(static_cast<pid_t>(corePid())),
              static_cast<pid_t>(runningHelper->process.processId()));
    await(setup->applyProfile());
    EXPECT_EQ(state.tun, TunAuthorizationState::authorized);
    EXPECT_EQ(tunEnable(readWhole(configPath())), std::optional<bool>(true));
    EXPECT_TRUE(elevation->calls().isEmpty());
}

TEST_F(TunRoad, AMissingHelperIsInstalledAndTheCoreRestartsThroughIt) {
    prepare(TestElevation::Mode::startHelper);
    startCore();
    EXPECT_EQ(test::parentOf(static_cast<pid_t>(corePid())), ::getpid());
    // Installs the helper and starts the core again through it.
    await(setup->applyProfile(), kCoreStartBudget);
    EXPECT_EQ(elevation->calls(), QStringList{test::helperProgramPath() + QStringLiteral(" install")});
    EXPECT_EQ(state.tun, TunAuthorizationState::authorized);
    EXPECT_EQ(handler->count("(restart)"), 1);
    // The setup handed off: the only push is the restart's, with TUN on.
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_EQ(tunEnable(readWhole(configPath())), std::optional<bool>(true));
    EXPECT_EQ(test::parentOf(static_cast<pid_t>(corePid())), elevation->helperPid());
}

TEST_F(TunRoad, ADeclinedPromptLeavesTunOffForTheRun) {
    prepare(TestElevation::Mode::decline);
    startCore();
    await(setup->applyProfile());
    EXPECT_EQ(state.tun, TunAuthorizationState::unauthorized);
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_EQ(tunEnable(readWhole(configPath())), std::optional<bool>(false));
    await(setup->applyProfile(true));
    await(setup->updateConfig());
    EXPECT_EQ(elevation->calls().size(), 1);  // no second prompt
    EXPECT_EQ(handler->count("updateConfig"), 1);
    EXPECT_TRUE(state.notices.empty()) << state.notices.front();
}

}  // namespace
}  // namespace brisel
