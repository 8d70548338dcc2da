// The actions as members of the state container built by the global state,
// against the stand-in core and a loopback subscription server: their cells,
// the dialog broker and the loading flags are the container's own, and the
// settings reach the preferences store through the one delayed save.

#include "app/common/crypto/settings_secrets.h"
#include "app/core/profile_setup.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/prefs/preferences.h"
#include "app/store/global_state.h"
#include "net_standin/http_server.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/profile_setup_road.h"
#include "tests/support/scripted_dialog_host.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using net_standin::Reply;
using test::await;
using test::waitFor;

class ContainerActionsTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        test::CoreFixture::SetUp();
        server.route("GET", "/sub", [](const net_standin::Request&) {
            Reply reply = Reply::text(200, test::kSmallProfile);
            reply.withHeader("Content-Disposition", "attachment; filename=\"Work.yaml\"");
            return reply;
        });
        GlobalState& state = services->globalState();
        host = std::make_unique<test::ScriptedDialogHost>(state.dialogs());
        container = await(state.init(10));
        ASSERT_NE(container, nullptr);
        // The actions are made on first use: they take these.
        ActionHooks& hooks = container->actionHooks();
        hooks.core = core.get();
        hooks.setRunning = [this](bool running, bool initialize) -> QCoro::Task<void> {
            switched.push_back({running, initialize});
            co_return;
        };
    }

    void TearDown() override {
        host.reset();
        test::CoreFixture::TearDown();
    }

    // The settings document as the preferences store's file holds it now.
    std::optional<Config> stored() const {
        const auto map = Preferences(Preferences::instance().path()).getConfigMap();
        if (!map) {
            return std::nullopt;
        }
        return Config::fromJson(openSettingsSecrets(*map));
    }

    net_standin::HttpServer server;
    std::unique_ptr<test::ScriptedDialogHost> host;
    StateContainer* container = nullptr;
    std::vector<std::pair<bool, bool>> switched;
};

TEST_F(ContainerActionsTest, ProfilesProxiesAndTheModeRunThroughTheContainersCells) {
    StateContainer& c = *container;
    // An add: the loading flag of the profiles list while it runs, the
    // profiles page, the first profile current.
    std::vector<bool> loading;
    auto flag = c.transient().loading.watch(LoadingTag::profiles);
    QObject::connect(flag.get(), &CellBase::changed, [&] { loading.push_back(flag->value()); });
    await(c.profilesAction().addProfileFormURL(QString::fromStdString(server.baseUrl() + "/sub")));
    ASSERT_EQ(c.profiles().value().size(), 1u);
    const Profile added = c.profiles().value().front();
    EXPECT_EQ(added.label, "Work.yaml");
    EXPECT_EQ(c.settings().currentProfileId.value(), added.id);
    EXPECT_EQ(c.currentProfile(), added);
    EXPECT_EQ(c.transient().currentPageLabel.value(), PageLabel::profiles);
    ASSERT_FALSE(loading.empty());
    EXPECT_TRUE(loading.front());
    ASSERT_TRUE(waitFor([&] { return !flag->value(); }));
    // The new current profile reaches the store through the delayed save.
    ASSERT_TRUE(waitFor([&] { return stored() && stored()->currentProfileId == added.id; }));

    // The core loads it; the groups reach the groups cell.
    ProfileSetupInput input;
    input.profileId = added.id;
    input.options.mixedPort = test::unusedPort();
    await(test::setupProfile(coreController(), appPath(), std::move(input)));
    await(c.proxiesAction().updateGroups());
    ASSERT_FALSE(c.transient().groups.value().empty());

    // A run of picks: one change for the last pick, remembered on the
    // profile in the database, then one refresh; the public-address check
    // is asked for.
    const std::int64_t checks = c.transient().checkIpNum.value();
    for (const char* pick : {"a", "DIRECT", "b"}) {
        c.proxiesAction().changeProxyDebounce("Proxy", pick);
        c.profilesAction().updateCurrentSelectedMap("Proxy", pick);
    }
    ASSERT_TRUE(waitFor([&] { return c.transient().checkIpNum.value() != checks; }));
    EXPECT_EQ(handler->count(CoreMethod::changeProxy), 1);
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("proxy-name"), "b");
    ASSERT_TRUE(c.currentProfile());
    EXPECT_EQ(*c.currentProfile()->selectedMap.find("Proxy"), "b");
    const int refreshes = handler->count(CoreMethod::getProxies);
    ASSERT_TRUE(waitFor([&] { return handler->count(CoreMethod::getProxies) > refreshes; }));
    const std::vector<Profile> rows = await([]() -> QCoro::Task<std::vector<Profile>> {
        auto reading = db::Database::instance().profilesDao().query().get();
        co_return co_await reading;
    }());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(*rows.front().selectedMap.find("Proxy"), "b");

    // The mode cycle changes the core options cell, and the store follows.
    c.commonAction().updateMode();
    EXPECT_EQ(c.settings().patchTandrelConfig.value().mode, Mode::global);
    ASSERT_TRUE(waitFor([&] { return stored() && stored()->patchTandrelConfig.mode == Mode::global; }));

    // The start button before start-up has finished asks for a forced setup.
    await(c.commonAction().toggleRunning());
    EXPECT_EQ(switched, (std::vector<std::pair<bool, bool>>{{true, true}}));

    // Deleting the only profile: no current profile, the proxy switched off.
    await(c.profilesAction().deleteProfile(added.id));
    EXPECT_TRUE(c.profiles().value().empty());
    EXPECT_EQ(c.settings().currentProfileId.value(), std::nullopt);
    EXPECT_FALSE(QFile::exists(appPath().getProfilePath(added.id)));
    EXPECT_EQ(switched.back(), std::make_pair(false, false));
}

