// The setup road as the client runs it: the state container's setup and core
// actions with their ports on the cells, over a real database and the real
// stand-in core in a temporary home. Nothing is wired by hand but the core
// controller and the file layout.

#include "app/database/database.h"
#include "app/database/rules_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/managers/app_state_manager.h"
#include "app/managers/container_wiring.h"
#include "app/managers/core_manager.h"
#include "app/net/request.h"
#include "app/store/state_container.h"
#include "app/views/config/core_option_field.h"
#include "app/views/config/core_settings_models.h"
#include "app/views/config/network_settings_model.h"
#include "app/views/dashboard/dashboard_layout.h"
#include "app/views/dashboard/live_cards.h"
#include "net_standin/http_server.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/setup/setup_harness.h"
#include "tests/support/free_port.h"

#include <QCoro/QCoroFuture>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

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

    void startCore() { await(container->coreAction().startCore(), test::kCoreStartBudget); }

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
        hooks.actions.checkIp = checkIp;
        Config config;
        // A port of its own: cases running side by side would otherwise all
        // ask the core for the default one.
        config.patchTandrelConfig.mixedPort = test::freePort();
        // The same port for the stand-in core's listener before its first
        // configuration (a start comes before the first push).
        qputenv("BRISEL_STANDIN_MIXED_PORT", QByteArray::number(config.patchTandrelConfig.mixedPort));
        container = std::make_unique<StateContainer>(AppState::initial(Brightness::light, 10), config,
                                                     **database, std::move(hooks));
        auto writing = container->profiles().setAndReorder({*state.profile});
        EXPECT_NO_THROW(await([](PendingWrite w) -> QCoro::Task<void> { co_await w; }(std::move(writing))));
        container->settings().currentProfileId.set(state.profile->id);
    }

    std::optional<Installed<db::Database>> database;
    std::unique_ptr<StateContainer> container;
    std::vector<std::string> notices;
    // The public-address lookup (none by default: the check is not asked for).
    std::function<QCoro::Task<Result<IpInfo>>(std::shared_ptr<CancelToken>)> checkIp;
};

TEST_F(ContainerRoad, TheCellsCarryASetupAndItsRepeat) {
    buildContainer();
    startCore();
    ASSERT_EQ(container->transient().coreStatus.value(), CoreStatus::connected);

    // The parsed configuration, as the core reads the profile's file.
    const TandrelConfig parsed =
        await(settledValue(container->setupState().tandrelConfig.watch(state.profile->id)));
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

// A full setup starts the log and request buffers over, empty and smaller
// than at start-up, and pushes the profile again.
TEST_F(ContainerRoad, AFullSetupStartsTheLogAndRequestBuffersOverAtTheirSmallerSize) {
    buildContainer();
    startCore();
    await(container->setupAction().applyProfile());
    ASSERT_EQ(handler->count("setupConfig"), 1);
    auto& transient = container->transient();
    transient.init.set(true);
    EXPECT_EQ(transient.logs.value()->capacity(), 1000u);
    EXPECT_EQ(transient.requests.value()->capacity(), 1000u);
    transient.logs.add(Log::app("before the setup"));
    transient.requests.add(TrackerInfo{});
    container->setupAction().fullSetup();
    EXPECT_EQ(transient.logs.value()->capacity(), kBufferCapacityAfterSetup);
    EXPECT_EQ(transient.requests.value()->capacity(), kBufferCapacityAfterSetup);
    EXPECT_EQ(transient.requests.value()->size(), 0u);
    EXPECT_EQ(transient.logs.value()->size(), 0u);
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 2; }, test::kCoreStartBudget));
    EXPECT_TRUE(notices.empty()) << notices.front();
}

