// The setup road as the client runs it: the state container's setup and core
// actions with their ports on the cells, over a real database and the real
// stand-in core in a temporary home. Nothing is wired by hand but the core
// controller and the file layout.

#include "app/database/database.h"
#include "app/database/rules_dao.h"
#include "app/managers/core_manager.h"
#include "app/store/state_container.h"
#include "app/views/config/network_settings_model.h"
#include "app/views/dashboard/live_cards.h"
#include "tests/setup/setup_harness.h"

#include <QCoro/QCoroFuture>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace brisel {
namespace {

using test::await;
using test::readWhole;

class ContainerRoad : public test::SetupRoad {
  protected:
    void TearDown() override {
        if (service) {
            EXPECT_TRUE(test::settle(service->close()));
            test::drainPostedEvents();
        }
        container.reset();
        if (database) {
            test::finish((*database)->close());
            database.reset();
        }
        SetupRoad::TearDown();
    }

    void buildContainer() {
        build();
        database.emplace(db::Database::Options{home.filePath(QStringLiteral("home")).toStdString(), false});
        StateContainerHooks hooks;
        hooks.setupRoad.core = controller.get();
        hooks.setupRoad.paths = &appPath();
        hooks.setupRoad.timings = timings;
        hooks.setupRoad.notify = [this](const QString& text) { notices.push_back(text.toStdString()); };
        hooks.setupRoad.refreshProfile = [](Profile) -> QCoro::Task<std::optional<Profile>> {
            co_return std::nullopt;
        };
        hooks.setupState.getConfig = [this](std::int64_t id) { return controller->getConfig(id); };
        hooks.transient.fetchProviders = []() -> QCoro::Task<std::vector<ExternalProvider>> { co_return {}; };
        Config config;
        container = std::make_unique<StateContainer>(AppState::initial(Brightness::light, 10), config,
                                                     **database, std::move(hooks));
        auto writing = container->profiles().setAndReorder({*state.profile});
        EXPECT_NO_THROW(await([](PendingWrite w) -> QCoro::Task<void> { co_await w; }(std::move(writing))));
        container->settings().currentProfileId.set(state.profile->id);
    }

    std::optional<Installed<db::Database>> database;
    std::unique_ptr<StateContainer> container;
    std::vector<std::string> notices;
};

TEST_F(ContainerRoad, TheCellsCarryASetupAndItsRepeat) {
    buildContainer();
    await(container->coreAction().startCore());
    ASSERT_EQ(container->transient().coreStatus.value(), CoreStatus::connected);

    // The parsed configuration, as the core reads the profile's file.
    const TandrelConfig parsed = await(container->setupState().readTandrelConfig(state.profile->id));
    ASSERT_EQ(parsed.proxies.size(), 1u);
    EXPECT_EQ(parsed.proxies[0].name, "node-a");
    ASSERT_EQ(parsed.proxyGroups.size(), 1u);
    EXPECT_EQ(parsed.proxyGroups[0].name, "Proxy");

    const std::int64_t checks = container->transient().checkIpNum.value();
    await(container->setupAction().applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_TRUE(readWhole(configPath()).contains("node-a"));
    EXPECT_NE(container->transient().checkIpNum.value(), checks);

    // The same inputs: generated and compared, nothing written or sent.
    ASSERT_TRUE(QFile::remove(configPath()));
    await(container->setupAction().applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 1);
    EXPECT_FALSE(QFile::exists(configPath()));

    // An added rule in the database reaches the next setup's inputs.
    Rule rule = Rule::parse("DOMAIN,added.example,DIRECT");
    ASSERT_TRUE(test::finish((*database)->rulesDao().putProfileAddedRule(state.profile->id, rule)));
    await(container->setupAction().applyProfile());
    EXPECT_EQ(handler->count("setupConfig"), 2);
    EXPECT_TRUE(readWhole(configPath()).contains("added.example"));
    EXPECT_TRUE(notices.empty()) << notices.front();
}

TEST_F(ContainerRoad, SwitchingOnAndOffMovesTheRunningCells) {
    buildContainer();
    await(container->coreAction().startCore());
    container->transient().init.set(true);
    SetupStateCells& cells = container->setupState();
    QSignalSpy proxy(&cells.proxyState, &CellBase::changed);
    await(container->setupAction().setRunning(true));
    EXPECT_TRUE(cells.isStart.value());
    EXPECT_TRUE(cells.proxyState.value().isStart);
    EXPECT_TRUE(container->viewState().trayState.value().isStart);
    // The forced push follows the debounce.
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 1; }));
    await(container->setupAction().setRunning(false));
    EXPECT_FALSE(cells.isStart.value());
    EXPECT_FALSE(container->transient().runTime.value());
    EXPECT_EQ(proxy.count(), 2);
    EXPECT_EQ(handler->count("startListener"), 1);
    EXPECT_EQ(handler->count("stopListener"), 1);
    EXPECT_TRUE(notices.empty()) << notices.front();
}

TEST_F(ContainerRoad, TheDashboardsModeAndQuickFlipsReachTheRunningCoreOnceAfterTheDebounce) {
    timings.debounce = std::chrono::milliseconds(200);
    buildContainer();
    await(container->coreAction().startCore());
    ASSERT_EQ(container->transient().coreStatus.value(), CoreStatus::connected);
    // The core manager as the shell wires it.
    CoreManagerPort port;
    port.updateConfigDebounce = [this] { container->setupAction().updateConfigDebounce(); };
    CoreManager manager(nullptr, port);
    manager.followUpdateParams(container->setupState().updateParams);

    // The mode card, then the TUN card's switch and its sheet's row in turn,
    // all within one debounce period.
    LiveCardsModel cards(container.get());
    NetworkSettingsModel card(&container->settings());
    NetworkSettingsModel sheet(&container->settings());
    const bool tun = card.tunEnable();
    cards.setMode(QStringLiteral("global"));
    card.setTunEnable(!tun);
    EXPECT_EQ(sheet.tunEnable(), !tun);
    sheet.setTunEnable(tun);
    card.setTunEnable(!tun);
    sheet.setTunEnable(tun);
    EXPECT_EQ(cards.mode(), QStringLiteral("global"));
    EXPECT_EQ(handler->count("updateConfig"), 0);

    ASSERT_TRUE(test::waitFor([&] { return handler->count("updateConfig") == 1; }));
    const std::optional<Json> sent = handler->lastArguments("updateConfig");
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->value("mode", std::string()), "global");
    EXPECT_EQ(sent->at("tun").value("enable", true), tun);
    // A round trip after it: the debouncer sent nothing more.
    await(controller->getConnections());
    EXPECT_EQ(handler->count("updateConfig"), 1);
    EXPECT_TRUE(notices.empty()) << notices.front();
}

}  // namespace
}  // namespace brisel