TEST_F(ContainerActionsTest, DialogsAndFailuresGoThroughTheGlobalStatesBroker) {
    StateContainer& c = *container;
    // The update check the user asked for, with nothing newer: the broker's
    // message box.
    host->push(true);
    await(c.commonAction().checkUpdateResultHandle(std::nullopt, true));
    ASSERT_EQ(host->seen().size(), 1u);
    EXPECT_TRUE(host->seen()[0].message.contains(QStringLiteral("already the latest version")));

    // An add the core refuses: shown under "Add Profile", nothing stored.
    server.route("GET", "/bad",
                 [](const net_standin::Request&) { return Reply::text(200, "proxies: [not a proxy\n"); });
    host->push(true);
    await(c.profilesAction().addProfileFormURL(QString::fromStdString(server.baseUrl() + "/bad")));
    ASSERT_TRUE(waitFor([&] { return host->seen().size() == 2; }));
    EXPECT_EQ(host->seen()[1].title, QStringLiteral("Add Profile"));
    EXPECT_TRUE(c.profiles().value().empty());
    EXPECT_EQ(c.settings().currentProfileId.value(), std::nullopt);
    // The failure's box is shown without waiting for it: its answer and the
    // waiter's resumption come from the event loop, before the test ends.
    ASSERT_TRUE(waitFor([&] { return services->globalState().dialogs().pending().empty(); }));
    ASSERT_TRUE(test::drainPostedEvents());
}

TEST_F(ContainerActionsTest, ARefusedSettingsSaveIsLoggedAndMadeAgainAtTheNextChange) {
    StateContainer& c = *container;
    const QString file = Preferences::instance().path();
    c.settings().overrideDns.set(true);
    ASSERT_TRUE(waitFor([&] { return stored() && stored()->overrideDns; }));

    // A folder where the store's file goes: the store refuses the write.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/in-the-way"));
    test::LogCapture log;
    c.settings().appSetting.update([](const AppSettingProps& props) {
        AppSettingProps next = props;
        next.testUrl = "http://127.0.0.1/refused";
        return next;
    });
    ASSERT_TRUE(waitFor([&] { return c.storeAction().lastSaveFailure().has_value(); }));
    EXPECT_EQ(log.count(LogLevel::warning, QStringLiteral("savePreferences failed: ")), 1);

    // The store can write again: the next change saves both.
    ASSERT_TRUE(QDir(file).removeRecursively());
    c.settings().excludeSSIDs.set({"office"});
    ASSERT_TRUE(waitFor([&] { return stored().has_value(); }));
    EXPECT_FALSE(c.storeAction().lastSaveFailure().has_value());
    EXPECT_EQ(stored()->appSettingProps.testUrl, "http://127.0.0.1/refused");
    EXPECT_EQ(stored()->excludeSSIDs, std::vector<std::string>{"office"});

    // The save before hiding takes the same way.
    SystemAction& system = c.systemAction();
    c.settings().vpnSetting.update([](const VpnProps& props) { return props.copyWith({.ipv6 = true}); });
    await(system.handleClose(false));
    EXPECT_TRUE(stored()->vpnProps.ipv6);
}

}  // namespace
}  // namespace brisel
