// Start-up on real homes: the settings store, a real database file, the
// language, and the sequence after the first frame with a scripted dialog
// host and recorded action steps.

#include "app/l10n/app_localizations.h"
#include "app/migration/migration.h"
#include "app/net/network_context.h"
#include "tests/store/startup_fixture.h"
#include "tests/support/test_util.h"

#include <QDir>
#include <QQmlEngine>

namespace brisel {
namespace {

using test::runTask;

// The tests share one pattern: store settings or script answers first, then makeState, init and,
// where the sequence matters, attach. Settings have to be stored before init, because that is when
// they are read.
class StartupTest : public test::StartupFixture {};

// The id is fixed by the caller so that a test can recognise a stored profile by it later.
Profile profile(std::int64_t id, std::string label) {
    Profile p = Profile::normal(label);
    p.id = id;
    return p;
}

// An empty home must end up with a stored document equal to a default Config, marked with the
// current data version, and with cells that hold the same defaults.
TEST_F(StartupTest, AFreshHomeStoresTheDefaultSettingsWithTheDataVersion) {
    GlobalState& state = makeState();
    StateContainer* container = runTask(state.init(10));
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(&state.container(), container);
    EXPECT_EQ(state.appEnv(), "stable");
    EXPECT_EQ(state.accentColor(), 0xFFFFB700u);
    EXPECT_FALSE(state.crashedLastRun());

    // A separate Preferences object on the same path is used, so the check covers what was stored
    // and not just what the state holds.
    Preferences stored(appPath().preferencesPath());
    EXPECT_EQ(stored.getVersion(), Migration::kCurrentVersion);
    ASSERT_TRUE(stored.getConfigMap().has_value());
    EXPECT_EQ(Config::fromJson(*stored.getConfigMap()), Config());
    EXPECT_EQ(container->config(), Config());
    // init loads the data but does not finish start-up: this flag stays false until attach has run
    // its sequence.
    EXPECT_FALSE(container->transient().init.value());
    EXPECT_TRUE(container->profiles().value().empty());

    // init runs once.
    EXPECT_THROW(runTask(state.init(10)), std::logic_error);
}

// The argument of init is part of the seed: the 10 passed here is the value expected in the
// version cell.
TEST_F(StartupTest, EveryTransientCellStartsFromTheStartUpSeed) {
    GlobalState& state = makeState();
    TransientCells& c = runTask(state.init(10))->transient();
    // The conditions are evaluated while the table is built, so the cells are sampled before the
    // loop starts and the loop only reports. For the bounded lists the capacity is checked with
    // the emptiness: 1000 for requests and logs, 30 for traffics.
    const struct {
        const CellBase* cell;
        QString name;
        bool atStart;
    } cases[] = {
        {&c.init, "initProvider", !c.init.value()},
        {&c.currentPageLabel, "currentPageLabelProvider", c.currentPageLabel.value() == PageLabel::dashboard},
        {&c.packages, "packagesProvider", c.packages.value().empty()},
        {&c.sortNum, "sortNumProvider", c.sortNum.value() == 0},
        {&c.viewSize, "viewSizeProvider", c.viewSize.value() == ViewSize{}},
        {&c.sideWidth, "sideWidthProvider", c.sideWidth.value() == 0.0},
        {&c.delayDataSource, "delayDataSourceProvider", c.delayDataSource.value().empty()},
        {&c.groups, "groupsProvider", c.groups.value().empty()},
        {&c.checkIpNum, "checkIpNumProvider", c.checkIpNum.value() == 0},
        {&c.systemBrightness, "systemBrightnessProvider", c.systemBrightness.value() == Brightness::light},
        {&c.runTime, "runTimeProvider", !c.runTime.value().has_value()},
        {&c.providers, "providersProvider", c.providers.value().empty()},
        {&c.localIp, "localIpProvider", !c.localIp.value().has_value()},
        {&c.requests, "requestsProvider",
         c.requests.value()->empty() && c.requests.value()->capacity() == 1000},
        {&c.version, "versionProvider", c.version.value() == 10},
        {&c.logs, "logsProvider", c.logs.value()->empty() && c.logs.value()->capacity() == 1000},
        {&c.traffics, "trafficsProvider",
         c.traffics.value()->empty() && c.traffics.value()->capacity() == 30},
        {&c.totalTraffic, "totalTrafficProvider", c.totalTraffic.value() == Traffic{}},
        {&c.authorizedTunEnable, "authorizedTunEnableProvider",
         c.authorizedTunEnable.value() == TunAuthorizationState::none},
        {&c.coreStatus, "coreStatusProvider", c.coreStatus.value() == CoreStatus::connecting},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(entry.cell->name(), entry.name);
        EXPECT_TRUE(entry.atStart) << entry.name.toStdString();
    }
}

TEST_F(StartupTest, OutgoingRequestsFollowTheProxysStartAndPort) {
    // The context is installed before the state is made, so init has somewhere to publish the
    // port, and it is destroyed after the local references to the state are done.
    Installed<NetworkContextStore> context;
    Config config;
    config.patchTandrelConfig.mixedPort = 7111;
    // The port is in the stored document before init, so finding 7111 in the network context shows
    // that it travelled from the settings.
    storeSettings(config.toJson());
    GlobalState& state = makeState();
    StateContainer* container = runTask(state.init(10));
    EXPECT_EQ(networkContext()->mixedPort, 7111);
    EXPECT_FALSE(networkContext()->running);
    EXPECT_FALSE(networkContext()->suspended);

    // Started: requests go through the mixed port; stopped: direct again.
    container->transient().runTime.set(std::int64_t{1});
    // There is no wait between setting the cell and this check: the context has to follow runTime
    // at once. Any run time counts as started, even 1.
    EXPECT_TRUE(networkContext()->running);
    EXPECT_EQ(networkContext()->running, container->setupState().isStart.value());
    // Clearing the optional, not setting it to zero, is what marks the proxy as stopped.
    container->transient().runTime.set(std::nullopt);
    EXPECT_FALSE(networkContext()->running);
}

// A full document and a database are written first, then init must bring them back through the
// config, the separate cells, the window hook and the language.
TEST_F(StartupTest, StoredSettingsProfilesAndLanguageAreLoaded) {
    Config config;
    config.appSettingProps.locale = "ja";
    config.patchTandrelConfig.mixedPort = 7111;
    config.windowProps.top = 12;
    config.currentProfileId = 1;
    config.overrideDns = true;
    config.excludeSSIDs = {"office"};
    storeSettings(config.toJson());
    // Three profiles stored in an order of their own.
    {
        // The order 3, 1, 2 matches neither the ids nor the labels when sorted, so a load that
        // sorts by either one would fail the check on the ids below.
        auto write = (*database_)->profilesDao().setAll({profile(3, "c"), profile(1, "a"), profile(2, "b")});
        // The write has to be finished before init loads the profiles, otherwise the list could be
        // read too early.
        test::finish(write);
    }
    std::vector<WindowProps> windows;
    PlatformHooks platform;
    // The hook records its argument, which lets the test check that the window is set up exactly
    // once and with the stored properties.
    platform.initWindow = [&](const WindowProps& props) { windows.push_back(props); };
    GlobalState& state = makeState(platform);
    StateContainer* container = runTask(state.init(10));

    EXPECT_EQ(container->config(), config);
    // Each of the twelve cells holds its part of the stored document.
    SettingsCells& settings = container->settings();
    // The cells are compared one by one because a wrong mapping between a cell and its part of the
    // document would be hard to trace from the whole config alone.
    EXPECT_EQ(settings.appSetting.value(), config.appSettingProps);
    EXPECT_EQ(settings.windowSetting.value(), config.windowProps);
    EXPECT_EQ(settings.vpnSetting.value(), config.vpnProps);
    EXPECT_EQ(settings.networkSetting.value(), config.networkProps);
    EXPECT_EQ(settings.themeSetting.value(), config.themeProps);
    EXPECT_EQ(settings.currentProfileId.value(), config.currentProfileId);
    EXPECT_EQ(settings.davSetting.value(), config.davProps);
    EXPECT_EQ(settings.overrideDns.value(), config.overrideDns);
    EXPECT_EQ(settings.hotKeyActions.value(), config.hotKeyActions);
    EXPECT_EQ(settings.proxiesStyleSetting.value(), config.proxiesStyleProps);
    EXPECT_EQ(settings.patchTandrelConfig.value(), config.patchTandrelConfig);
    EXPECT_EQ(settings.excludeSSIDs.value(), config.excludeSSIDs);
    std::vector<std::int64_t> ids;
    for (const Profile& p : container->profiles().value()) {
        ids.push_back(p.id);
    }
    EXPECT_EQ(ids, (std::vector<std::int64_t>{3, 1, 2}));
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows.at(0), config.windowProps);

