#pragma once

// The window the view benchmarks drive: a 720 × 800 application window
// holding a `WindowHost` that opens one route, and the few steps they take
// on it (run the event loop for a while, find an object, wait for one to
// appear, run the loop until the first frame that shows what was done).

#include "app/theme/view_lifecycle.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace brisel::bench {

// The window's QML; `route` is the route it opens.
inline constexpr const char* kRoot = R"(
import QtQuick
import QtQuick.Controls
import Brisel.Theme
import Brisel.Widgets
ApplicationWindow {
    property string route
    width: 720
    height: 800
    visible: true
    color: Theme.surface
    WindowHost { anchors.fill: parent; focus: true; initialRoute: route }
}
)";

// A window made from `qml` with `properties` (the window object; none after
// an error, which is printed).
inline std::unique_ptr<QObject> openWindow(QQmlEngine& engine, const char* qml, const QVariantMap& properties,
                                           const QString& name = QStringLiteral("Root.qml")) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/") + name));
    std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
    if (!qobject_cast<QQuickWindow*>(object.get())) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return {};
    }
    // A bare X server has no window manager to give the window the focus:
    // without this the application never becomes active and nothing that
    // polls while it is in use would run.
    if (auto* environment = ViewEnvironment::of(&engine)) environment->setApplicationActiveOverride(true);
    // As in the client, whose application engine takes its window's: without
    // an incubation controller every asynchronous loading would finish at
    // once.
    if (engine.incubationController() == nullptr)
        engine.setIncubationController(qobject_cast<QQuickWindow*>(object.get())->incubationController());
    return object;
}

// The window of `kRoot` on `route`.
inline std::unique_ptr<QObject> openRoute(QQmlEngine& engine, const QString& route) {
    return openWindow(engine, kRoot, {{QStringLiteral("route"), route}});
}

// Runs the event loop for `ms`.
inline void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The first child of `root` of type T (named `name` when given), also among
// the items of its visual tree (delegates have no object parent).
template <class T>
T* find(QObject* root, const char* name = nullptr) {
    const auto all = root->findChildren<T*>();
    for (T* object : all) {
        if (!name || object->objectName() == QLatin1String(name)) return object;
    }
    QQuickItem* item = qobject_cast<QQuickItem*>(root);
    if (auto* window = qobject_cast<QQuickWindow*>(root)) item = window->contentItem();
    if (item) {
        for (QQuickItem* child : item->childItems()) {
            if (auto* typed = qobject_cast<T*>(child);
                typed && (!name || child->objectName() == QLatin1String(name)))
                return typed;
            if (T* found = find<T>(child, name)) return found;
        }
    }
    return nullptr;
}

// `find`, running the event loop until it appears (at most 5 s).
template <class T>
T* await(QObject* root, const char* name = nullptr) {
    T* found = find<T>(root, name);
    for (int tries = 0; !found && tries < 100; ++tries) {
        spin(50);
        found = find<T>(root, name);
    }
    return found;
}

// Where an act's frame went (`untilFrame`), in milliseconds from the act's
// start.
struct FramePhases {
    double act = 0;          // the act itself
    double polishStart = 0;  // the UI thread began the frame (its animations advanced, polish next)
    double syncStart = 0;    // the frame's synchronisation began (the UI thread's share ends)
    double syncEnd = 0;      // ... and ended (the render thread draws from here)
    double swap = 0;         // the frame was swapped
};

// Runs `act`, then the event loop until the window has swapped the first
// frame synchronised after it (at most `timeoutMs`); the milliseconds from
// the act's start to that swap, and, when asked, that frame's phases. A
// frame the render thread was already drawing when the act ran does not
// count: it does not show the act, and its swap would cut the time short.
// (No frame synchronises during the act: a sync waits for the UI thread.)
inline double untilFrame(QQuickWindow* window, const std::function<void()>& act, int timeoutMs = 10000,
                         FramePhases* phases = nullptr) {
    QElapsedTimer clock;
    QEventLoop loop;
    // Both on the thread that renders, in the frame's own order.
    std::atomic<bool> synced{false};
    std::atomic<qint64> swappedAt{-1}, syncStartAt{-1}, syncEndAt{-1}, polishAt{-1};
    bool acted = false;
    auto animated = QObject::connect(window, &QQuickWindow::afterAnimating, window, [&] {
        if (acted && polishAt < 0) polishAt = clock.nsecsElapsed();
    });
    auto sync = QObject::connect(
        window, &QQuickWindow::beforeSynchronizing, window,
        [&] {
            if (synced) return;
            syncStartAt = clock.nsecsElapsed();
            synced = true;
        },
        Qt::DirectConnection);
    auto syncEnd = QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] {
            if (synced && syncEndAt < 0) syncEndAt = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    auto swap = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (!synced || swappedAt >= 0) return;
            swappedAt = clock.nsecsElapsed();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    clock.start();
    act();
    const qint64 actEnd = clock.nsecsElapsed();
    acted = true;
    window->update();
    loop.exec();
    QObject::disconnect(sync);
    QObject::disconnect(syncEnd);
    QObject::disconnect(animated);
    QObject::disconnect(swap);
    const qint64 at = swappedAt >= 0 ? swappedAt.load() : clock.nsecsElapsed();
    if (phases) {
        *phases = {static_cast<double>(actEnd) / 1e6, static_cast<double>(polishAt.load()) / 1e6,
                   static_cast<double>(syncStartAt.load()) / 1e6, static_cast<double>(syncEndAt.load()) / 1e6,
                   static_cast<double>(at) / 1e6};
    }
    return static_cast<double>(at) / 1e6;
}

}  // namespace brisel::bench
