// The proxy and group actions against the real stand-in core: the group
// refresh with its retries and failures, a burst of picks, closing or
// resetting connections, the core's refusal, the profile's view state and
// updating an external provider.

#include "app/providers/actions/proxies_action.h"

#include "app/common/debounce.h"
#include "app/core/core_errors.h"
#include "app/providers/actions/action_errors.h"
#include "tests/actions/core_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::failureOf;
using test::waitFor;

// The ads rule provider points at a relative file. The provider test writes that file into the
// app's home directory after this profile is loaded and before the update that it expects to
// succeed.
const char* const kWithProvider = R"(proxies:
  - {name: "a", type: socks5, server: 127.0.0.1, port: 1}
  - {name: "b", type: http, server: 127.0.0.1, port: 2}
proxy-groups:
  - {name: "Proxy", type: select, proxies: ["a", "b", DIRECT]}
rule-providers:
  ads: {type: file, behavior: domain, path: ./ads.yaml}
rules:
  - MATCH,Proxy
)";

// Hands the action a context made of closures over the fixture's own members, so a test sees each
// write of the action as a counter or a stored value, while the core behind it is the one
// CoreFixture runs.
class ProxiesActionTest : public test::CoreFixture {
  protected:
    // Builds a new action and drops the one before it, so a reference from an earlier call is dead
    // after the next one. The context takes a bare pointer to the core as it is at this moment, so
    // the core has to exist by now and outlive the action.
    ProxiesAction& make() {
        ProxiesActionContext context;
        context.settings = settings.port();
        context.currentProfile = [this] { return current; };
        context.putProfile = [this](const Profile& p) {
            current = p;
            ++profileWrites;
        };
        context.setGroups = [this](std::vector<Group> g) {
            groups = std::move(g);
            ++groupWrites;
        };
        context.delayMap = [] { return CoreDelayMap{}; };
        context.addCheckIp = [this] { ++checkIp; };
        context.setProvider = [this](const ExternalProvider& p) { providers.push_back(p); };
        // Keeps only the latest flag for each key. A test that reads the map afterwards sees the
        // state the update ended in, not that the flag was raised in between.
        context.setUpdating = [this](const std::string& key, bool on) { updating[key] = on; };
        context.core = core.get();
        context.debouncer = &keyed;
        // The retries run in real time, so a short wait keeps the tests that go through all three
        // attempts quick.
        context.retryDelay = 100ms;
        action = std::make_unique<ProxiesAction>(std::move(context));
        return *action;
    }

    std::vector<std::string> groupNames() const {
        std::vector<std::string> names;
        for (const Group& g : groups) {
            names.push_back(g.name);
        }
        return names;
    }

    // Asks the core itself and not the groups member, so a test learns what the core has chosen
    // even when the action has not refreshed the groups. The result is nullopt when no group has
    // that name.
    std::optional<std::string> selected(const std::string& group) {
        for (const Group& g : await(coreController().getProxiesGroups("", {}, {}, ProxiesSortType::none))) {
            if (g.name == group) {
                return g.now;
            }
        }
        return std::nullopt;
    }

    test::HeldSettings settings;
    std::optional<Profile> current;
    // Starts with one placeholder group, so finding the list empty later proves that the action
    // wrote an empty list and did not just leave it alone.
    std::vector<Group> groups{Group{}};
    int groupWrites = 0;
    int profileWrites = 0;
    int checkIp = 0;
    std::vector<ExternalProvider> providers;
    std::map<std::string, bool> updating;
    Debouncer keyed{100ms};
    // Declared last and so destroyed first: the debouncer, the settings and the members its
    // closures write to are still there while the action goes.
    std::unique_ptr<ProxiesAction> action;
};