TEST_F(ContainerRoad, SwitchingOnAndOffMovesTheRunningCells) {
    buildContainer();
    startCore();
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
    startCore();
    ASSERT_EQ(container->transient().coreStatus.value(), CoreStatus::connected);
    // The core manager as the shell wires it.
    CoreManagerPort port;
    fillCoreManagerPort(port, *container);
    CoreManager manager(nullptr, port);
    followContainer(manager, *container);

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

TEST_F(ContainerRoad, TheManagersRefreshGroupsCheckTheAddressAndSetUpAnotherProfileOnTheirCells) {
    int lookups = 0;
    checkIp = [&lookups](std::shared_ptr<CancelToken>) -> QCoro::Task<Result<IpInfo>> {
        ++lookups;
        co_return Result<IpInfo>::error("offline");
    };
    buildContainer();
    startCore();
    ASSERT_EQ(container->transient().coreStatus.value(), CoreStatus::connected);
    container->transient().init.set(true);
    // The managers as the shell wires them.
    CoreManagerPort corePort;
    fillCoreManagerPort(corePort, *container);
    CoreManager manager(nullptr, corePort);
    manager.setGroupRefreshDelay(std::chrono::milliseconds(10));
    followContainer(manager, *container);
    AppStateManagerPort appPort;
    fillAppStateManagerPort(appPort, *container);
    AppStateManager appState(appPort);
    followContainer(appState, *container);
    auto groupReads = [this] { return handler->count("getProxies"); };

    // A delay result is kept and the groups are read again after it.
    int reads = groupReads();
    manager.onDelay(Delay{"node-a", "https://probe.example", 42});
    EXPECT_FALSE(container->transient().delayDataSource.value().empty());
    ASSERT_TRUE(test::waitFor([&] { return groupReads() > reads; }));
    // So is a visit's or a sort's trigger (the sort counter).
    test::drainPostedEvents();
    reads = groupReads();
    container->transient().sortNum.add();
    ASSERT_TRUE(test::waitFor([&] { return groupReads() > reads; }));

    // Another address check asked for while the dashboard shows the
    // network-detection card: the lookup runs.
    const auto widgets = container->settings().appSetting.value().dashboardWidgets;
    ASSERT_NE(std::find(widgets.begin(), widgets.end(), DashboardWidget::networkDetection), widgets.end());
    const int looked = lookups;
    container->transient().checkIpNum.add();
    ASSERT_TRUE(test::waitFor([&] { return lookups > looked; }));

    // Another current profile: a full setup writes its configuration and
    // sends it, and the delay results go.
    Profile other = *state.profile;
    other.id = 102;
    other.label = "Other";
    QByteArray yaml = test::profileYaml();
    yaml.replace("node-a", "node-b");
    test::writeWhole(appPath().getProfilePath(std::int64_t{102}), yaml);
    auto writing = container->profiles().setAndReorder({*state.profile, other});
    EXPECT_NO_THROW(await([](PendingWrite w) -> QCoro::Task<void> { co_await w; }(std::move(writing))));
    const int setups = handler->count("setupConfig");
    container->settings().currentProfileId.set(102);
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") > setups; }));
    EXPECT_TRUE(readWhole(configPath()).contains("node-b"));
    EXPECT_TRUE(container->transient().delayDataSource.value().empty());
    EXPECT_TRUE(notices.empty()) << notices.front();
}

// A port changed in the ports form reaches the running core through the
// live update; the DNS block does not, and comes with the next application.
TEST_F(ContainerRoad, ChangedPortsGoLiveAndDnsWithTheNextSetup) {
    buildContainer();
    SettingsCells& settings = container->settings();
    const std::uint16_t first = test::freePort();
    settings.patchTandrelConfig.update([first](PatchTandrelConfig c) {
        c.mixedPort = first;
        return c;
    });
    // As the shell wires the live update.
    QObject wiring;
    listen(container->setupState().updateParams, &wiring,
           [this](const UpdateParams&) { container->setupAction().updateConfigDebounce(); });
    startCore();
    container->transient().init.set(true);
    await(container->setupAction().setRunning(true));
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 1; }));
    test::drainPostedEvents();
    const int updates = handler->count("updateConfig");

    std::uint16_t second = test::freePort();
    while (second == first) second = test::freePort();
    PortsForm form(&settings);
    form.edit(0, QString::number(second));
    ASSERT_TRUE(form.submit());
    ASSERT_TRUE(test::waitFor([&] { return handler->count("updateConfig") == updates + 1; }));
    // The core answers in order: a later call's reply follows the update's.
    EXPECT_TRUE(await(controller->isInit()));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, second);
    EXPECT_TRUE(socket.waitForConnected(5000)) << socket.errorString().toStdString();
    socket.abort();

    settings.overrideDns.set(true);
    ASSERT_TRUE(
        CoreOptionField(&settings, QStringLiteral("dns/listen")).write(QStringLiteral("127.0.0.1:1153")));
    ASSERT_TRUE(CoreOptionField(&settings, QStringLiteral("dns/nameserver-policy"))
                    .write(QVariantList{
                        QVariantMap{{"key", "+.corp.example"}, {"value", "10.0.0.1, 10.0.0.2;10.0.0.3"}}}));
    test::drainPostedEvents();
    await(container->setupAction().applyProfile());
    const QByteArray written = readWhole(configPath());
    EXPECT_TRUE(written.contains("127.0.0.1:1153")) << written.toStdString();
    EXPECT_TRUE(written.contains("10.0.0.3")) << written.toStdString();
    EXPECT_FALSE(written.contains("10.0.0.2;")) << written.toStdString();
    EXPECT_EQ(handler->count("updateConfig"), updates + 1);
    await(container->setupAction().setRunning(false));
    EXPECT_TRUE(notices.empty()) << notices.front();
}

