// A profile setup of the large profile (10,000 proxies, 100 groups, 100,000
// rules) through the real lifecycle and the stand-in core in a temporary
// home: a forced setup (generate, write, push) and an unforced repeat (the
// same configuration: generated and compared, nothing written or pushed).
// Each run reports its whole time and the client's own share, which is the
// whole time minus the time the core's calls took (the core parsing the
// profile for getConfig, and loading the configuration for setupConfig).

#include "app/common/common_services.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_event_manager.h"
#include "app/core/desktop/core_service.h"
#include "app/core/desktop/helper_client.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/setup_action.h"
#include "bench/bench_core_support.h"
#include "tests/support/build_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

namespace brisel {
namespace {

using namespace std::chrono_literals;

template <class T>
void run(Future<T> future) {
    bench::await(std::move(future));
}

// Hands every call to the core service and adds up the time the calls took,
// in all and per method, with the number of calls per method.
class TimingHandler final : public CoreHandlerInterface, public CoreLifecycleControl {
  public:
    explicit TimingHandler(CoreService& service) : inner_(service) {}

    QCoro::Task<std::optional<Json>> invokeMethod(CoreMethod method, std::optional<Json> arguments,
                                                  std::optional<std::chrono::milliseconds> timeout,
                                                  CoreResultKind expect) override {
        QElapsedTimer clock;
        clock.start();
        auto calling = inner_.invokeMethod(method, std::move(arguments), timeout, expect);
        std::optional<Json> result = co_await calling;
        const qint64 spent = clock.nsecsElapsed();
        coreNanoseconds += spent;
        auto& entry = perMethod[std::string(enumName(method))];
        entry.first += 1;
        entry.second += spent;
        co_return result;
    }
    QCoro::Task<CoreLifecycleResult> start() override { return inner_.start(); }
    QCoro::Task<CoreLifecycleResult> restart() override { return inner_.restart(); }
    QCoro::Task<CoreLifecycleResult> close() override { return inner_.close(); }

    qint64 coreNanoseconds = 0;
    // Method name: calls and nanoseconds.
    std::map<std::string, std::pair<int, qint64>> perMethod;

  private:
    CoreServiceHandler inner_;
};

struct Road {
    Road() {
        paths.emplace(AppPath::Locations{home.filePath(QStringLiteral("home")), QDir::tempPath(),
                                         std::nullopt, brisel::test::programPath("")});
        QDir().mkpath(QFileInfo(appPath().getProfilePath(std::int64_t{1})).absolutePath());
        if (!QFile::copy(QStringLiteral(BRISEL_LARGE_PROFILE_YAML),
                         appPath().getProfilePath(std::int64_t{1}))) {
            throw std::runtime_error("cannot copy the large profile");
        }
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        HelperServiceClientOptions options;
        options.port = probe.serverPort();  // no helper: the core starts directly
        options.secretPath = home.filePath(QStringLiteral("no-secret"));
        helper = std::make_unique<HelperServiceClient>(options);
        CoreServiceSetup setup;
        setup.helper = helper.get();
        setup.rpcTimings.defaultTimeout = 120s;
        service = CoreService::create(std::move(setup));
        handler = std::make_unique<TimingHandler>(*service);
        controller = std::make_unique<CoreController>(*handler, appPath(), handler.get());
        Profile profile;
        profile.id = 1;
        profile.label = "large";
        SetupActionPorts ports;
        ports.currentProfile = [profile] { return std::optional<Profile>(profile); };
        action = std::make_unique<SetupAction>(*controller, appPath(), ports);
        core = std::make_unique<CoreAction>(*controller, *action, CoreActionPorts{});
        run(futureOf(core->startCore()));
    }
    ~Road() {
        run(service->close());
        core.reset();
        action.reset();
    }

    // One setup: its whole time and the core's share, in nanoseconds.
    std::pair<qint64, qint64> setup(bool force) {
        handler->coreNanoseconds = 0;
        handler->perMethod.clear();
        QElapsedTimer clock;
        clock.start();
        run(futureOf(action->applyProfile(force)));
        return {clock.nsecsElapsed(), handler->coreNanoseconds};
    }

    QTemporaryDir home;
    Installed<CoreEventManager> events;
    std::optional<Installed<AppPath>> paths;
    std::unique_ptr<HelperServiceClient> helper;
    std::unique_ptr<CoreService> service;
    std::unique_ptr<TimingHandler> handler;
    std::unique_ptr<CoreController> controller;
    std::unique_ptr<SetupAction> action;
    std::unique_ptr<CoreAction> core;
};

std::unique_ptr<Road> gRoad;

Road& road() {
    if (!gRoad) gRoad = std::make_unique<Road>();
    return *gRoad;
}

void measure(benchmark::State& state, bool force) {
    Road& r = road();
    if (!force) r.setup(true);  // the configuration the repeats compare with
    double whole = 0;
    double core = 0;
    std::map<std::string, std::pair<int, double>> methods;
    for (auto _ : state) {
        const auto [total, coreShare] = r.setup(force);
        state.SetIterationTime(static_cast<double>(total) / 1e9);
        whole += static_cast<double>(total) / 1e6;
        core += static_cast<double>(coreShare) / 1e6;
        for (const auto& [name, entry] : r.handler->perMethod) {
            methods[name].first += entry.first;
            methods[name].second += static_cast<double>(entry.second) / 1e6;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["whole_ms"] = whole / n;
    state.counters["core_ms"] = core / n;
    state.counters["client_ms"] = (whole - core) / n;
    // Which core calls the share is made of: calls and milliseconds per run.
    for (const auto& [name, entry] : methods) {
        state.counters[name + "_calls"] = entry.first / n;
        state.counters[name + "_ms"] = entry.second / n;
    }
}

void BM_ForcedSetup(benchmark::State& state) { measure(state, true); }
void BM_UnforcedRepeat(benchmark::State& state) { measure(state, false); }

BENCHMARK(BM_ForcedSetup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UnforcedRepeat)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void closeRoad() { gRoad.reset(); }

}  // namespace brisel

int main(int argc, char** argv) { return brisel::bench::runCoreBenchmarks(argc, argv, brisel::closeRoad); }
