// The live views in a 720 × 800 window under Xvfb (started under xvfb-run
// when there is no display):
//
//   connections  a core tracking 5,000 connections, 5 % of them replaced and
//                most byte counts moving between two polls, polled every
//                second while the list scrolls at 1,000 px/s: the frame
//                report, and each poll's time on the UI thread from the
//                core's answer to the shown rows (reading the answer, the
//                model's update and the list's reaction);
//   logs         1,000 lines a second while the list follows its end: the
//                frame report and each throttled update's time (the model's
//                steps and the list's reaction);
//   hidden       the dashboard with every card offered here, shown, then the
//                window hidden for 10 s: the CPU time the process used while
//                hidden (and, to compare, in 10 s shown).
//
//   bench_views_live_frames [connections|logs|hidden|all] [seconds]

#include "app/core/core_controller.h"
#include "app/core/core_handler.h"
#include "app/core/core_rpc_records.h"
#include "app/store/state_container.h"
#include "app/theme/view_setup.h"
#include "app/views/connection/connections_view_model.h"
#include "app/views/logs/live_list_model.h"
#include "bench/views/frame_time.h"
#include "bench/views/view_window.h"
#include "tests/support/seeded_home.h"

#include <QCoro/QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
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

// A core tracking `count` connections: between two reads 5 % leave, as many
// arrive and three in four byte counts move. The next answer's text is made
// on a worker while the client works on the last one; the client reads the
// text on its own thread, as it reads a reply off the pipe.
class ChurningCore final : public brisel::CoreHandlerInterface {
  public:
    explicit ChurningCore(int count) : count_(count) {
        for (int i = 0; i < count_; ++i) list_.push_back(entry(next_++));
        pending_ = QtConcurrent::run([this] { return step(); });
    }
    ~ChurningCore() override { pending_.waitForFinished(); }

    QCoro::Task<std::optional<Json>> invokeMethod(brisel::CoreMethod method, std::optional<Json>,
                                                  std::optional<std::chrono::milliseconds>,
                                                  brisel::CoreResultKind) override {
        return answer(method);
    }

    // When the last answer left the core.
    QElapsedTimer answered;

  private:
    QCoro::Task<std::optional<Json>> answer(brisel::CoreMethod method) {
        if (method != brisel::CoreMethod::getConnections) {
            throw brisel::CoreMethodException("transport_disconnected", "only connections here");
        }
        const std::string text = co_await pending_;
        pending_ = QtConcurrent::run([this] { return step(); });
        answered.start();
        co_return Json::parse(text);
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
    ChurningCore core(5000);
    brisel::Installed<brisel::CoreController> controller(core, brisel::appPath());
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
    std::vector<double> polls;
    QObject::connect(vm, &brisel::ConnectionsViewModel::polled,
                     [&] { polls.push_back(static_cast<double>(core.answered.nsecsElapsed()) / 1e6); });
    brisel::bench::FrameRecorder frames(window);
    scroll(list, seconds);
    const Percentiles p = percentiles(polls);
    std::printf("connections (%d rows, 5 %% churn a poll, scrolling 1,000 px/s): %s\n",
                vm->model()->rowCount(), qPrintable(frames.report().text()));
    std::printf("  %zu polls, answer to rows on the UI thread: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                p.count, p.p50, p.p99, p.max);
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
    std::printf("logs (%d lines in %.1f s, following the end): %s\n", n - 1000,
                static_cast<double>(clock.elapsed()) / 1e3, qPrintable(frames.report().text()));
    std::printf("  %zu throttled updates: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p.count, p.p50, p.p99,
                p.max);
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
    QGuiApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("all");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    if (which == QLatin1String("all")) {
        // Each part in a process of its own: a fresh home and QML types.
        int status = 0;
        for (const char* part : {"connections", "logs", "hidden"}) {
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
    std::fprintf(stderr, "usage: bench_views_live_frames [connections|logs|hidden|all] [seconds]\n");
    return 2;
}
