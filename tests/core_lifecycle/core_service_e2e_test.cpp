// The core service end to end on this machine: the real IPC bridge library,
// the stand-in core from the program folder, and the real helper service
// started by the test as a normal process on a port of its own.

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "tests/core/core_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/free_port.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>

namespace brisel {
namespace {

using namespace std::chrono_literals;
using test::await;
using test::LogRecorder;
using test::settle;
using test::waitFor;

// Runs CoreService against real processes on both roads to a running core: started directly, or
// through the helper service. SetUp installs the bridge library and the paths and picks a port and
// a secret. A test may then start a HelperProcess, calls makeService(), and with a helper waits
// until it is ready, since a start made earlier could fall back to the direct road. roundTrip()
// holds the checks shared by both roads and leaves the service closed, which TearDown accepts
// because closing can be repeated.
const QString kProgramDir = brisel::test::programPath("");

using ::brisel::test::freePort;

// Signal 0 delivers nothing and just tests whether the pid exists. The errno check is needed
// because kill() also returns -1 with EPERM for a process that is alive but belongs to someone
// else. A child that has exited but was not reaped still counts as present.
bool processGone(std::int64_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == -1 && errno == ESRCH; }

// An installation's secret file for this user, as the helper's install
// command writes it.
QString writeSecret(const QTemporaryDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // ADD_FAILURE is used because the ASSERT macros need a function that returns void. The
        // path is returned anyway and the test goes on, already marked as failed.
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }
    // Access is narrowed to the owner before the content is written, so the secret is not in the
    // file while wider permissions apply.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A random 64-bit number in hex is padded to 16 digits and repeated four times, which gives 64
    // digits and a newline. The padding keeps the length fixed: 0x1f becomes fourteen zeros and
    // "1f".
    file.write(
        QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0').repeated(4) +
        "\n");
    return path;
}

// The helper service program as a plain child process.
class HelperProcess {
  public:
    HelperProcess(quint16 port, const QString& coreFolder, const QString& secretFile) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("BRISEL_HELPER_PORT"), QString::number(port));
        env.insert(QStringLiteral("BRISEL_HELPER_SECRET_FILE"), secretFile);
        // NOTIFY_SOCKET is how systemd lets a service report its state. Removing it keeps the
        // child from reporting to a service manager that may be running the tests.
        env.remove(QStringLiteral("NOTIFY_SOCKET"));
        // With an empty folder the variable stays as inherited, and the helper settles on a core
        // folder by itself.
        if (!coreFolder.isEmpty()) {
            env.insert(QStringLiteral("BRISEL_HELPER_PROGRAM_DIR"), coreFolder);
        }
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(kProgramDir + QStringLiteral("/BriselHelperService"), {});
        // A started process is not yet a listening one, so tests still have to call
        // waitForHelperReady() before they rely on the helper.
        EXPECT_TRUE(process.waitForStarted(10000));
    }
    // Asks the helper to end and gives it 10 seconds before killing it. The second wait lets the
    // killed process be collected before the QProcess member is destroyed.
    ~HelperProcess() {
        process.terminate();
        if (!test::waitForExit(process, std::chrono::seconds(10))) {
            process.kill();
            test::waitForExit(process);
        }
    }
    QProcess process;
};