TEST_F(ProxiesActionTest, GroupsArriveAfterTheCoreReportedNoneTwice) {
    load(1, test::kSmallProfile);
    // The two optionals say different things. An empty outer one lets the core answer for itself;
    // a set outer one replaces the answer, and an empty inner one then means an answer without
    // data. Here calls 1 and 2 are replaced and call 3 reaches the core.
    handler->answerInstead = [](CoreMethod method, int call) -> std::optional<std::optional<Json>> {
        if (method == CoreMethod::getProxies && call < 3) {
            return std::optional<Json>();  // no proxies yet
        }
        return std::nullopt;
    };
    test::LogCapture log;
    await(make().updateGroups());
    EXPECT_EQ(handler->count(CoreMethod::getProxies), 3);
    // The two empty answers are not passed on: the groups are written once, after the third call,
    // so a user interface fed from them would not flicker through an empty list.
    EXPECT_EQ(groupWrites, 1);
    const auto names = groupNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "Proxy"), names.end());
    EXPECT_EQ(log.count(QStringLiteral("updateGroups error")), 0);
}

// The attempts are bounded: after the third empty answer the action gives up and writes the empty
// list once. An empty answer is a valid outcome here, unlike the thrown failure in the next test,
// so nothing is logged as an error.
TEST_F(ProxiesActionTest, ACoreThatNeverReportsGroupsLeavesThemEmptyWithoutAnError) {
    handler->answerInstead = [](CoreMethod method, int) -> std::optional<std::optional<Json>> {
        if (method == CoreMethod::getProxies) {
            return std::optional<Json>();
        }
        return std::nullopt;
    };
    test::LogCapture log;
    await(make().updateGroups());
    EXPECT_EQ(handler->count(CoreMethod::getProxies), 3);
    EXPECT_TRUE(groups.empty());
    EXPECT_EQ(groupWrites, 1);
    EXPECT_EQ(log.count(QStringLiteral("updateGroups error")), 0);
}

TEST_F(ProxiesActionTest, AFailedRefreshEmptiesTheGroupsAtItsLevel) {
    load(1, test::kSmallProfile);
    ProxiesAction& proxies = make();
    {
        // Another failure: a warning.
        handler->answerInstead = [](CoreMethod method, int) -> std::optional<std::optional<Json>> {
            if (method == CoreMethod::getProxies) {
                throw std::runtime_error("snapshot unreadable");
            }
            return std::nullopt;
        };
        test::LogCapture log;
        await(proxies.updateGroups());
        EXPECT_TRUE(groups.empty());
        EXPECT_EQ(log.count(LogLevel::warning, QStringLiteral("updateGroups error: ")), 1);
        EXPECT_EQ(handler->count(CoreMethod::getProxies), 1);  // no retry after a failure
    }
    // Puts the core's own answers back. The groups must fill again here, or finding them empty
    // after the next failure would prove nothing.
    handler->answerInstead = nullptr;
    await(proxies.updateGroups());
    ASSERT_FALSE(groups.empty());
    {
        // A disconnected core: a debug line.
        await(coreController().close());
        // Capturing starts after the core has closed, so lines logged by the closing itself cannot
        // enter the count.
        test::LogCapture log;
        await(proxies.updateGroups());
        EXPECT_TRUE(groups.empty());
        EXPECT_EQ(log.count(LogLevel::debug, QStringLiteral("updateGroups error: ")), 1);
    }
}

TEST_F(ProxiesActionTest, ABurstOfPicksSendsTheLastOneThenRefreshesOnce) {
    load(1, test::kSmallProfile);
    ProxiesAction& proxies = make();
    // The loop does not return to the event loop between picks, so no timer can fire halfway. Each
    // call replaces the pending one, and of the five picks only the last, b, goes to the core once
    // the 100 ms have passed.
    for (const char* pick : {"b", "DIRECT", "a", "DIRECT", "b"}) {
        proxies.changeProxyDebounce("Proxy", pick);
    }
    // The refresh comes after the change has been sent, so its group write marks the end of the
    // whole chain and the counts below are final.
    ASSERT_TRUE(waitFor([&] { return groupWrites == 1; }));
    EXPECT_EQ(handler->count(CoreMethod::changeProxy), 1);
    EXPECT_EQ(handler->count(CoreMethod::getProxies), 1);
    EXPECT_EQ(selected("Proxy"), std::optional<std::string>("b"));
    EXPECT_EQ(checkIp, 1);
    // No further refresh is waiting under this tag, so the single getProxies call counted above is
    // not merely the first of two.
    EXPECT_FALSE(keyed.isPending(FunctionTag::updateGroups));
}

