/*
 * The fixture here wires the actions to a real core service and lets a test steer them through
 * plain fields. A call runs from an action to the controller, then to the recording handler, which
 * notes it and forwards it to the service. The actions reach the client's state through port
 * lambdas that look at the fixture when they are called, so a field changed after build() still
 * counts. A test calls build() first, then startCore(), then drives the setup action. Teardown
 * closes the service while the objects that use it still exist.
 */
#pragma once

// The setup road over real parts: the IPC bridge library, the lifecycle
// starting the stand-in core of the program folder in a temporary home, the
// controller over it, and the setup and core actions with their state held
// in plain values of the test. Every core method the client calls is
// recorded on its way.

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/helper_client.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/setup_action.h"
#include "tests/core/core_test_support.h"
#include "tests/setup/setup_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel::test {

using namespace std::chrono_literals;

// A file that cannot be opened reads as empty, so a test that expects an empty file has to check
// separately that it exists.
inline QByteArray readWhole(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Missing parent folders are created and old content is replaced. ASSERT_TRUE leaves just this
// function, so after a failed open the calling test still runs on.
inline void writeWhole(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A profile file with one node and one group.
inline QByteArray profileYaml() {
    // Tests search config.yaml for node-a and add rules that target Proxy, so renaming either
    // breaks them.
    return QByteArrayLiteral(R"(mixed-port: 7890
mode: rule
proxies:
  - name: node-a
    type: socks5
    server: 127.0.0.1
    port: 9
proxy-groups:
  - name: Proxy
    type: select
    proxies: [node-a, DIRECT]
rules:
  - DOMAIN,example.com,DIRECT
  - MATCH,Proxy
)");
}

// Hands every call to the core service and records the method's name.
class RecordingHandler final : public CoreHandlerInterface, public CoreLifecycleControl {
  public:
    // The handler works on a service it does not own: the fixture creates the service first and
    // resets it after the handler.
    explicit RecordingHandler(CoreService& service) : inner_(service) {}

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        // Recorded before the call is forwarded, so count() can rise while the core is still
        // working, and a call that fails is counted too.
        calls.push_back(std::string(enumName(method)));
        // Copied, because the original is moved into the forwarded call below.
        arguments_.push_back(arguments);
        if (unanswered.count(calls.back()) != 0) {
            // The name is a by-value parameter, so it lives in the coroutine's own frame and not
            // in the temporary lambda. The error reaches the caller when the task is awaited.
            return [](std::string name) -> QCoro::Task<std::optional<Json>> {
                throw std::runtime_error(name + ": the core did not answer in time");
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave invokeMethod itself instead of the task.
                co_return std::nullopt;
            }(calls.back());
        }
        return inner_.invokeMethod(method, std::move(arguments), timeout, expect);
    }
    QCoro::Task<CoreLifecycleResult> start() override {
        // The parentheses keep lifecycle calls apart from core method names in the same list.
        calls.push_back("(start)");
        // An empty entry keeps the two vectors in step: after a start and one setupConfig, the
        // latter's arguments are at index 1 in both.
        arguments_.emplace_back();
        return inner_.start();
    }
    QCoro::Task<CoreLifecycleResult> restart() override {
        calls.push_back("(restart)");
        arguments_.emplace_back();
        return inner_.restart();
    }
    // Forwarded without a record, so closing in TearDown does not show up in calls.
    QCoro::Task<CoreLifecycleResult> close() override { return inner_.close(); }

    int count(const std::string& name) const {
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }

    // The arguments of the last call of `name`.
    std::optional<Json> lastArguments(const std::string& name) const {
        // The test comes before the decrement, so the unsigned index does not wrap inside the
        // body: three calls visit 2, 1, 0, and an empty list visits nothing.
        for (std::size_t i = calls.size(); i-- > 0;) {
            if (calls[i] == name) return arguments_[i];
        }
        // A call made without arguments gives the same result as no call; count() tells them
        // apart.
        return std::nullopt;
    }

    // Entry i belongs to arguments_[i]. Clearing or editing this list alone would make
    // lastArguments() return another call's arguments.
    std::vector<std::string> calls;
    // Methods that fail as a core that does not answer makes them fail.
    std::set<std::string> unanswered;

  private:
    std::vector<std::optional<Json>> arguments_;
    CoreServiceHandler inner_;
};

// The client's state as plain values, with what the actions did to it.
struct PlainState {
    std::optional<Profile> profile;
    PatchTandrelConfig options;
    NetworkProps network;
    AppSettingProps app;
    bool overrideDns = false;
    SetupState setupStateTemplate;  // profileId filled per read
    bool initialised = true;
    bool suspended = false;
    bool initStatusPending = true;
    TunAuthorizationState tun = TunAuthorizationState::none;
    CoreStatus coreStatus = CoreStatus::connecting;
    // Doubles as the started flag: the isStart port is true while this holds a value.
    std::optional<std::int64_t> runTime;
    int ipChecks = 0;
    int trafficClears = 0;
    int refreshedProfiles = 0;
    int afterSetups = 0;
    int groupUpdates = 0;
    // The history of core statuses in order, while coreStatus keeps just the latest.
    std::vector<std::string> statuses;
    // Setup and core actions both report here, so a size check covers messages from either.
    std::vector<std::string> notices;
    std::vector<bool> loading;
    // May be set after build(), since the port looks at it on each request. Left empty,
    // authorisation answers with error.
    std::function<QCoro::Task<AuthorizeCode>()> authorizeCore;
};

class SetupRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge.emplace();
        (*bridge)->init(kProgramDir + QStringLiteral("/") + IpcBridge::libraryFileName());
        events.emplace();
        // Comes before the profile is written, because the file's path below is taken from
        // appPath().
        paths.emplace(AppPath::Locations{home.filePath(QStringLiteral("home")), QDir::tempPath(),
                                         std::nullopt, kProgramDir});
        state.profile = Profile{};
        // The id must match the one in the file path below, or the setup would look for a profile
        // file that is not there.
        state.profile->id = 101;
        state.profile->label = "Road";
        writeWhole(appPath().getProfilePath(std::int64_t{101}), profileYaml());
    }

    void TearDown() override {
        // The core goes first, so that work still waiting on it ends before
        // the actions it belongs to go.
        if (service) {
            // Skipped when a test never called build(), as there is no service to close then.
            EXPECT_TRUE(settle(service->close()));
            drainPostedEvents();
        }
        // Users go before what they use: core refers to setup and controller, setup to controller,
        // controller to handler, handler to service. The helper client is left to the fixture's
        // own destruction, after the service that has its raw pointer.
        core.reset();
        setup.reset();
        handler.reset();
        controller.reset();
        service.reset();
    }

    // Builds the road: a helper client on `helperPort` (nobody listens
    // there unless the test starts a helper) that waits `helperReplyTimeout`
    // at most for the next bytes of a reply, the service, the actions.
    void build(quint16 helperPort = freePort(), QString secretFile = {},
               std::chrono::milliseconds helperReplyTimeout = HelperServiceClientOptions{}.receiveTimeout) {
        HelperServiceClientOptions options;
        options.port = helperPort;
        options.receiveTimeout = helperReplyTimeout;
        // Without a secret file the client is pointed at a name in the temporary home that the
        // harness does not create, not at a file of the machine.
        options.secretPath = secretFile.isEmpty() ? home.filePath(QStringLiteral("no-secret")) : secretFile;
        helper = std::make_unique<HelperServiceClient>(options);
        CoreServiceSetup serviceSetup;
        // A raw pointer: the fixture keeps ownership, so the helper client has to outlive the
        // service.
        serviceSetup.helper = helper.get();
        // The stand-in's initialisation takes seconds in a sanitizer build,
        // and far longer on a machine running many tests at once.
        serviceSetup.rpcTimings.defaultTimeout = kCoreStartBudget;
        serviceSetup.hooks = CoreService::eventManagerHooks();
        service = CoreService::create(std::move(serviceSetup));
        handler = std::make_unique<RecordingHandler>(*service);
        // The handler is passed twice, as the way to call methods and as the lifecycle control, so
        // starts and restarts are recorded as well.
        controller = std::make_unique<CoreController>(*handler, appPath(), handler.get());
        setup = std::make_unique<SetupAction>(*controller, appPath(), ports(), timings);
        core = std::make_unique<CoreAction>(*controller, *setup, corePorts());
        // The two actions refer to each other. CoreAction needs the setup action at construction,
        // so the link back can be set only once both exist.
        setup->setCoreAction(core.get());
    }

    // Returned by value, so a test can replace single ports before it builds its own setup action.
    // refreshProfile is not filled in here; the test that needs a download supplies it.
    SetupActionPorts ports() {
        SetupActionPorts p;
        p.currentProfile = [this] { return state.profile; };
        p.coreOptions = [this] { return state.options; };
        p.networkSetting = [this] { return state.network; };
        p.appSetting = [this] { return state.app; };
        p.overrideDns = [this] { return state.overrideDns; };
        p.selectedMap = [this] {
            return state.profile ? state.profile->selectedMap : OrderedMap<std::string, std::string>{};
        };
        // Each read gets a fresh copy of the template with the requested id, so an id set in the
        // template itself has no effect.
        p.setupState = [this](std::optional<std::int64_t> id) -> QCoro::Task<SetupState> {
            SetupState s = state.setupStateTemplate;
            s.profileId = id;
            co_return s;
        };
        p.updateParams = [this] {
            UpdateParams u;
            // TUN is adjusted to the route mode first, while the other values go over as they
            // stand in the options.
            u.tun = state.options.tun.getRealTun(state.network.routeMode);
            u.mixedPort = state.options.mixedPort;
            u.mode = state.options.mode;
            u.logLevel = state.options.logLevel;
            return u;
        };
        p.initialised = [this] { return state.initialised; };
        p.suspended = [this] { return state.suspended; };
        p.ipCheckNeeded = [] { return true; };
        p.tunAuthorization = [this] { return state.tun; };
        p.initStatusPending = [this] { return state.initStatusPending; };
        p.defaultUA = [] { return std::string("BriselVPN/test"); };
        p.setTunAuthorization = [this](TunAuthorizationState s) { state.tun = s; };
        p.setInitStatusPending = [this](bool pending) { state.initStatusPending = pending; };
        p.setRunTime = [this](std::optional<std::int64_t> t) { state.runTime = t; };
        p.clearTraffic = [this] { ++state.trafficClears; };
        p.requestIpCheck = [this] { ++state.ipChecks; };
        p.notify = [this](const QString& text) { state.notices.push_back(text.toStdString()); };
        p.setProxiesLoading = [this](bool on) { state.loading.push_back(on); };
        // Replaces the whole profile whatever its id, which is how a test sees what a refresh
        // changed.
        p.putProfile = [this](const Profile& profile) { state.profile = profile; };
        p.afterSetup = [this]() -> QCoro::Task<void> {
            ++state.afterSetups;
            co_return;
        };
        p.clearProfileViews = [] {};
        // The edit receives the current options and its result replaces them, so fields it leaves
        // alone keep their values.
        p.updateCoreOptions = [this](const std::function<PatchTandrelConfig(PatchTandrelConfig)>& edit) {
            state.options = edit(state.options);
        };
        // With no profile the name is dropped.
        p.setCurrentGroupName = [this](const std::string& name) {
            if (state.profile) state.profile->currentGroupName = name;
        };
        p.authorizeCore = [this]() -> QCoro::Task<AuthorizeCode> {
            if (state.authorizeCore) {
                auto asking = state.authorizeCore();
                co_return co_await asking;
            }
            co_return AuthorizeCode::error;
        };
        return p;
    }

    CoreActionPorts corePorts() {
        CoreActionPorts p;
        p.setCoreStatus = [this](CoreStatus s) {
            state.coreStatus = s;
            state.statuses.push_back(std::string(enumName(s)));
        };
        p.notify = [this](const QString& text) { state.notices.push_back(text.toStdString()); };
        p.version = [] { return std::int64_t{10}; };
        p.isStart = [this] { return state.runTime.has_value(); };
        p.updateGroups = [this]() -> QCoro::Task<void> {
            ++state.groupUpdates;
            co_return;
        };
        return p;
    }

    // The running core's process id (0 when none).
    std::int64_t corePid() const {
        // The cast gives null when the lifecycle is in another state than running, hence the 0.
        auto running = std::dynamic_pointer_cast<const DesktopCoreRunning>(service->lifecycle().state());
        return running ? running->session().pid() : 0;
    }

    // Needs build() first. A failed start shows the last notice as its reason, but the assertion
    // ends just this function and the test goes on.
    void startCore() {
        await(core->startCore(), kCoreStartBudget);
        ASSERT_EQ(state.coreStatus, CoreStatus::connected)
            << (state.notices.empty() ? "" : state.notices.back());
    }

    QString configPath() const { return appPath().configFilePath(); }

    // Declared first and so destroyed last: the folder is removed after the objects that work with
    // files in it.
    QTemporaryDir home;
    std::optional<Installed<IpcBridge>> bridge;
    std::optional<Installed<CoreEventManager>> events;
    std::optional<Installed<AppPath>> paths;
    PlainState state;
    SetupActionTimings timings{.debounce = 20ms, .runTimeTick = 50ms};
    // Declared before the service, so that it is still there when the service is destroyed.
    std::unique_ptr<HelperServiceClient> helper;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<RecordingHandler> handler;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<SetupAction> setup;
    std::unique_ptr<CoreAction> core;
};

}  // namespace brisel::test
