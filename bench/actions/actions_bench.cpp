// The group refresh of the large profile (10,000 proxies, 100 groups) through
// the stand-in core: updateGroups from the call to the groups cell, that is
// the core's reply, the group building on a worker and the hand-over; and
// the client's side of it alone, from the reply's text to the cell.

#include "app/common/bounded_json.h"
#include "app/core/profile_setup.h"
#include "app/providers/actions/proxies_action.h"
#include "app/services/app_services.h"
#include "app/state/cell.h"
#include "app/tasks/proxy_groups.h"
#include "bench/bench_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/profile_setup_road.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <stdexcept>

namespace brisel {
namespace {

using namespace std::chrono_literals;

// Runs the task to its end in an event loop that sleeps while nothing is
// due, so the loop takes no processor time from the core and the workers.
template <class T>
void run(QCoro::Task<T> task) {
    auto future = futureOf(std::move(task));
    if (!future.isCompleted()) {
        QEventLoop loop;
        future.onCompleted(
            [&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        QTimer::singleShot(std::chrono::minutes(5), &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!future.isCompleted()) {
        throw std::runtime_error("timed out");
    }
    future.result();
}

std::uint16_t unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

struct Client {
    QTemporaryDir dir;
    std::unique_ptr<AppServices> services;
    std::vector<Group> groups;

    Client() {
        AppServicesSetup setup;
        setup.locations = AppPath::Locations{dir.filePath(QStringLiteral("home")), QDir::tempPath(),
                                             std::nullopt, brisel::test::programPath("")};
        setup.keyFile = dir.filePath(QStringLiteral("keys/user.key")).toStdString();
        setup.helper.port = unusedPort();
        setup.core.rpcTimings.defaultTimeout = 120s;
        services = std::make_unique<AppServices>(std::move(setup));
        services->ipcBridge().init(brisel::test::programPath("") + QStringLiteral("/") +
                                   IpcBridge::libraryFileName());
        run(coreController().start());
        run(coreController().init(10));
        QDir().mkpath(appPath().profilesPath());
        QFile::remove(appPath().getProfilePath(1));
        if (!QFile::copy(QStringLiteral(BRISEL_LARGE_PROFILE_YAML), appPath().getProfilePath(1))) {
            throw std::runtime_error("missing " BRISEL_LARGE_PROFILE_YAML);
        }
        ProfileSetupInput input;
        input.profileId = 1;
        input.options.mixedPort = unusedPort();
        run(test::setupProfile(coreController(), appPath(), std::move(input)));
    }
    ~Client() {
        run(coreController().close());
        services.reset();
    }
};

void BM_UpdateGroupsOfTheLargeProfile(benchmark::State& state) {
    Client client;
    Config config;
    ProxiesActionContext context;
    context.settings.read = [&] { return config; };
    context.settings.write = [&](const Config& next) { config = next; };
    context.currentProfile = [] { return std::optional<Profile>(); };
    context.putProfile = [](const Profile&) {};
    context.setGroups = [&](std::vector<Group> groups) { client.groups = std::move(groups); };
    context.delayMap = [] { return CoreDelayMap{}; };
    ProxiesAction action(std::move(context));
    for (auto _ : state) {
        run(action.updateGroups());
        if (client.groups.size() < 100) {
            state.SkipWithError("the groups did not arrive");
            break;
        }
    }
    state.counters["groups"] = static_cast<double>(client.groups.size());
}
BENCHMARK(BM_UpdateGroupsOfTheLargeProfile)->Unit(benchmark::kMillisecond)->Iterations(20);

// The client's side alone: the core's reply to getProxies for the large
// profile, read from its text as a frame is, turned into groups on a worker
// and handed to a cell.
void BM_GroupsFromTheCoresReply(benchmark::State& state) {
    Client client;
    ProxiesData snapshot;
    run([](ProxiesData* out) -> QCoro::Task<void> {
        auto reading = coreController().getProxies();
        *out = co_await reading;
    }(&snapshot));
    Json frame = Json::object();
    frame["id"] = "1";
    frame["result"] = snapshot.toJson();
    const std::string text = frame.dump();
    Cell<std::vector<Group>> groups("groupsProvider", {});
    for (auto _ : state) {
        run([](const std::string* text, Cell<std::vector<Group>>* groups) -> QCoro::Task<void> {
            const Json reply = parseBoundedJson<Json>(*text);
            ComputeGroupsState input;
            input.proxiesData = ProxiesData::fromJson(reply.at("result"));
            input.sortType = ProxiesSortType::none;
            auto building = toGroupsTask(std::move(input));
            groups->set(co_await building);
        }(&text, &groups));
    }
    state.counters["groups"] = static_cast<double>(groups.value().size());
    state.counters["replyBytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_GroupsFromTheCoresReply)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace brisel

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const brisel::CommonServices common;
    benchmark::Initialize(&argc, argv);
    brisel::bench::reportMachineLoad();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
