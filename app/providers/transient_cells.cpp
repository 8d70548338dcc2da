/*
 * Gives the cells that do more than hold a value their write operations, and wires them all
 * together in one constructor. The delay map and the provider list are changed by copying the
 * current value, editing the copy and returning it from `update` as the next one. The width cells
 * form a chain, `viewSize` to `viewWidth` to `viewMode` to `isMobileView`, and the list models
 * follow their cells from the constructor body on. Syncing providers and exporting logs are
 * coroutines that reach outside through hooks.
 */
#include "app/providers/transient_cells.h"

#include "app/common/app_path.h"
#include "app/common/private_files.h"
#include "app/common/utils.h"
#include "app/core/core_controller.h"
#include "app/tasks/encode_tasks.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace brisel {

QVariant VariantOf<ViewSize>::make(const ViewSize& size) {
    return QVariantMap{{QStringLiteral("width"), size.width}, {QStringLiteral("height"), size.height}};
}

// The style is not read: whatever it holds, the variant is an empty map.
QVariant VariantOf<SystemUiOverlayStyle>::make(const SystemUiOverlayStyle&) { return QVariantMap{}; }

QVariant VariantOf<Package>::make(const Package&) { return QVariantMap{}; }

// The old value is read before `set`, so a counter at 4 moves to 5 and the caller gets 4.
std::int64_t Counter::add() {
    const std::int64_t before = value();
    set(before + 1);
    return before;
}

void DelayDataSource::setDelay(const Delay& delay) {
    const auto* inner = value().find(delay.url);
    const auto* current = inner != nullptr ? inner->find(delay.name) : nullptr;
    // A missing URL, a missing name and an entry stored as none all become none, so the check
    // below treats them alike.
    const std::optional<std::int64_t> now = current != nullptr ? *current : std::nullopt;
    // Asked before `update`, so that an unchanged delay costs two lookups and no copy of the map.
    if (!updateShouldNotify(now, delay.value)) {
        return;
    }
    update([&](const DelayMap& map) {
        DelayMap next = map;
        // The inner map is copied, changed and put back whole, which keeps the other proxies'
        // delays under this URL. The first result for a URL starts from an empty inner map.
        const auto* existing = next.find(delay.url);
        auto urlMap =
            existing != nullptr ? *existing : OrderedMap<std::string, std::optional<std::int64_t>>{};
        urlMap.set(delay.name, delay.value);
        next.set(delay.url, std::move(urlMap));
        return next;
    });
}

void Providers::setProvider(const std::optional<ExternalProvider>& provider) {
    if (!provider) {
        return;
    }
    update([&](const std::vector<ExternalProvider>& list) {
        auto next = list;
        // Replaces the first match in its place, so the order of the list holds. An unknown name
        // is not appended: the copy goes back as it was.
        auto it = std::find_if(next.begin(), next.end(),
                               [&](const ExternalProvider& p) { return p.name == provider->name; });
        if (it != next.end()) {
            *it = *provider;
        }
        return next;
    });
}

QCoro::Task<> Providers::syncProviders() {
    auto fetch = fetch_ ? fetch_() : coreController().getExternalProviders();
    // The old list stays until the answer arrives, and also when the call throws, as `set` is then
    // not reached. The cell has to outlive this wait.
    std::vector<ExternalProvider> list = co_await fetch;
    set(std::move(list));
}

QCoro::Task<bool> Logs::exportLogs() {
    auto encoding = encodeLogsTask(value()->list());
    // A failed encoding leaves the coroutine here, before any text is written to disk.
    const std::string text = co_await encoding;
    const QString path = appPath().tempFilePath();
    // Log lines may name what the user visits: the file is private.
    writePrivateFile(path, QByteArray::fromStdString(text));
    // The file is already written at this point; with no dialog to offer it, it is removed again.
    if (!saveFile_) {
        QFile::remove(path);
        co_return false;
    }
    auto saving = saveFile_(utils().logFile(), path);
    const std::optional<QString> saved = co_await saving;
    co_return saved.has_value();
}

Loading::Loading(QString name, Clock clock, std::chrono::milliseconds minimum, QObject* parent)
    : Cell(std::move(name), false, parent), clock_(std::move(clock)), minimum_(minimum) {
    // One shot for each delayed stop; a repeating timer would go on firing after the flag is
    // cleared.
    stopTimer_.setSingleShot(true);
    connect(&stopTimer_, &QTimer::timeout, this, [this] {
        // Only for the start that the stop measured from.
        if (startedAt_ == stoppingAfter_) {
            set(false);
        }
    });
}

void Loading::start() {
    // A stop still waiting belongs to the earlier start. The minimum then counts from the latest
    // start: with 1000 ms, starts at 0 and 800 and a stop at 900, the flag is due to clear at
    // 1800.
    stopTimer_.stop();
    startedAt_ = clock_();
    set(true);
}

