/*
 * Brings the client up and reports its failures. `init` takes the lock, reads the settings, fills
 * gaps in the injected hooks with this object's own methods and builds the container from both.
 * `attach` then runs `initApp`, which works through the start-up hooks and needs that container.
 * Caught errors are cut by `redactUrls`, logged and passed to `showNotifier` or a message box,
 * while questions go through the dialog broker and suspend the asking coroutine until answered.
 * Logging and publishing are skipped when their service is not installed.
 */
#include "app/store/global_state.h"

#include "app/color/harmonize.h"
#include "app/common/app_path.h"
#include "app/common/common_print.h"
#include "app/common/constants.h"
#include "app/common/crypto/data_protection.h"
#include "app/common/service_slot.h"
#include "app/common/utils.h"
#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization.h"
#include "app/migration/migration.h"
#include "app/net/endpoints.h"
#include "app/net/network_context.h"
#include "app/net/request.h"
#include "app/prefs/preferences.h"
#include "app/providers/actions/settings_port.h"
#include "app/state/safe_text.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDesktopServices>
#include <QFile>
#include <QPointer>

namespace brisel {
namespace {

// Instances carry no state: any answers in the current language.
AppLocalizations texts() { return {}; }

}  // namespace

PackageInfo buildPackageInfo() {
    return {QStringLiteral(BRISEL_APP_VERSION), QStringLiteral(BRISEL_BUILD_NUMBER)};
}

// `openOutside` calls `services_.openUrl` without testing it, so the default has to be in place
// from construction on.
GlobalState::GlobalState(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)), packageInfo_(buildPackageInfo()) {
    if (!services_.openUrl) {
        services_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
}

// The log sink is detached only by the instance that installed it, and only while the print
// service is still there to be asked.
GlobalState::~GlobalState() {
    // The in-app log list goes with the container.
    if (sinkInstalled_ && ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().attach({});
    }
}

StateContainer& GlobalState::container() const {
    if (!container_) {
        throw std::logic_error("the state container is read before GlobalState::init");
    }
    return *container_;
}

// A non-empty `appEnv_` marks that `init` has run. It is set once the lock is held, so a start
// refused by the lock may call `init` again, while one that fails later, say in the migration, may
// not.
QCoro::Task<StateContainer*> GlobalState::init(std::int64_t version) {
    if (!appEnv_.isEmpty()) {
        throw std::logic_error("appEnv is set once: GlobalState::init runs once");
    }
    // One client per user and home folder, before anything reads or writes
    // the home folder's data.
    acquireInstanceLock();
    appEnv_ = QStringLiteral("stable");
    // No platform accent colour or palette here: the default seed stays.

    db::Database& database = db::Database::instance();
    Preferences& preferences = Preferences::instance();
    Config config;
    // A store that cannot be read holds nothing to migrate and takes no
    // write: the client starts on the default settings and `attach` offers
    // to clear it.
    if (preferences.isInit()) {
        // An installed migration takes precedence. Otherwise the store and the migration are
        // locals of this block, which keeps them alive in the coroutine frame until the awaited
        // run is over.
        if (Migration* installed = ServiceSlot<Migration>::get()) {
            auto migrating = installed->run();
            config = co_await migrating;
        } else {
            AppMigrationStore store(preferences, database);
            Migration migration(store, appPath().homeDirPath());
            auto migrating = migration.run();
            config = co_await migrating;
        }
    }

    crashedLastRun_ = services_.platform.crashedLastRun && services_.platform.crashedLastRun();
    if (crashedLastRun_) {
        // Cleared before the container is built from `config`, so the container starts without a
        // current profile; the save below puts the same state into the store.
        config.currentProfileId = std::nullopt;
        // Written like every settings save: its secrets sealed.
        if (ServiceSlot<DataProtection>::get() != nullptr) {
            storeSettingsDocument(preferences, config);
        } else {
            preferences.saveConfig(config);
        }
    }
    // The interface is always light.
    const AppState seed = AppState::initial(Brightness::light, version);
    // The gaps are filled in a copy, so `services_` keeps what was injected and a hook that was
    // given is never replaced.
    StateContainerHooks hooks = services_.container;
    if (!hooks.saveSettings && ServiceSlot<DataProtection>::get() != nullptr) {
        hooks.saveSettings = [&preferences](const Config& document) {
            return storeSettingsDocument(preferences, document);
        };
    }
    hooks.appearance.accent = QColor::fromRgba(accentColor_);
    // The platform's own seed: the desktop palette's highlight colour.
    if (!hooks.appearance.palettePrimary) {
        if (const auto highlight = color::platformHighlightColor()) {
            hooks.appearance.palettePrimary = QColor::fromRgba(*highlight);
        }
    }
    if (!hooks.setupRoad.notify) {
        hooks.setupRoad.notify = [this](const QString& text) { showNotifier(text); };
    }
    if (!hooks.setupRoad.defaultUA) {
        hooks.setupRoad.defaultUA = [this] { return ua().toStdString(); };
    }
    fillActionHooks(hooks.actions);
    // The hooks are moved into the container here, so every default has to be filled in above this
    // line.
    container_ = std::make_unique<StateContainer>(seed, config, database, std::move(hooks));
    // Outgoing HTTP reads the user agent and the mixed port from a snapshot.
    // Outgoing requests go through the proxy while it runs and is not
    // suspended: the snapshot follows the port, the user agent, the start
    // and the suspension.
    publishNetworkContext();
    // Each listener rebuilds the snapshot from all the current values instead of passing on its
    // own, so the order in which port, start and suspension change does not matter.
    listen(container_->settings().patchTandrelConfig, this,
           [this](const PatchTandrelConfig&) { publishNetworkContext(); });
    listen(container_->setupState().isStart, this, [this](bool) { publishNetworkContext(); });
    listen(container_->setupState().suspend, this, [this](bool) { publishNetworkContext(); });

    auto reading = database.profilesDao().query().get();
    // `init` returns the container only after the stored profiles are in it, so whoever awaits it
    // does not meet an empty list that is still loading.
    std::vector<Profile> profiles = co_await reading;
    container_->profiles().setAndReorder(std::move(profiles));

    loadLanguage(config);
    // The interface follows the stored language at once (the tools view's
    // language row, a restored backup).
    auto shownLocale = std::make_shared<std::optional<std::string>>(config.appSettingProps.locale);
    // This fires for changes to other application settings too, so the last locale is remembered:
    // switching auto-launch with the locale still "ja" returns at once, while "ja" to "zh_CN"
    // reloads. It is held by a shared pointer because the listener outlives this coroutine's
    // frame.
    listen(container_->settings().appSetting, this, [this, shownLocale](const AppSettingProps& props) {
        if (props.locale == *shownLocale) return;
        *shownLocale = props.locale;
        Config next;
        next.appSettingProps = props;
        loadLanguage(next);
    });
    if (services_.platform.initWindow) {
        services_.platform.initWindow(config.windowProps);
    }
    co_return container_.get();
}

// Turns the lock's outcome into two kinds of exception, so that the caller can tell a second
// client from a lock that could not be taken. `init` calls this even when the entry point already
// has, so a repeated acquire on `lock_` must not count as held by another.
void GlobalState::acquireInstanceLock() {
    const LockResult lock = lock_.acquire(appPath().lockFilePath());
    if (lock.outcome == LockOutcome::heldByAnother) {
        throw AnotherInstanceError("another BriselVPN is running");
    }
    if (lock.outcome == LockOutcome::failed) {
        throw std::runtime_error("the single-instance lock failed: " + lock.reason.toStdString());
    }
}

void GlobalState::publishNetworkContext() {
    if (ServiceSlot<NetworkContextStore>::get() == nullptr) {
        return;
    }
    // Starts from the published snapshot and replaces only the fields below, so the others keep
    // their values. The container is read directly, so this may run only once it exists.
    NetworkContext context = *networkContext();
    const PatchTandrelConfig& options = container_->settings().patchTandrelConfig.value();
    context.mixedPort = static_cast<int>(options.mixedPort);
    context.globalUa = QString::fromStdString(options.globalUa.value_or(""));
    context.version = packageInfo_.version;
    context.running = container_->setupState().isStart.value();
    context.suspended = container_->setupState().suspend.value();
    setNetworkContext(std::move(context));
}

void GlobalState::loadLanguage(const Config& config) {
    // "ja", "zh_CN", "zh_Hans_CN"; anything else follows the system.
    QString language;
    if (config.appSettingProps.locale) {
        const QString saved = QString::fromStdString(*config.appSettingProps.locale);
        if (!saved.isEmpty() && utils().getLocaleForString(saved)) {
            language = saved;
        }
    }
    // `language` is still empty when the setting is unset, blank or not recognised. Without the
    // service, that case is resolved here from the system's locale.
    if (Localization* localization = ServiceSlot<Localization>::get()) {
        localization->setLanguage(language);
    } else {
        AppLocalizations::load(language.isEmpty() ? Locale::fromQLocale(QLocale::system())
                                                  : Locale::fromString(language));
    }
}

// A call after the run returns at once, a call during it waits on `attaching_`, and the first call
// does the work. `attaching_` is set before anything can suspend, so a second call made in between
// finds it and does not start the steps twice.
QCoro::Task<void> GlobalState::attach() {
    if (attached_) {
        co_return;
    }
    if (attaching_) {
        Future<Unit> running = *attaching_;
        co_await running;
        co_return;
    }
    Completer<Unit> done;
    attaching_ = done.future();
    try {
        auto running = initApp();
        co_await running;
    } catch (...) {
        // Reported instead of raised: an exception leaving here would skip `done.complete` and
        // leave `attached_` false.
        reportStepError(QStringLiteral("attach"), std::current_exception());
    }
    attached_ = true;
    // From now on the client's log lines also reach the in-app log list.
    if (ServiceSlot<CommonPrint>::get() != nullptr && container_) {
        // Lines logged on workers arrive later through the event queue: they
        // reach the list only while it lives.
        QPointer<TransientCells> cells(&container_->transient());
        commonPrint().attach([cells](LogLevel level, const QString& line) {
            if (!cells) {
                return;
            }
            Log log = Log::app(line.toStdString());
            log.logLevel = level;
            cells->logs.add(std::move(log));
        });
        sinkInstalled_ = true;
    }
    // Completed last, so that callers who waited resume with `attached_` true and the log sink in
    // place.
    done.complete(Unit{});
}

// The step's name goes to the log only: "timeout" in `startCore` is logged as "startCore failed:
// timeout" and shown as "timeout". `showNotifier` logs the shown text once more as a message.
void GlobalState::reportStepError(const QString& step, const std::exception_ptr& error) {
    const QString message = redactUrls(failureText(error));
    if (ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().log(step + QStringLiteral(" failed: ") + message, LogLevel::warning);
    }
    showNotifier(message);
}

QCoro::Task<void> GlobalState::initApp() {
    // Set before the other steps, so that errors the hook receives during start-up are already
    // logged and shown.
    errorHook_->setHandler([this](const QString& context, const QString& message) {
        const QString shown = redactUrls(message);
        if (ServiceSlot<CommonPrint>::get() != nullptr) {
            commonPrint().log(
                QStringLiteral("exception: ") + redactUrls(context) + QStringLiteral(": ") + shown,
                LogLevel::warning);
        }
        showNotifier(shown);
    });
    if (startup_.updateTray) {
        startup_.updateTray();
    }
    if (startup_.autoUpdateProfiles) {
        startup_.autoUpdateProfiles();
    }
    if (startup_.autoCheckUpdate) {
        startup_.autoCheckUpdate();
    }
    const Config config = container().config();
    const PlatformHooks& platform = services_.platform;
    if (platform.applyAutoLaunch) {
        platform.applyAutoLaunch(config.appSettingProps.autoLaunch);
    }
    // A silent launch hides the window when there is a tray and minimizes it when there is none; a
    // missing `trayAvailable` counts as no tray. If the hook for the chosen case is absent, the
    // window is left as it is.
    if (config.appSettingProps.silentLaunch) {
        // Never into a tray the desktop does not have.
        const bool tray = platform.trayAvailable && platform.trayAvailable();
        if (tray && platform.hideWindow) {
            platform.hideWindow();
        } else if (!tray && platform.minimizeWindow) {
            platform.minimizeWindow();
        }
    } else if (platform.showWindow) {
        platform.showWindow();
    }

    // Both questions come before the core is started. A false answer means that the exit is under
    // way, so the remaining steps, the `init` flag among them, are skipped.
    auto preferences = handleFailedPreference();
    if (!co_await preferences) {
        co_return;
    }
    auto disclaimer = handleDisclaimer();
    if (!co_await disclaimer) {
        co_return;
    }
    try {
        auto tip = showCrashRecoveryTip();
        co_await tip;
    } catch (...) {
        reportStepError(QStringLiteral("crash recovery tip"), std::current_exception());
    }
    // The tip, the core and the profile each have their own catch: when the core fails to start,
    // `initStatus` is still tried and the `init` flag is still set.
    if (startup_.startCore) {
        try {
            auto starting = startup_.startCore();
            co_await starting;
        } catch (...) {
            reportStepError(QStringLiteral("startCore"), std::current_exception());
        }
    }
    // Skipped after a crash, in line with the current profile cleared in `init`: the core is
    // started, but no profile is applied here and auto-run does not switch the proxy on.
    if (!crashedLastRun_ && startup_.initStatus) {
        try {
            auto applying = startup_.initStatus();
            co_await applying;
        } catch (...) {
            reportStepError(QStringLiteral("initStatus"), std::current_exception());
        }
    }
    container().transient().init.set(true);
    if (startup_.checkPermissions) {
        startup_.checkPermissions();
    }
}

// An unreadable store ends the process whatever the answer is; confirming also deletes the file,
// so that the next start finds none.
QCoro::Task<bool> GlobalState::handleFailedPreference() {
    Preferences& preferences = Preferences::instance();
    if (preferences.isInit()) {
        co_return true;
    }
    MessageOptions options;
    options.title = texts().tip();
    auto asking = showMessage(texts().cacheCorrupt(), options);
    const DialogAnswer answer = co_await asking;
    // Cancel gives false and dismissing gives no value; neither equals true, so the file is
    // removed only on an explicit confirm.
    if (answer == true) {
        const QString path = preferences.path();
        if (QFile::exists(path)) {
            QFile::remove(path);
        }
    }
    auto exiting = exit();
    co_await exiting;
    co_return false;
}

QCoro::Task<bool> GlobalState::handleDisclaimer() {
    if (container().config().appSettingProps.disclaimerAccepted) {
        co_return true;
    }
    auto asking = showDisclaimer();
    if (!co_await asking) {
        auto exiting = exit();
        co_await exiting;
        co_return false;
    }
    // Reached only after acceptance. Declining leaves the flag as it was.
    container().settings().appSetting.update([](const AppSettingProps& props) {
        AppSettingProps accepted = props;
        accepted.disclaimerAccepted = true;
        return accepted;
    });
    co_return true;
}

QCoro::Task<void> GlobalState::showCrashRecoveryTip() {
    if (!crashedLastRun_) {
        co_return;
    }
    MessageOptions options;
    options.title = texts().crashDetected();
    // Without a cancel button and without dismissal, confirm is the one way out, so the answer
    // needs no check and start-up waits here until the tip has been acknowledged.
    options.cancelable = false;
    options.dismissible = false;
    auto asking = showMessage(texts().crashDetectedTip(), options);
    co_await asking;
}

QCoro::Task<void> GlobalState::exit() {
    if (startup_.handleExit) {
        auto exiting = startup_.handleExit();
        co_await exiting;
        co_return;
    }
    // This only asks the event loop to end and then returns, which is why the callers report false
    // and `initApp` stops by itself.
    QCoreApplication::exit(0);
}

GlobalState& GlobalState::instance() { return ServiceSlot<GlobalState>::require("GlobalState::instance()"); }

// Each button carries the value it answers with, so cancel gives false and confirm gives true.
// Both parameters are taken by value because the coroutine can outlive the caller's arguments.
QCoro::Task<DialogAnswer> GlobalState::showMessage(QString message, MessageOptions options) {
    DialogRequest request;
    request.kind = DialogKind::message;
    request.title = options.title.value_or(texts().tip());
    request.message = options.rich ? message : DialogRequest::plainToRich(message);
    if (options.cancelable) {
        request.buttons.push_back({options.cancelText.value_or(texts().cancel()), false});
    }
    request.buttons.push_back({options.confirmText.value_or(texts().confirm()), true});
    request.dismissible = options.dismissible.value_or(true);
    const DialogAnswer answer = co_await dialogs_.ask(std::move(request));
    co_return answer;
}

QCoro::Task<bool> GlobalState::showDisclaimer() {
    DialogRequest request;
    request.kind = DialogKind::disclaimer;
    request.title = texts().disclaimer();
    request.message = DialogRequest::plainToRich(texts().disclaimerDesc());
    request.buttons = {{texts().exit(), false}, {texts().agree(), true}};
    request.dismissible = false;
    const DialogAnswer answer = co_await dialogs_.ask(std::move(request));
    // No answer counts as a refusal.
    co_return answer.value_or(false);
}

QCoro::Task<DialogAnswer> GlobalState::showAllUpdatingMessagesDialog(std::vector<UpdatingMessage> messages) {
    DialogRequest request;
    request.kind = DialogKind::list;
    request.title = texts().tip();
    request.buttons = {{texts().confirm(), true}};
    for (const UpdatingMessage& message : messages) {
        // A failure text may quote the address it failed on, so it is cut before it is shown.
        request.rows.push_back(DialogRow{QString::fromStdString(message.label),
                                         redactUrls(QString::fromStdString(message.message))});
    }
    const DialogAnswer answer = co_await dialogs_.ask(std::move(request));
    co_return answer;
}

// A text goes either to the sink or to the queue, never to both, and the signal follows in both
// cases. Setting a sink does not replay the queue: earlier texts stay there until `takeNotifiers`.
// The text is logged as given, so error texts have to be redacted by the caller.
void GlobalState::showNotifier(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    if (ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().log(QStringLiteral("message: ") + text);
    }
    if (notifierSink_) {
        notifierSink_(text);
    } else {
        notifiers_.append(text);
    }
    emit notified(text);
}

QCoro::Task<void> GlobalState::openUrl(QString url) {
    MessageOptions options;
    options.title = texts().externalLink();
    options.confirmText = texts().go();
    const DialogAnswer answer = co_await showMessage(url, options);
    if (answer != true) {
        co_return;
    }
    // Checked after the user's consent, which does not widen what may be opened. A web link also
    // needs a host; a mailto link has none and is judged by its scheme alone. A `file` address,
    // for example, is logged and dropped.
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool web =
        (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
    if (!parsed.isValid() || !(web || scheme == QLatin1String("mailto"))) {
        if (ServiceSlot<CommonPrint>::get() != nullptr) {
            commonPrint().log(
                QStringLiteral("openUrl: not an http, https or mailto link: ") + redactUrls(url),
                LogLevel::warning);
        }
        co_return;
    }
    openOutside(parsed);
}

bool GlobalState::openOutside(const QUrl& url) { return url.isValid() && services_.openUrl(url); }

// An injected reader is final: if it gives a blank text, the container is not asked and the
// default is used. Before `init` there is no container, so without a reader the default is used as
// well.
QString GlobalState::ua() const {
    QString setting;
    if (services_.globalUa) {
        setting = services_.globalUa().trimmed();
    } else if (container_) {
        setting =
            QString::fromStdString(container_->config().patchTandrelConfig.globalUa.value_or("")).trimmed();
    }
    return setting.isEmpty() ? PackageInfoExtension::ua(packageInfo_.version) : setting;
}

// Gives an empty function when no switch was injected and the container does not exist yet, so
// callers test the result before using it. The container's version keeps a plain pointer to the
// cells and may be called only while the container lives.
std::function<void(LoadingTag, bool)> GlobalState::loadingSwitch() {
    if (services_.setLoading) {
        return services_.setLoading;
    }
    if (!container_) {
        return {};
    }
    TransientCells* cells = &container_->transient();
    return [cells](LoadingTag tag, bool on) {
        auto flag = cells->loading.watch(tag);
        if (on) {
            flag->start();
        } else {
            flag->stop();
        }
    };
}

void GlobalState::reportSafeRunError(const std::exception_ptr& error, const SafeRunOptions& options) {
    const QString message = redactUrls(failureText(error));
    // A missing title is logged as the word "null", but the message box gets no title and falls
    // back to its default.
    const QString title = options.title ? redactUrls(*options.title) : QStringLiteral("null");
    if (ServiceSlot<CommonPrint>::get() != nullptr) {
        commonPrint().log(title + QStringLiteral(" ===> ") + message, LogLevel::warning);
    }
    if (options.silence) {
        showNotifier(message);
        return;
    }
    MessageOptions box;
    box.title = options.title ? std::optional<QString>(redactUrls(*options.title)) : std::nullopt;
    // Shown without waiting for the answer.
    futureOf(showMessage(message, box));
}

// ---- the actions

namespace {

DialogChoice choiceOf(const DialogAnswer& answer) {
    // Tests whether there is an answer, not its value: a present false passes on to the next line
    // and becomes `cancelled`.
    if (!answer) {
        return DialogChoice::dismissed;
    }
    return *answer ? DialogChoice::confirmed : DialogChoice::cancelled;
}

}  // namespace

void GlobalState::fillActionHooks(ActionHooks& hooks) {
    if (!hooks.loadingRun) {
        hooks.loadingRun = [this](std::optional<LoadingTag> tag, QString title,
                                  std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
            // With `silence` false an error appears in a message box. The result is dropped, so
            // the action awaiting this hook is not told that `work` failed.
            auto running = loadingRun(std::move(work), tag, false, std::move(title));
            co_await running;
        };
    }
    if (!hooks.showMessage) {
        hooks.showMessage = [this](MessageRequest request) -> QCoro::Task<DialogChoice> {
            MessageOptions options;
            options.title = request.title;
            options.confirmText = request.confirmText;
            options.cancelText = request.cancelText;
            options.rich = false;
            auto asking = showMessage(request.message, options);
            co_return choiceOf(co_await asking);
        };
    }
    if (!hooks.notify) {
        hooks.notify = [this](const QString& text) { showNotifier(text); };
    }
    if (!hooks.openReleasePage) {
        hooks.openReleasePage = [this] {
            // The address is looked up at each call, so a change of the endpoints takes effect
            // without filling the hooks again.
            openOutside(QUrl(request().options().endpoints.value_or(Endpoints::defaults()).releasePage));
        };
    }
}

// Builds a set of hooks without installing it; it takes effect once passed to `setStartupHooks`.
// The container is looked up when a hook runs, so one that runs before `init` throws.
StartupHooks GlobalState::actionStartupHooks() {
    StartupHooks hooks = startup_;
    hooks.updateTray = [this] { container().systemAction().updateTray(); };
    // The hook returns nothing to wait for, so the task is handed to `futureOf` and start-up goes
    // on while the profiles update.
    hooks.autoUpdateProfiles = [this] { futureOf(container().profilesAction().autoUpdateProfiles()); };
    hooks.autoCheckUpdate = [this] { futureOf(container().commonAction().autoCheckUpdate()); };
    hooks.handleExit = [this]() -> QCoro::Task<void> {
        Future<Unit> exiting = container().systemAction().handleExit();
        co_await exiting;
    };
    hooks.startCore = [this] { return container().coreAction().startCore(); };
    hooks.initStatus = [this] { return container().setupAction().initStatus(); };
    hooks.checkPermissions = [this] { container().permissions().check(); };
    return hooks;
}

}  // namespace brisel