TEST_F(ProxiesActionTest, AProxyChangeClosesOrResetsConnectionsAsSet) {
    load(1, test::kSmallProfile);
    ProxiesAction& proxies = make();
    settings.config.appSettingProps.closeConnections = true;
    await(proxies.changeProxy("Proxy", "a"));
    EXPECT_EQ(handler->count(CoreMethod::closeConnections), 1);
    EXPECT_EQ(handler->count(CoreMethod::resetConnections), 0);
    EXPECT_EQ(checkIp, 1);
    // The setting is flipped under the same action, which shows that it is read at each change and
    // not kept from construction. The counts add up over the test: closing stays at 1 while
    // resetting goes from 0 to 1.
    settings.config.appSettingProps.closeConnections = false;
    await(proxies.changeProxy("Other", "a"));
    EXPECT_EQ(handler->count(CoreMethod::closeConnections), 1);
    EXPECT_EQ(handler->count(CoreMethod::resetConnections), 1);
    EXPECT_EQ(checkIp, 2);
    EXPECT_EQ(selected("Other"), std::optional<std::string>("a"));
}

TEST_F(ProxiesActionTest, ACoreRefusalFailsWithTheCoresText) {
    load(1, test::kSmallProfile);
    ProxiesAction& proxies = make();
    EXPECT_EQ(failureOf(proxies.changeProxy("Proxy", "nowhere")), "proxy nowhere is not in group Proxy");
    // Counts cannot be negative, so a sum of 0 means neither happened: a refused change leaves the
    // open connections alone and asks for no new IP check.
    EXPECT_EQ(handler->count(CoreMethod::closeConnections) + handler->count(CoreMethod::resetConnections), 0);
    EXPECT_EQ(checkIp, 0);
}

TEST_F(ProxiesActionTest, TheOpenTabIsWrittenOnlyWhenItChangesAndTheUnfoldedGroupsAlways) {
    ProxiesAction& proxies = make();
    proxies.updateCurrentGroupName("Proxy");
    proxies.updateCurrentUnfoldSet({});
    EXPECT_EQ(profileWrites, 0);  // no current profile

    current = Profile::normal(std::string("Mine"));
    proxies.updateCurrentGroupName("Proxy");
    proxies.updateCurrentGroupName("Proxy");
    EXPECT_EQ(profileWrites, 1);
    EXPECT_EQ(current->currentGroupName, std::optional<std::string>("Proxy"));
    OrderedSet<std::string> unfolded;
    unfolded.insert("Proxy");
    proxies.updateCurrentUnfoldSet(unfolded);
    proxies.updateCurrentUnfoldSet(unfolded);
    // One write came from the tab name and two from the unfolded set, although the same set was
    // passed twice: only the tab name is compared with the stored value first.
    EXPECT_EQ(profileWrites, 3);
    EXPECT_EQ(current->unfoldSet, unfolded);
}

TEST_F(ProxiesActionTest, UpdatingAProviderClearsItsFlagOnEveryOutcome) {
    load(1, kWithProvider);
    ProxiesAction& proxies = make();
    ExternalProvider unknown;
    unknown.name = "missing";
    // A provider the core does not know comes back as a message in the result, not as a failed
    // task, and no provider is handed on. The flag's key is the name with provider_ in front.
    EXPECT_EQ(await(proxies.updateProvider(unknown)), "provider missing not found");
    EXPECT_TRUE(providers.empty());
    EXPECT_EQ(updating["provider_missing"], false);

    ExternalProvider ads;
    ads.name = "ads";
    QFile list(appPath().homeDirPath() + QStringLiteral("/ads.yaml"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("payload:\n  - example.com\n");
    // Closing flushes what QFile still buffers. Without it the core could read a file that is
    // empty or cut short.
    list.close();
    EXPECT_EQ(await(proxies.updateProvider(ads)), "");
    ASSERT_EQ(providers.size(), 1u);
    EXPECT_EQ(providers[0].name, "ads");
    EXPECT_EQ(updating["provider_ads"], false);

    // The third outcome: with the core closed the task itself fails, and the flag still has to
    // come down.
    await(coreController().close());
    EXPECT_NE(failureOf(proxies.updateProvider(ads)), "");
    EXPECT_EQ(updating["provider_ads"], false);
}

}  // namespace
}  // namespace brisel
