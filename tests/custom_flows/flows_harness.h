/*
 * Runs the account and node flows end to end under test. Calls go from the notifier through the
 * ports into the actions, on to the core controller, and through the counting handler to the core
 * service; results come back through callbacks that write into one FlowState, which the reading
 * ports consult anew on each call. The backend process and its endpoints file are statics that
 * last for a suite, while services, actions and state belong to one test. SetUp builds from the
 * services upwards, and TearDown has to take things down in a set order, because the parts hold
 * plain references and pointers to each other. A suite varies the services by overriding adjust().
 */
#pragma once

// The account flows over real parts: one stand-in outside world per suite
// (reset before each test), the program's services in a fresh home with the
// stand-in core started and the account layer pointed at the stand-in
// through an endpoints file, and the setup, profile and proxy actions over
// plain state held here. Every core method is counted, with the delay tests
// in flight at once.

#include "app/common/app_path.h"
#include "app/common/crypto/data_protection.h"
#include "app/core/core_controller.h"
#include "app/custom/providers/accelerate.h"
#include "app/custom/providers/account_flows.h"
#include "app/custom/providers/auto_select_mode.h"
#include "app/custom/providers/profile_sync.h"
#include "app/net/endpoints.h"
#include "app/prefs/preferences.h"
#include "app/profile_io/profile_files.h"
#include "app/providers/actions/profiles_action.h"
#include "app/providers/actions/proxies_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/services/app_services.h"
#include "tests/core_standin/loopback_servers.h"
#include "tests/net_standin/standin_harness.h"
#include "tests/support/core_services.h"
#include "tests/support/task_await.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace brisel::test {

using namespace std::chrono_literals;

// Hands every call to the core service; counts methods and the delay tests
// in flight.
class CountingHandler final : public CoreHandlerInterface {
  public:
    // Keeps a reference only, so the service has to outlive the handler; TearDown frees the
    // handler before the services.
    explicit CountingHandler(CoreService& service) : service_(service) {}
    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        // Recorded before the refusal is looked at, so count() includes refused calls too.
        methods.push_back(method);
        if (refuse && refuse(method)) {
            // A refused call ends here with a plain text as its result. It never reaches the core
            // and leaves the delay counters as they were.
            co_return Json("refused by the test");
        }
        const bool delay = method == CoreMethod::asyncTestDelay;
        if (delay) {
            // The maximum is a high-water mark: three overlapping tests raise the running count to
            // 3, and the maximum stays 3 after they have all ended.
            maxDelaysInFlight = std::max(maxDelaysInFlight, ++delaysInFlight);
        }
        // The destructor lowers the count when the coroutine's frame ends, whether by a result, an
        // exception or the task being destroyed, so an abandoned delay test does not stay counted.
        // It reaches back into the handler, which must therefore outlive its calls.
        struct Leave {
            CountingHandler* self;
            bool delay;
            ~Leave() {
                if (delay) {
                    --self->delaysInFlight;
                }
            }
        } leave{this, delay};
        // Awaiting here, instead of handing on the inner task, keeps `leave` alive until the core
        // has answered; otherwise the count would drop at once and overlaps would go unseen.
        co_return co_await service_.invokeMethod(method, std::move(arguments), timeout, expect);
    }
    int count(CoreMethod method) const {
        return static_cast<int>(std::count(methods.begin(), methods.end(), method));
    }

    // Grows for the whole life of the handler. A test that cares about one step takes count()
    // before and after it and compares.
    std::vector<CoreMethod> methods;
    int delaysInFlight = 0;
    int maxDelaysInFlight = 0;
    // Answers a complaint instead of asking the core.
    std::function<bool(CoreMethod)> refuse;

  private:
    CoreService& service_;
};

// The client's state as plain values.
struct FlowState {
    std::vector<Profile> profiles;
    std::optional<std::int64_t> currentId;
    std::vector<Group> groups;
    // Keyed by test URL first and node name second, so one node can have a different delay under
    // each URL.
    DelayMap delays;
    Config config;
    PatchTandrelConfig options;
    // Holding a value means running: the isStart port only asks whether it is set.
    std::optional<std::int64_t> runTime;
    std::optional<UserInfo> userInfo;
    // The start and stop requests in the order they came, noted before the setup action acts on
    // them.
    std::vector<bool> runRequests;
    int applies = 0;
    // Counts downloads as they begin, so failed ones are included.
    int downloads = 0;

