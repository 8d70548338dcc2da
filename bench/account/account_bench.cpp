// The lines page's delay test over 500 nodes through the stand-in core in a
// temporary home: half the nodes point at an open node listener of the
// stand-in outside world, half at its closed port. Reports the whole time of
// one test, the sum of the slowest test of each batch of 50 (what the
// batching cannot beat), and the longest stretch the UI thread was busy
// (an event-loop lag probe firing every millisecond).

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/helper_client.h"
#include "app/core/profile_setup.h"
#include "app/custom/providers/node_selection.h"
#include "app/custom/utils/node_auto_select.h"
#include "app/custom/utils/node_rules.h"
#include "app/models/settings.h"
#include "bench/bench_core_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/profile_setup_road.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Being even, this splits into 250 nodes for each of the two ports. The benchmark also compares
// the page's node list with it and skips the measurement on any difference. In batches of 50 it
// makes ten batches.
constexpr int kNodes = 500;

using bench::spinUntil;

// Blocks the caller while the event loop keeps turning, so timers and replies from the core are
// still handled. An error in the task is thrown here, and so is a timeout once the five minutes of
// `await` have passed.
template <class T>
T run(QCoro::Task<T> task) {
    return bench::await(std::move(task));
}

// Built once and kept for all iterations, because starting the core and loading the profile must
// stay out of the figures. Members are destroyed in reverse order, so each object is declared
// after the ones it refers to: helper, service, handler, controller. The port callbacks capture
// `this`, so a World must stay at one address.
struct World {
    World() {
        standin.start(QString::fromUtf8(brisel::test::netStandinProgram()), {});
        // The outside world announces its ports as one line of JSON on its standard output, and
        // nothing below can go on without that line.
        if (!standin.waitForReadyRead(20000)) throw std::runtime_error("no stand-in");
        const Json announce = Json::parse(standin.readLine().toStdString());
        for (const auto& [name, port] : announce.at("nodes").items()) {
            (void)name;
            // Whether a port is open is found by connecting to it, not from the name in the
            // announcement. Zero means "not found yet", and the search stops as soon as one port
            // of each kind is known.
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port.get<quint16>());
            if (probe.waitForConnected(1000)) {
                openPort = port.get<int>();
            } else {
                closedPort = port.get<int>();
            }
            if (openPort && closedPort) break;
        }
        if (!openPort || !closedPort) throw std::runtime_error("no open and closed node ports");

        // This has to come before the first call of `appPath()` below, which reads the installed
        // locations.
        paths.emplace(AppPath::Locations{home.filePath(QStringLiteral("home")), QDir::tempPath(),
                                         std::nullopt, brisel::test::programPath("")});
        QDir().mkpath(QFileInfo(appPath().getProfilePath(std::int64_t{1})).absolutePath());
        QFile file(appPath().getProfilePath(std::int64_t{1}));
        if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the profile");
        QByteArray yaml = "proxies:\n";
        QByteArray members;
        for (int i = 0; i < kNodes; ++i) {
            const QByteArray name = "香港 " + QByteArray::number(i);
            // Even nodes get the open port and odd ones the closed port: node 0 should answer and
            // node 1 should fail. Every batch therefore mixes both kinds.
            const int port = i % 2 == 0 ? openPort : closedPort;
            yaml += "  - {name: \"" + name +
                    "\", type: ss, server: 127.0.0.1, port: " + QByteArray::number(port) +
                    ", cipher: aes-128-gcm, password: bench}\n";
            // The separator goes in front of each name but the first, which gives `"香港 0", "香港 1"`
            // without a trailing comma.
            members += (members.isEmpty() ? "" : ", ") + ("\"" + name + "\"");
        }
        // One select group holds all the nodes, and the only rule points at it.
        yaml += "proxy-groups:\n  - {name: Proxy, type: select, proxies: [" + members +
                "]}\nrules:\n  - MATCH,Proxy\n";
        file.write(yaml);
        file.close();

        QTcpServer probe;
        // Port 0 lets the system pick a free port. The listener lives until the constructor
        // returns, so no other process can take that port while the core starts.
        probe.listen(QHostAddress::LocalHost, 0);
        HelperServiceClientOptions options;
        options.port = probe.serverPort();  // no helper: the core starts directly
        options.secretPath = home.filePath(QStringLiteral("no-secret"));
        helper = std::make_unique<HelperServiceClient>(options);
        CoreServiceSetup setup;
        setup.helper = helper.get();
        setup.rpcTimings.defaultTimeout = 60s;
        service = CoreService::create(std::move(setup));
        handler = std::make_unique<CoreServiceHandler>(*service);
        controller = std::make_unique<CoreController>(*handler, appPath(), handler.get());
        // The order matters: the core must run before it can be initialised, and the profile must
        // be set up before the groups are asked for, since the groups come from it.
        run(controller->start());
        if (!run(controller->init(10))) throw std::runtime_error("the core did not initialise");
        ProfileSetupInput input;
        input.profileId = 1;
        run(test::setupProfile(*controller, appPath(), std::move(input)));
        // The groups are read once. The `groups` callback hands out this stored list, so building
        // a page asks the core for nothing.
        groups = run(controller->getProxiesGroups(kDefaultTestUrl, {}, {}, ProxiesSortType::none));
        prefs = std::make_unique<Preferences>(home.filePath(QStringLiteral("prefs.json")));
        autoSelect = std::make_unique<AutoSelectMode>(*prefs);

