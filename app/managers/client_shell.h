#pragma once

// The running client's shell: the manager chain of the application root,
// built once over the root window after the views have loaded, in the
// root's order (status, theme, window, tray, hot keys, system proxy, app
// state, core, connectivity, title bar), and the native halves of the
// plugins. Views reach it as the QML singleton `Shell` of "Brisel.Shell":
// the message overlay (`status`), the title bar (`header`) and the text
// scale.
//
// Who owns what in the running client (said here once):
// - `AppServices` (app/services/app_services.h): every process-wide service,
//   `GlobalState` among them. `brisel_app_main` makes it right after the
//   application object and lets it go just before that object.
// - `GlobalState` (app/store/global_state.h): the `StateContainer`, made by
//   its `init` before the views load.
// - `StateContainer` (app/store/state_container.h): every state cell and
//   every action (each made on its first use; the actions go before the
//   cells).
// - `ClientShell`: the plugins' native halves, the window's controller and
//   renderer, the tray, the link listener and instance server, the account
//   flows, the login session the in-app browser opens pages with and the
//   manager chain. It owns no cell and no action: it fills the
//   container's `ActionHooks` with its window and tray and uses the
//   container's actions. `brisel_app_main` makes it after `init` and lets it
//   go before the services; the views' engine, made last, goes first.
// - app/managers/container_wiring.cpp: nothing. It connects the core and
//   application-state managers to the container's actions and cells, for
//   the shell and the tests alike.

#include "app/common/service_slot.h"
#include "app/managers/app_state_manager.h"
#include "app/managers/application_root.h"
#include "app/managers/connectivity_manager.h"
#include "app/managers/core_manager.h"
#include "app/managers/hot_key_manager.h"
#include "app/managers/proxy_manager.h"
#include "app/managers/status_manager.h"
#include "app/managers/theme_manager.h"
#include "app/managers/window_manager.h"
#include "app/state/cell.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace brisel {

class GlobalState;
class PluginChannels;
class CoreController;
class CoreEventManager;
class Render;
class Tray;
class WindowController;
class SystemAction;
class CommonAction;
class LinkManager;
class LinkHandOver;
class SystemProxyPlugin;
class WifiSsidPlugin;
class WindowExtPlugin;
class WindowExtManager;
class ProxyPlugin;
class WifiSsidManager;
class AccountServices;
class AccountFlows;
class LoginSessionSource;
class BrokerReLoginDialogHost;

class ClientShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::StatusManager* status READ status CONSTANT)
    Q_PROPERTY(brisel::WindowHeaderModel* header READ header NOTIFY headerChanged)
    Q_PROPERTY(double textScale READ textScale NOTIFY textScaleChanged)
    // The first screens' data (to be replaced by the account pages): the
    // start-up phase, then the profile, the core's status, whether the proxy
    // runs and the nodes with their flags.
    Q_PROPERTY(QString phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY phaseChanged)
    Q_PROPERTY(QVariantMap home READ home NOTIFY homeChanged)
    // The window's close shortcut (Control + W) in Qt's portable text.
    Q_PROPERTY(QString closeShortcut READ closeShortcut CONSTANT)

  public:
    struct Services {
        GlobalState* state = nullptr;
        PluginChannels* channels = nullptr;
        CoreController* core = nullptr;
        CoreEventManager* events = nullptr;
        // The links of this start's own command line.
        QStringList startLinks;
        // The links later starts hand over (held until the shell takes
        // them); absent: nobody can hand links over.
        LinkHandOver* handOver = nullptr;
        // The account layer: with it the shell makes the account flows;
        // the re-login dialog reaches the login page through the window's
        // navigator.
        AccountServices* account = nullptr;
        BrokerReLoginDialogHost* reLoginDialog = nullptr;
    };

    // Made before the views load: the plugins' native halves, the message
    // queue, the link listener, the account flows.
    explicit ClientShell(Services services, QObject* parent = nullptr);
    ~ClientShell() override;

    // The root window has loaded: the window-bound managers and the rest of
    // the chain.
    void attachWindow(QQuickWindow* window);

    // Ctrl+W: saves the settings and hides the window (or minimises it when
    // there is no tray to bring it back); never exits.
    Q_INVOKABLE void closeWindow();
    // Escape: the navigator pops its top route when it allows; nothing on
    // the first route.
    Q_INVOKABLE void back();
    // The connect button: switches the proxy on or off.
    Q_INVOKABLE void toggleRunning();

    // Runs the root's start-up once the first frame is out.
    void startAfterFirstFrame();

    StatusManager* status() const { return status_.get(); }
    WindowHeaderModel* header() const { return header_.get(); }
    double textScale() const { return themeFollower_ ? themeFollower_->textScale() : 1.0; }
    ApplicationRoot& root() const { return *root_; }
    // The account flows of the run (none without the account layer); the
    // views reach them as the singleton `Account` (app/custom/client).
    AccountFlows* accountFlows() const { return accountFlows_.get(); }
    QString phase() const { return phase_; }
    bool ready() const { return ready_; }
    QVariantMap home() const { return home_; }
    static QString closeShortcut();

  signals:
    void textScaleChanged();
    void headerChanged();
    void phaseChanged();
    void homeChanged();

  private:
    void buildPlugins();
    // The chain, in the root's order: each manager is made over its port,
    // then connected to the cells and objects it follows.
    void buildManagers();
    void buildWindowManager();
    void buildTrayManager();
    void buildHotKeys();
    void buildProxyManager();
    void buildAppStateManager();
    void buildCoreManager();
    void buildApplicationRoot();
    void buildConnectivity();
    void buildHeader();
    void updateHome();
    void connectNavigation();
    void reportViewSize();
    void setPhase(const QString& phase, bool ready);
    ProxyState proxyStateNow() const;
    bool isStart() const;

    QPointer<QQuickWindow> window_;
    Services services_;
    // The views' Theme after the theme settings, while the window lives.
    std::unique_ptr<ViewThemeFollower> themeFollower_;
    std::unique_ptr<SystemProxyPlugin> systemProxy_;
    std::unique_ptr<WifiSsidPlugin> wifiSsid_;
    std::unique_ptr<WindowExtPlugin> windowExt_;
    std::unique_ptr<ProxyPlugin> proxyPlugin_;
    std::unique_ptr<WifiSsidManager> ssidManager_;
    std::unique_ptr<WindowExtManager> windowExtManager_;
    std::unique_ptr<Render> render_;
    std::unique_ptr<WindowController> windowController_;
    std::unique_ptr<Tray> tray_;
    // The container's own.
    SystemAction* systemAction_ = nullptr;
    CommonAction* commonAction_ = nullptr;
    std::unique_ptr<LinkManager> links_;
    std::unique_ptr<HotKeyBackend> hotKeyBackend_;
    std::unique_ptr<AccountFlows> accountFlows_;
    std::optional<Installed<LoginSessionSource>> loginSession_;

    // The chain, outermost first.
    std::unique_ptr<StatusManager> status_;
    std::unique_ptr<WindowManager> windowManager_;
    std::unique_ptr<TrayManager> trayManager_;
    std::unique_ptr<HotKeyManager> hotKeys_;
    std::unique_ptr<ProxyManager> proxyManager_;
    std::unique_ptr<AppStateManager> appState_;
    std::unique_ptr<CoreManager> coreManager_;
    std::unique_ptr<ConnectivityManager> connectivity_;
    std::unique_ptr<WindowHeaderModel> header_;
    std::unique_ptr<ApplicationRoot> root_;
    bool started_ = false;
    QString phase_;
    bool ready_ = false;
    QVariantMap home_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The flag of a node: the regional-indicator pair in its name, else the
// country of the account layer's name prefixes ("香港"...), else the country
// its name spells in letters ("JP", "Japan"...), else none.
QString nodeFlag(const QString& name);

// Registers `shell` as the singleton `Shell` of "Brisel.Shell" 1.0.
void registerShellQmlType(ClientShell* shell);

}  // namespace brisel
