// The live views in a 720 × 800 window under Xvfb (started under xvfb-run
// when there is no display):
//
//   connections  a core tracking 5,000 connections, 5 % of them replaced and
//                most byte counts moving between two polls, polled every
//                second while the list scrolls at 1,000 px/s, its answers
//                coming through the client's real transport and RPC client:
//                the frame report, and for each poll the time from the
//                answer's arrival on the UI thread to the shown rows, the UI
//                thread's own work in that span (reading the answer, the
//                model's update and the list's reaction; frames aside) and
//                the longest piece of it in one go;
//   logs         1,000 lines a second while the list follows its end: the
//                frame report and each throttled update's time (the model's
//                steps and the list's reaction);
//   hidden       the dashboard with every card offered here, shown, then the
//                window hidden for 10 s: the CPU time the process used while
//                hidden (and, to compare, in 10 s shown).
//
//   floor        one rectangle sliding in a window of the same size: the
//                frame intervals this display gives a view that costs
//                nothing, the floor under the figures above.
//
// Floor, connections and logs also report each frame's own work (the UI
// thread's processor time per frame and the frame's sync to swap), apart
// from the display's pacing (frame_time.h).
//
//   bench_views_live_frames [floor|connections|logs|hidden|all] [seconds]
//
// With BRISEL_BENCH_BREAKDOWN set, the connections part also lists the UI
// thread's time in the polls' spans by receiver class and event type.

#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_handler.h"
#include "app/core/core_rpc_client.h"
#include "app/core/core_rpc_records.h"
#include "app/core/desktop/desktop_core_transport_binding.h"
#include "app/core/desktop/ipc_core_transport.h"
#include "app/store/state_container.h"
#include "app/theme/view_setup.h"
#include "app/views/connection/connections_view_model.h"
#include "app/views/logs/live_list_model.h"
#include "bench/views/frame_time.h"
#include "bench/views/view_window.h"
#include "tests/support/core_rpc_handler.h"
#include "tests/support/seeded_home.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using brisel::Json;
using brisel::bench::await;
using brisel::bench::openRoute;
using brisel::bench::spin;

double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

struct Percentiles {
    double p50 = 0, p99 = 0, max = 0;
    std::size_t count = 0;
};

Percentiles percentiles(std::vector<double> values) {
    Percentiles p;
    p.count = values.size();
    if (values.empty()) return p;
    std::sort(values.begin(), values.end());
    auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))];
    };
    p.p50 = at(0.50);
    p.p99 = at(0.99);
    p.max = values.back();
    return p;
}

// A core tracking `count` connections at the far end of the pipe: between
// two reads 5 % leave, as many arrive and three in four byte counts move.
// The next answer's text is made on a worker while the client works on the
// last one, and framed there once asked for (a real core's answer costs the
// client's UI thread nothing before it arrives); it reaches the client as the
// bridge hands it a frame: a queued event on the UI thread, whose start is
// the answer's arrival.
class ChurningPipe {
  public:
    explicit ChurningPipe(int count) : count_(count) {
        for (int i = 0; i < count_; ++i) list_.push_back(entry(next_++));
        pending_ = QtConcurrent::run([this] { return step(); });
        QObject::connect(&ready_, &QFutureWatcherBase::finished, [this] { sendConnections(); });
    }
    ~ChurningPipe() {
        framed_.waitForFinished();
        pending_.waitForFinished();
    }

    brisel::IpcBridgeCalls calls() {
        brisel::IpcBridgeCalls c;
        c.restartServer = [this](const QString&) {
            auto s = std::make_unique<brisel::IpcFrameStream>();
            stream_ = s.get();
            // Ready, then a core with process id 1 connects.
            QMetaObject::invokeMethod(
                stream_,
                [this] {
                    emit stream_->frame(0, {});
                    emit stream_->frame(1, QByteArray("\x01\x00\x00\x00", 4));
                },
                Qt::QueuedConnection);
            return s;
        };
        c.sendMessage = [this](const QByteArray& bytes, brisel::IpcBridge::SendDone done) {
            answer(bytes);
            QMetaObject::invokeMethod(
                stream_, [done] { done(std::nullopt); }, Qt::QueuedConnection);
        };
        c.postMessage = [this](const QByteArray& bytes, brisel::IpcBridge::SendFailed) { answer(bytes); };
        c.stopServer = [] {};
        return c;
    }

    // Called on the UI thread when an answer arrives and when the client has
    // shown it.
    std::function<void()> onArrival;

  private:
    void answer(const QByteArray& request) {
        const Json call = Json::parse(request.toStdString());
        const std::string id = call.at("id");
        if (call.at("method") != "getConnections") {
            deliver(QByteArray::fromStdString(Json{{"id", id}, {"result", nullptr}}.dump()));
            return;
        }
        framed_ = pending_.then(QtFuture::Launch::Async, [id](const std::string& connections) {
            return QByteArray::fromStdString(R"({"id":")" + id + R"(","result":)" + connections + "}");
        });
        ready_.setFuture(framed_);
    }

