/*
 * Turns application events and state changes into calls on the port's functions. followPlatform
 * feeds in lifecycle and palette changes; the other handlers are public and run when called. Every
 * port function may be empty, which skips its step. Only the suspend handler delays its work,
 * through the shared debouncer.
 */
#include "app/managers/app_state_manager.h"

#include "app/common/common_print.h"
#include "app/common/debounce.h"

#include <QEvent>
#include <QGuiApplication>
#include <QTimer>

namespace brisel {

namespace {

QString lifecycleName(Qt::ApplicationState state) {
    switch (state) {
        case Qt::ApplicationActive:
            return QStringLiteral("resumed");
        case Qt::ApplicationInactive:
            return QStringLiteral("inactive");
        case Qt::ApplicationHidden:
            return QStringLiteral("hidden");
        case Qt::ApplicationSuspended:
            return QStringLiteral("paused");
    }
    return QStringLiteral("detached");
}

}  // namespace

AppStateManager::AppStateManager(AppStateManagerPort port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {}

void AppStateManager::followPlatform(QGuiApplication& app) {
    connect(&app, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState now) { onLifecycleChanged(now); });
    app.installEventFilter(this);
}

// The filter on the application object also sees events meant for other objects, so the watched
// test keeps one theme change from being handled repeatedly. The event is passed on, not consumed.
bool AppStateManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance()) {
        onBrightnessChanged();
    }
    return QObject::eventFilter(watched, event);
}

void AppStateManager::onLifecycleChanged(Qt::ApplicationState state) {
    commonPrint().log(QStringLiteral("AppLifecycleState.") + lifecycleName(state));
    if (state != Qt::ApplicationActive) {
        return;
    }
    if (port_.checkPermissions) {
        port_.checkPermissions();
    }
    if (port_.renderResume) {
        port_.renderResume();
    }
    if (port_.tryCheckIp) {
        // The zero delay lets the current event finish first. With this as context, the call is
        // dropped if the manager goes before then.
        QTimer::singleShot(0, this, [run = port_.tryCheckIp] { run(); });
    }
}

void AppStateManager::onBrightnessChanged() {
    if (port_.updateBrightness) {
        port_.updateBrightness();
    }
}

void AppStateManager::onCheckIpChanged(bool initialised, bool detectionShown) {
    if (initialised && detectionShown && port_.startCheck) {
        port_.startCheck();
    }
}

void AppStateManager::onConfigChanged() {
    if (port_.savePreferencesDebounce) {
        port_.savePreferencesDebounce();
    }
}

void AppStateManager::onNeedUpdateGroupsChanged() {
    if (port_.updateGroupsDebounce) {
        port_.updateGroupsDebounce();
    }
}

void AppStateManager::onSuspendChanged(bool suspended) {
    // The running state is read when the change arrives and not again when the delayed work runs.
    if (!port_.isStart || !port_.isStart()) {
        return;
    }
    // The delayed work holds its own copy of the port and does not use this, so it can still run
    // after the manager is destroyed.
    AppStateManagerPort port = port_;
    debouncer().call(
        FunctionTag::suspend,
        [port, suspended] {
            if (suspended) {
                if (port.stopListener) port.stopListener();
            } else if (port.startListener) {
                port.startListener();
            }
            // Raised after stopping as well as after starting.
            if (port.incrementCheckIpNum) {
                port.incrementCheckIpNum();
            }
        },
        suspendDelay_);
}

}  // namespace brisel
