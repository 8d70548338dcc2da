/*
 * Joins the long-lived services to the root window in three steps that must run in order. The
 * constructor builds what needs no window and starts queuing links and messages, attachWindow
 * builds the window, tray and managers, and startAfterFirstFrame runs the application root. State
 * lives in the container's cells: managers and plugins write them, and listeners registered here
 * pass changes on to other managers or to the views. User input from the tray, the hot keys and
 * the title bar goes the other way, into the container's actions. Many callbacks hold plain
 * pointers to members, so build order and the destructor's clean-up both matter.
 */
#include "app/managers/client_shell.h"

#include "app/common/app_path.h"
#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/common/utils.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/custom/client/client_account.h"
#include "app/custom/service/login_session.h"
#include "app/custom/service/relogin_dialog.h"
#include "app/custom/utils/node_rules.h"
#include "app/desktop/desktop_entry.h"
#include "app/desktop/link_manager.h"
#include "app/desktop/navigation.h"
#include "app/desktop/single_instance.h"
#include "app/desktop/tray.h"
#include "app/desktop/window_setup.h"
#include "app/enum/enum_support.h"
#include "app/l10n/localization.h"
#include "app/managers/container_wiring.h"
#include "app/plugins/plugin_channel.h"
#include "app/plugins/plugin_clients.h"
#include "app/providers/actions/action_wiring.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/derived_state.h"
#include "app/store/global_state.h"
#include "app/theme/view_utils.h"
#include "app/widgets/navigator.h"
#include "app/widgets/render_frames.h"
#include "plugins/proxy/system_proxy.h"
#include "plugins/wifi_ssid/wifi_ssid.h"
#include "plugins/window_ext/window_ext.h"

#include <QGuiApplication>
#include <QKeySequence>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>