    void sendConnections() {
        QByteArray payload = framed_.result();
        framed_ = {};
        pending_ = QtConcurrent::run([this] { return step(); });
        deliver(std::move(payload));
    }

    // A data frame, cut into type and payload as the bridge hands it over.
    void deliver(QByteArray payload) {
        QMetaObject::invokeMethod(
            stream_,
            [this, payload = std::move(payload)] {
                if (onArrival) onArrival();
                emit stream_->frame(3, payload);
            },
            Qt::QueuedConnection);
    }

    brisel::TrackerInfo entry(int id) {
        brisel::TrackerInfo info;
        info.id = "conn-" + std::to_string(id);
        info.start = brisel::DateTime::now();
        info.metadata.network = random_() % 4 == 0 ? "udp" : "tcp";
        info.metadata.host = "host-" + std::to_string(random_() % 500) + ".example.com";
        info.metadata.destinationIP = "203.0.113." + std::to_string(random_() % 250);
        info.metadata.destinationPort = "443";
        info.metadata.sourceIP = "127.0.0.1";
        info.metadata.sourcePort = std::to_string(40000 + id % 20000);
        info.metadata.process = random_() % 3 == 0 ? "chrome" : "";
        info.chains = {"Proxy", "node-" + std::to_string(random_() % 40)};
        info.rule = "Match";
        return info;
    }

    // The result of the next read as JSON text.
    std::string step() {
        const int churn = count_ / 20;
        for (int k = 0; k < churn; ++k) {
            list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(random_() % list_.size()));
        }
        for (int k = 0; k < churn; ++k) list_.push_back(entry(next_++));
        for (auto& info : list_) {
            if (random_() % 4 != 0) info.download += 1500;
        }
        Json connections = Json::array();
        for (const auto& info : list_) connections.push_back(info.toJson());
        return Json{{"connections", std::move(connections)}}.dump();
    }

    const int count_;
    int next_ = 0;
    std::mt19937 random_{42};
    std::vector<brisel::TrackerInfo> list_;
    QFuture<std::string> pending_;
    QFuture<QByteArray> framed_;
    QFutureWatcher<QByteArray> ready_;
    QPointer<brisel::IpcFrameStream> stream_;
};

// Times every event the UI thread handles at the top level. While a poll is
// open (from its answer's arrival to its rows shown) the time of every event
// not addressed to a window (the windows' own events are the frames: polish,
// sync and render) counts as the poll's.
class TimedApplication final : public QGuiApplication {
  public:
    using QGuiApplication::QGuiApplication;

    struct Poll {
        double latencyMs = 0;  // arrival to rows shown, as the clock runs
        double busyMs = 0;     // the UI thread's own work for it
        double longestMs = 0;  // its longest piece in one go
    };

    void open() {
        open_ = true;
        current_ = {};
        since_.start();
    }
    void close() { closing_ = true; }
    std::vector<Poll> polls;
    // With BRISEL_BENCH_BREAKDOWN set: the polls' time by receiver class and
    // event type, total and longest.
    std::map<QByteArray, std::pair<double, double>> breakdown;
    const bool breakingDown = qEnvironmentVariableIsSet("BRISEL_BENCH_BREAKDOWN");

    bool notify(QObject* receiver, QEvent* event) override {
        if (depth_ > 0) {
            ++depth_;
            const bool done = QGuiApplication::notify(receiver, event);
            --depth_;
            return done;
        }
        ++depth_;
        // Asked first: the receiver may be gone when the event is handled.
        const bool frame = receiver->isWindowType();
        const QByteArray key = breakingDown ? QByteArray(receiver->metaObject()->className()) + ' ' +
                                                  QByteArray::number(static_cast<int>(event->type()))
                                            : QByteArray();
        QElapsedTimer clock;
        clock.start();
        const bool done = QGuiApplication::notify(receiver, event);
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        --depth_;
        if (open_ && !frame) {
            if (breakingDown) {
                auto& b = breakdown[key];
                b.first += ms;
                b.second = std::max(b.second, ms);
            }
            current_.busyMs += ms;
            current_.longestMs = std::max(current_.longestMs, ms);
        }
        if (closing_) {
            current_.latencyMs = static_cast<double>(since_.nsecsElapsed()) / 1e6;
            if (open_) polls.push_back(current_);
            open_ = closing_ = false;
        }
        return done;
    }

  private:
    int depth_ = 0;
    bool open_ = false;
    bool closing_ = false;
    Poll current_;
    QElapsedTimer since_;
};