        AccountFlowPorts p;
        p.groups = [this] { return groups; };
        p.delayData = [this] { return delays; };
        p.delayEntry = [this](const std::string& url,
                              const std::string& name) -> std::optional<std::optional<std::int64_t>> {
            const auto* inner = delays.find(url);
            const auto* value = inner ? inner->find(name) : nullptr;
            return value ? std::optional(*value) : std::nullopt;
        };
        // The inner map is only reachable as const, so it is copied, changed and stored again
        // under its URL. The first result for a URL starts from an empty map.
        p.setDelay = [this](const Delay& delay) {
            const auto* inner = delays.find(delay.url);
            auto next = inner ? *inner : OrderedMap<std::string, std::optional<std::int64_t>>{};
            next.set(delay.name, delay.value);
            delays.set(delay.url, next);
        };
        // Measures each request from the call to its reply. The strings are taken by value so that
        // they live in the coroutine's frame across the `co_await`. Durations are appended as
        // replies arrive, thus in order of completion, and a request that throws adds none.
        p.getDelay = [this](std::string url, std::string name) -> QCoro::Task<Delay> {
            QElapsedTimer clock;
            clock.start();
            auto asking = controller->getDelay(url, name);
            Delay delay = co_await asking;
            durations.push_back(clock.nsecsElapsed());
            co_return delay;
        };
        ports = std::make_shared<const AccountFlowPorts>(std::move(p));
    }
    // The core is closed first, while the service and the outside world still exist. Its future is
    // awaited by turning the event loop, for at most 20 seconds, and only then is the other
    // process ended.
    ~World() {
        Future<CoreLifecycleResult> closing = service->close();
        spinUntil([&] { return closing.isCompleted(); }, 20s);
        standin.terminate();
        standin.waitForFinished(5000);
    }

    QProcess standin;
    int openPort = 0;
    int closedPort = 0;
    QTemporaryDir home;
    // As a member it is installed before the constructor's body runs, and so before the core
    // service is created.
    Installed<CoreEventManager> events;
    // Optional because the locations are built in the constructor's body, from the path of `home`.
    std::optional<Installed<AppPath>> paths;
    std::unique_ptr<HelperServiceClient> helper;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<CoreServiceHandler> handler;
    std::unique_ptr<CoreController> controller;
    std::vector<Group> groups;
    DelayMap delays;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<AutoSelectMode> autoSelect;
    PortsRef ports;
    std::vector<qint64> durations;
};

// Created by the first benchmark run, when the application and the IPC bridge already exist, and
// released by `closeWorld` before they go.
std::unique_ptr<World> gWorld;

void BM_LinesDelayTest(benchmark::State& state) {
    if (!gWorld) gWorld = std::make_unique<World>();
    World& w = *gWorld;
    double total = 0;
    double slowestSum = 0;
    double busiest = 0;
    for (auto _ : state) {
        // The batch sums below index this list from zero, so results of an earlier iteration must
        // not remain in it.
        w.durations.clear();
        NodeSelection page(w.ports, *w.autoSelect, false);
        if (page.filteredNodes().size() != static_cast<std::size_t>(kNodes)) {
            state.SkipWithError("the group does not hold the nodes");
            return;
        }
        // The probe: the longest gap between two ticks of a 1 ms timer.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // Started before the timer, because the first tick already reads it.
        sinceTick.start();
        probe.start();
        QElapsedTimer clock;
        clock.start();
        // The probe can tick during the test only because this wait turns the event loop. Work
        // that holds the thread delays the next tick and shows up as a longer gap.
        run(page.delayTest(false));
        const qint64 whole = clock.nsecsElapsed();
        probe.stop();
        // The library expects seconds, while the counters use milliseconds: 2,500,000,000 ns is
        // passed on as 2.5 and added to the total as 2,500.
        state.SetIterationTime(static_cast<double>(whole) / 1e9);
        total += static_cast<double>(whole) / 1e6;
        // Tests finish in any order within a batch; the batches follow one
        // another, so each batch's slowest bounds it from below.
        for (std::size_t i = 0; i < w.durations.size(); i += NodeAutoSelect::kBatchSize) {
            // 500 durations give the slices 0 to 49, 50 to 99 and so on up to 450 to 499. The
            // minimum keeps a shorter last slice inside the list.
            const auto end = std::min(w.durations.size(), i + NodeAutoSelect::kBatchSize);
            slowestSum += static_cast<double>(
                              *std::max_element(w.durations.begin() + static_cast<std::ptrdiff_t>(i),
                                                w.durations.begin() + static_cast<std::ptrdiff_t>(end))) /
                          1e6;
        }
        // The timer's own interval of 1 ms is taken off, so a gap of 17 ms counts as 16 ms busy.
        // This is the worst value of all iterations, not a mean.
        busiest = std::max(busiest, static_cast<double>(longestGap) / 1e6 - 1.0);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["total_ms"] = total / n;
    state.counters["sum_batch_slowest_ms"] = slowestSum / n;
    // Both sums cover the same iterations, so no division by `n` is needed. A total of 1,200 ms
    // against 1,000 ms of slowest tests gives 20 percent. The check avoids dividing by zero.
    state.counters["overhead_pct"] = slowestSum > 0 ? (total - slowestSum) / slowestSum * 100.0 : 0.0;
    state.counters["max_busy_ms"] = busiest;
}

// With manual time the reported figure is the one given to `SetIterationTime`, which leaves out
// building the page and starting the probe.
BENCHMARK(BM_LinesDelayTest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

// Runs after the benchmarks, while the application still has an event loop for closing the core.
// If a filter selected no benchmark, the pointer is empty and this does nothing.
void closeWorld() { gWorld.reset(); }

}  // namespace brisel

int main(int argc, char** argv) { return brisel::bench::runCoreBenchmarks(argc, argv, brisel::closeWorld); }
