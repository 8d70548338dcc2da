// Applying a profile over the real stand-in core in a temporary home: what
// is written to config.yaml, what reaches the core, and when nothing does.

#include "app/core/profile_setup.h"
#include "app/net/request.h"
#include "app/profile_io/profile_files.h"
#include "net_standin/http_server.h"
#include "tests/setup/setup_harness.h"

#include <QFileDevice>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::readWhole;
using test::SetupRoad;

Rule ruleOf(const std::string& text) { return Rule::parse(text); }

// The match is on the end of the reply, to the letter: "proxy-providers is empty" passes, while
// the full stop in "is empty." makes it a refusal.
TEST(ConfigReply, EmptyOrEndingInIsEmptyPasses) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},           {"proxy-providers is empty", true},  {"is empty", true},
        {"is empty.", false}, {"rules[0]: unknown target", false},
    };
    for (const auto& [reply, accepted] : cases) EXPECT_EQ(configReplyAccepted(reply), accepted) << reply;
}

TEST_F(SetupRoad, AnUnforcedRepeatWritesAndSendsNothing) {
    build();
    startCore();
    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    // Kept to compare byte for byte with the forced run below, which must generate the same text
    // from the same input.
    const QByteArray first = readWhole(configPath());
    EXPECT_TRUE(first.contains("node-a"));
    // Readable by this user only: it holds the nodes' credentials.
    EXPECT_EQ(QFile::permissions(configPath()), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_TRUE(setup->lastConfigHash().has_value());
    EXPECT_EQ(state.ipChecks, 1);
    EXPECT_EQ(state.afterSetups, 1);
    // One run switches the loading mark on and off exactly once.
    EXPECT_EQ(state.loading, (std::vector<bool>{true, false}));

    // With the file gone, a second write would bring it back, so its absence proves that the
    // repeat stopped before writing.
    ASSERT_TRUE(QFile::remove(configPath()));
    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_FALSE(QFile::exists(configPath()));
    EXPECT_EQ(state.ipChecks, 1);

    // Force skips the comparison with the last hash: the file returns and the send count goes from
    // 1 to 2.
    await(setup->applyProfile(/*force=*/true));
    EXPECT_EQ(handler->count("setupConfig"), 2);
    EXPECT_EQ(readWhole(configPath()), first);
    EXPECT_TRUE(state.notices.empty());
}

TEST_F(SetupRoad, ARefusedReplyIsShownAndKeepsTheLastHash) {
    build();
    startCore();
    await(setup->applyProfile());
    // The hash of the last configuration the core accepted, which the refused one must not
    // replace.
    const auto accepted = setup->lastConfigHash();
    ASSERT_TRUE(accepted);

    // A rule that names no group: the core refuses the configuration.
    state.setupStateTemplate.addedRules = {ruleOf("DOMAIN,bad.example,NoSuchGroup")};
    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 2);
    ASSERT_EQ(state.notices.size(), 1u);
    EXPECT_NE(state.notices[0].find("unknown target"), std::string::npos) << state.notices[0];
    EXPECT_EQ(setup->lastConfigHash(), accepted);
    // The file is written although the core refuses it, so config.yaml can be newer than what
    // lastConfigHash() stands for.
    EXPECT_TRUE(readWhole(configPath()).contains("bad.example"));

    // Not accepted, so the same configuration is pushed again unforced.
    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 3);
    EXPECT_EQ(state.notices.size(), 2u);

    // Replaces the bad rule. The notices staying at 2 while the hash moves shows that this push
    // was accepted.
    state.setupStateTemplate.addedRules = {ruleOf("DOMAIN,good.example,Proxy")};
    await(setup->applyProfile());
    EXPECT_EQ(state.notices.size(), 2u);
    EXPECT_NE(setup->lastConfigHash(), accepted);
    EXPECT_TRUE(readWhole(configPath()).contains("good.example"));
}