struct Seed {
    QTemporaryDir dir;
    explicit Seed(const char* settings) {
        QFile file(dir.filePath(QStringLiteral("settings.json")));
        file.open(QIODevice::WriteOnly);
        file.write(settings);
        QFile transient(dir.filePath(QStringLiteral("transient.json")));
        transient.open(QIODevice::WriteOnly);
        transient.write(R"({"coreStatus": "connected", "runTime": 3723000, "localIp": "192.168.1.23"})");
    }
};

// Scrolls `list` down and up at 1,000 px/s for `seconds`.
void scroll(QQuickItem* list, int seconds) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double direction = 1;
    while (clock.elapsed() < seconds * 1000) {
        const double max = list->property("contentHeight").toDouble() - list->height();
        const qint64 now = clock.elapsed();
        const double y = std::clamp(list->property("contentY").toDouble() + direction * (now - last), 0.0,
                                    std::max(0.0, max));
        last = now;
        if (y >= max || y <= 0) direction = -direction;
        list->setProperty("contentY", y);
        spin(4);
    }
}

int connections(int seconds) {
    Seed seed("{}");
    brisel::test::SeededHome home(seed.dir.path());
    brisel::registerStoreQmlType(&home.store());
    auto* app = static_cast<TimedApplication*>(QCoreApplication::instance());
    // The client's whole road to the core: transport, binding, RPC client.
    ChurningPipe pipe(5000);
    brisel::DesktopCoreTransportBinding binding(std::make_shared<brisel::IPCCoreTransport>(
        QStringLiteral(R"(\\.\pipe\BriselCore_0123456789abcdef0123456789abcdef)"), pipe.calls()));
    brisel::CoreRpcClient client(binding, [](const Json&) {});
    brisel::test::CoreRpcHandler handler(client);
    brisel::Installed<brisel::CoreController> controller(handler, brisel::appPath());
    bool opened = false;
    brisel::futureOf([](brisel::DesktopCoreTransportBinding& b, bool& done) -> QCoro::Task<void> {
        co_await b.open();
        co_await b.waitUntilConnected(std::chrono::seconds(5));
        done = true;
    }(binding, opened));
    for (int tries = 0; !opened && tries < 100; ++tries) spin(10);
    if (!opened) {
        std::fprintf(stderr, "the pipe did not open\n");
        return 2;
    }
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    auto object = openRoute(engine, QStringLiteral("connections"));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return 2;
    auto* vm = await<brisel::ConnectionsViewModel>(window);
    auto* list = await<QQuickItem>(window, "connectionsList");
    if (!vm || !list) {
        std::fprintf(stderr, "no connections list\n");
        return 2;
    }
    for (int tries = 0; vm->model()->rowCount() < 4000 && tries < 200; ++tries) spin(50);
    pipe.onArrival = [app] { app->open(); };
    QObject::connect(vm, &brisel::ConnectionsViewModel::polled, [app] { app->close(); });
    brisel::bench::FrameRecorder frames(window);
    scroll(list, seconds);
    pipe.onArrival = {};
    std::vector<double> latency, busy, longest;
    for (const auto& poll : app->polls) {
        latency.push_back(poll.latencyMs);
        busy.push_back(poll.busyMs);
        longest.push_back(poll.longestMs);
    }
    const Percentiles l = percentiles(latency), b = percentiles(busy), g = percentiles(longest);
    const brisel::bench::FrameReport report = frames.report();
    std::printf("connections (%d rows, 5 %% churn a poll, scrolling 1,000 px/s): %s\n",
                vm->model()->rowCount(), qPrintable(report.text()));
    std::printf("  %s\n", qPrintable(report.workText()));
    std::printf("  %zu polls, the answer's arrival to rows shown: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                l.count, l.p50, l.p99, l.max);
    std::printf("  the UI thread's own time in that span: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", b.p50,
                b.p99, b.max);
    std::printf("  its longest piece in one go: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", g.p50, g.p99,
                g.max);
    for (const auto& [key, ms] : app->breakdown) {
        std::printf("    %-56s %8.2f ms, longest %6.2f ms\n", key.constData(), ms.first, ms.second);
    }
    return 0;
}

int logs(int seconds) {
    Seed seed("{}");
    brisel::test::SeededHome home(seed.dir.path());
    brisel::registerStoreQmlType(&home.store());
    auto& cell = home.state().container().transient().logs;
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    auto object = openRoute(engine, QStringLiteral("logs"));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return 2;
    auto* model = await<brisel::LiveListModelBase>(window);
    if (!model) {
        std::fprintf(stderr, "no logs model\n");
        return 2;
    }
    // An update's steps run from its first change signal to `updated`.
    std::vector<double> updates;
    QElapsedTimer update;
    bool inUpdate = false;
    auto begin = [&] {
        if (!inUpdate) {
            inUpdate = true;
            update.start();
        }
    };
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, begin);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, begin);
    QObject::connect(model, &brisel::LiveListModelBase::updated, [&] {
        if (inUpdate) updates.push_back(static_cast<double>(update.nsecsElapsed()) / 1e6);
        inUpdate = false;
    });
    int n = 0;
    auto line = [&n] {
        brisel::Log log =
            brisel::Log::app("[TCP] 127.0.0.1:" + std::to_string(50000 + n % 10000) + " --> host-" +
                             std::to_string(n % 500) + ".example.com:443 match Match using DIRECT");
        log.logLevel = n % 10 == 0 ? brisel::LogLevel::error : brisel::LogLevel::info;
        ++n;
        return log;
    };
    for (int i = 0; i < 1000; ++i) cell.add(line());
    spin(1000);
    updates.clear();
    // Ten lines every 10 ms.
    QTimer feed;
    feed.setInterval(10);
    QObject::connect(&feed, &QTimer::timeout, [&] {
        for (int i = 0; i < 10; ++i) cell.add(line());
    });
    brisel::bench::FrameRecorder frames(window);
    feed.start();
    QElapsedTimer clock;
    clock.start();
    // Frames come only when something changes: the feed keeps them coming.
    spin(seconds * 1000);
    feed.stop();
    const Percentiles p = percentiles(updates);
    const brisel::bench::FrameReport report = frames.report();
    std::printf("logs (%d lines in %.1f s, following the end): %s\n", n - 1000,
                static_cast<double>(clock.elapsed()) / 1e3, qPrintable(report.text()));
    std::printf("  %s\n", qPrintable(report.workText()));
    std::printf("  %zu throttled updates: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p.count, p.p50, p.p99,
                p.max);
    return 0;
}

