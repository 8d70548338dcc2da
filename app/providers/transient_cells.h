#pragma once

// The client's transient state: what views and actions share while the
// client runs and what is never saved. Every cell starts from the `AppState`
// seed given to the constructor (or, for the few the seed does not carry,
// from its own start value) and lives as long as this object.
//
// Cells with operations of their own: the page label (`toPage`), the two
// counters (`add`), the delay map (`setDelay`), the external providers
// (`setProvider`, `syncProviders`), the bounded log, request and traffic
// buffers (`add`, `exportLogs`, `clear`) and the loading flags with their
// minimum visible time. Views read lists through the models below (logs,
// requests, traffic samples, groups by name, providers by name).
//
// Families: `loading` (kept alive), `isUpdating`, `items`, `item` and
// `query`, whose members go with their last handle.

#include "app/enum/enum.h"
#include "app/models/app_state.h"
#include "app/models/core_data.h"
#include "app/models/core_messages.h"
#include "app/state/bounded_buffer.h"
#include "app/state/cell.h"
#include "app/state/family.h"
#include "app/state/keyed_sets.h"
#include "app/state/list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

template <>
struct VariantOf<ViewSize> {
    static QVariant make(const ViewSize& size);
};
template <>
struct VariantOf<SystemUiOverlayStyle> {
    static QVariant make(const SystemUiOverlayStyle&);
};
template <>
struct VariantOf<Package> {
    static QVariant make(const Package&);
};

// The permission to read the Wi-Fi name; nothing asks for it here.
enum class WifiSsidPermission { granted, denied };
template <>
struct EnumTraits<WifiSsidPermission> {
    static constexpr std::string_view typeName = "WifiSsidPermission";
    static constexpr std::array<std::string_view, 2> names{"granted", "denied"};
};

// A counter whose changes are requests (a new public-IP check, sorting the
// groups again); the number itself means nothing.
class Counter : public Cell<std::int64_t> {
  public:
    using Cell::Cell;
    // Adds one; answers the value before.
    std::int64_t add();
};

class CurrentPageLabel : public Cell<PageLabel> {
  public:
    using Cell::Cell;
    // Lands on the profiles page.
    void toPage() { set(PageLabel::profiles); }
};

// Delays by test URL, then proxy name: 0 while a test runs, the result, -1
// for a failed test.
class DelayDataSource : public Cell<DelayMap> {
  public:
    using Cell::Cell;
    // Stores one result; an unchanged value publishes nothing.
    void setDelay(const Delay& delay);
};

class Providers : public Cell<std::vector<ExternalProvider>> {
  public:
    using Fetch = std::function<QCoro::Task<std::vector<ExternalProvider>>()>;

    Providers(QString name, std::vector<ExternalProvider> initial, Fetch fetch, QObject* parent = nullptr)
        : Cell(std::move(name), std::move(initial), parent), fetch_(std::move(fetch)) {}

    // Replaces the entry of the same name; none, or a name not in the list,
    // changes nothing.
    void setProvider(const std::optional<ExternalProvider>& provider);
    // Publishes the core's list (empty when it gave no answer); a failure
    // of the call passes to the caller.
    QCoro::Task<> syncProviders();

  private:
    Fetch fetch_;
};

// The log and request buffers' capacity once a full setup has started them
// over (they start at the start-up seed's 1000).
inline constexpr std::size_t kBufferCapacityAfterSetup = 500;

class Logs : public BufferCell<Log> {
  public:
    // Offers a file at the temporary path under the suggested name; answers
    // where it was saved, none when cancelled.
    using SaveFile = std::function<QCoro::Task<std::optional<QString>>(QString fileName, QString path)>;

    Logs(QString name, BufferPtr<Log> initial, SaveFile saveFile, QObject* parent = nullptr)
        : BufferCell(std::move(name), std::move(initial), parent), saveFile_(std::move(saveFile)) {}

    // The lines as text (one per line, on a worker) in a private temporary
    // file, offered through the save dialog: true when saved, false when
    // cancelled; failures pass to the caller.
    QCoro::Task<bool> exportLogs();

  private:
    SaveFile saveFile_;
};

class Traffics : public BufferCell<Traffic> {
  public:
    using BufferCell::BufferCell;
    void addTraffic(Traffic traffic) { add(std::move(traffic)); }
};

// A busy flag that, once set, stays set for at least a minimum time (one
// second) so that a short task does not flicker.
class Loading : public Cell<bool> {
  public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    Loading(QString name, Clock clock, std::chrono::milliseconds minimum, QObject* parent = nullptr);

    // Sets the flag, dropping a pending delayed stop.
    void start();
    // Clears the flag, at once when the minimum time has passed since the
    // last start (or there was none), else when it has.
    void stop();

  private:
    Clock clock_;
    std::chrono::milliseconds minimum_;
    std::optional<std::chrono::steady_clock::time_point> startedAt_;
    std::optional<std::chrono::steady_clock::time_point> stoppingAfter_;
    QTimer stopTimer_;
};