// The dashboard's buttons and cards over the running core: the start button
// switches the proxy on and off and its run time moves only while it runs; a
// download through the core's mixed listener moves the speed chart and the
// usage card; the memory card adds the core's figure and its tap reaches the
// core; the core status button restarts the core after its question.
TEST_F(ContainerRoad, TheDashboardRunsTheProxyFollowsADownloadAndRestartsTheCore) {
    QByteArray yaml = test::profileYaml();
    yaml.replace("MATCH,Proxy", "MATCH,DIRECT");
    test::writeWhole(appPath().getProfilePath(std::int64_t{101}), yaml);
    buildContainer();
    startCore();
    container->transient().init.set(true);
    std::vector<QString> asked;
    container->actionHooks().showMessage = [&asked](MessageRequest request) -> QCoro::Task<DialogChoice> {
        asked.push_back(request.message);
        co_return DialogChoice::confirmed;
    };

    StartButtonModel button(container.get());
    LiveCardsModel cards(container.get());
    ASSERT_TRUE(button.available());
    ASSERT_FALSE(button.running());
    button.toggle();
    ASSERT_TRUE(test::waitFor([&] { return button.running(); }));
    button.setCollapsed(false);  // as the view reports its expansion
    // The forced push that follows the start opens the mixed port.
    ASSERT_TRUE(test::waitFor([&] { return handler->count("setupConfig") == 1; }));
    test::drainPostedEvents();
    ASSERT_TRUE(test::waitFor([&] { return button.displayedRunTime().value_or(0) > 0; }));
    const std::int64_t first = *button.displayedRunTime();
    ASSERT_TRUE(test::waitFor([&] { return button.displayedRunTime().value_or(0) > first; }));

    // Every sample the speed chart gets, added up: what went through.
    double sampled = 0;
    QObject::connect(&cards, &LiveCardsModel::trafficChanged, [&] {
        const auto& samples = *container->transient().traffics.value();
        if (samples.size() > 0) sampled += samples[samples.size() - 1].speed().toDouble();
    });
    const std::string body(std::size_t{2} << 20, 'x');
    test::LoopbackServer server([&body](int fd) {
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string more = test::readBytes(fd, 1);
            if (more.empty()) return;
            request += more;
        }
        test::sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
    });
    const std::int64_t mixedPort = container->settings().patchTandrelConfig.value().mixedPort;
    QProcess curl;
    curl.start(QStringLiteral("curl"),
               {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                QStringLiteral("-x"), QStringLiteral("http://127.0.0.1:%1").arg(mixedPort),
                QStringLiteral("http://127.0.0.1:%1/file").arg(server.port())});
    ASSERT_TRUE(
        test::waitFor([&] { return curl.state() == QProcess::NotRunning; }, std::chrono::seconds(60)));
    ASSERT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
    const auto size = static_cast<double>(body.size());
    ASSERT_TRUE(test::waitFor([&] { return cards.downBytes() >= size; }, std::chrono::seconds(30)));
    EXPECT_EQ(cards.downUnit(), QStringLiteral("MB"));
    ASSERT_TRUE(test::waitFor([&] { return sampled >= size; }, std::chrono::seconds(30)));

    // The memory card: this process plus the core, read from the core.
    MemoryModel memory(container.get(), {std::chrono::milliseconds(50), controller.get()});
    const int reads = handler->count("getMemory");
    const auto total = await(memory.readTotal());
    ASSERT_TRUE(total);
    EXPECT_EQ(handler->count("getMemory"), reads + 1);
    EXPECT_GT(*total, residentBytes());
    memory.collectGarbage();
    ASSERT_TRUE(test::waitFor([&] { return handler->count("forceGc") == 1; }));

    // The core status button: the question, then a new core process; the
    // connecting look while it comes up, then connected again.
    CoreStatusModel status(container.get(), {});
    ASSERT_EQ(status.status(), QStringLiteral("connected"));
    std::vector<QString> shown;
    QObject::connect(&status, &CoreStatusModel::statusChanged, [&] { shown.push_back(status.status()); });
    const std::int64_t pid = corePid();
    auto restarting = futureOf(status.handlePress());
    ASSERT_TRUE(test::settle(restarting, std::chrono::seconds(90)));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], AppLocalizations::lookup(QStringLiteral("forceRestartCoreTip")));
    EXPECT_NE(corePid(), pid);
    ASSERT_TRUE(test::waitFor([&] { return status.status() == QStringLiteral("connected"); }));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), QStringLiteral("connecting"));
    EXPECT_TRUE(button.running());

    // Stopped: the run time goes, the label keeps the last one until the
    // button has collapsed, and nothing moves it any more.
    button.toggle();
    ASSERT_TRUE(test::waitFor([&] { return !button.running(); }));
    EXPECT_FALSE(container->transient().runTime.value());
    EXPECT_TRUE(button.displayedRunTime());
    button.setCollapsed(true);
    EXPECT_EQ(button.runTimeText(), QStringLiteral("00:00:00"));
    await(controller->getConnections());
    test::drainPostedEvents();
    EXPECT_FALSE(container->transient().runTime.value());
    EXPECT_FALSE(button.displayedRunTime());
    EXPECT_GE(handler->count("stopListener"), 1);
    EXPECT_TRUE(notices.empty()) << notices.front();
}