// The display's own floor: one rectangle sliding in the same window size,
// nothing else to build or draw. Without vsync (Xvfb) Qt paces frames by a
// timer, and these intervals are the best any view can show here.
int floor(int seconds) {
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(import QtQuick
Window {
    width: 720
    height: 800
    visible: true
    color: "white"
    Rectangle {
        width: 100
        height: 100
        color: "steelblue"
        NumberAnimation on y { from: 0; to: 700; duration: 1000; loops: Animation.Infinite }
    }
})",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 2;
    }
    brisel::bench::FrameRecorder frames(window);
    spin(1000);
    frames.restart();
    spin(seconds * 1000);
    const brisel::bench::FrameReport report = frames.report();
    std::printf("floor (one rectangle sliding, nothing else): %s\n", qPrintable(report.text()));
    std::printf("  %s\n", qPrintable(report.workText()));
    return 0;
}

int hidden() {
    // Every card, the VPN card (not offered here) included.
    Seed seed(R"({"appSettingProps": {"dashboardWidgets": ["networkSpeed", "outboundModeV2", "outboundMode",
        "trafficUsage", "networkDetection", "tunButton", "vpnButton", "systemProxyButton", "intranetIp",
        "memoryInfo"]}})");
    brisel::test::SeededHome home(seed.dir.path());
    brisel::registerStoreQmlType(&home.store());
    QQmlEngine engine;
    brisel::prepareViewEngine(engine);
    auto object = openRoute(engine, QStringLiteral("dashboard"));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    if (!window) return 2;
    if (!await<QQuickItem>(window, "card_memoryInfo")) {
        std::fprintf(stderr, "no memory card on the dashboard\n");
        return 2;
    }
    spin(2000);
    double start = cpuMs();
    spin(10000);
    const double shown = cpuMs() - start;
    window->hide();
    spin(500);
    start = cpuMs();
    spin(10000);
    const double hiddenMs = cpuMs() - start;
    std::printf("dashboard with every card: CPU %.1f ms in 10 s shown, %.1f ms in 10 s hidden\n", shown,
                hiddenMs);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!brisel::bench::runOnADisplay(argc, argv)) {
        return 2;
    }
    TimedApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    if (which == QLatin1String("all")) {
        // Each part in a process of its own: a fresh home and QML types.
        int status = 0;
        for (const char* part : {"floor", "connections", "logs", "hidden"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            QStringList arguments{QString::fromLatin1(part)};
            if (seconds > 0) arguments.append(QString::number(seconds));
            child.start(QCoreApplication::applicationFilePath(), arguments);
            child.waitForFinished(-1);
            status |= child.exitCode();
        }
        return status;
    }
    brisel::installViewFonts();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (which == QLatin1String("connections")) return connections(seconds > 0 ? seconds : 10);
    if (which == QLatin1String("logs")) return logs(seconds > 0 ? seconds : 30);
    if (which == QLatin1String("hidden")) return hidden();
    if (which == QLatin1String("floor")) return floor(seconds > 0 ? seconds : 10);
    std::fprintf(stderr, "usage: bench_views_live_frames [floor|connections|logs|hidden|all] [seconds]\n");
    return 2;
}
