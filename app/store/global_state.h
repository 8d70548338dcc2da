#pragma once

// The client's global state: the owner of the state container for the life
// of the process, its two-stage start-up (`init` before the views run,
// `attach` once after the first frame) and the services through which code
// that is not a view shows dialogs and notifiers, opens outside links and
// runs operations that must not throw.

#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/desktop/single_instance.h"
#include "app/enum/enum.h"
#include "app/models/client_records.h"
#include "app/models/settings.h"
#include "app/state/dialog_broker.h"
#include "app/state/error_hook.h"
#include "app/store/state_container.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

namespace brisel {

// The result of an operation run through safeRun: its value, none after an
// error (for an operation without a value, Unit on success).
template <class T>
using SafeResult = std::optional<std::conditional_t<std::is_void_v<T>, Unit, T>>;

struct SafeRunOptions {
    std::function<void()> onStart;
    std::function<void()> onEnd;
    // An error is shown as a notifier (true) or in a message box (false).
    bool silence = true;
    std::optional<QString> title;
};

struct MessageOptions {
    std::optional<QString> title;        // default: the text "tip"
    std::optional<QString> confirmText;  // default: the text "confirm"
    std::optional<QString> cancelText;   // default: the text "cancel"
    bool cancelable = true;
    std::optional<bool> dismissible;  // none: dismissible
    // The message is simple rich text of our own; otherwise it is shown as
    // typed.
    bool rich = false;
};

struct PackageInfo {
    QString version;
    QString buildNumber;
    friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// The package information of this build.
PackageInfo buildPackageInfo();

// Another client of this user already runs over the same home folder: this
// start ends at once.
class AnotherInstanceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The steps of start-up that belong to the actions and the shell. Each may
// be absent: the step is then skipped.
struct StartupHooks {
    // Not awaited.
    std::function<void()> updateTray;
    std::function<void()> autoUpdateProfiles;
    std::function<void()> autoCheckUpdate;
    // Starts the core; reports its own failures.
    std::function<QCoro::Task<void>()> startCore;
    // Applies the current profile, or switches the proxy on with auto-run.
    std::function<QCoro::Task<void>()> initStatus;
    // The orderly exit: the process ends. Default: the application quits.
    std::function<QCoro::Task<void>()> handleExit;
    std::function<void()> checkPermissions;
};

// What start-up reaches of the desktop.
struct PlatformHooks {
    // The window's set-up with the saved geometry (single-instance hand-over
    // aside); absent when there is no window.
    std::function<void(const WindowProps&)> initWindow;
    std::function<void()> showWindow;
    std::function<void()> hideWindow;
    std::function<void()> minimizeWindow;
    // Whether the desktop has a notification area to hide the window into.
    std::function<bool()> trayAvailable;
    // Registers or removes the start-at-log-on entry; absent: no such
    // service.
    std::function<void(bool)> applyAutoLaunch;
    // Whether the previous run crashed (never on this platform).
    std::function<bool()> crashedLastRun;
};

class GlobalState : public QObject {
    Q_OBJECT

  public:
    // What the services reach outside the process; tests inject them.
    struct Services {
        // Hands an address to the system (the browser, the application of
        // its scheme, the file manager); false when the system refused it.
        // Every hand-off of the client goes through it. Default:
        // QDesktopServices.
        std::function<bool(const QUrl&)> openUrl;
        // Switches a loading flag on or off (the loading cells).
        std::function<void(LoadingTag, bool)> setLoading;
        // The user's user-agent setting ("global-ua" of the core options);
        // default: the container's core options.
        std::function<QString()> globalUa;
        PlatformHooks platform;
        // What the container's cells reach outside; without a settings
        // writer, the preferences store (secrets sealed) is used.
        StateContainerHooks container;
    };

    explicit GlobalState(Services services = {}, QObject* parent = nullptr);
    ~GlobalState() override;

    // The installed instance (see app/common/service_slot.h).
    static GlobalState& instance();

    DialogBroker& dialogs() { return dialogs_; }

    // Start-up before the views run, once: the single-instance lock, the
    // settings migration (its error passes to the caller, nothing written),
    // the state container over the stored settings and the database's
    // profiles, the interface language and the window. `version` is the
    // system's major version handed to the core.
    QCoro::Task<StateContainer*> init(std::int64_t version);
    // The single-instance lock alone, taken once for the life of the process
    // (`init` takes it too when nobody did before): throws
    // AnotherInstanceError when another client holds it, std::runtime_error
    // when it cannot be taken. The entry point takes it first, so that it
    // can serve the link hand-over before the slow part of the start.
    void acquireInstanceLock();
    // Start-up after the first frame, run once (a call while it runs waits
    // for that run): error hook, tray, automatic updates, log-on entry,
    // window, the damaged-store and disclaimer questions, the core, the
    // current profile. A failing step is logged and shown as a notifier and
    // the rest goes on, so start-up always ends with `init` true.
    QCoro::Task<void> attach();
    void setStartupHooks(StartupHooks hooks) { startup_ = std::move(hooks); }
    // The hooks as set so far; the shell fills those nobody else did.
    StartupHooks& startupHooks() { return startup_; }
    // The start-up steps the container's actions own (tray, automatic profile
    // updates, update check, the orderly exit, the core's start, the current
    // profile) over the hooks set so far. After init.
    StartupHooks actionStartupHooks();
    void setPlatformHooks(PlatformHooks hooks) { services_.platform = std::move(hooks); }

    bool attached() const { return attached_; }
    bool hasContainer() const { return container_ != nullptr; }
    // Throws before init.
    StateContainer& container() const;
    QString appEnv() const { return appEnv_; }
    bool crashedLastRun() const { return crashedLastRun_; }
    // The seed of generated colour schemes; this platform gives no accent.
    quint32 accentColor() const { return accentColor_; }
    bool initStatusPending = true;
    // MD5 of the configuration last pushed to the core.
    std::optional<QString> lastConfigHash;