// What the transient cells reach outside: the clock and minimum visible time
// of the loading flags, the core's provider list and the save dialog. The
// defaults: the steady clock, one second, the core controller, and no dialog
// (an export then counts as cancelled).
struct TransientHooks {
    Loading::Clock clock;
    std::chrono::milliseconds loadingMinimum{1000};
    Providers::Fetch fetchProviders;
    Logs::SaveFile saveFile;
};

class TransientCells : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* init READ initCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* currentPageLabel READ currentPageLabelCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* viewSize READ viewSizeCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* runTime READ runTimeCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* localIp READ localIpCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* version READ versionCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* totalTraffic READ totalTrafficCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* coreStatus READ coreStatusCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* viewMode READ viewModeCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* isMobileView READ isMobileViewCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* batteryOptimizationDisable READ batteryOptimizationDisableCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* locationPermissions READ locationPermissionsCell CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* loading READ loadingFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* isUpdating READ isUpdatingFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* items READ itemsFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* item READ itemFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* query READ queryFamily CONSTANT)
    Q_PROPERTY(brisel::RecordListModelBase* logsModel READ logsModelObject CONSTANT)
    Q_PROPERTY(brisel::RecordListModelBase* requestsModel READ requestsModelObject CONSTANT)
    Q_PROPERTY(brisel::RecordListModelBase* trafficsModel READ trafficsModelObject CONSTANT)
    Q_PROPERTY(brisel::RecordListModelBase* groupsModel READ groupsModelObject CONSTANT)
    Q_PROPERTY(brisel::RecordListModelBase* providersModel READ providersModelObject CONSTANT)

  public:
    using Hooks = TransientHooks;

    explicit TransientCells(const AppState& seed, Hooks hooks = {}, QObject* parent = nullptr);
    ~TransientCells() override;

    Cell<bool> init;
    CurrentPageLabel currentPageLabel;
    Cell<std::vector<Package>> packages;
    Counter sortNum;
    Cell<ViewSize> viewSize;
    Cell<double> sideWidth;
    DelayDataSource delayDataSource;
    Cell<std::vector<Group>> groups;
    Counter checkIpNum;
    Cell<Brightness> systemBrightness;
    Cell<std::optional<std::int64_t>> runTime;  // none while the proxy is off
    Providers providers;
    Cell<std::optional<std::string>> localIp;
    BufferCell<TrackerInfo> requests;
    Cell<std::int64_t> version;
    Logs logs;
    Traffics traffics;
    Cell<Traffic> totalTraffic;
    Cell<TunAuthorizationState> authorizedTunEnable;
    Cell<SystemUiOverlayStyle> systemUiOverlayStyleState;
    Cell<CoreStatus> coreStatus;
    Cell<std::optional<std::string>> currentSSID;
    Cell<bool> batteryOptimizationDisable;
    Cell<WifiSsidPermission> locationPermissions;

    DerivedCell<double> viewWidth;
    DerivedCell<ViewMode> viewMode;
    DerivedCell<bool> isMobileView;

    Family<LoadingTag, Loading> loading;
    Family<std::string, Cell<bool>> isUpdating;  // "profile_<id>", "provider_<name>", "geo_resource_<name>"
    Family<std::string, Cell<OrderedSet<Json>>> items;
    Family<std::string, Cell<Json>> item;
    Family<QueryTag, Cell<std::string>> query;

    BufferModel<Log> logsModel;
    BufferModel<TrackerInfo> requestsModel;
    BufferModel<Traffic> trafficsModel;
    RecordListModel<Group, std::string> groupsModel;
    RecordListModel<ExternalProvider, std::string> providersModel;

  private:
    // View models reach `items` by key (their selections) while it lives.
    KeyedSetsInstall itemsInstall_{&items};

    CellBase* initCell() { return &init; }
    CellBase* currentPageLabelCell() { return &currentPageLabel; }
    CellBase* viewSizeCell() { return &viewSize; }
    CellBase* runTimeCell() { return &runTime; }
    CellBase* localIpCell() { return &localIp; }
    CellBase* versionCell() { return &version; }
    CellBase* totalTrafficCell() { return &totalTraffic; }
    CellBase* coreStatusCell() { return &coreStatus; }
    CellBase* viewModeCell() { return &viewMode; }
    CellBase* isMobileViewCell() { return &isMobileView; }
    CellBase* batteryOptimizationDisableCell() { return &batteryOptimizationDisable; }
    CellBase* locationPermissionsCell() { return &locationPermissions; }
    FamilyBase* loadingFamily() { return &loading; }
    FamilyBase* isUpdatingFamily() { return &isUpdating; }
    FamilyBase* itemsFamily() { return &items; }
    FamilyBase* itemFamily() { return &item; }
    FamilyBase* queryFamily() { return &query; }
    RecordListModelBase* logsModelObject() { return &logsModel; }
    RecordListModelBase* requestsModelObject() { return &requestsModel; }
    RecordListModelBase* trafficsModelObject() { return &trafficsModel; }
    RecordListModelBase* groupsModelObject() { return &groupsModel; }
    RecordListModelBase* providersModelObject() { return &providersModel; }
};

}  // namespace brisel