// The network card over the container's address check against a loopback
// lookup service: the flag and the address of an answer, the spinner while
// a check runs, and neither (the "Timeout" look) after a failed one.
TEST_F(ContainerRoad, TheNetworkCardShowsTheFlagAndAddressTheSpinnerAndNoAnswer) {
    net_standin::HttpServer server;
    std::atomic<int> served{0};
    server.route("GET", "/ip", [&served](const net_standin::Request&) {
        if (++served == 1) {
            return net_standin::Reply::json(200, R"({"ip": "203.0.113.9", "country_code": "jp"})");
        }
        return net_standin::Reply::text(500, "down");
    });
    Endpoints addresses;
    addresses.ipLookup = {
        IpLookupService{QString::fromStdString(server.baseUrl() + "/ip"), IpReplyShape::countryCode}};
    Request request(RequestOptions{std::chrono::seconds(5), addresses});
    checkIp = [&request](std::shared_ptr<CancelToken> token) { return request.checkIp(std::move(token)); };
    buildContainer();
    container->transient().init.set(true);
    LiveCardsModel cards(container.get());
    struct Look {
        bool detecting;
        QString ip;
        QString flag;
    };
    std::vector<Look> looks;
    QObject::connect(&cards, &LiveCardsModel::detectionChanged, [&] {
        looks.push_back({cards.detecting(), cards.publicIp(), cards.flag()});
    });

    // The spinner until the first answer.
    EXPECT_TRUE(cards.detecting());
    EXPECT_TRUE(cards.publicIp().isEmpty());
    EXPECT_TRUE(cards.flag().isEmpty());
    container->networkDetection().startCheck();
    ASSERT_TRUE(test::waitFor([&] { return cards.publicIp() == QStringLiteral("203.0.113.9"); }));
    EXPECT_EQ(cards.flag(), QStringLiteral("\U0001F1EF\U0001F1F5"));
    EXPECT_FALSE(cards.detecting());

    // With the proxy on, the next check runs; its lookup fails.
    container->transient().runTime.set(std::int64_t{1000});
    looks.clear();
    container->networkDetection().startCheck();
    ASSERT_TRUE(test::waitFor([&] { return !looks.empty() && !cards.detecting(); }));
    EXPECT_TRUE(looks.front().detecting);
    EXPECT_TRUE(looks.front().ip.isEmpty());
    EXPECT_TRUE(looks.front().flag.isEmpty());
    EXPECT_TRUE(cards.publicIp().isEmpty());
    EXPECT_TRUE(cards.flag().isEmpty());
    EXPECT_EQ(served.load(), 2);
    container->transient().runTime.set(std::nullopt);
}

}  // namespace
}  // namespace brisel