    QQmlEngine engine;
    L10n l10n(&engine);
    EXPECT_EQ(l10n.localeName(), "ja");
    // What qsTrId answers in the views.
    const QString text = qtTrId("cacheCorrupt");
    // The text must differ from the English one as well as match AppLocalizations. With the second
    // check alone, two lookups that both fell back to English would pass.
    EXPECT_NE(text, "The cache is corrupt. Do you want to clear it?");
    EXPECT_EQ(text, AppLocalizations().cacheCorrupt());
}

// A saved language with a known shape is kept, while "a_b_c_d", with four parts, gives an empty
// language, which stands for the system's.
TEST_F(StartupTest, ALanguageOfAnotherShapeFollowsTheSystem) {
    const struct {
        std::string saved;
        QString expected;
    } cases[] = {{"zh_CN", "zh_CN"}, {"a_b_c_d", ""}};
    for (const auto& c : cases) {
        Config config;
        config.appSettingProps.locale = c.saved;
        storeSettings(config.toJson());
        makeState();
        runTask(state_->init(10));
        // Localization is one shared instance, so the second case also shows that init clears the
        // "zh_CN" left by the first.
        EXPECT_EQ(Localization::instance().language(), c.expected) << c.saved;
        closeHome();
        openHome();
    }
}

// One document is malformed at version 1, the other is an empty object marked with version 2. Both
// must stop init with their own message and leave the home as it was.
TEST_F(StartupTest, DamagedOrNewerSettingsFailWithTheMigrationsErrorAndWriteNothing) {
    const struct {
        Json config;
        int version;
        std::string error;
    } cases[] = {
        {Json::parse(R"({"patchTandrelConfig": "not a map"})"), 1,
         "Local data is damaged. A reset is required to fix this issue."},
        {Json::object(), 2, "Local data version 2 is newer than 1."},
    };
    for (const auto& c : cases) {
        storeSettings(c.config, c.version);
        // The bytes are taken after the store is written and before init, so the later comparison
        // catches a rewrite even if its content means the same.
        const QByteArray before = fileBytes(appPath().preferencesPath());
        makeState();
        try {
            runTask(state_->init(10));
            // Reaching this line means that init did not throw. Another exception type is not
            // caught below and fails the test by itself.
            ADD_FAILURE() << "init went through";
        } catch (const MigrationError& error) {
            EXPECT_EQ(std::string(error.what()), c.error);
        }
        EXPECT_EQ(fileBytes(appPath().preferencesPath()), before);
        // No database file may exist either, so the settings have to be checked before the
        // database is created.
        EXPECT_FALSE(QFile::exists(QDir(home_->path()).filePath("database.sqlite")));
        EXPECT_FALSE(state_->hasContainer());
        closeHome();
        openHome();
    }
}

// The first state stays alive while the second starts, since it is what occupies the home. The
// second must fail with AnotherInstanceError and have no container.
TEST_F(StartupTest, ASecondClientOverTheSameHomeEndsBeforeReadingAnything) {
    GlobalState& first = makeState();
    runTask(first.init(10));
    GlobalState second;
    EXPECT_THROW(runTask(second.init(10)), AnotherInstanceError);
    EXPECT_FALSE(second.hasContainer());
}

TEST_F(StartupTest, AttachRunsTheSequenceOnceAndMarksTheEndOfStartUp) {
    std::vector<QString> window;
    PlatformHooks platform;
    platform.showWindow = [&] { window.push_back("show"); };
    platform.hideWindow = [&] { window.push_back("hide"); };
    platform.minimizeWindow = [&] { window.push_back("minimize"); };
    platform.applyAutoLaunch = [&](bool on) { window.push_back(on ? "autoLaunch on" : "autoLaunch off"); };
    GlobalState& state = makeState(platform);
    runTask(state.init(10));
    // Two calls are made before either is awaited and a third follows after the end, covering both
    // overlapping and late repeats. The lists below must still hold one run.
    auto first = state.attach();
    auto second = state.attach();
    runTask(std::move(first));
    runTask(std::move(second));
    runTask(state.attach());
    // The whole list is compared, so a repeated, missing or reordered step fails. The core starts
    // before initStatus, and the permission check comes last.
    EXPECT_EQ(steps, (std::vector<QString>{"updateTray", "autoUpdateProfiles", "autoCheckUpdate", "startCore",
                                           "initStatus", "checkPermissions"}));
    EXPECT_EQ(window, (std::vector<QString>{"autoLaunch off", "show"}));
    EXPECT_TRUE(state.attached());
    EXPECT_TRUE(state.container().transient().init.value());
    EXPECT_TRUE(host_->seen().empty());
    EXPECT_TRUE(state.notifiers().isEmpty());
}

// The client's own permission check, as the shell joins it: the start-up's
// last step asks the platform once and settles the battery cell.
TEST_F(StartupTest, TheLastStepRunsTheClientsPermissionCheck) {
    GlobalState& state = makeState();
    // This puts the client's real check in place of the recorded step, and it has to happen before
    // attach, which runs the hooks.
    state.startupHooks().checkPermissions = state.actionStartupHooks().checkPermissions;
    runTask(state.init(10));
    int asked = 0;
    // The platform's answer is replaced by a counter that returns true, so the test sees both that
    // the question was asked and that its answer reached the cell.
    state.container().permissions().isBatteryOptimizationDisabled = [&]() -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    runTask(state.attach());
    // The check is waited for, so the test does not depend on attach having awaited it to the end.
    ASSERT_TRUE(test::waitFor([&] { return asked == 1; }));
    EXPECT_TRUE(
        test::waitFor([&] { return state.container().transient().batteryOptimizationDisable.value(); }));
    // The loading flag for this tag must be off again once the answer has settled.
    EXPECT_FALSE(state.container().transient().loading.watch(LoadingTag::batteryOptimization)->value());
}

// With silentLaunch stored, a tray leads to "hide" and no tray to "minimize". The exact list also
// rules out that the window is shown first.
TEST_F(StartupTest, ASilentLaunchHidesIntoATrayOrElseMinimises) {
    for (const bool tray : {true, false}) {
        Config config;
        config.appSettingProps.silentLaunch = true;
        storeSettings(config.toJson());
        std::vector<QString> window;
        PlatformHooks platform;
        platform.showWindow = [&] { window.push_back("show"); };
        platform.hideWindow = [&] { window.push_back("hide"); };
        platform.minimizeWindow = [&] { window.push_back("minimize"); };
        platform.trayAvailable = [tray] { return tray; };
        GlobalState& state = makeState(platform);
        runTask(state.init(10));
        runTask(state.attach());
        EXPECT_EQ(window, std::vector<QString>{tray ? "hide" : "minimize"});
        closeHome();
        openHome();
    }
}

// handleExit is a recorded step here, so the test process survives and can check that nothing
// followed it: no startCore, and init still false.
TEST_F(StartupTest, ADeclinedDisclaimerEndsTheProcessBeforeTheCoreStarts) {
    Config config;
    config.appSettingProps.disclaimerAccepted = false;
    storeSettings(config.toJson());
    GlobalState& state = makeState();
    runTask(state.init(10));
    // The answer is queued before attach, because attach waits for the disclaimer and would not
    // finish without one.
    host_->push(false);
    runTask(state.attach());
    ASSERT_EQ(host_->seen().size(), 1u);
    EXPECT_EQ(host_->seen().at(0).kind, DialogKind::disclaimer);
    EXPECT_EQ(steps,
              (std::vector<QString>{"updateTray", "autoUpdateProfiles", "autoCheckUpdate", "handleExit"}));
    EXPECT_FALSE(state.container().transient().init.value());
}

TEST_F(StartupTest, AnAcceptedDisclaimerIsRemembered) {
    Config config;
    config.appSettingProps.disclaimerAccepted = false;
    storeSettings(config.toJson());
    GlobalState& state = makeState();
    runTask(state.init(10));
    host_->push(true);
    runTask(state.attach());
    // Agreement is written into the config, not just used for this run, and start-up goes on to
    // its last step.
    EXPECT_TRUE(state.container().config().appSettingProps.disclaimerAccepted);
    EXPECT_TRUE(state.container().transient().init.value());
    EXPECT_EQ(steps.back(), "checkPermissions");
}

// The three answers are confirm, refuse and dismiss. Only the first may delete the file, but after
// each of them the process is asked to exit and the core is not started.
TEST_F(StartupTest, AnUnreadableStoreIsDeletedOnlyOnConfirmAndTheProcessEnds) {
    for (const DialogAnswer answer : {DialogAnswer(true), DialogAnswer(false), DialogAnswer()}) {
        {
            // The block closes the file, so the bad bytes are written out before the preferences
            // are opened again.
            QFile file(appPath().preferencesPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a JSON object");
        }
        reopenPreferences();
        GlobalState& state = makeState();
        runTask(state.init(10));
        // init does not fail on an unreadable store: it goes on with default settings and leaves
        // the question to attach.
        EXPECT_EQ(state.container().config(), Config());
        host_->push(answer);
        runTask(state.attach());
        ASSERT_EQ(host_->seen().size(), 1u);
        EXPECT_EQ(host_->seen().at(0).title, "tip");
        EXPECT_EQ(host_->seen().at(0).message, "The cache is corrupt. Do you want to clear it?");
        // Comparing the optional with true treats false and nullopt alike, so the file must remain
        // for both.
        EXPECT_EQ(QFile::exists(appPath().preferencesPath()), answer != true);
        EXPECT_EQ(steps.back(), "handleExit");
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "startCore"), 0);
        // The list of steps outlives the home, so it is emptied here to keep one case's steps out
        // of the next case's checks.
        steps.clear();
        closeHome();
        openHome();
    }
}

