#pragma once

// The one entry point through which the client drives the proxy core: a typed
// operation for every method of the catalogue, each reading the reply and
// giving its default for an absent one, plus the lifecycle pass-through.

#include "app/common/app_path.h"
#include "app/common/tasks/task.h"
#include "app/core/core_handler.h"
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/models/task_inputs.h"
#include "app/models/update_params.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace brisel {

// The geo data files put in the home folder before the core starts, in order.
inline constexpr std::array<const char*, 4> kGeoDataFiles{"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat",
                                                          "ASN.mmdb"};

// Creates `homeDir` when missing and copies each geo data file that is not
// there yet from `assetsDir`/data/; existing files are never overwritten.
// Each copy is written to a temporary file and renamed into place. A failure
// is logged and thrown; files already copied stay.
void initGeo(const QString& homeDir, const QString& assetsDir);

// The records of a getConnections answer's "connections" list, in order:
// none when it is no list, entries that are no objects skipped; fails on an
// entry that does not read. Runs on any thread.
std::vector<TrackerInfo> readConnections(const Json& result);

struct CoreControllerTimeouts {
    // asyncTestDelay: the core's own test gets 5 s.
    std::chrono::milliseconds delayTest{std::chrono::seconds(6)};
};

// Test URL -> proxy name -> delay, and group name -> chosen proxy.
using CoreDelayMap = decltype(ComputeGroupsState::delayMap);
using CoreSelectedMap = decltype(ComputeGroupsState::selectedMap);

class CoreController {
  public:
    using Timeouts = CoreControllerTimeouts;

    CoreController(CoreHandlerInterface& handler, const AppPath& paths,
                   CoreLifecycleControl* lifecycle = nullptr, Timeouts timeouts = {});

    // Lifecycle (needs a lifecycle control).
    QCoro::Task<CoreLifecycleResult> start();
    QCoro::Task<CoreLifecycleResult> restart();
    QCoro::Task<CoreLifecycleResult> close();

    // initTandrel: the geo data first, then the home folder and `version`.
    QCoro::Task<bool> init(std::int64_t version);
    QCoro::Task<bool> isInit();
    QCoro::Task<void> requestGc();
    // "" for a valid file, else the core's complaint. No reply at all (no
    // core, or a time-out) fails with "empty_result": it is no verdict.
    QCoro::Task<std::string> validateConfig(QString path);
    QCoro::Task<std::string> validateConfigWithData(QString data);
    QCoro::Task<std::string> updateConfig(UpdateParams params);
    // The profile's parsed configuration with the core's "rule" as "rules".
    QCoro::Task<Json> getConfig(std::int64_t profileId);
    QCoro::Task<ProxiesData> getProxies();
    // The groups computed on a worker from the proxies snapshot (an empty
    // snapshot when the core gives none).
    QCoro::Task<std::vector<Group>> getProxiesGroups(std::string defaultTestUrl, CoreDelayMap delayMap,
                                                     CoreSelectedMap selectedMap, ProxiesSortType sortType);
    QCoro::Task<std::string> changeProxy(ChangeProxyParams params);
    QCoro::Task<Traffic> getTraffic(bool onlyStatisticsProxy);
    QCoro::Task<Traffic> getTotalTraffic(bool onlyStatisticsProxy);
    void resetTraffic();
    QCoro::Task<Delay> getDelay(std::string testUrl, std::string proxyName);
    // The connections the core tracks, read into records on a worker.
    QCoro::Task<std::vector<TrackerInfo>> getConnections();
    // The same handed, still on that worker, to `prepare`, whose result
    // comes back: the work a caller does on thousands of records stays off
    // its thread. No answer gives `prepare` an empty list.
    template <class Prepare>
    QCoro::Task<std::invoke_result_t<Prepare&, std::vector<TrackerInfo>>> getConnections(Prepare prepare);
    QCoro::Task<void> closeConnections();
    QCoro::Task<void> resetConnections();
    QCoro::Task<void> closeConnection(std::string id);
    QCoro::Task<std::vector<ExternalProvider>> getExternalProviders();
    QCoro::Task<std::optional<ExternalProvider>> getExternalProvider(std::string name);
    QCoro::Task<std::string> updateGeoData(std::string name);
    QCoro::Task<std::string> updateExternalProvider(std::string name);
    QCoro::Task<std::string> sideLoadExternalProvider(std::string data, std::string providerName);
    void startLog();
    void stopLog();
    QCoro::Task<bool> startListener();
    QCoro::Task<bool> stopListener();
    QCoro::Task<std::int64_t> getMemory();
    QCoro::Task<void> crash();
    // "" on success, else the core's complaint; no reply at all fails with
    // "empty_result". With `preloadInvoke` both run at once and the call
    // fails, once both have finished, when either failed.
    QCoro::Task<std::string> setupConfig(SetupParams params,
                                         std::function<QCoro::Task<void>()> preloadInvoke = nullptr);
    QCoro::Task<std::string> clearEffect(std::int64_t profileId);

  private:
    QCoro::Task<std::optional<Json>> call(CoreMethod method, std::optional<Json> arguments,
                                          CoreResultKind expect,
                                          std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    QCoro::Task<std::string> callText(CoreMethod method, std::optional<Json> arguments);
    QCoro::Task<bool> callBool(CoreMethod method, std::optional<Json> arguments = std::nullopt);
    CoreLifecycleControl& lifecycle();

    CoreHandlerInterface& handler_;
    const AppPath& paths_;
    CoreLifecycleControl* lifecycle_;
    Timeouts timeouts_;
};

template <class Prepare>
QCoro::Task<std::invoke_result_t<Prepare&, std::vector<TrackerInfo>>> CoreController::getConnections(
    Prepare prepare) {
    auto result = co_await call(CoreMethod::getConnections, std::nullopt, CoreResultKind::object);
    // Thousands of records: read on a worker, which also lets the answer go.
    auto reading = takeWhenDone(runTask(
        [prepare = std::move(prepare)](std::optional<Json> answer) mutable {
            return prepare(answer ? readConnections(*answer) : std::vector<TrackerInfo>{});
        },
        std::move(result)));
    co_return co_await std::move(reading);
}

// The installed controller (see app/common/service_slot.h); the program's
// runs over its CoreService through a CoreServiceHandler.
CoreController& coreController();

}  // namespace brisel