class CoreServiceE2eTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge->init(kProgramDir + QStringLiteral("/") + IpcBridge::libraryFileName());
        paths.emplace(AppPath::Locations{home.path(), QDir::tempPath(), std::nullopt, kProgramDir});
        helperPort = freePort();
        secretFile = writeSecret(installation, QStringLiteral("secret"));
    }

    // The close has to settle before the service is destroyed. The listener is removed last so
    // that crashes during closing are still recorded, but it must go before the fixture does,
    // because the process-wide manager would otherwise keep a pointer to a dead object.
    void TearDown() override {
        if (service) {
            EXPECT_TRUE(settle(service->close()));
        }
        service.reset();
        coreEventManager().removeListener(&listener);
    }

    void makeService(const QString& clientSecretFile = QString()) {
        HelperServiceClientOptions options;
        options.port = helperPort;
        // Without an argument the client uses the same secret file the tests give the helper;
        // another file makes the two disagree.
        options.secretPath = clientSecretFile.isEmpty() ? secretFile : clientSecretFile;
        helper = std::make_unique<HelperServiceClient>(options);
        CoreServiceSetup setup;
        // The service gets a plain pointer, so helper must outlive it. TearDown resets the service
        // first, and the member order (helper before service) gives the same order on destruction.
        setup.helper = helper.get();
        setup.rpcTimings.defaultTimeout = test::kCoreStartBudget;
        // The process-wide event manager, as in the application; a listener
        // records the crash events that reach it.
        setup.hooks = CoreService::eventManagerHooks();
        coreEventManager().addListener(&listener);
        service = CoreService::create(std::move(setup));
    }

    void waitForHelperReady() {
        // Failed checks are expected while the helper starts up, so they are polled without
        // logging. A failed ASSERT here leaves just this function, and the calling test carries
        // on.
        ASSERT_TRUE(waitFor(
            [&] { return await(helper->readiness(/*logFailure=*/false)) == HelperServiceReadiness::ready; },
            20s));
    }

    // Starts or restarts, then returns the running session.
    DesktopCoreSession run(Future<CoreLifecycleResult> request) {
        EXPECT_TRUE(settle(request));
        if (request.isFailed()) {
            ADD_FAILURE() << errorText(request.error()).toStdString();
        }
        // A request can settle without leaving the core running. With no session to return, the
        // throw ends the test, and the failure added above gives the reason. The session is
        // returned by value, so callers can compare it after a restart has replaced it.
        auto running = std::dynamic_pointer_cast<const DesktopCoreRunning>(service->lifecycle().state());
        if (!running) {
            throw std::runtime_error("the core is not running");
        }
        return running->session();
    }

    void expectInitialised() {
        Json args = Json::object();
        args["home-dir"] = home.path().toStdString();
        args["version"] = 10;
        EXPECT_EQ(await(service->invokeMethod(CoreMethod::initTandrel, args)), Json(true));
        EXPECT_EQ(await(service->invokeMethod(CoreMethod::getIsInit)), Json(true));
    }

    // Start, initialise, restart, close: the checks common to both roads.
    void roundTrip(CoreProcessOwner owner) {
        const DesktopCoreSession first = run(service->start());
        EXPECT_EQ(first.owner(), owner);
        EXPECT_EQ(first.id().size(), 32);
        expectInitialised();

        const DesktopCoreSession second = run(service->restart());
        EXPECT_NE(second.id(), first.id());
        EXPECT_NE(second.pid(), first.pid());
        EXPECT_EQ(second.owner(), owner);
        // Polled because the old process may take a moment longer to disappear than the restart
        // takes to complete.
        EXPECT_TRUE(waitFor([&] { return processGone(first.pid()); }));
        // A fresh core knows nothing of the old one's initialisation.
        EXPECT_EQ(await(service->invokeMethod(CoreMethod::getIsInit)), Json(false));
        expectInitialised();

        auto closing = service->close();
        ASSERT_TRUE(settle(closing));
        EXPECT_FALSE(closing.isFailed()) << errorText(closing.error()).toStdString();
        EXPECT_EQ(service->lifecycle().state()->phase(), DesktopCorePhase::closed);
        EXPECT_TRUE(waitFor([&] { return processGone(second.pid()); }));
        // A restart and a close end their cores on purpose, so neither may show up as a crash.
        EXPECT_TRUE(crashes.empty());
    }

    // The installed services the application's service reaches for.
    Installed<IpcBridge> bridge;
    Installed<CoreEventManager> eventManager;
    std::optional<Installed<AppPath>> paths;
    QTemporaryDir home;
    QTemporaryDir installation;
    QString secretFile;
    quint16 helperPort = 0;
    std::unique_ptr<HelperServiceClient> helper;
    std::unique_ptr<CoreService> service;
    struct CrashListener final : CoreEventListener {
        void onLog(const Log&) override {}
        void onDelay(const Delay&) override {}
        void onRequest(const TrackerInfo&) override {}
        void onLoaded(const std::string&) override {}
        void onCrash(const std::string& message) override { crashes.push_back(message); }
        void onGeoUpdate(const std::string&, bool, bool, const std::optional<std::string>&) override {}
        std::vector<std::string> crashes;
    } listener;
    // An alias for the listener's vector, so it has to be declared after listener.
    std::vector<std::string>& crashes = listener.crashes;
    LogRecorder log;
};

