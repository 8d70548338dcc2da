#include "app/store/state_container.h"

#include "app/database/database.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace brisel {

StateContainer::StateContainer(const AppState& seed, const Config& settings, db::Database& database,
                               StateContainerHooks hooks)
    : transient_(seed, std::move(hooks.transient)),
      settings_(settings),
      database_(database),
      databaseRef_(database),
      actionHooks_(std::move(hooks.actions)),
      saveSettings_(std::move(hooks.saveSettings)),
      updatingFlags_(transient_) {
    if (saveSettings_) {
        saveSettingsOnChange(settings_, storeAction());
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
    while (scripts->value().isLoading()) {
        co_await qCoro(scripts.get(), &CellBase::changed);
    }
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

ProxiesAction& StateContainer::proxiesAction() {
    if (!proxiesAction_) {
        ProxiesActionContext context = proxiesContextOf(settings_, transient_, updatingFlags_);
        context.currentProfile = [this] { return currentProfile(); };
        context.putProfile = [this](const Profile& profile) { profiles().put(profile); };
        context.core = actionHooks_.core;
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
            const std::optional<LoadingTag> flag = enumFromName<LoadingTag>(tag.toStdString());
            if (actionHooks_.loadingRun) {
                auto running = actionHooks_.loadingRun(flag, title, std::move(work));
                co_await running;
                co_return;
            }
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
            transient_.currentPageLabel.toPage();
        };
        context.picker = actionHooks_.picker;
        context.core = actionHooks_.core;
        context.files = actionHooks_.files;
        context.paths = actionHooks_.paths;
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
            if (!actionHooks_.showMessage) {
                co_return DialogChoice::dismissed;
            }
            auto asking = actionHooks_.showMessage(std::move(request));
            co_return co_await asking;
        };
        context.openReleasePage = actionHooks_.openReleasePage;
        context.core = actionHooks_.core;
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
        context.scriptIds = [this] { return scriptIdsOf(database_.scripts()); };
        context.closeDatabase = [this]() -> QCoro::Task<void> {
            auto closing = databaseRef_.close();
            co_await closing;
        };
        context.handleExit = [this]() -> QCoro::Task<void> {
            auto exiting = systemAction().handleExit();
            co_await exiting;
        };
        context.core = actionHooks_.core;
        context.debouncer = actionHooks_.debouncer;
        context.paths = actionHooks_.paths;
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
        context.core = actionHooks_.core;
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
        if (actionHooks_.core != nullptr) {
            CoreController* core = actionHooks_.core;
            context.closeCore = [core]() -> QCoro::Task<void> {
                auto closing = core->close();
                co_await closing;
            };
        }
        // The save before hiding goes the settings' one way.
        if (saveSettings_) {
            context.saveSettings = [this] { return storeAction().savePreferences(); };
        }
        systemAction_ = std::make_unique<SystemAction>(std::move(context));
    }
    return *systemAction_;
}

BackupAction& StateContainer::backupAction() {
    if (!backupAction_) {
        BackupActionContext context;
        context.settings = settingsPortOf(settings_);
        context.database = &databaseRef_;
        context.paths = actionHooks_.paths;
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

}  // namespace brisel