// `startedAt_` is not reset by a stop, so a second stop during the wait measures from the same
// start and sets the timer to the shorter rest.
void Loading::stop() {
    if (!startedAt_) {
        set(false);
        return;
    }
    // The cast drops fractions, so 999.6 ms counts as 999 and still waits 1 ms.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(clock_() - *startedAt_);
    if (elapsed >= minimum_) {
        set(false);
        return;
    }
    stoppingAfter_ = startedAt_;
    // Waits for the rest only: a stop 300 ms after the start, with a minimum of 1000, sets 700 ms.
    stopTimer_.start(minimum_ - elapsed);
}

namespace {

// Calling an empty `std::function` throws, so a missing clock is replaced before a `Loading` can
// call it.
Loading::Clock clockOr(Loading::Clock clock) {
    if (clock) {
        return clock;
    }
    return [] { return std::chrono::steady_clock::now(); };
}

}  // namespace

// Members are built in the order the class declares them, not the order written here; a cell has
// to be declared before the derived cells that name it. The buffers are built from the seed's
// fixed lists.
TransientCells::TransientCells(const AppState& seed, Hooks hooks, QObject* parent)
    : QObject(parent),
      init("initProvider", seed.init),
      currentPageLabel("currentPageLabelProvider", seed.currentPageLabel),
      packages("packagesProvider", seed.packages),
      sortNum("sortNumProvider", seed.sortNum),
      viewSize("viewSizeProvider", seed.viewSize),
      sideWidth("sideWidthProvider", seed.sideWidth),
      delayDataSource("delayDataSourceProvider", seed.delayMap),
      groups("groupsProvider", seed.groups),
      checkIpNum("checkIpNumProvider", seed.checkIpNum),
      systemBrightness("systemBrightnessProvider", seed.systemBrightness),
      runTime("runTimeProvider", seed.runTime),
      providers("providersProvider", seed.providers, std::move(hooks.fetchProviders)),
      localIp("localIpProvider", seed.localIp),
      requests("requestsProvider", BoundedBuffer<TrackerInfo>::fromFixedList(seed.requests)),
      version("versionProvider", seed.version),
      logs("logsProvider", BoundedBuffer<Log>::fromFixedList(seed.logs), std::move(hooks.saveFile)),
      traffics("trafficsProvider", BoundedBuffer<Traffic>::fromFixedList(seed.traffics)),
      totalTraffic("totalTrafficProvider", seed.totalTraffic),
      authorizedTunEnable("authorizedTunEnableProvider", seed.authorizedTunEnable),
      systemUiOverlayStyleState("systemUiOverlayStyleStateProvider", seed.systemUiOverlayStyle),
      coreStatus("coreStatusProvider", seed.coreStatus),
      currentSSID("currentSSIDProvider", std::nullopt),
      batteryOptimizationDisable("batteryOptimizationDisableProvider", false),
      locationPermissions("locationPermissionsProvider", WifiSsidPermission::denied),
      viewWidth("viewWidthProvider", [this] { return viewSize.value().width; }, {&viewSize}),
      viewMode("viewModeProvider", [this] { return viewModeForWidth(viewWidth.value()); }, {&viewWidth}),
      isMobileView("isMobileViewProvider", [this] { return viewMode.value() == ViewMode::mobile; },
                   {&viewMode}),
      loading(
          "loadingProvider",
          [clock = clockOr(hooks.clock), minimum = hooks.loadingMinimum](const QString& name, LoadingTag) {
              // The clock was resolved once, when the family was built; each flag gets its own
              // copy and the same minimum.
              return std::make_unique<Loading>(name, clock, minimum);
          },
          true),
      isUpdating(
          "isUpdatingProvider",
          [](const QString& name, const std::string&) { return std::make_unique<Cell<bool>>(name, false); }),
      items("itemsProvider",
            [](const QString& name, const std::string&) {
                return std::make_unique<Cell<OrderedSet<Json>>>(name, OrderedSet<Json>{});
            }),
      item("itemProvider", [](const QString& name,
                              const std::string&) { return std::make_unique<Cell<Json>>(name, Json()); }),
      query("queryProvider",
            [](const QString& name, QueryTag) {
                return std::make_unique<Cell<std::string>>(name, std::string());
            }),
      groupsModel([](const Group& g) { return g.name; }),
      providersModel([](const ExternalProvider& p) { return p.name; }) {
    // Following starts in the body, when the cells and the models are all built.
    logsModel.follow(logs);
    requestsModel.follow(requests);
    trafficsModel.follow(traffics);
    groupsModel.follow(groups);
    providersModel.follow(providers);
}

// Destruction runs against the declaration order: `itemsInstall_` goes before `items`, and the
// models go before the cells they follow.
TransientCells::~TransientCells() = default;

}  // namespace brisel
