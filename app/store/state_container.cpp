/*
 * Ties the state cells to the actions that read and write them, using small lambdas so that
 * neither side holds the other directly. The constructor builds the derived cells in dependency
 * order, then fills the hooks the caller left empty so that the setup road can reach the actions
 * and the actions can reach the setup road. Each accessor builds its action on the first call from
 * a context of such lambdas and returns the same object afterwards. Control then runs from an
 * action through its context to a cell, a hook or another action, which may itself be built at
 * that moment. Cells are read at call time, so an action sees current values however early it was
 * made.
 */
#include "app/store/state_container.h"

#include "app/common/common_print.h"
#include "app/common/exception_text.h"
#include "app/common/service_slot.h"
#include "app/common/system.h"
#include "app/database/database.h"
#include "app/profile_io/profile_files.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                               StateContainerHooks hooks)
    : transient_(seed, std::move(hooks.transient)),
      settings_(settings),
      database_(database),
      setupRoadHooks_(std::move(hooks.setupRoad)),
      databaseRef_(database),
      actionHooks_(std::move(hooks.actions)),
      saveSettings_(std::move(hooks.saveSettings)),
      updatingFlags_(transient_) {
    // ---- derived cells and the setup road
    setupState_ = std::make_unique<SetupStateCells>(settings_, transient_, database_, database,
                                                    std::move(hooks.setupState));
    // The order matters: this takes a reference to the setup cells, and the view cells below take
    // references to both. The members are declared in the same order, so each goes before the ones
    // it refers to.
    proxiesState_ = std::make_unique<ProxiesStateCells>(settings_, transient_, *setupState_);
    viewState_ = std::make_unique<ViewStateCells>(settings_, transient_, database_.profiles(), *setupState_,
                                                  *proxiesState_, std::move(hooks.appearance));
    // ---- end of derived cells and the setup road

    // ---- the actions and the network detection
    if (saveSettings_) {
        // This builds the store action during construction, unlike the others, so its core,
        // debouncer and paths are those the hooks held at this point. Without a save hook no
        // change of the settings is watched.
        saveSettingsOnChange(settings_, storeAction());
    }
    // The setup road reaches the actions: the groups after a push or a core
    // start, the traffic figures each tick, whether an address check is due.
    if (!setupRoadHooks_.updateGroups) {
        // Only an empty hook is filled, so one supplied by the caller wins. The lambda looks the
        // action up when called, so nothing is built here; it holds `this`, which stays valid
        // because the container cannot be copied or moved.
        setupRoadHooks_.updateGroups = [this] { return proxiesAction().updateGroups(); };
    }
    if (!setupRoadHooks_.refreshTraffic) {
        // The hook returns nothing, so the future is dropped and the tick does not wait for the
        // figures.
        setupRoadHooks_.refreshTraffic = [this] { futureOf(commonAction().updateTraffic()); };
    }
    if (!setupRoadHooks_.ipCheckNeeded) {
        setupRoadHooks_.ipCheckNeeded = [this] {
            const NetworkDetectionState& state = networkDetection().state();
            // A check is due only when both conditions hold: idle with no address gives true,
            // while a check in progress or an address already found gives false.
            return !state.isLoading && !state.ipInfo;
        };
    }
    // And the actions reach the setup road: switching the proxy, the silent
    // re-application, the tray's state.
    if (!actionHooks_.setRunning) {
        // `initialize` is passed on unchanged. The common action forwards its own value through
        // this hook, whereas the profiles action calls it with false.
        actionHooks_.setRunning = [this](bool running, bool initialize) {
            return setupAction().setRunning(running, initialize);
        };
    }
    if (!actionHooks_.applyProfileDebounce) {
        actionHooks_.applyProfileDebounce = [this] { setupAction().applyProfileDebounce(); };
    }
    if (!actionHooks_.trayState) {
        actionHooks_.trayState = [this] { return std::optional<TrayState>(viewState_->trayState.value()); };
    }
}

StateContainer::~StateContainer() {
    // No save is asked for while the actions go.
    QObject::disconnect(&settings_.config, &CellBase::changed, &settings_, nullptr);
}

// ---- the actions and the network detection

namespace {

// The ids of the scripts once the scripts cell has read them.
QCoro::Task<std::vector<std::int64_t>> scriptIdsOf(std::shared_ptr<Scripts> scripts) {
    // The loop tests again after each change, because a change may leave the cell still loading.
    // The shared pointer is taken by value, so the coroutine keeps the cell alive while it waits.
    while (scripts->value().isLoading()) {
        co_await nextChange(*scripts);
    }
    // A failed read raises instead of giving an empty list, which a caller could not tell apart
    // from having no scripts.
    if (scripts->value().hasError()) {
        throw std::runtime_error("the scripts could not be read: " + scripts->value().error.toStdString());
    }
    std::vector<std::int64_t> ids;
    for (const Script& script : scripts->list()) {
        ids.push_back(script.id);
    }
    co_return ids;
}

}  // namespace