TEST_F(StartupTest, AFailedInitialSetupStillEndsStartUpWithOneNotifier) {
    GlobalState& state = makeState();
    runTask(state.init(10));
    // This names the step that is to throw. The error must become a single notifier with its
    // address shortened, while the sequence still goes on to checkPermissions and sets init.
    failing = "initStatus";
    runTask(state.attach());
    EXPECT_TRUE(state.attached());
    EXPECT_TRUE(state.container().transient().init.value());
    EXPECT_EQ(state.notifiers(), QStringList{"step failed at https://host.test:443"});
    EXPECT_EQ(steps.back(), "checkPermissions");
}

TEST_F(StartupTest, OnceAttachedTheClientsLogReachesTheInAppList) {
    GlobalState& state = makeState();
    runTask(state.init(10));
    // Logging before attach must not reach the list, so the single entry found later can only be
    // the second message, with its "[APP]" prefix and its level kept.
    commonPrint().log("before");
    EXPECT_EQ(state.container().transient().logs.value()->list().size(), 0u);
    runTask(state.attach());
    commonPrint().log("after", LogLevel::warning);
    const auto logs = state.container().transient().logs.value()->list();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs.at(0).payload, "[APP] after");
    EXPECT_EQ(logs.at(0).logLevel, LogLevel::warning);
}

TEST_F(StartupTest, AnUnawaitedFailureReachesTheErrorHookOnceAttached) {
    GlobalState& state = makeState();
    runTask(state.init(10));
    runTask(state.attach());
    reportUnhandledError("profilesProvider put",
                         std::make_exception_ptr(std::runtime_error("disk I/O error at http://a.test/x")));
    EXPECT_EQ(state.notifiers(), QStringList{"disk I/O error at http://a.test:80"});
}

}  // namespace
}  // namespace brisel