TEST_F(SetupRoad, WithoutAProfileTheEmptyConfigurationIsPushedOnce) {
    state.profile.reset();
    build();
    startCore();
    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    // There is no profile to read, so the core is not asked for one.
    EXPECT_EQ(handler->count("getConfig"), 0);
    // Checked apart from the content, because readWhole() returns nothing for a missing file too.
    EXPECT_TRUE(QFile::exists(configPath()));
    EXPECT_TRUE(readWhole(configPath()).isEmpty());
    // The optional must hold a value. No value would mean that nothing was accepted yet, and the
    // unforced repeat below would not count as one.
    EXPECT_EQ(setup->lastConfigHash(), std::optional<std::string>(""));

    await(setup->applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    await(setup->applyProfile(true));
    EXPECT_EQ(handler->count("setupConfig"), 2);
}

TEST_F(SetupRoad, AMissingProfileFileIsDownloadedAgainFirst) {
    net_standin::HttpServer server;
    server.route("GET", "/sub", [](const auto&) {
        return net_standin::Reply::text(200, test::profileYaml().toStdString());
    });
    Request request;
    // Removes the file that SetUp wrote, so the download is the one source left for the profile.
    ASSERT_TRUE(QFile::remove(appPath().getProfilePath(std::int64_t{101})));
    state.profile->url = server.baseUrl() + "/sub";
    build();
    ProfileFiles files(*controller, request, appPath());
    setup.reset();
    // The local variable hides the member function of the same name, even in its own initialiser,
    // so this-> is needed.
    SetupActionPorts ports = this->ports();
    ports.refreshProfile = [&files](Profile profile) {
        return files.checkAndUpdateAndCopy(std::move(profile));
    };
    setup = std::make_unique<SetupAction>(*controller, appPath(), ports, timings);
    startCore();

    await(setup->applyProfile());
    EXPECT_TRUE(state.notices.empty()) << state.notices.front();
    // Equal to what the server sent, so the profile was stored as downloaded and without changes.
    EXPECT_EQ(readWhole(appPath().getProfilePath(std::int64_t{101})), test::profileYaml());
    ASSERT_TRUE(state.profile->lastUpdateDate.has_value());  // the refreshed profile was stored
    EXPECT_TRUE(readWhole(configPath()).contains("node-a"));

    // Without a URL and without a file, the core's reading fails the setup.
    ASSERT_TRUE(QFile::remove(appPath().getProfilePath(std::int64_t{101})));
    state.profile->url.clear();
    // Here the task itself ends with an error, unlike a refused configuration, which ends normally
    // and leaves a notice.
    const std::string failure = test::failureOf(setup->applyProfile(true));
    EXPECT_FALSE(failure.empty());
}

TEST_F(SetupRoad, AScriptOverwriteChangesTheConfiguration) {
    build();
    startCore();
    Script script = Script::create("mode");
    // unshift puts the rule at the front of the list, ahead of the MATCH rule that would catch
    // everything before it.
    script = script.save(
        "function main(config) { config['rules'].unshift('DOMAIN,script.example,DIRECT'); return config; }");
    // The type selects the script and the next field supplies it; both are read again on each
    // setup.
    state.setupStateTemplate.overwriteType = OverwriteType::script;
    state.setupStateTemplate.script = script;
    await(setup->applyProfile());
    EXPECT_TRUE(state.notices.empty()) << state.notices.front();
    EXPECT_TRUE(readWhole(configPath()).contains("DOMAIN,script.example,DIRECT"));

    // A script whose file is gone behaves like no overwrite at all.
    ASSERT_TRUE(QFile::remove(script.path()));
    // Not forced: without the script's rule the generated configuration differs from the last one,
    // and that alone gets it written.
    await(setup->applyProfile());
    EXPECT_FALSE(readWhole(configPath()).contains("script.example"));
    EXPECT_TRUE(readWhole(configPath()).contains("node-a"));
}

// No core is started. The effects are checked right after each call, so they have to happen before
// changeMode() returns.
TEST_F(SetupRoad, ChangingTheModeSelectsGlobalOnlyForGlobal) {
    build();
    state.profile->currentGroupName = "Proxy";
    setup->changeMode(Mode::rule);
    EXPECT_EQ(state.options.mode, Mode::rule);
    EXPECT_EQ(state.profile->currentGroupName, std::optional<std::string>("Proxy"));
    setup->changeMode(Mode::global);
    EXPECT_EQ(state.options.mode, Mode::global);
    EXPECT_EQ(state.profile->currentGroupName, std::optional<std::string>("GLOBAL"));
    // Leaving global mode does not bring the old group back: the name goes Proxy, GLOBAL, GLOBAL
    // over the last three checks.
    setup->changeMode(Mode::direct);
    EXPECT_EQ(state.options.mode, Mode::direct);
    EXPECT_EQ(state.profile->currentGroupName, std::optional<std::string>("GLOBAL"));
}

TEST_F(SetupRoad, AFullSetupWaitsForTheEndOfStartUp) {
    build();
    startCore();
    int cleared = 0;
    setup.reset();
    SetupActionPorts ports = this->ports();
    ports.clearProfileViews = [&cleared] { ++cleared; };
    setup = std::make_unique<SetupAction>(*controller, appPath(), ports, timings);
    state.initialised = false;
    setup->fullSetup();
    // Gives work that was merely postponed a chance to run, so the zeros below mean that the
    // request was dropped.
    EXPECT_TRUE(test::drainPostedEvents());
    EXPECT_EQ(cleared, 0);
    EXPECT_EQ(handler->count("getConfig"), 0);

    state.initialised = true;
    setup->fullSetup();
    // The views are cleared before fullSetup() returns, while the setup itself goes on in the
    // background.
    EXPECT_EQ(cleared, 1);
    // fullSetup() is not awaited, so the test watches the count. It rises when the call is sent,
    // perhaps before the core has answered.
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 1; }));
    await(setup->applyProfile());  // queued behind it: nothing new to push
    EXPECT_EQ(handler->count("setupConfig"), 1);
}

TEST_F(SetupRoad, LiveSettingsGoAsAnUpdate) {
    build();
    startCore();
    // A free port, since the running core is told to use it.
    state.options.mixedPort = test::freePort();
    await(setup->updateConfig());
    EXPECT_EQ(handler->count("updateConfig"), 1);
    EXPECT_EQ(state.ipChecks, 1);
    EXPECT_TRUE(state.notices.empty()) << state.notices.front();

    // Debounced: a burst sends one update.
    const int before = handler->count("updateConfig");
    setup->updateConfigDebounce();
    setup->updateConfigDebounce();
    setup->updateConfigDebounce();
    ASSERT_TRUE(test::waitFor([&] { return handler->count("updateConfig") == before + 1; }));
    await(setup->applyProfile(true));  // later than the debounce: no second update came
    EXPECT_EQ(handler->count("updateConfig"), before + 1);
}

}  // namespace
}  // namespace brisel