// The result may be null, and most contexts pass that on as it is. It is asked for when an action
// is built, so changing either hook later does not affect an action that already exists.
CoreController* StateContainer::actionCore() const {
    return actionHooks_.core != nullptr ? actionHooks_.core : setupRoadHooks_.core;
}

const AppPath* StateContainer::actionPaths() const {
    return actionHooks_.paths != nullptr ? actionHooks_.paths : setupRoadHooks_.paths;
}

// Searches the list for the stored id and returns a copy. An id that matches no profile gives the
// same empty result as no id: with 7 stored and profiles 3 and 5 listed, the answer is none.
std::optional<Profile> StateContainer::currentProfile() {
    const std::optional<std::int64_t> id = settings_.currentProfileId.value();
    if (!id) {
        return std::nullopt;
    }
    for (const Profile& profile : profiles().value()) {
        if (profile.id == *id) {
            return profile;
        }
    }
    return std::nullopt;
}

// The pattern of all the accessors here: build once, then return the same object, so references
// handed out stay valid until the container goes. The test takes no lock, so first calls must not
// overlap on different threads.
ProxiesAction& StateContainer::proxiesAction() {
    if (!proxiesAction_) {
        ProxiesActionContext context = proxiesContextOf(settings_, transient_, updatingFlags_);
        context.currentProfile = [this] { return currentProfile(); };
        context.putProfile = [this](const Profile& profile) { profiles().put(profile); };
        context.core = actionCore();
        context.debouncer = actionHooks_.debouncer;
        proxiesAction_ = std::make_unique<ProxiesAction>(std::move(context));
    }
    return *proxiesAction_;
}

ProfilesAction& StateContainer::profilesAction() {
    if (!profilesAction_) {
        ProfilesActionContext context;
        context.profiles = [this] { return profiles().value(); };
        context.putProfile = [this](const Profile& profile) { profiles().put(profile); };
        context.deleteProfile = [this](std::int64_t id) -> QCoro::Task<void> {
            auto deleting = profiles().del(id);
            co_await deleting;
        };
        context.currentProfileId = [this] { return settings_.currentProfileId.value(); };
        context.setCurrentProfileId = [this](std::optional<std::int64_t> id) {
            settings_.currentProfileId.set(id);
        };
        context.setUpdating = updatingFlags_.hook();
        context.applyProfileDebounce = [this] {
            // The hook is looked up at each call, so one replaced through actionHooks() takes
            // effect even after this action was made; an emptied one makes the call do nothing.
            if (actionHooks_.applyProfileDebounce) {
                actionHooks_.applyProfileDebounce();
            }
        };
        context.setRunning = [this](bool running) -> QCoro::Task<void> {
            if (actionHooks_.setRunning) {
                auto switching = actionHooks_.setRunning(running, false);
                co_await switching;
            }
        };
        context.loadingRun = [this](QString tag, QString title,
                                    std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
            // A tag that names no LoadingTag gives an empty flag, and the work still runs, only
            // without a loading flag.
            const std::optional<LoadingTag> flag = enumFromName<LoadingTag>(tag.toStdString());
            if (actionHooks_.loadingRun) {
                auto running = actionHooks_.loadingRun(flag, title, std::move(work));
                co_await running;
                // This return is needed because `work` has been moved into the hook; going on
                // would call a moved-from function.
                co_return;
            }
            // Without the hook the work runs bare: no flag is set, and a failure reaches whoever
            // awaits this task. `work` is a by-value parameter, so it lives in the coroutine's
            // frame until the wait ends.
            auto running = work();
            co_await running;
        };
        context.notify = [this](const QString& text) {
            if (actionHooks_.notify) {
                actionHooks_.notify(text);
            }
        };
        context.showProfilesPage = [this] {
            if (actionHooks_.showProfilesPage) {
                actionHooks_.showProfilesPage();
            }
            // Runs after the hook and also without it, so the page label changes even when there
            // is no navigation to pop.
            transient_.currentPageLabel.toPage();
        };
        // From here on the values are copied into the context. Unlike the hooks looked up inside
        // the lambdas above, a later change to the picker, files, paths or clock does not reach an
        // action already built.
        context.picker = actionHooks_.picker;
        context.core = actionCore();
        context.files = actionHooks_.files;
        context.paths = actionPaths();
        context.now = actionHooks_.now;
        profilesAction_ = std::make_unique<ProfilesAction>(std::move(context));
    }
    return *profilesAction_;
}

