// The in-app browser page from push to the first frame showing a local
// page, cold (the browser plugin, the web engine and its processes start)
// and warm (a second page), with the resident memory before the first
// page, while it shows, and after it closed. Run under Xvfb:
//   xvfb-run -a bench_browser_first_paint
// Set QTWEBENGINE_DISABLE_SANDBOX=1 when running as root.

#include "app/common/app_path.h"
#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/browser_page_model.h"
#include "app/theme/view_setup.h"
#include "app/widgets/navigator.h"
#include "app/widgets/page_scopes.h"
#include "bench/bench_support.h"
#include "tests/support/build_paths.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace brisel {
namespace {

// The resident memory now, in MiB.
double residentMiB() {
    // The kernel gives the value in kB: "VmRSS: 204800 kB" becomes 200 MiB. It covers this process
    // alone, not the separate processes of the web engine. The result is 0 when the file cannot be
    // opened or holds no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so one that already holds returns true at once
    // without handling events.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

int run() {
    QHttpServer server;
    // The last part of the address becomes the title, so the cold and the warm round load
    // different addresses. The server lives on this same thread, so a page can only load while the
    // event loop turns.
    server.route(QStringLiteral("/<arg>"), [](const QString& name) {
        return QHttpServerResponse("text/html", "<!DOCTYPE html><html><head><title>" + name.toUtf8() +
                                                    "</title></head><body style='background:#3a7'>"
                                                    "<h1>A local page</h1></body></html>");
    });
    // No port is given, so the system picks a free one. The call returns 0 when it cannot listen.
    const int port = server.listen(QHostAddress::LocalHost);
    if (port <= 0) {
        std::fprintf(stderr, "no loopback port\n");
        return 1;
    }
    QTemporaryDir dir;
    BrowserEnvironmentHooks hooks;
    // The lambda refers to `dir`, which is declared earlier and therefore outlives the service
    // that holds the hooks.
    hooks.candidates = [&] { return QStringList{dir.filePath(QStringLiteral("webview2"))}; };
    Installed<BrowserEnvironmentService> service(hooks);
    // The build's program folder: the browser plugin under data/qml.
    const Installed<AppPath> paths(
        AppPath::Locations{dir.path(), dir.path(), std::nullopt, brisel::test::programPath("")});
    // Set before the first browser page is pushed. The port is captured by value, because the
    // source is stored outside this function.
    BrowserPageModel::setSessionSource([port] {
        return BrowserPageModel::Session{QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)),
                                         {{"uid", "7"}}};
    });

    // Declared before the window, so the items the window owns are destroyed while their engine
    // still exists.
    QQmlEngine engine;
    prepareViewEngine(engine);
    QQuickWindow window;
    window.resize(480, 640);
    QQmlComponent rootComponent(&engine);
    rootComponent.setData("import QtQuick\nimport Brisel.Widgets\nItem {}\n", QUrl());
    auto* root = qobject_cast<QQuickItem*>(rootComponent.create());
    // Catches a failed import as well as a missing host object. Everything below needs both the
    // root item and the hosts.
    if (!root || !Hosts::of(&engine)) {
        std::fprintf(stderr, "%s\n", qPrintable(rootComponent.errorString()));
        return 1;
    }
    // The two parents do different jobs: the parent item places the root in the window's scene so
    // that it is drawn, and the object parent makes the window its owner.
    root->setParentItem(window.contentItem());
    root->setParent(&window);
    root->setSize(window.size());
    Navigator navigator;
    Hosts::of(&engine)->setNavigator(&navigator);
    // Turns null by itself when the page is destroyed, and the end of each round waits for exactly
    // that.
    QPointer<QQuickItem> page;
    // This is the path of every push: the navigator announces the route, the hosts create its
    // content under the root, and `page` then points to the newest one. The rounds below read
    // `page` right after pushing, so they rely on this handler running within the push. Closing
    // the route schedules the page's deletion.
    QObject::connect(&navigator, &Navigator::pushRequested, root,
                     [&](RouteHandle* route, const QVariant& content, const QVariantMap& properties) {
                         page = Hosts::of(&engine)->createContent(content, root, properties, route);
                         if (!page) return;
                         page->setSize(window.size());
                         QObject::connect(route, &RouteHandle::closed, page, &QObject::deleteLater);
                     });
    // A first route is shown before anything is measured, so opening the window and drawing its
    // first frame do not count towards the cold figure.
    navigator.pushRoute(QStringLiteral("custom/splash"));
    window.show();
    spinUntil([&] { return window.isExposed(); });
    int frames = 0;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
    spinUntil([&] { return frames > 0; });

    bench::printMachineLoad("before");
    std::printf("resident before the first page: %.1f MiB\n", residentMiB());
    // The order gives the rounds their meaning: the first one starts the web engine, and the
    // second finds it running.
    for (const char* round : {"cold", "warm"}) {
        QElapsedTimer clock;
        clock.start();
        navigator.pushRoute(
            QStringLiteral("custom/browser"),
            {{QStringLiteral("url"), QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port).arg(round))}});
        RouteHandle* route = navigator.current();
        // The model is null when no page was created or when its `model` property holds another
        // type. The round then ends the run with an error instead of printing a time.
        auto* model =
            page ? qobject_cast<BrowserPageModel*>(page->property("model").value<QObject*>()) : nullptr;
        // Loaded, then the next frame the window shows.
        const bool loaded =
            model && spinUntil([&] { return model->progress() >= 1.0 || !model->error().isEmpty(); });
        if (!loaded || !model->error().isEmpty()) {
            std::fprintf(stderr, "the page did not load: %s\n",
                         model ? qPrintable(model->error()) : "no page");
            return 1;
        }
        // The count is taken after loading, so an earlier frame cannot pass for the one awaited.
        // The update asks for a new frame, since a scene without changes may not draw one.
        const int before = frames;
        window.update();
        spinUntil([&] { return frames > before; });
        std::printf("%s: push to first paint %lld ms\n", round, static_cast<long long>(clock.elapsed()));
        std::printf("resident while the %s page shows: %.1f MiB\n", round, residentMiB());
        route->pop();
        // Waits until the page is really destroyed, so the warm round does not start with the cold
        // page still alive.
        spinUntil([&] { return page.isNull(); });
    }
    // The engine's processes and caches settle.
    QElapsedTimer settle;
    settle.start();
    // The condition is the passing of two seconds. Unlike a plain sleep, this keeps handling
    // events, so pending deletions and the ends of processes are dealt with before the last
    // figure.
    spinUntil([&] { return settle.elapsed() > 2000; });
    std::printf("resident after the pages closed: %.1f MiB\n", residentMiB());
    bench::printMachineLoad("after");
    return 0;
}

}  // namespace
}  // namespace brisel

int main(int argc, char** argv) {
    // Flags set by the caller are kept. They have to be in the environment before the web engine
    // starts, because it reads them then.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    // Qt requires this attribute to be set before the application object is created. It lets the
    // web engine's contexts share resources with those of the window.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const brisel::CommonServices services;
    return brisel::run();
}
