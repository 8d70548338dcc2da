// The owner of the process-wide services as the program builds it: every
// accessor reaches the owner's object while it lives, the production wiring
// of the core road (CoreService, CoreServiceHandler, CoreController) runs the
// real stand-in core, and everything goes again before the application
// object, with nothing left installed (AddressSanitizer and LeakSanitizer
// watch the teardown).

#include "app/services/app_services.h"

#include "net_standin/http_server.h"
#include "tests/common/task_util.h"
#include "tests/core/core_test_support.h"
#include "tests/support/build_paths.h"

#include <QDir>
#include <QNetworkProxyFactory>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;

const QString kProgramDir = brisel::test::programPath("");

// A loopback port nobody listens on: the helper service is not there, so the
// core starts directly.
quint16 unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool processGone(std::int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

// The port of the proxy the application's proxy factory gives an outside address.
int applicationProxyPort() {
    return QNetworkProxyFactory::proxyForQuery(
               QNetworkProxyQuery(QUrl(QStringLiteral("https://example.com/"))))
        .value(0)
        .port();
}

class AppServicesTest : public ::testing::Test {
  protected:
    // The core's standard error reaches the core log: no sanitizer report
    // may be among it.
    void TearDown() override {
        watcher.reset();
        EXPECT_FALSE(test::sanitizerReportIn(coreLines)) << coreLines.toStdString();
    }

    AppServicesSetup setup() const {
        AppServicesSetup setup;
        setup.locations = AppPath::Locations{home.filePath(QStringLiteral("home")), QDir::tempPath(),
                                             std::nullopt, kProgramDir};
        setup.keyFile = (home.filePath(QStringLiteral("keys/user.key"))).toStdString();
        setup.helper.port = unusedPort();
        setup.core.rpcTimings.defaultTimeout = test::kCoreStartBudget;
        return setup;
    }

    QTemporaryDir home;
    QByteArray coreLines;
    std::optional<CoreLogWatcher> watcher{
        std::in_place, [this](LogLevel, const QString& line) { coreLines += line.toUtf8(); }};
};

TEST_F(AppServicesTest, AccessorsReachTheOwnersObjectsWhileItLives) {
    const AppPath* outerPaths = &appPath();
    {
        AppServices services(setup());
        EXPECT_EQ(appPath().homeDirPath(), home.filePath(QStringLiteral("home")));
        EXPECT_EQ(&coreController(), &services.coreController());
        EXPECT_EQ(&CoreService::instance(), &services.coreService());
        EXPECT_EQ(&IpcBridge::instance(), &services.ipcBridge());
        EXPECT_EQ(&db::Database::instance(), &services.database());
        EXPECT_NE(ServiceSlot<Localization>::get(), nullptr);
        EXPECT_NE(ServiceSlot<DataProtection>::get(), nullptr);
        EXPECT_NE(ServiceSlot<HelperServiceClient>::get(), nullptr);
        EXPECT_NE(ServiceSlot<CoreEventManager>::get(), nullptr);
        EXPECT_NE(ServiceSlot<PluginChannels>::get(), nullptr);
        EXPECT_EQ(Preferences::instance().path(), appPath().preferencesPath());
        EXPECT_EQ(&request(), ServiceSlot<Request>::get());
        EXPECT_EQ(request().options().endpoints, Endpoints::defaults());
        EXPECT_NE(ServiceSlot<NetworkContextStore>::get(), nullptr);
        EXPECT_EQ(&ProfileFiles::instance(), ServiceSlot<ProfileFiles>::get());
        EXPECT_EQ(&Migration::instance(), ServiceSlot<Migration>::get());
        EXPECT_EQ(&browserEnvironment(), &services.browserEnvironment());
        EXPECT_FALSE(services.browserEnvironment().hasEnvironment());
        // The UI thread's message state is the localization's.
        EXPECT_TRUE(AppLocalizations::hasCurrent());
        // The application's proxy factory follows the owner's context.
        setNetworkContext({.running = true, .mixedPort = 7899});
        EXPECT_EQ(networkContext()->mixedPort, 7899);
        EXPECT_EQ(applicationProxyPort(), 7899);
    }
    // The test program's own tools are back; the rest is gone.
    EXPECT_EQ(&appPath(), outerPaths);
    EXPECT_EQ(ServiceSlot<CoreController>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<CoreService>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<IpcBridge>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<db::Database>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<Localization>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<DataProtection>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<HelperServiceClient>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<CoreEventManager>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<PluginChannels>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<Preferences>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<Request>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<NetworkContextStore>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<ProfileFiles>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<Migration>::get(), nullptr);
    EXPECT_EQ(ServiceSlot<BrowserEnvironmentService>::get(), nullptr);
    EXPECT_EQ(networkContext()->mixedPort, NetworkContext{}.mixedPort);
    EXPECT_FALSE(AppLocalizations::hasCurrent());
    // Qt's own proxy factory is back.
    const Installed<NetworkContextStore> context;
    setNetworkContext({.running = true, .mixedPort = 7899});
    EXPECT_NE(applicationProxyPort(), 7899);
}

// Built, used and torn down twice in one process: the second owner finds
// nothing left of the first.
TEST_F(AppServicesTest, TheProductionCoreRoadRunsTheStandInCoreAndTearsDown) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        AppServices services(setup());
        services.ipcBridge().init(kProgramDir + QStringLiteral("/") + IpcBridge::libraryFileName());

        CoreController& controller = coreController();
        await(controller.start());
        auto running =
            std::dynamic_pointer_cast<const DesktopCoreRunning>(services.coreService().lifecycle().state());
        ASSERT_TRUE(running);
        EXPECT_EQ(running->session().owner(), CoreProcessOwner::direct);
        const std::int64_t pid = running->session().pid();

        EXPECT_FALSE(await(controller.isInit()));
        EXPECT_GT(await(controller.getMemory()), 0);

        await(controller.close());
        EXPECT_EQ(services.coreService().lifecycle().state()->phase(), DesktopCorePhase::closed);
        EXPECT_TRUE(test::waitFor([&] { return processGone(pid); }));
    }
}