CommonAction& StateContainer::commonAction() {
    if (!commonAction_) {
        CommonActionContext context = commonContextOf(settings_, transient_);
        context.isStart = [this] { return isStart(); };
        context.setRunning = [this](bool running, bool initialize) -> QCoro::Task<void> {
            if (actionHooks_.setRunning) {
                auto switching = actionHooks_.setRunning(running, initialize);
                co_await switching;
            }
        };
        context.showMessage = [this](MessageRequest request) -> QCoro::Task<DialogChoice> {
            // With nobody to ask, the answer is the same as for a dialog the user closed, so the
            // caller carries on without a confirmation.
            if (!actionHooks_.showMessage) {
                co_return DialogChoice::dismissed;
            }
            auto asking = actionHooks_.showMessage(std::move(request));
            co_return co_await asking;
        };
        context.openReleasePage = actionHooks_.openReleasePage;
        context.core = actionCore();
        commonAction_ = std::make_unique<CommonAction>(std::move(context));
    }
    return *commonAction_;
}

StoreAction& StateContainer::storeAction() {
    if (!storeAction_) {
        StoreActionContext context;
        context.settings = settingsPortOf(settings_);
        context.storeDocument = saveSettings_;
        context.profileIds = [this] {
            std::vector<std::int64_t> ids;
            for (const Profile& profile : profiles().value()) {
                ids.push_back(profile.id);
            }
            return ids;
        };
        // The profile ids above are read at once, but the script ids come as a task, since the
        // scripts cell may still be loading.
        context.scriptIds = [this] { return scriptIdsOf(database_.scripts()); };
        context.closeDatabase = [this]() -> QCoro::Task<void> {
            auto closing = databaseRef_.close();
            co_await closing;
        };
        // The store action reaches the system action here, and the system action reaches back for
        // its saves. Both look the other up inside a lambda, so building one never builds the
        // other and the two cannot recurse.
        context.handleExit = [this]() -> QCoro::Task<void> {
            auto exiting = systemAction().handleExit();
            co_await exiting;
        };
        context.core = actionCore();
        context.debouncer = actionHooks_.debouncer;
        context.paths = actionPaths();
        storeAction_ = std::make_unique<StoreAction>(std::move(context));
    }
    return *storeAction_;
}

ThemeAction& StateContainer::themeAction() {
    if (!themeAction_) {
        themeAction_ = std::make_unique<ThemeAction>(themeContextOf(transient_));
    }
    return *themeAction_;
}

GeoResourceAction& StateContainer::geoResourceAction() {
    if (!geoResourceAction_) {
        GeoResourceActionContext context = geoResourceContextOf(settings_, updatingFlags_);
        context.core = actionCore();
        geoResourceAction_ = std::make_unique<GeoResourceAction>(std::move(context));
    }
    return *geoResourceAction_;
}

SystemAction& StateContainer::systemAction() {
    if (!systemAction_) {
        SystemActionContext context = systemContextOf(settings_, transient_);
        context.window = actionHooks_.window;
        context.tray = actionHooks_.tray;
        context.trayAvailable = actionHooks_.trayAvailable;
        context.stopSystemProxy = actionHooks_.stopSystemProxy;
        context.trayState = actionHooks_.trayState;
        context.endProcess = actionHooks_.endProcess;
        // The core is tested once, at building time. Without one `closeCore` stays empty; with one
        // the lambda keeps the bare pointer, so the controller has to outlive this action.
        if (CoreController* core = actionCore()) {
            context.closeCore = [core]() -> QCoro::Task<void> {
                auto closing = core->close();
                co_await closing;
            };
        }
        // The save before hiding goes the settings' one way.
        if (saveSettings_) {
            // Both saves go through the store action and are set only when a save hook exists. The
            // first gives a task that can be awaited, the second is a plain call.
            context.saveSettings = [this] { return storeAction().savePreferences(); };
            context.savePendingSettings = [this] { storeAction().savePendingPreferences(); };
        }
        systemAction_ = std::make_unique<SystemAction>(std::move(context));
    }
    return *systemAction_;
}

BackupAction& StateContainer::backupAction() {
    if (!backupAction_) {
        BackupActionContext context;
        context.settings = settingsPortOf(settings_);
        // A pointer to the caller's database, which the container does not own; the database
        // therefore has to outlive the container.
        context.database = &databaseRef_;
        context.paths = actionPaths();
        backupAction_ = std::make_unique<BackupAction>(std::move(context));
    }
    return *backupAction_;
}