    // Returns a copy, or nothing without a current id. A change made to it takes effect only once
    // it is passed to put().
    std::optional<Profile> current() const {
        return currentId ? getProfile(profiles, *currentId) : std::nullopt;
    }
    // Replaces the profile with the same id in its place, so the order of the list is kept, and
    // appends when the id is new. As long as profiles enter through here, no id occurs twice.
    void put(const Profile& profile) {
        for (auto& p : profiles) {
            if (p.id == profile.id) {
                p = profile;
                return;
            }
        }
        profiles.push_back(profile);
    }
    // Copies the URL's inner map, changes one entry and stores the map back, so that other nodes
    // keep their values. With A at 85 under a URL, setting B to 40 there leaves A at 85 and B at
    // 40; a URL not seen before starts from an empty map.
    void setDelay(const Delay& delay) {
        const auto* inner = delays.find(delay.url);
        auto next = inner ? *inner : OrderedMap<std::string, std::optional<std::int64_t>>{};
        next.set(delay.name, delay.value);
        delays.set(delay.url, next);
    }
};

class FlowsSuite : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder comes first, because endpointsFile() takes its path from it for the process's
        // arguments.
        endpointsDir_ = std::make_unique<QTemporaryDir>();
        standin_ = std::make_unique<StandinProcess>(QStringList{
            QStringLiteral("--test-control"), QStringLiteral("--endpoints-file"), endpointsFile()});
    }
    static void TearDownTestSuite() {
        // The process ends before the folder holding its endpoints file is removed.
        standin_.reset();
        endpointsDir_.reset();
    }
    static QString endpointsFile() { return endpointsDir_->filePath(QStringLiteral("endpoints.json")); }
    static StandinProcess& standin() { return *standin_; }
    static Json faults(const Json& request) { return control(*standin_, request); }
    static std::string backend() { return standin_->backend(); }

    void SetUp() override {
        ASSERT_TRUE(standin_ && standin_->announce.is_object());
        // Has to come before the services start, so that they never meet faults or accounts left
        // by the previous test.
        faults({{"reset", true}});
        AppServicesSetup setup = coreServicesSetup(dir);
        setup.endpoints = Endpoints::fromFile(endpointsFile());
        // Called after the defaults and the endpoints are filled in, so a suite's override has the
        // last word, and before the start, as the setup is moved away there.
        adjust(setup);
        ASSERT_TRUE(startCoreServices(services, std::move(setup)));
        // The controller below is given this handler and not the service, which is what puts the
        // calls of the actions and the notifier into the count.
        handler = std::make_unique<CountingHandler>(services->coreService());
        core = std::make_unique<CoreController>(*handler, appPath());
        state.options.mixedPort = static_cast<int>(unusedPort());
        build();
    }

    void TearDown() override {
        // The notifier goes before the switch it refers to, and both go before the core closes, so
        // neither is there to react to the closing.
        accelerate.reset();
        autoSelect.reset();
        // The core goes first, so that work still waiting on it ends before
        // the actions it belongs to go.
        EXPECT_TRUE(settle(services->coreService().close()));
        // Once here, with the actions still alive for whatever the closing left queued, and once
        // more after they are gone but before the core they point to is freed.
        drainPostedEvents();
        profilesAction.reset();
        proxies.reset();
        setupAction.reset();
        drainPostedEvents();
        // Controller, handler, services: each refers to the next, so they go in the reverse of the
        // order in which SetUp made them.
        core.reset();
        handler.reset();
        services.reset();
    }

    // A suite's own changes to the services' setup.
    virtual void adjust(AppServicesSetup&) {}

    // The actions and the notifier over the plain state (again after a
    // "restart" of the notifier's cells).
    void build() {
        // The old notifier is dropped before the switch it refers to. `state` is left alone, so a
        // second build() finds the profiles, groups and delays of the first.
        accelerate.reset();
        autoSelect.reset();
        // The setup action is made first although its ports use `proxies`. That works because the
        // lambdas capture the fixture and look the member up when called, which also lets them
        // find the new objects after a rebuild.
        setupAction = std::make_unique<SetupAction>(
            *core, appPath(), setupPorts(), SetupActionTimings{.debounce = 20ms, .runTimeTick = 50ms});
        proxies = std::make_unique<ProxiesAction>(proxiesContext());
        profilesAction = std::make_unique<ProfilesAction>(profilesContext());
        autoSelect = std::make_unique<AutoSelectMode>(Preferences::instance());
        accelerate = std::make_unique<Accelerate>(ports(), Preferences::instance(), *autoSelect);
    }

    SetupActionPorts setupPorts() {
        SetupActionPorts p;
        p.currentProfile = [this] { return state.current(); };
        p.coreOptions = [this] { return state.options; };
        p.appSetting = [this] { return state.config.appSettingProps; };
        // Without a current profile the action gets an empty map, not an error.
        p.selectedMap = [this] {
            const auto profile = state.current();
            return profile ? profile->selectedMap : OrderedMap<std::string, std::string>{};
        };
        p.setupState = [this](std::optional<std::int64_t> id) -> QCoro::Task<SetupState> {
            SetupState s;
            s.profileId = id;
            co_return s;
        };
        // Only the port and the mode follow the state; the remaining parameters keep their
        // defaults.
        p.updateParams = [this] {
            UpdateParams u;
            u.mixedPort = state.options.mixedPort;
            u.mode = state.options.mode;
            return u;
        };
        p.initialised = [] { return true; };
        p.ipCheckNeeded = [] { return false; };
        p.defaultUA = [] { return std::string("BriselVPN/test"); };
        p.setRunTime = [this](std::optional<std::int64_t> t) { state.runTime = t; };
        p.putProfile = [this](const Profile& profile) { state.put(profile); };
        // A finished setup refreshes the groups, which setGroups then stores in the state. This is
        // how `state.groups` gets filled after a subscription is applied, and `applies` shows how
        // many times it happened.
        p.afterSetup = [this]() -> QCoro::Task<void> {
            ++state.applies;
            co_await proxies->updateGroups();
        };
        p.updateCoreOptions = [this](const std::function<PatchTandrelConfig(PatchTandrelConfig)>& edit) {
            state.options = edit(state.options);
        };
        // Works on a copy and puts it back; without a current profile the name is dropped.
        p.setCurrentGroupName = [this](const std::string& name) {
            if (auto profile = state.current()) {
                profile->currentGroupName = name;
                state.put(*profile);
            }
        };
        return p;
    }

    ProxiesActionContext proxiesContext() {
        ProxiesActionContext c;
        c.settings.read = [this] { return state.config; };
        c.settings.write = [this](const Config& config) { state.config = config; };
        c.currentProfile = [this] { return state.current(); };
        c.putProfile = [this](const Profile& profile) { state.put(profile); };
        c.setGroups = [this](std::vector<Group> groups) { state.groups = std::move(groups); };
        c.delayMap = [this] { return state.delays; };
        c.setDelay = [this](const Delay& delay) { state.setDelay(delay); };
        // A raw pointer: the controller must outlive the action, and TearDown sees to that.
        c.core = core.get();
        c.retryDelay = 20ms;
        return c;
    }

    ProfilesActionContext profilesContext() {
        ProfilesActionContext c;
        c.profiles = [this] { return state.profiles; };
        c.putProfile = [this](const Profile& profile) { state.put(profile); };
        c.currentProfileId = [this] { return state.currentId; };
        c.setCurrentProfileId = [this](std::optional<std::int64_t> id) { state.currentId = id; };
        c.core = core.get();
        return c;
    }

    // Operations that belong to an action are passed on to it, while plain records are written
    // straight into the state. Adding a profile goes through the profiles action, for example, but
    // storing a changed one only calls put().
    AccountFlowPorts ports() {
        AccountFlowPorts p;
        p.userInfo = [this] { return state.userInfo; };
        // Does nothing, so no reload follows by itself: a test loads the record with signIn() and
        // passes it to the notifier.
        p.invalidateUserInfo = [] {};
        p.profiles = [this] { return state.profiles; };
        p.currentProfile = [this] { return state.current(); };
        p.groups = [this] { return state.groups; };
        p.isStart = [this] { return state.runTime.has_value(); };
        p.delayData = [this] { return state.delays; };
        p.delayEntry = [this](const std::string& url,
                              const std::string& name) -> std::optional<std::optional<std::int64_t>> {
            const auto* inner = state.delays.find(url);
            const auto* value = inner ? inner->find(name) : nullptr;
            return value ? std::optional(*value) : std::nullopt;
        };
        p.mode = [this] { return state.options.mode; };
        p.download = [this](Profile profile) {
            ++state.downloads;
            return ProfileFiles::instance().update(std::move(profile));
        };
        p.addProfile = [this](const Profile& profile) { profilesAction->putProfile(profile); };
        p.storeProfile = [this](const Profile& profile) { state.put(profile); };
        p.setCurrentProfileId = [this](std::int64_t id) { state.currentId = id; };
        p.applyProfileSilently = [this] { return setupAction->applyProfile(false, true); };
        p.updateCurrentSelectedMap = [this](const std::string& group, const std::string& proxy) {
            profilesAction->updateCurrentSelectedMap(group, proxy);
        };
        p.updateCurrentGroupName = [this](const std::string& group) {
            proxies->updateCurrentGroupName(group);
        };
        p.setRunning = [this](bool on) {
            // Noted before the action is asked, so a request counts even when the action does
            // nothing with it.
            state.runRequests.push_back(on);
            setupAction->setRunning(on);
        };
        p.getDelay = [this](std::string url, std::string name) { return core->getDelay(url, name); };
        p.setDelay = [this](const Delay& delay) { proxies->setDelay(delay); };
        p.changeProxy = [this](std::string group, std::string proxy) {
            return proxies->changeProxy(std::move(group), std::move(proxy));
        };
        p.updateGroupsDebounce = [this] { proxies->updateGroupsDebounce(); };
        p.changeMode = [this](Mode mode) { setupAction->changeMode(mode); };
        p.groupsRetryDelay = 20ms;
        return p;
    }

    // The account flows as the shell makes them: the ports on this state, the
    // signed-in user's record left to the flows' own cell (as
    // containerAccountPorts leaves it).
    std::unique_ptr<AccountFlows> makeAccountFlows(std::function<QString()> deviceId) {
        AccountFlowPorts p = ports();
        // With both ports empty, `state.userInfo` plays no part in these flows; the record is read
        // from flows.userInfo(), as startUp() does.
        p.userInfo = nullptr;
        p.invalidateUserInfo = nullptr;
        return std::make_unique<AccountFlows>(std::move(p), services->account(), Preferences::instance(),
                                              dataProtection(), std::move(deviceId));
    }

    // The client's start-up over `flows`: the splash finds the backend and
    // checks the session (a device login without one), and its way home
    // loads the user's record. False when it leads to the login page instead
    // or the record does not load.
    bool startUp(AccountFlows& flows) {
        std::unique_ptr<Splash> splash(flows.createSplash(nullptr));
        bool home = false;
        bool login = false;
        QObject::connect(splash.get(), &Splash::navigateToHome, [&home] { home = true; });
        QObject::connect(splash.get(), &Splash::navigateToLogin, [&login] { login = true; });
        splash->start();
        // Either signal ends the wait, so a start that leads to the login page fails at once
        // instead of after the 20 seconds. Reaching neither page in time is a failure too.
        if (!waitFor([&] { return home || login; }, 20s) || !home) {
            return false;
        }
        // Arriving home does not mean that the record is there yet, so it gets a wait of its own,
        // again up to 20 seconds.
        return waitFor([&] { return flows.userInfo()->current().has_value(); }, 20s);
    }

    // Signs in on the stand-in and loads the user info into the state.
    UserInfo signIn(const char* user = "valid@brisel.test", const char* password = "Valid-2026!") {
        auto& account = services->account();
        await(account.domainUtil().init());
        const auto reply = await(account.api().login(QString::fromLatin1(user), QString::fromLatin1(password),
                                                     QStringLiteral("flows-test-device")));
        // An EXPECT and not an ASSERT, because the fatal form returns without a value and cannot
        // be used in a function that returns one.
        EXPECT_TRUE(reply.isSuccess()) << reply.message();
        state.userInfo = await(account.api().getUserInfo());
        return *state.userInfo;
    }

    // The names in the group's own order; a group that is not there gives an empty list.
    std::vector<std::string> memberNames(const std::string& group) const {
        std::vector<std::string> out;
        for (const auto& g : state.groups) {
            if (g.name == group) {
                for (const auto& proxy : g.all) {
                    out.push_back(proxy.name);
                }
            }
        }
        return out;
    }

    // Declared so that each member comes after those it depends on. Keep the order when adding
    // one: members are destroyed in reverse, so the home folder outlasts the services that use it.
    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
    std::unique_ptr<CountingHandler> handler;
    std::unique_ptr<CoreController> core;
    FlowState state;
    std::unique_ptr<SetupAction> setupAction;
    std::unique_ptr<ProxiesAction> proxies;
    std::unique_ptr<ProfilesAction> profilesAction;
    std::unique_ptr<AutoSelectMode> autoSelect;
    std::unique_ptr<Accelerate> accelerate;

  private:
    // One pair for all suites derived from this class: each suite's start fills it and each
    // suite's end empties it.
    static inline std::unique_ptr<QTemporaryDir> endpointsDir_;
    static inline std::unique_ptr<StandinProcess> standin_;
};

// The flows with a discovery of short races and pauses, for the suites that
// make it fail and retry.
class QuickDiscoverySuite : public FlowsSuite {
  protected:
    // Takes effect before the services start, so even their first discovery runs with these
    // limits. A suite that derives from this one and overrides adjust() has to call this version
    // to keep them.
    void adjust(AppServicesSetup& setup) override {
        DiscoveryTimings timings;
        timings.listRace = 1500ms;
        timings.probeRace = 1500ms;
        timings.probeConnect = 500ms;
        timings.probeReceive = 500ms;
        timings.retryPause = 10ms;
        timings.dns = DnsTimings{200ms, 200ms, 200ms, 600ms};
        setup.account.discovery = timings;
    }
};

}  // namespace brisel::test