namespace brisel {

namespace {

// The URL schemes' handler names the executable that runs now, again at
// every start (the lock is held by then). Without xdg-mime the defaults go
// to mimeapps.list; a failure is a log line, never the start's.
QCoro::Task<void> registerUrlSchemes() {
    try {
        // The object is local to the coroutine, so it stays alive across the wait and its entry
        // path can still be read afterwards.
        Protocol protocol;
        auto registering = protocol.registerSchemes();
        co_await registering;
        commonPrint().log(QStringLiteral("URL schemes registered: ") + protocol.entryPath());
    } catch (const std::exception& e) {
        commonPrint().log(QStringLiteral("URL schemes not registered: ") + QString::fromUtf8(e.what()),
                          LogLevel::warning);
    }
}

// Start at log-on follows the setting: the autostart entry is written or
// removed only when it differs, and a failure is a log line (the next
// change tries again), never the caller's.
void updateAutoLaunchEntry(bool enabled) { AutoLaunch().updateStatus(enabled); }

}  // namespace

// Needs a non-null state service. The channels, the account layer and the hand-over may be null;
// each then leaves its own part unbuilt, and later code tests for that before using it.
ClientShell::ClientShell(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    buildPlugins();
    status_ = std::make_unique<StatusManager>();
    // Every in-window notification of the client ends in the one queue;
    // those that came before it are shown first, in order.
    GlobalState& state = *services_.state;
    for (const QString& text : state.takeNotifiers()) {
        status_->message(text);
    }
    // The sink keeps a plain pointer to the status manager while the global state lives on, so the
    // destructor must clear it before the members go.
    state.setNotifierSink([status = status_.get()](const QString& text) { status->message(text); });

    // Without both the account layer and a container there are no flows, and accountFlows()
    // returns null.
    if (services_.account != nullptr && state.hasContainer()) {
        accountFlows_ = makeClientAccountFlows(state.container(), *services_.account);
        // The in-app browser opens the backend's pages signed in.
        loginSession_.emplace(
            std::unique_ptr<LoginSessionSource>(std::make_unique<AccountLoginSession>(*services_.account)));
        // One line when the launch-time node selection of a session has
        // run, with the node it left selected.
        Accelerate* accelerate = accountFlows_->accelerate();
        // stateChanged can fire many times in one session, so the flag remembers the last value
        // seen and only a step from false to true writes a line. The values false, true, true,
        // false, true give two lines: the fall back to false arms it again for the next session.
        auto logged = std::make_shared<bool>(false);
        connect(accelerate, &Accelerate::stateChanged, this, [accelerate, logged] {
            const bool done = accelerate->state().didRandomSelectOnLaunch;
            if (done && !*logged) {
                const std::optional<std::string> node = accelerate->currentSelectedNodeName();
                commonPrint().log(QStringLiteral("launch selection: ") +
                                  (node ? QString::fromStdString(*node) : QStringLiteral("none")));
            }
            *logged = done;
        });
    }

    links_ = std::make_unique<LinkManager>();
    // This start's own links go in before the receiver is set, so they come ahead of the links
    // other starts hand over.
    links_->deliverAll(services_.startLinks);
    // Later starts hand their links over to this one; those that came while
    // the start was still on its way are received now, in order. They wait
    // in the link listener until the root listens.
    if (services_.handOver != nullptr) {
        services_.handOver->setReceiver([this](const QStringList& links) {
            // There is no window controller until attachWindow has run. Links arriving before that
            // are still delivered to the link manager; only bringing the window forward is
            // skipped.
            if (windowController_) {
                windowController_->show();
            }
            links_->deliverAll(links);
        });
    }
    // The result is not waited for, so registration does not hold up construction. The coroutine
    // uses no member of the shell and may finish at any later time.
    futureOf(registerUrlSchemes());
}

// The services outlive the shell and hold callbacks that point into it, so these are emptied here
// while the members still exist. The alive flag is cleared first. The start-up coroutine holds its
// own share of it, so it can read the flag after the shell is gone.
ClientShell::~ClientShell() {
    *alive_ = false;
    if (services_.state != nullptr) {
        services_.state->setNotifierSink({});
    }
    if (services_.handOver != nullptr) {
        services_.handOver->setReceiver({});
    }
    if (links_) {
        links_->destroy();
    }
    if (services_.reLoginDialog != nullptr) {
        services_.reLoginDialog->setNavigation({});
    }
}

// Without channels every plugin pointer stays null. The builders further down test the proxy, SSID
// and window-extension clients one by one and leave the matching port functions unset, so a new
// use of one of these pointers needs the same test.
void ClientShell::buildPlugins() {
    if (services_.channels == nullptr) {
        return;
    }
    PluginChannels& channels = *services_.channels;
    systemProxy_ = std::make_unique<SystemProxyPlugin>(
        appPath().homeDirPath() + QStringLiteral("/system_proxy_record.json"), chooseSystemProxyBackend());
    // Settings an earlier run of ours left behind are put back; the user's
    // own settings are never touched here.
    systemProxy_->recover();
    // Recovery has run by now, so settings left from an earlier run are put back before this
    // plugin is connected to the channels.
    systemProxy_->attach(channels);
    wifiSsid_ = std::make_unique<WifiSsidPlugin>();
    wifiSsid_->attach(channels);
    windowExt_ = std::make_unique<WindowExtPlugin>(channels);
    proxyPlugin_ = std::make_unique<ProxyPlugin>(channels);
    ssidManager_ = std::make_unique<WifiSsidManager>(channels);
    windowExtManager_ = std::make_unique<WindowExtManager>(channels);
}

// Running means that the run-time cell holds a value, whatever that value is: a run time of zero
// still counts as running. Without a container the answer is false.
bool ClientShell::isStart() const {
    GlobalState& state = *services_.state;
    return state.hasContainer() && state.container().transient().runTime.value().has_value();
}

// Computes the wanted proxy state from five cells: the run time (through isStart), the excluded
// SSIDs, the current SSID, the network setting and the mixed port. buildProxyManager listens to
// these same five, so an input added here needs a listener there, or the system proxy stays on an
// old state until something else changes. Unlike isStart, it needs the container to exist.
ProxyState ClientShell::proxyStateNow() const {
    StateContainer& container = services_.state->container();
    TransientCells& cells = container.transient();
    SettingsCells& settings = container.settings();
    const bool suspended = suspendedOn(settings.excludeSSIDs.value(), cells.currentSSID.value());
    return proxyStateOf(isStart(), suspended, settings.networkSetting.value(),
                        settings.patchTandrelConfig.value().mixedPort);
}

// Call it once, with the container already made. A second call would add every listener and
// connection again. The renderer comes before the window controller because the controller is
// given a pointer to it.
void ClientShell::attachWindow(QQuickWindow* window) {
    window_ = window;
    GlobalState& state = *services_.state;
    StateContainer& container = state.container();
    SettingsCells& settings = container.settings();
    TransientCells& cells = container.transient();

    render_ = std::make_unique<Render>(throttler());
    // A window that belongs to no QML engine yields null here. The renderer is then bound to the
    // window alone, and the theme follower below is made without a Theme.
    if (QQmlEngine* viewsEngine = qmlEngine(window)) {
        // A paused client's views draw nothing and run no view timers.
        bindRenderToViews(*render_, *window, *viewsEngine);
    } else {
        render_->setWindow(window);
    }
    windowController_ = std::make_unique<WindowController>(window, render_.get());
    windowController_->init(settings.windowSetting.value());
    tray_ = std::make_unique<Tray>(appPath().assetsDirPath());

    // The container's actions reach the window, the tray and the system
    // proxy through its hooks; set before their first use.
    ActionHooks& actionHooks = container.actionHooks();
    // The hooks store plain pointers to objects the shell owns, so they are usable only while the
    // shell lives.
    actionHooks.window = windowController_.get();
    actionHooks.tray = tray_.get();
    // A hidden window comes back only through an icon that is really up.
    actionHooks.trayAvailable = [tray = tray_.get()] { return tray->isShown(); };
    if (proxyPlugin_) {
        actionHooks.stopSystemProxy = [plugin = proxyPlugin_.get()]() -> QCoro::Task<void> {
            co_await plugin->stopProxy();
        };
    }
    // Both pointers are set before any manager is built, because the ports made in buildManagers
    // use them without a test. Methods that views can call earlier, such as toggleRunning and
    // closeWindow, do test them.
    systemAction_ = &container.systemAction();
    commonAction_ = &container.commonAction();
    tray_->setCommandHandler([this](TrayCommand command) {
        switch (command) {
            case TrayCommand::show:
                windowController_->show();
                break;
            case TrayCommand::toggleRunning:
                futureOf(commonAction_->toggleRunning());
                break;
            case TrayCommand::updateTun:
                systemAction_->updateTun();
                break;
            case TrayCommand::updateSystemProxy:
                systemAction_->updateSystemProxy();
                break;
            case TrayCommand::updateAutoLaunch:
                systemAction_->updateAutoLaunch();
                break;
            case TrayCommand::copyEnvVar:
                break;
            case TrayCommand::exit:
                systemAction_->handleExit();
                break;
        }
        // The handler is installed before buildTrayManager runs, so the manager may still be null.
        // The notice follows each command as soon as the switch ends; a toggle started through
        // futureOf may still be under way.
        if (trayManager_) {
            trayManager_->onMenuItemRan();
        }
    });

    // What start-up reaches of the window and the actions.
    PlatformHooks platform;
    platform.showWindow = [this] {
        commonPrint().log(QStringLiteral("window shown"));
        windowController_->show();
    };
    platform.hideWindow = [this] { windowController_->hide(); };
    platform.minimizeWindow = [this] {
        // Rendering is resumed first, so a pause in force does not carry over into the minimised
        // window.
        render_->resume();
        window_->showMinimized();
    };
    platform.trayAvailable = [tray = tray_.get()] { return tray->isShown(); };
    platform.applyAutoLaunch = updateAutoLaunchEntry;
    state.setPlatformHooks(platform);
    // The start-up steps the actions own (tray, the core's start, the
    // current profile, automatic profile updates, the update check, the exit,
    // the permission checks),
    // where nobody set them before.
    StartupHooks& startup = state.startupHooks();
    // Each step is filled only where it is still empty, so a step set beforehand wins: a startCore
    // put there by the caller stays while the empty ones come from the actions. A step added to
    // StartupHooks needs its own line here, or it stays empty unless someone else sets it.
    const StartupHooks fromActions = state.actionStartupHooks();
    if (!startup.updateTray) startup.updateTray = fromActions.updateTray;
    if (!startup.handleExit) startup.handleExit = fromActions.handleExit;
    if (!startup.startCore) startup.startCore = fromActions.startCore;
    if (!startup.initStatus) startup.initStatus = fromActions.initStatus;
    if (!startup.autoUpdateProfiles) startup.autoUpdateProfiles = fromActions.autoUpdateProfiles;
    if (!startup.autoCheckUpdate) startup.autoCheckUpdate = fromActions.autoCheckUpdate;
    if (!startup.checkPermissions) startup.checkPermissions = fromActions.checkPermissions;

    buildManagers();
    QQmlEngine* engine = qmlEngine(window);
    themeFollower_ =
        std::make_unique<ViewThemeFollower>(container, engine ? ThemeHelpers::of(engine) : nullptr);
    connect(themeFollower_.get(), &ViewThemeFollower::textScaleChanged, this, &ClientShell::textScaleChanged);
    // Until now textScale() answered 1.0 because there was no follower. If the follower starts at
    // another scale, say 1.25, views that already read 1.0 hear of it only through this signal.
    if (themeFollower_->textScale() != 1.0) emit textScaleChanged();
    connectNavigation();
    // frameSwapped fires for each frame and can come from the render thread. The single-shot
    // connection ends after the first frame, and having the shell as context brings the call back
    // to its own thread.
    connect(
        window, &QQuickWindow::frameSwapped, this, [] { commonPrint().log(QStringLiteral("first frame")); },
        Qt::SingleShotConnection);
    commonPrint().log(QStringLiteral("interface language: ") + Localization::instance().localeName());
    // The first call fills the data from the current values, and the listeners keep it current.
    // They cover the five cells updateHome reads, counting the run time it reads through isStart;
    // a further cell read there needs a listener here.
    updateHome();
    listen(container.profiles(), this, [this](const auto&) { updateHome(); });
    listen(settings.currentProfileId, this, [this](const auto&) { updateHome(); });
    listen(cells.coreStatus, this, [this](const auto&) { updateHome(); });
    listen(cells.runTime, this, [this](const auto&) { updateHome(); });
    listen(cells.groups, this, [this](const auto&) { updateHome(); });
    // The views loaded before the header model existed and read null from the property, so they
    // are told to read it again.
    emit headerChanged();
}

// Some steps use what earlier ones made: connectivity reports to the application root, and the
// title bar closes through the window manager. Swapping those pairs would let a callback reach a
// null pointer.
void ClientShell::buildManagers() {
    // The root's order: a manager made later may reach one made before it.
    buildWindowManager();
    buildTrayManager();
    buildHotKeys();
    buildProxyManager();
    buildAppStateManager();
    buildCoreManager();
    buildApplicationRoot();
    buildConnectivity();
    buildHeader();
}

void ClientShell::buildWindowManager() {
    SettingsCells& settings = services_.state->container().settings();
    WindowManagerPort port;
    port.handleClose = [this]() -> QCoro::Task<void> { co_await systemAction_->handleClose(); };
    port.handleExit = [this]() -> QCoro::Task<void> { co_await systemAction_->handleExit(); };
    // The change function gets the current properties and returns the new ones, so fields it
    // leaves alone keep their stored values.
    port.updateWindowProps = [&settings](const std::function<WindowProps(WindowProps)>& change) {
        settings.windowSetting.set(change(settings.windowSetting.value()));
    };
    port.renderPause = [this] { render_->pause(); };
    port.renderResume = [this] { render_->resume(); };
    port.applyAutoLaunch = updateAutoLaunchEntry;
    windowManager_ = std::make_unique<WindowManager>(window_, std::move(port));

    // The window manager is the connection's context, so the connection ends when the manager is
    // destroyed, which is before the controller goes.
    connect(windowController_.get(), &WindowController::closeRequested, windowManager_.get(),
            [this] { windowManager_->onWindowClose(); });
    if (windowExtManager_) {
        windowExtManager_->addListener(windowManager_.get());
    }
    // The application settings share one cell, so the listener also runs when an unrelated setting
    // changes. Comparing with the remembered value passes on real changes only. It is seeded with
    // the stored setting, so nothing is reported at creation.
    auto lastAutoLaunch = std::make_shared<bool>(settings.appSetting.value().autoLaunch);
    listen(settings.appSetting, this, [this, lastAutoLaunch](const AppSettingProps& props) {
        if (props.autoLaunch != *lastAutoLaunch) {
            *lastAutoLaunch = props.autoLaunch;
            windowManager_->onAutoLaunchChanged(props.autoLaunch);
        }
    });
}

void ClientShell::buildTrayManager() {
    TrayManager::Port port;
    port.updateTray = [this] { systemAction_->updateTray(); };
    port.showWindow = [this] { windowController_->show(); };
    port.renderActive = [this] { render_->active(); };
    trayManager_ = std::make_unique<TrayManager>(std::move(port));

    connect(tray_.get(), &Tray::activated, trayManager_.get(), [this] { trayManager_->onLeftClick(); });
    // Everything the menu shows (running, modes, port, start at log-on,
    // language, groups and selections) is the tray-state cell: the menu is
    // made again whenever that changes, and only then.
    listen(services_.state->container().viewState().trayState, this,
           [this](const TrayState&) { trayManager_->onTrayStateChanged(); });
}

void ClientShell::buildHotKeys() {
    SettingsCells& settings = services_.state->container().settings();
    hotKeyBackend_ = makeSystemHotKeyBackend();
    // The manager refers to the backend, and the backend is declared earlier in the class, so the
    // manager is destroyed first. Keep that order. The handler calls the same action objects as
    // the tray menu, so both ways in behave alike for running, TUN and the system proxy.
    hotKeys_ = std::make_unique<HotKeyManager>(*hotKeyBackend_, [this](HotAction action) {
        switch (action) {
            case HotAction::start:
                futureOf(commonAction_->toggleRunning());
                break;
            case HotAction::view:
                systemAction_->updateVisible();
                break;
            case HotAction::mode:
                commonAction_->updateMode();
                break;
            case HotAction::proxy:
                systemAction_->updateSystemProxy();
                break;
            case HotAction::tun:
                systemAction_->updateTun();
                break;
        }
    });

    // The stored bindings are registered at once.
    hotKeys_->setBindings(settings.hotKeyActions.value());
    listen(settings.hotKeyActions, this,
           [this](const std::vector<HotKeyAction>& bindings) { hotKeys_->setBindings(bindings); });
}

void ClientShell::buildProxyManager() {
    StateContainer& container = services_.state->container();
    SettingsCells& settings = container.settings();
    TransientCells& cells = container.transient();
    ProxyManagerPort port;
    // Without the plugin both functions stay empty. The plugin is declared before the proxy
    // manager in the class, so the pointer captured here outlives the manager that holds it.
    if (proxyPlugin_) {
        port.startProxy = [plugin = proxyPlugin_.get()](int mixedPort, QStringList bypass) {
            return plugin->startProxy(mixedPort, std::move(bypass));
        };
        port.stopProxy = [plugin = proxyPlugin_.get()] { return plugin->stopProxy(); };
    }
    proxyManager_ = std::make_unique<ProxyManager>(std::move(port));

    // The system proxy follows what it depends on, settled at once.
    auto lastProxy = std::make_shared<std::optional<ProxyState>>();
    // The function is copied into five listeners, and the shared pointer lets all the copies
    // compare against one last state. It starts empty, so the direct call below schedules an
    // update whatever the state is. After that an equal state is dropped: editing the patch
    // configuration without touching the mixed port schedules nothing.
    auto proxyChanged = [this, lastProxy] {
        const ProxyState now = proxyStateNow();
        if (*lastProxy && **lastProxy == now) {
            return;
        }
        *lastProxy = now;
        proxyManager_->scheduleUpdate(now);
    };
    proxyChanged();
    listen(cells.runTime, this, [proxyChanged](const auto&) { proxyChanged(); });
    listen(cells.currentSSID, this, [proxyChanged](const auto&) { proxyChanged(); });
    listen(settings.networkSetting, this, [proxyChanged](const auto&) { proxyChanged(); });
    listen(settings.patchTandrelConfig, this, [proxyChanged](const auto&) { proxyChanged(); });
    listen(settings.excludeSSIDs, this, [proxyChanged](const auto&) { proxyChanged(); });
}

void ClientShell::buildAppStateManager() {
    StateContainer& container = services_.state->container();
    SettingsCells& settings = container.settings();
    TransientCells& cells = container.transient();
    AppStateManagerPort port;
    port.renderResume = [this] { render_->resume(); };
    port.isStart = [this] { return isStart(); };
    port.stopListener = [this] { futureOf(services_.core->stopListener()); };
    port.startListener = [this] { futureOf(services_.core->startListener()); };
    port.incrementCheckIpNum = [&cells] { cells.checkIpNum.add(); };
    port.savePreferencesDebounce = [&container] { container.storeAction().savePreferencesDebounce(); };
    fillAppStateManagerPort(port, container);
    appState_ = std::make_unique<AppStateManager>(std::move(port));

    followContainer(*appState_, container);
    appState_->followPlatform(*qGuiApp);
    // Starts as not suspended, so the first network that suspends is reported. If successive
    // networks give false, true, true, false, only the second and the fourth reach the manager.
    auto wasSuspended = std::make_shared<bool>(false);
    listen(cells.currentSSID, this, [this, &settings, wasSuspended](const std::optional<std::string>& ssid) {
        const bool suspended = suspendedOn(settings.excludeSSIDs.value(), ssid);
        if (suspended != *wasSuspended) {
            *wasSuspended = suspended;
            appState_->onSuspendChanged(suspended);
        }
    });
}

void ClientShell::buildCoreManager() {
    GlobalState& state = *services_.state;
    StateContainer& container = state.container();
    SettingsCells& settings = container.settings();
    TransientCells& cells = container.transient();
    CoreManagerPort port;
    fillCoreManagerPort(port, container);
    port.showNotifier = [&state](const QString& text) { state.showNotifier(text); };
    // The name is taken by value because the coroutine may pause while the core answers, and a
    // reference could be dead by then. The fresh provider is then written to its cell, from where
    // listeners can pick it up.
    port.reloadProvider = [this, &cells](std::string name) -> QCoro::Task<void> {
        auto provider = co_await services_.core->getExternalProvider(std::move(name));
        cells.providers.setProvider(provider);
    };
    port.resumed = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    port.setLogStream = [this](bool open) { open ? services_.core->startLog() : services_.core->stopLog(); };
    coreManager_ = std::make_unique<CoreManager>(services_.events, std::move(port));

    followContainer(*coreManager_, container);
    // At creation only an open log stream is asked for: a closed one is
    // the core's own start state.
    if (settings.appSetting.value().openLogs) {
        coreManager_->onOpenLogsChanged(true);
    }
    // Same guard as for start at log-on: only a changed openLogs value goes further. The seed
    // matches what was just passed on above, so an open stream is not asked for twice.
    auto lastOpenLogs = std::make_shared<bool>(settings.appSetting.value().openLogs);
    listen(settings.appSetting, this, [this, lastOpenLogs](const AppSettingProps& props) {
        if (props.openLogs != *lastOpenLogs) {
            *lastOpenLogs = props.openLogs;
            coreManager_->onOpenLogsChanged(props.openLogs);
        }
    });
}

void ClientShell::buildApplicationRoot() {
    GlobalState& state = *services_.state;
    StateContainer& container = state.container();
    SettingsCells& settings = container.settings();
    TransientCells& cells = container.transient();
    ApplicationRootPort port;
    // Works on a copy and writes it back only if the mode differs. The other theme fields are
    // kept, and a theme that is already light causes no write and so no notification.
    port.keepLightTheme = [&settings] {
        ThemeProps theme = settings.themeSetting.value();
        if (theme.themeMode != ThemeMode::light) {
            theme.themeMode = ThemeMode::light;
            settings.themeSetting.set(theme);
        }
    };
    // The window pointer turns null by itself when the window is destroyed, so this can be asked
    // at any time. The navigator is searched for on each call, since the views create it.
    port.hasNavigator = [this] {
        return window_ && window_->contentItem() != nullptr && window_->findChild<Navigator*>() != nullptr;
    };
    port.exit = [](int status) { QCoreApplication::exit(status); };
    port.attach = [&state]() -> QCoro::Task<void> { co_await state.attach(); };
    port.listenLinks = [this](std::function<void(const QString&)> callback) {
        links_->initAppLinksListen(std::move(callback));
    };
    port.confirm = [&state](QString message, QString title) -> QCoro::Task<DialogAnswer> {
        MessageOptions options;
        options.title = title;
        options.rich = true;
        // The message is requested first and its answer awaited only after the log line, so the
        // line is written while the question is open and not once the user has replied.
        auto answer = state.showMessage(message, options);
        commonPrint().log(QStringLiteral("link confirmation shown"));
        co_return co_await std::move(answer);
    };
    // A confirmed link adds its profile; the timed passes update profiles.
    port.addProfileFromUrl = [&container](QString url) -> QCoro::Task<void> {
        co_await container.profilesAction().addProfileFormURL(std::move(url));
    };
    port.autoUpdateProfiles = [&container]() -> QCoro::Task<void> {
        co_await container.profilesAction().autoUpdateProfiles();
    };
    port.updateLocalIp = [this] { futureOf(systemAction_->updateLocalIp()); };
    port.incrementCheckIpNum = [&cells] { cells.checkIpNum.add(); };
    root_ = std::make_unique<ApplicationRoot>(std::move(port));
}

void ClientShell::buildConnectivity() {
    TransientCells& cells = services_.state->container().transient();
    ConnectivityManagerPort port;
    if (ssidManager_) {
        port.getSsid = [manager = ssidManager_.get()] { return manager->getSsid(); };
    }
    // The proxy and application-state managers already listen to this cell, so an SSID written
    // here reaches them, and with it the decision to suspend.
    port.setCurrentSsid = [&cells](std::optional<std::string> ssid) { cells.currentSSID.set(ssid); };
    // Made after the root, which hears every change of connectivity.
    port.onConnectivityChanged = [this](const std::vector<ConnectionKind>& kinds) {
        root_->onConnectivityChanged(kinds);
    };
    connectivity_ = std::make_unique<ConnectivityManager>(std::move(port));

    // Listening starts last, when the port is complete and the root exists, because a report may
    // arrive from this moment on.
    connectivity_->listen();
}

void ClientShell::buildHeader() {
    WindowHeaderModel::Port port;
    if (windowExtManager_) {
        port.setCornerPreference = [manager = windowExtManager_.get()](bool round) {
            futureOf(manager->setWindowCornerPreference(round));
        };
    }
    // The title bar's button takes the same path as a close request from the window itself, so
    // both follow the same closing rules.
    port.close = [this] { windowManager_->onWindowClose(); };
    header_ = std::make_unique<WindowHeaderModel>(window_, std::move(port));
}

// Runs the start-up at most once. A call before attachWindow finds no root and returns without
// setting the flag, so a later call can still start it.
void ClientShell::startAfterFirstFrame() {
    if (started_ || !root_) {
        return;
    }
    started_ = true;
    setPhase(QStringLiteral("Starting the core"), false);
    // The lambda captures nothing and takes its data as parameters, because parameters are copied
    // into the coroutine while captures would be lost with the lambda when this method returns.
    auto run = [](ClientShell* shell, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        co_await shell->root_->start();
        // The flag is tested before the shell is touched, since the shell may have been destroyed
        // during the wait; the order of the two tests matters. If the root ended its start without
        // having started, the phase stays at "Starting the core" and ready stays false.
        if (*alive && shell->root_->started()) {
            commonPrint().log(QStringLiteral("start-up finished"));
            shell->setPhase(QStringLiteral("Ready"), true);
        }
    };
    futureOf(run(this, alive_));
}

void ClientShell::setPhase(const QString& phase, bool ready) {
    // Both values share one signal, so they are stored together before it is sent and a view never
    // sees a new phase with an old ready flag.
    if (phase_ != phase || ready_ != ready) {
        phase_ = phase;
        ready_ = ready;
        emit phaseChanged();
    }
}

void ClientShell::toggleRunning() {
    if (commonAction_) {
        futureOf(commonAction_->toggleRunning());
    }
}

QString nodeFlag(const QString& name) {
    // Two regional indicator symbols (U+1F1E6..U+1F1FF) make a flag.
    const QList<uint> points = name.toUcs4();
    for (qsizetype i = 0; i + 1 < points.size(); ++i) {
        if (points[i] >= 0x1F1E6 && points[i] <= 0x1F1FF && points[i + 1] >= 0x1F1E6 &&
            points[i + 1] <= 0x1F1FF) {
            const char32_t pair[2] = {points[i], points[i + 1]};
            return QString::fromUcs4(pair, 2);
        }
    }
    static const std::vector<std::pair<QString, QString>> countries{
        {QStringLiteral("Hong Kong"), QStringLiteral("HK")},
        {QStringLiteral("Japan"), QStringLiteral("JP")},
        {QStringLiteral("Singapore"), QStringLiteral("SG")},
        {QStringLiteral("Taiwan"), QStringLiteral("TW")},
        {QStringLiteral("United States"), QStringLiteral("US")},
        {QStringLiteral("Korea"), QStringLiteral("KR")},
        {QStringLiteral("Germany"), QStringLiteral("DE")},
        {QStringLiteral("United Kingdom"), QStringLiteral("GB")},
    };
    QString code;
    // The account layer's country prefixes ("香港" -> assets/images/custom/hk.png).
    const std::string asset = NodeCountryHelper::getFlagAsset(name.toStdString());
    // The brand icon stands for no known country. For "assets/images/custom/hk.png" the part after
    // the last slash is "hk.png"; dropping four characters and raising the case gives "HK". A file
    // name of another length is not a country code and leaves the search to the next steps.
    if (asset != NodeCountryHelper::kBrandIcon && asset.size() > 6 && asset.ends_with(".png")) {
        const QString file = QString::fromStdString(asset).section(u'/', -1).chopped(4).toUpper();
        if (file.size() == 2) {
            code = file;
        }
    }
    // Does nothing when the asset already gave a code. Otherwise the first country in list order
    // found anywhere in the name wins, whatever its case: "japan-02" gives JP.
    for (const auto& [country, iso] : countries) {
        if (!code.isEmpty()) {
            break;
        }
        if (name.contains(country, Qt::CaseInsensitive)) {
            code = iso;
            break;
        }
    }
    if (code.isEmpty()) {
        // The last resort takes the first two capitals that stand alone as a word. "JP-01"
        // matches, while "VIP 3" does not (three letters) and neither does "US1", since a digit
        // counts as part of the word. With no match the node has no flag.
        static const QRegularExpression isoCode(QStringLiteral("\\b([A-Z]{2})\\b"));
        const QRegularExpressionMatch match = isoCode.match(name);
        if (!match.hasMatch()) {
            return {};
        }
        code = match.captured(1);
    }
    // Maps A to Z onto the 26 indicator symbols, so the code must be two capital letters. For
    // "JP", J is 9 past A and gives 0x1F1EF, and P is 15 past A and gives 0x1F1F5.
    const char32_t pair[2] = {0x1F1E6 + static_cast<char32_t>(code.at(0).unicode() - u'A'),
                              0x1F1E6 + static_cast<char32_t>(code.at(1).unicode() - u'A')};
    return QString::fromUcs4(pair, 2);
}

// Builds the whole map anew from the cells and compares it with the last one, so listeners may
// call it freely and views are told only of a real difference. With no current profile, or one
// missing from the list, the profile text is empty.
void ClientShell::updateHome() {
    if (!services_.state->hasContainer()) {
        return;
    }
    StateContainer& container = services_.state->container();
    QVariantMap home;
    const std::optional<std::int64_t> current = container.settings().currentProfileId.value();
    QString profile;
    for (const Profile& entry : container.profiles().value()) {
        if (current && entry.id == *current) {
            profile = QString::fromStdString(entry.label);
        }
    }
    home.insert(QStringLiteral("profile"), profile);
    home.insert(QStringLiteral("coreStatus"),
                QString::fromLatin1(enumName(container.transient().coreStatus.value())));
    home.insert(QStringLiteral("running"), isStart());
    QVariantList nodes;
    for (const Group& group : container.transient().groups.value()) {
        // The nodes come from the first selector group that is not hidden, and the break below
        // ends the search there. A group that does not say whether it is hidden counts as visible.
        // If no group qualifies, the node list is empty.
        if (group.type != GroupType::Selector || group.hidden.value_or(false)) {
            continue;
        }
        for (const Proxy& proxy : group.all) {
            const QString name = QString::fromStdString(proxy.name);
            // While the group has no current choice, none of its nodes is marked as selected.
            nodes.append(QVariantMap{{QStringLiteral("name"), name},
                                     {QStringLiteral("type"), QString::fromStdString(proxy.type)},
                                     {QStringLiteral("flag"), nodeFlag(name)},
                                     {QStringLiteral("selected"), group.now && *group.now == proxy.name}});
        }
        break;
    }
    home.insert(QStringLiteral("nodes"), nodes);
    if (home != home_) {
        home_ = std::move(home);
        emit homeChanged();
    }
}

void ClientShell::connectNavigation() {
    // The view-size cell follows the window (the sheets' and the pages'
    // narrow or wide forms read it).
    connect(window_, &QQuickWindow::widthChanged, this, &ClientShell::reportViewSize);
    connect(window_, &QQuickWindow::heightChanged, this, &ClientShell::reportViewSize);
    // The window already has a size, and no change signal will announce it, so it is reported once
    // by hand.
    reportViewSize();
    if (services_.reLoginDialog == nullptr) {
        return;
    }
    // The re-login dialog needs a page under it, and its button opens the
    // login page alone.
    QPointer<QQuickWindow> window = window_;
    LoginNavigation navigation;
    // The dialog host can outlive the window, so these functions hold a guarded pointer to it and
    // nothing of the shell. With the window or its navigator gone, hasPage answers false and
    // openAlone does nothing.
    navigation.hasPage = [window] {
        const Navigator* navigator = window ? window->findChild<Navigator*>() : nullptr;
        return navigator != nullptr && navigator->depth() > 0;
    };
    navigation.openAlone = [window](const QString& route, const QVariantMap& properties) {
        if (Navigator* navigator = window ? window->findChild<Navigator*>() : nullptr) {
            navigator->openAlone(route, properties);
        }
    };
    services_.reLoginDialog->setNavigation(std::move(navigation));
}

void ClientShell::reportViewSize() {
    if (!window_ || !services_.state->hasContainer()) {
        return;
    }
    services_.state->container().themeAction().updateViewSize(
        ViewSize{static_cast<double>(window_->width()), static_cast<double>(window_->height())});
}

QString ClientShell::closeShortcut() {
    // Portable text is the same in every interface language, so the shortcut in the views does not
    // depend on the locale.
    return QKeySequence(utils().controlSingleActivator()).toString(QKeySequence::PortableText);
}

void ClientShell::closeWindow() {
    if (systemAction_) {
        futureOf(systemAction_->handleClose(false));
    }
}

void ClientShell::back() {
    if (!window_) {
        return;
    }
    if (auto* navigator = window_->findChild<Navigator*>()) {
        if (navigator->depth() > 1) {
            navigator->back();
        }
    }
}

// Must run before the engine loads views that import the module. The two uncreatable types let QML
// use the objects behind the shell's properties without making its own. The engine does not take
// ownership of the shell, so the shell has to outlive it.
void registerShellQmlType(ClientShell* shell) {
    qmlRegisterUncreatableType<StatusManager>("Brisel.Shell", 1, 0, "StatusManager",
                                              QStringLiteral("reached through Shell.status"));
    qmlRegisterUncreatableType<WindowHeaderModel>("Brisel.Shell", 1, 0, "WindowHeaderModel",
                                                  QStringLiteral("reached through Shell.header"));
    qmlRegisterSingletonInstance<ClientShell>("Brisel.Shell", 1, 0, "Shell", shell);
}

}  // namespace brisel