NetworkDetection& StateContainer::networkDetection() {
    if (!networkDetection_) {
        NetworkDetectionContext context = networkDetectionContextOf(transient_, [this] { return isStart(); });
        context.checkIp = actionHooks_.checkIp;
        context.debouncer = actionHooks_.debouncer;
        networkDetection_ = std::make_unique<NetworkDetection>(std::move(context));
    }
    return *networkDetection_;
}

Permissions& StateContainer::permissions() {
    if (!permissions_) {
        Permissions::Hooks hooks;
        hooks.setBatteryOptimizationDisabled = [this](bool disabled) {
            transient_.batteryOptimizationDisable.set(disabled);
        };
        hooks.setLoading = [this](const QString& tag, bool busy) {
            // An unknown tag is ignored. A known one needs a call with true and a later one with
            // false, since each call only starts or stops the flag.
            if (const auto parsed = enumFromName<LoadingTag>(tag.toStdString())) {
                auto flag = transient_.loading.watch(*parsed);
                busy ? flag->start() : flag->stop();
            }
        };
        // A failed check ends as a warning in the log, with a fixed text when the exception gives
        // none; it is not raised again from here.
        hooks.onFailure = [](const std::exception_ptr& failure) {
            commonPrint().log(QStringLiteral("permission check failed: ") +
                                  exceptionText(failure, QStringLiteral("unknown failure")),
                              LogLevel::warning);
        };
        permissions_ = std::make_unique<Permissions>(std::move(hooks));
    }
    return *permissions_;
}

}  // namespace brisel

// ---- derived cells and the setup road