TEST_F(CoreServiceE2eTest, DirectCoreStartsRestartsAndCloses) {
    makeService();  // no helper listens on its port
    EXPECT_EQ(service->pipeName(), corePipeName());
    roundTrip(CoreProcessOwner::direct);

    // Closed for good: the same close, failing requests and calls.
    EXPECT_EQ(service->close().stateBase(), service->close().stateBase());
    auto later = service->start();
    ASSERT_TRUE(later.isFailed());
    EXPECT_NE(errorText(later.error()).indexOf(QStringLiteral("lifecycle_closed")), -1);
    const std::string call = test::failureOf(service->invokeMethod(CoreMethod::getIsInit));
    EXPECT_NE(call.find("Core RPC client is closed"), std::string::npos) << call;
}

TEST_F(CoreServiceE2eTest, LostCoreGivesOneCrashEventAndStartsAgain) {
    makeService();
    const DesktopCoreSession first = run(service->start());
    EXPECT_EQ(await(service->invokeMethod(CoreMethod::crash)), Json(true));
    // The core reports its own crash before it exits; the client adds
    // exactly one for the lost session.
    ASSERT_TRUE(waitFor([&] { return crashes.size() >= 2 && processGone(first.pid()); }));
    ASSERT_TRUE(waitFor([&] { return service->lifecycle().state()->phase() == DesktopCorePhase::failed; }));
    // The count proves that the client reported the lost session once, and the next line that it
    // came after the core's own report. The total is saved afterwards to show that starting again
    // adds no crash.
    EXPECT_EQ(std::count(crashes.begin(), crashes.end(), "core done"), 1);
    EXPECT_EQ(crashes.back(), "core done");
    const std::size_t crashCount = crashes.size();

    const DesktopCoreSession second = run(service->start());
    EXPECT_NE(second.id(), first.id());
    EXPECT_EQ(service->pipeName(), corePipeName());
    expectInitialised();
    EXPECT_EQ(crashes.size(), crashCount);
}

TEST_F(CoreServiceE2eTest, CoreStartsThroughTheHelper) {
    // This local is stopped when the test body ends, before TearDown runs. roundTrip() has closed
    // the service by then, so no core still depends on the helper.
    HelperProcess helperService(helperPort, QString(), secretFile);
    makeService();
    waitForHelperReady();
    roundTrip(CoreProcessOwner::helperService);
    EXPECT_TRUE(log.matching("Helper could not start the Core").empty());
}

TEST_F(CoreServiceE2eTest, HelperThatCannotVerifyTheCoreFallsBackToADirectStart) {
    // The helper's folder holds a core that differs from the one it expects.
    QTemporaryDir tampered;
    const QString core = tampered.filePath(QStringLiteral("OmbrixCore"));
    ASSERT_TRUE(QFile::copy(kProgramDir + QStringLiteral("/OmbrixCore"), core));
    {
        QFile file(core);
        ASSERT_TRUE(file.open(QIODevice::Append));
        // Appended bytes are enough to change the file's digest.
        file.write("tampered");
    }
    HelperProcess helperService(helperPort, tampered.path(), secretFile);
    makeService();
    // The helper still reports ready with the altered core in its folder. The mismatch comes out
    // at the start request, which is why a fallback is needed there as well.
    waitForHelperReady();
    roundTrip(CoreProcessOwner::direct);
    const auto warnings =
        log.matching("Helper could not start the Core (HelperServiceException(coreVerificationFailed");
    EXPECT_EQ(warnings.size(), 2u);  // the start and the restart
}

TEST_F(CoreServiceE2eTest, HelperOfAnotherInstallationFallsBackToADirectStart) {
    // The client knows another installation's secret: the helper refuses it.
    HelperProcess helperService(helperPort, QString(), secretFile);
    makeService(writeSecret(installation, QStringLiteral("other-secret")));
    // Readiness does not depend on the secret, so this wait succeeds. The refusal comes with the
    // start, and again with the restart, since each tries the helper before going direct; hence
    // two warnings.
    waitForHelperReady();
    roundTrip(CoreProcessOwner::direct);
    EXPECT_EQ(log.matching("Helper could not start the Core (HelperServiceException(forbidden").size(), 2u);
}

}  // namespace
}  // namespace brisel
