// Opens a route (default "widgets/gallery") in a 720 × 800 window under
// Xvfb, scrolls its first list down and up at a steady 1,000 px/s for a few
// seconds and prints the frame report. Without a display it runs itself
// again under xvfb-run.
//
//   bench_views_frames [route] [seconds]

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/l10n/localization.h"
#include "app/theme/view_setup.h"
#include "bench/views/frame_time.h"
#include "bench/views/view_window.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

QQuickItem* firstFlickable(QQuickItem* item) {
    if (item->inherits("QQuickFlickable") && item->property("contentHeight").toDouble() > item->height())
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = firstFlickable(child)) return found;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    if (!brisel::bench::runOnADisplay(argc, argv)) {
        return 2;
    }
    QGuiApplication app(argc, argv);
    const QString route = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("widgets/gallery");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 4;

    const brisel::CommonServices services;
    brisel::Installed<brisel::Localization> localization;
    brisel::installViewFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    const std::unique_ptr<QObject> object = brisel::bench::openRoute(engine, route);
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return 2;
    brisel::bench::FrameRecorder recorder(window);

    // Let the page settle, then scroll at a steady speed, turning at the ends.
    QElapsedTimer clock;
    QQuickItem* list = nullptr;
    double direction = 1;
    qint64 last = 0;
    QTimer drive;
    drive.setInterval(4);
    QObject::connect(&drive, &QTimer::timeout, [&] {
        if (!list) {
            list = firstFlickable(window->contentItem());
            if (!list) return;
            recorder.restart();
            clock.start();
        }
        const double max = list->property("contentHeight").toDouble() - list->height();
        const qint64 now = clock.elapsed();
        double y = list->property("contentY").toDouble() + direction * (now - last);  // 1,000 px/s
        last = now;
        if (y >= max || y <= 0) direction = -direction;
        list->setProperty("contentY", std::clamp(y, 0.0, std::max(0.0, max)));
        if (clock.elapsed() > seconds * 1000) app.quit();
    });
    QTimer::singleShot(500, &drive, qOverload<>(&QTimer::start));
    QTimer::singleShot((seconds + 10) * 1000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("%s: %s\n", qPrintable(route), qPrintable(recorder.report().text()));
    return list ? 0 : 1;
}