namespace brisel {

namespace {

// Calling an empty std::function throws, so an absent hook is skipped. A result of the hook is
// dropped, which suits only hooks that return nothing.
template <class F, class... Args>
void tellIf(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

SetupAction& StateContainer::setupAction() {
    // Either accessor builds both actions, so a later call to the other finds its object ready and
    // does not replace the pair.
    if (!setupAction_) makeSetupRoad();
    return *setupAction_;
}

CoreAction& StateContainer::coreAction() {
    if (!coreAction_) makeSetupRoad();
    return *coreAction_;
}

void StateContainer::makeSetupRoad() {
    // The core, the paths and the timings are read once here. Changing them through
    // setupRoadHooks() after this has no effect, while the function hooks are looked up at each
    // call.
    CoreController& core = setupRoadHooks_.core ? *setupRoadHooks_.core : coreController();
    const AppPath& paths = setupRoadHooks_.paths ? *setupRoadHooks_.paths : appPath();
    setupAction_ = std::make_unique<SetupAction>(core, paths, setupPorts(), setupRoadHooks_.timings);
    coreAction_ = std::make_unique<CoreAction>(core, *setupAction_, corePorts());
    // The core action takes the setup action by reference and so must be made second; the link the
    // other way can be set only now that both exist.
    setupAction_->setCoreAction(coreAction_.get());
}

SetupActionPorts StateContainer::setupPorts() {
    // A reference to the member, not a copy. The lambdas that capture it refer to the member
    // itself, so they stay valid after this function returns and see hooks replaced later.
    SetupRoadHooks& hooks = setupRoadHooks_;
    SetupActionPorts p;
    p.currentProfile = [this] { return setupState_->currentProfile.value(); };
    p.coreOptions = [this] { return settings_.patchTandrelConfig.value(); };
    p.networkSetting = [this] { return settings_.networkSetting.value(); };
    p.appSetting = [this] { return settings_.appSetting.value(); };
    p.overrideDns = [this] { return settings_.overrideDns.value(); };
    p.selectedMap = [this] { return proxiesState_->selectedMap.value(); };
    p.setupState = [this](std::optional<std::int64_t> id) { return setupState_->readSetupState(id); };
    p.updateParams = [this] { return setupState_->updateParams.value(); };
    p.initialised = [this] { return transient_.init.value(); };
    p.suspended = [this] { return setupState_->suspend.value(); };
    // The constructor fills this hook, so the fallback matters only if it is emptied later; a
    // check then counts as due.
    p.ipCheckNeeded = [&hooks] { return hooks.ipCheckNeeded ? hooks.ipCheckNeeded() : true; };
    p.tunAuthorization = [this] { return transient_.authorizedTunEnable.value(); };
    p.initStatusPending = [this] { return initStatusPending_; };
    p.defaultUA = [&hooks] { return hooks.defaultUA ? hooks.defaultUA() : std::string(); };

    p.setTunAuthorization = [this](TunAuthorizationState state) {
        transient_.authorizedTunEnable.set(state);
    };
    p.setInitStatusPending = [this](bool pending) { initStatusPending_ = pending; };
    p.setRunTime = [this](std::optional<std::int64_t> time) { transient_.runTime.set(time); };
    p.refreshTraffic = [&hooks] { tellIf(hooks.refreshTraffic); };
    p.clearTraffic = [this] {
        transient_.traffics.clear();
        transient_.totalTraffic.set(Traffic{});
    };
    // No check runs here: the request is only a step of a counter cell.
    p.requestIpCheck = [this] { transient_.checkIpNum.add(); };
    p.notify = [&hooks](const QString& text) { tellIf(hooks.notify, text); };
    p.setProxiesLoading = [this](bool on) {
        auto flag = transient_.loading.watch(LoadingTag::proxies);
        on ? flag->start() : flag->stop();
    };
    p.putProfile = [this](const Profile& profile) { database_.profiles().put(profile); };
    // The hook is tried first, then the installed profile files. Each branch returns, so the
    // profile is moved at most once, and an empty result means there was nothing to download with.
    p.refreshProfile = [&hooks](Profile profile) -> QCoro::Task<std::optional<Profile>> {
        if (hooks.refreshProfile) {
            auto refreshing = hooks.refreshProfile(std::move(profile));
            co_return co_await refreshing;
        }
        if (ProfileFiles* files = ServiceSlot<ProfileFiles>::get()) {
            auto refreshing = files->checkAndUpdateAndCopy(std::move(profile));
            co_return co_await refreshing;
        }
        co_return std::nullopt;
    };
    // The groups are finished before the providers are synced. The captures are used again after
    // the first wait, so the ports object that holds this lambda has to outlive the run.
    p.afterSetup = [this, &hooks]() -> QCoro::Task<void> {
        if (hooks.updateGroups) {
            auto updating = hooks.updateGroups();
            co_await updating;
        }
        auto syncing = transient_.providers.syncProviders();
        co_await syncing;
    };
    p.clearProfileViews = [this] {
        transient_.delayDataSource.set({});
        transient_.logs.startOver(kBufferCapacityAfterSetup);
        transient_.requests.startOver(kBufferCapacityAfterSetup);
    };
    // Takes an edit instead of a finished value, so the change is made on what the cell holds now
    // and not on a copy read earlier.
    p.updateCoreOptions = [this](const std::function<PatchTandrelConfig(PatchTandrelConfig)>& edit) {
        settings_.patchTandrelConfig.update(edit);
    };
    p.setCurrentGroupName = [this](const std::string& name) {
        const auto& id = settings_.currentProfileId.value();
        // Without a current profile there is nowhere to keep the name, so it is dropped. Otherwise
        // only the group name differs in the copy; the other fields are carried over.
        if (!id) return;
        database_.profiles().updateProfile(
            *id, [&name](const Profile& profile) { return profile.copyWith({.currentGroupName = name}); });
    };
    p.authorizeCore = [&hooks]() -> QCoro::Task<AuthorizeCode> {
        if (hooks.authorizeCore) {
            auto authorizing = hooks.authorizeCore();
            co_return co_await authorizing;
        }
        if (ServiceSlot<System>::get() != nullptr) {
            auto authorizing = appSystem().authorizeCore();
            co_return co_await authorizing;
        }
        // With neither a hook nor an installed System the answer is an error, so the caller cannot
        // take a missing service for a granted authorisation.
        co_return AuthorizeCode::error;
    };
    return p;
}

CoreActionPorts StateContainer::corePorts() {
    SetupRoadHooks& hooks = setupRoadHooks_;
    CoreActionPorts p;
    p.setCoreStatus = [this](CoreStatus status) { transient_.coreStatus.set(status); };
    p.notify = [&hooks](const QString& text) { tellIf(hooks.notify, text); };
    p.version = [this] { return transient_.version.value(); };
    // Reads the derived cell, whereas the container's own isStart() tests the running clock
    // directly.
    p.isStart = [this] { return setupState_->isStart.value(); };
    p.updateGroups = [&hooks]() -> QCoro::Task<void> {
        // Without the hook the task simply completes, so the core action can await it in either
        // case.
        if (hooks.updateGroups) {
            auto updating = hooks.updateGroups();
            co_await updating;
        }
    };
    return p;
}

}  // namespace brisel

// ---- end of derived cells and the setup road
