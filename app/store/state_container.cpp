#include "app/store/state_container.h"

#include "app/common/service_slot.h"
#include "app/common/system.h"
#include "app/profile_io/profile_files.h"

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                               StateContainerHooks hooks)
    : transient_(seed, std::move(hooks.transient)),
      settings_(settings),
      database_(database),
      setupRoadHooks_(std::move(hooks.setupRoad)) {
    if (hooks.saveSettings) {
        saver_ = std::make_unique<SettingsSaver>(settings_.config, std::move(hooks.saveSettings));
    }
    // ---- derived cells and the setup road
    setupState_ = std::make_unique<SetupStateCells>(settings_, transient_, database_, database,
                                                    std::move(hooks.setupState));
    proxiesState_ = std::make_unique<ProxiesStateCells>(settings_, transient_, *setupState_);
    viewState_ = std::make_unique<ViewStateCells>(settings_, transient_, database_.profiles(), *setupState_,
                                                  *proxiesState_, std::move(hooks.appearance));
    // ---- end of derived cells and the setup road
}

StateContainer::~StateContainer() = default;

}  // namespace brisel

// ---- derived cells and the setup road

namespace brisel {

namespace {

template <class F, class... Args>
void tellIf(const F& hook, Args&&... args) {
    if (hook) hook(std::forward<Args>(args)...);
}

}  // namespace

SetupAction& StateContainer::setupAction() {
    if (!setupAction_) makeSetupRoad();
    return *setupAction_;
}

CoreAction& StateContainer::coreAction() {
    if (!coreAction_) makeSetupRoad();
    return *coreAction_;
}

void StateContainer::makeSetupRoad() {
    CoreController& core = setupRoadHooks_.core ? *setupRoadHooks_.core : coreController();
    const AppPath& paths = setupRoadHooks_.paths ? *setupRoadHooks_.paths : appPath();
    setupAction_ = std::make_unique<SetupAction>(core, paths, setupPorts(), setupRoadHooks_.timings);
    coreAction_ = std::make_unique<CoreAction>(core, *setupAction_, corePorts());
    setupAction_->setCoreAction(coreAction_.get());
}

SetupActionPorts StateContainer::setupPorts() {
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
    p.requestIpCheck = [this] { transient_.checkIpNum.add(); };
    p.notify = [&hooks](const QString& text) { tellIf(hooks.notify, text); };
    p.setProxiesLoading = [this](bool on) {
        auto flag = transient_.loading.watch(LoadingTag::proxies);
        on ? flag->start() : flag->stop();
    };
    p.putProfile = [this](const Profile& profile) { database_.profiles().put(profile); };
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
        transient_.logs.clear();
        transient_.requests.clear();
    };
    p.updateCoreOptions = [this](const std::function<PatchTandrelConfig(PatchTandrelConfig)>& edit) {
        settings_.patchTandrelConfig.update(edit);
    };
    p.setCurrentGroupName = [this](const std::string& name) {
        const auto& id = settings_.currentProfileId.value();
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
    p.isStart = [this] { return setupState_->isStart.value(); };
    p.updateGroups = [&hooks]() -> QCoro::Task<void> {
        if (hooks.updateGroups) {
            auto updating = hooks.updateGroups();
            co_await updating;
        }
    };
    return p;
}

}  // namespace brisel

// ---- end of derived cells and the setup road