// The account layer meets the global state: its requests carry the global
// state's package version, and an expired session asks the global dialog
// broker for the re-login dialog, whose button opens the login page through
// the navigation the window fills.
TEST_F(AppServicesTest, TheAccountLayerUsesTheGlobalStatesPackageAndDialogs) {
    AppServices services(setup());
    net_standin::HttpServer server;
    server.route("GET", "/v1/config", [](const auto&) { return net_standin::Reply::json(200, "{}"); });
    AccountRequest request;
    request.baseUrl = QString::fromStdString(server.baseUrl());
    request.path = QStringLiteral("/v1/config");
    test::runTask(services.account().client().send(request));
    const PackageInfo& package = services.globalState().packageInfo();
    ASSERT_FALSE(package.version.isEmpty());
    EXPECT_EQ(server.requests().at(0).header("version_name"), package.version.toStdString());
    EXPECT_EQ(server.requests().at(0).header("version_code"), package.buildNumber.toStdString());

    QStringList opened;
    services.reLoginDialog().setNavigation(
        {[] { return true; }, [&](const QString& route, const QVariantMap&) { opened << route; }});
    services.account().session().handleExpired();
    DialogBroker& broker = services.globalState().dialogs();
    ASSERT_TRUE(test::waitFor([&] { return broker.pending().size() == 1; }));
    EXPECT_FALSE(broker.pending()[0].dismissible);
    EXPECT_TRUE(broker.answer(broker.pending()[0].id, true));
    EXPECT_EQ(opened, QStringList{QString::fromLatin1(kLoginRoute)});
    EXPECT_FALSE(services.account().session().isReLoginDialogShowing());
}

}  // namespace
}  // namespace brisel
