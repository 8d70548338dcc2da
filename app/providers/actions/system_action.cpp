/*
 * Carries out requests to close, exit or toggle, reaching the window, tray, core and settings
 * through `context_`. handleExit builds one coordinator on its first call and gives it the steps
 * defined below; they run as cleanupExitResources, closeWindow, closeCore, exitApplication.
 * handleClose either leaves the process running with the window hidden or minimised, or joins that
 * same exit. A callback missing from the context is skipped or replaced by a built-in path, so a
 * run without window, tray or proxy plugin still gets through the steps.
 */
#include "app/providers/actions/system_action.h"

#include "app/common/common_print.h"
#include "app/common/utils.h"
#include "app/core/core_controller.h"
#include "app/desktop/tray.h"
#include "app/desktop/window_setup.h"
#include "app/providers/actions/system_exit/process_end.h"

#include <QCoro/QCoroTimer>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace brisel {

SystemAction::SystemAction(SystemActionContext context) : context_(std::move(context)) {}

SystemAction::~SystemAction() { *alive_ = false; }

Future<Unit> SystemAction::handleExit() {
    // The coordinator is kept after the first call, so later calls reach the same run. The
    // watchdog timeout is read from the context only here.
    if (!exitCoordinator_) {
        SystemExitCoordinator::Steps steps;
        steps.closeWindow = [this] { return closeWindow(); };
        steps.closeCore = [this] { return closeCore(); };
        steps.exitApplication = [this] { return exitApplication(); };
        exitCoordinator_ =
            std::make_unique<SystemExitCoordinator>(std::move(steps), context_.watchdogTimeout);
    }
    return exitCoordinator_->exit([this] { return cleanupExitResources(); });
}

QCoro::Task<void> SystemAction::handleClose(bool exit) {
    // Without a settings reader the option counts as on, so the close does not end the process
    // while a tray icon is shown.
    const bool minimizeOnExit =
        context_.settings.read ? context_.settings.read().appSettingProps.minimizeOnExit : true;
    if (minimizeOnExit || !exit) {
        const bool tray = trayAvailable();
        if (exit && !tray && context_.window != nullptr) {
            // Nothing would bring a hidden window back: the close ends the
            // client, as it does with minimise-on-exit off.
            commonPrint().log(QStringLiteral("no tray icon to close the window into: exiting"));
            auto exiting = handleExit();
            co_await exiting;
            co_return;
        }
        // The process lives on from here, so the exit's clean-up will not run now; the settings
        // are written at once instead.
        saveSettingsNow();
        if (context_.window != nullptr) {
            if (tray) {
                context_.window->hide();
            } else if (QWindow* window = context_.window->window()) {
                // Asked never to exit, with no tray: the task bar keeps it.
                window->showMinimized();
            }
        }
        co_return;
    }
    auto exiting = handleExit();
    co_await exiting;
}

QCoro::Task<void> SystemAction::cleanupExitResources() {
    // A change made just before the exit is still waiting on the delayed
    // save: write it now, before anything else of the exit can fail.
    if (context_.savePendingSettings) {
        context_.savePendingSettings();
    }
    std::optional<Future<Unit>> proxyStop;
    if (context_.stopSystemProxy) {
        // The stop is started here and awaited only after the tray icon is gone, so a slow or
        // failing stop does not hold the icon on screen.
        proxyStop = futureOf(context_.stopSystemProxy());
    }
    if (context_.tray != nullptr) {
        context_.tray->destroy();
    }
    if (proxyStop) {
        co_await *proxyStop;
    }
}

QCoro::Task<void> SystemAction::closeWindow() {
    if (context_.window != nullptr) {
        // The exit ends the process itself, after the core's close: the last
        // window going must not end the event loop before that.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            application->setQuitOnLastWindowClosed(false);
        }
        context_.window->close();
    }
    co_return;
}

QCoro::Task<void> SystemAction::closeCore() {
    if (context_.closeCore) {
        auto closing = context_.closeCore();
        co_await closing;
    } else {
        auto closing = coreController().close();
        co_await closing;
    }
    // Reached only when the close succeeded: a failing close throws out of the co_await, so the
    // log then has no such line.
    commonPrint().log(QStringLiteral("exit"), LogLevel::info);
}

QCoro::Task<void> SystemAction::exitApplication() {
    // Ends the process whether or not there is a window.
    if (context_.endProcess) {
        context_.endProcess();
    } else {
        endProcess(0);
    }
    co_return;
}

void SystemAction::updateTray() {
    if (context_.tray == nullptr || !context_.trayState) {
        return;
    }
    // While the state is not known the tray keeps what it last showed.
    if (const auto state = context_.trayState()) {
        context_.tray->update(*state);
    }
}

void SystemAction::updateAutoLaunch() {
    // The flip happens inside the update callback, on the very document being changed, so no value
    // read earlier can be written back. The two toggles below work the same way.
    context_.settings.update([](Config& c) { c.appSettingProps.autoLaunch = !c.appSettingProps.autoLaunch; });
}

void SystemAction::updateSystemProxy() {
    context_.settings.update([](Config& c) { c.networkProps.systemProxy = !c.networkProps.systemProxy; });
}

void SystemAction::updateTun() {
    context_.settings.update(
        [](Config& c) { c.patchTandrelConfig.tun.enable = !c.patchTandrelConfig.tun.enable; });
}

void SystemAction::updateVisible() {
    if (context_.window == nullptr) {
        return;
    }
    const std::optional<bool> visible =
        context_.windowVisible ? context_.windowVisible() : std::optional<bool>(context_.window->isVisible());
    // An unknown visibility is treated as shown: none and true both hide the window, and only a
    // definite false shows it.
    if (!visible || *visible) {
        context_.window->hide();
    } else {
        context_.window->show();
    }
}

QCoro::Task<void> SystemAction::updateLocalIp() {
    if (context_.setLocalIp) {
        // The cell is emptied first, so the old address is not shown during the delay; the address
        // is looked up only after it.
        context_.setLocalIp(std::nullopt);
    }
    // `this` may be destroyed while the coroutine waits. The weak pointer lives in the coroutine's
    // own frame and is tested before `context_` is touched again.
    std::weak_ptr<bool> alive = alive_;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(context_.localIpDelay);
    co_await timer;
    if (alive.expired()) {
        co_return;
    }
    const QString address = context_.localIpAddress ? context_.localIpAddress() : utils().getLocalIpAddress();
    if (context_.setLocalIp) {
        context_.setLocalIp(address);
    }
}

void SystemAction::saveSettingsNow() {
    if (context_.saveSettings) {
        // The saver logs a refusal itself.
        context_.saveSettings();
        return;
    }
    // With neither a saver nor a reader there is no document to store, and the call does nothing.
    if (!context_.settings.read) {
        return;
    }
    Preferences& preferences = context_.preferences ? *context_.preferences : Preferences::instance();
    if (const auto refused = storeSettingsDocument(preferences, context_.settings.read())) {
        commonPrint().log(QStringLiteral("save settings failed: ") + *refused, LogLevel::warning);
    }
}

bool SystemAction::trayAvailable() const {
    if (context_.trayAvailable) {
        return context_.trayAvailable();
    }
    return context_.tray != nullptr && context_.tray->isShown();
}

}  // namespace brisel