    // A message box: cancel (when cancelable) and confirm buttons; true for
    // confirm, false for cancel, none when dismissed.
    QCoro::Task<DialogAnswer> showMessage(QString message, MessageOptions options = {});
    // The disclaimer, not dismissible: true when accepted.
    QCoro::Task<bool> showDisclaimer();
    // The per-item failures of a bulk update, one row each: true, or none
    // when dismissed.
    QCoro::Task<DialogAnswer> showAllUpdatingMessagesDialog(std::vector<UpdatingMessage> messages);

    // A short message in the status overlay; nothing for an empty text.
    // Until the shell's status manager takes them (setNotifierSink), they
    // queue here.
    void showNotifier(const QString& text);
    using NotifierSink = std::function<void(const QString&)>;
    void setNotifierSink(NotifierSink sink) { notifierSink_ = std::move(sink); }
    const QStringList& notifiers() const { return notifiers_; }
    QStringList takeNotifiers() { return std::exchange(notifiers_, {}); }

    // Asks before handing an outside link to the system browser; only http,
    // https and mailto links are opened.
    QCoro::Task<void> openUrl(QString url);
    // Hands an address to the system as it is, without asking (the caller
    // has decided); false when the system refused it.
    bool openOutside(const QUrl& url);

    // The user agent of downloads: the trimmed user setting when it is not
    // blank, else "BriselVPN/v<version> tandrel-verge Platform/windows".
    QString ua() const;
    const PackageInfo& packageInfo() const { return packageInfo_; }
    // The developer view's crash test stays hidden.
    bool canCrashCore() const { return false; }

    // Runs `operation` (a callable giving a QCoro::Task); its error is
    // logged and shown (a notifier when `silence`, else a message box),
    // never raised. When showing the error fails itself, `onEnd` still runs
    // and that failure is raised.
    template <class Operation>
    auto safeRun(Operation operation, SafeRunOptions options = {})
        -> QCoro::Task<SafeResult<typename std::invoke_result_t<Operation&>::value_type>>;

    // safeRun with the loading flag of `tag` on while it runs (none: no
    // flag); errors go to a message box unless `silence`.
    template <class Operation>
    auto loadingRun(Operation operation, std::optional<LoadingTag> tag, bool silence = false,
                    std::optional<QString> title = std::nullopt)
        -> QCoro::Task<SafeResult<typename std::invoke_result_t<Operation&>::value_type>>;

  signals:
    void notified(const QString& text);

  private:
    // Logs "<title> ===> <error>" and shows the error's text.
    void reportSafeRunError(const std::exception_ptr& error, const SafeRunOptions& options);
    // Switches a loading flag: the injected one, else the container's.
    std::function<void(LoadingTag, bool)> loadingSwitch();
    QCoro::Task<void> initApp();
    // False when the process is ending.
    QCoro::Task<bool> handleFailedPreference();
    QCoro::Task<bool> handleDisclaimer();
    QCoro::Task<void> showCrashRecoveryTip();
    QCoro::Task<void> exit();
    void reportStepError(const QString& step, const std::exception_ptr& error);
    void loadLanguage(const Config& config);
    void publishNetworkContext();
    // The dialog, notifier and loading parts of the actions' hooks that are
    // not given.
    void fillActionHooks(ActionHooks& hooks);

    Services services_;
    StartupHooks startup_;
    PackageInfo packageInfo_;
    DialogBroker dialogs_;
    Installed<ErrorHook> errorHook_;
    SingleInstanceLock lock_;
    QString appEnv_;
    quint32 accentColor_ = 0xFFFFB700;
    bool crashedLastRun_ = false;
    std::unique_ptr<StateContainer> container_;
    bool attached_ = false;
    bool sinkInstalled_ = false;
    std::optional<Future<Unit>> attaching_;
    QStringList notifiers_;
    NotifierSink notifierSink_;
};

template <class Operation>
auto GlobalState::safeRun(Operation operation, SafeRunOptions options)
    -> QCoro::Task<SafeResult<typename std::invoke_result_t<Operation&>::value_type>> {
    using T = typename std::invoke_result_t<Operation&>::value_type;
    if (options.onStart) {
        options.onStart();
    }
    SafeResult<T> result;
    std::exception_ptr error;
    try {
        auto task = operation();
        if constexpr (std::is_void_v<T>) {
            co_await task;
            result.emplace();
        } else {
            result.emplace(co_await task);
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!error) {
        if (options.onEnd) {
            options.onEnd();
        }
        co_return SafeResult<T>(result);
    }
    try {
        reportSafeRunError(error, options);
    } catch (...) {
        if (options.onEnd) {
            options.onEnd();
        }
        throw;
    }
    if (options.onEnd) {
        options.onEnd();
    }
    co_return SafeResult<T>();
}

template <class Operation>
auto GlobalState::loadingRun(Operation operation, std::optional<LoadingTag> tag, bool silence,
                             std::optional<QString> title)
    -> QCoro::Task<SafeResult<typename std::invoke_result_t<Operation&>::value_type>> {
    SafeRunOptions options;
    options.silence = silence;
    options.title = std::move(title);
    if (tag && loadingSwitch()) {
        auto setLoading = loadingSwitch();
        const LoadingTag flag = *tag;
        options.onStart = [setLoading, flag] { setLoading(flag, true); };
        options.onEnd = [setLoading, flag] { setLoading(flag, false); };
    }
    auto run = safeRun(std::move(operation), std::move(options));
    auto result = co_await run;
    co_return result;
}

}  // namespace brisel
