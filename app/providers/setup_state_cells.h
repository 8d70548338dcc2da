#pragma once

// The cells that turn settings, profiles and transient state into what the
// setup road reads: the current profile and any profile by id, a profile's
// configuration as the core parses it, the inputs of one setup, the settings
// the running core takes live, whether the proxy runs and is suspended, the
// system proxy's inputs, and the lists and validity tests of the custom
// overwrite editor.
//
// Where a cell needs only part of a larger cell it watches a projection of
// it (a private derived cell), so a change elsewhere in that cell recomputes
// nothing downstream. The plain cells live with this object; the family
// members live while a handle lives, so an asynchronous member read once
// and let go is loaded afresh on the next read (a setup reads the database
// as it is then).

#include "app/common/async/future.h"
#include "app/models/profile.h"
#include "app/models/profile_config.h"
#include "app/models/settings.h"
#include "app/models/task_inputs.h"
#include "app/models/update_params.h"
#include "app/models/view_state.h"
#include "app/providers/database_cells.h"
#include "app/providers/family_keys.h"
#include "app/providers/record_variant.h"
#include "app/providers/settings_cells.h"
#include "app/providers/transient_cells.h"
#include "app/state/async_cell.h"
#include "app/state/cell.h"
#include "app/state/family.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace brisel {

namespace db {
class Database;
}

// The QML form of a setup's inputs.
template <>
struct VariantOf<SetupState> {
    static QVariant make(const SetupState& state) {
        QVariantMap out;
        out.insert(QStringLiteral("profileId"), toVariant(state.profileId));
        out.insert(QStringLiteral("profileLastUpdateDate"), toVariant(state.profileLastUpdateDate));
        out.insert(QStringLiteral("overwriteType"), QString::fromUtf8(enumText(state.overwriteType).data()));
        out.insert(QStringLiteral("rules"), toVariant(state.rules));
        out.insert(QStringLiteral("proxyGroups"), toVariant(state.proxyGroups));
        out.insert(QStringLiteral("addedRules"), toVariant(state.addedRules));
        out.insert(QStringLiteral("script"), toVariant(state.script));
        out.insert(QStringLiteral("overrideDns"), state.overrideDns);
        out.insert(QStringLiteral("dns"), toVariant(state.dns));
        return out;
    }
};

// Completes at the cell's next change. (QCoro's signal awaiter queues every
// emission to itself: a second change posted before the first was delivered
// reached an awaiter that had already finished.)
inline Future<Unit> nextChange(CellBase& cell) {
    Completer<Unit> changed;
    QObject::connect(
        &cell, &CellBase::changed, &cell, [changed] { changed.complete(Unit{}); }, Qt::SingleShotConnection);
    return changed.future();
}

// The state of an asynchronous cell once it has settled: waits while it
// loads, answers its data, or fails with its error text.
template <class T>
QCoro::Task<T> settledValue(std::shared_ptr<AsyncCell<T>> cell) {
    while (cell->value().isLoading()) {
        co_await nextChange(*cell);
    }
    if (cell->value().hasError() || !cell->value().data) {
        throw std::runtime_error(cell->value().error.toStdString());
    }
    co_return *cell->value().data;
}

struct SetupStateHooks {
    // The core's parse of a profile's file, "rule" moved to "rules".
    // Default: the process-wide core controller.
    std::function<QCoro::Task<Json>(std::int64_t)> getConfig;
};

// An asynchronous cell that loads again whenever one of the cells it
// watches announces a change.
template <class T>
class WatchingAsyncCell : public AsyncCell<T> {
  public:
    WatchingAsyncCell(QString name, typename AsyncCell<T>::Loader loader,
                      const std::vector<const CellBase*>& watched, QObject* parent = nullptr)
        : AsyncCell<T>(std::move(name), std::move(loader), AsyncNotify::onStateChange, parent) {
        for (const CellBase* source : watched) {
            QObject::connect(source, &CellBase::changed, this, [this] { this->invalidate(); });
        }
    }
};

using ProfileCell = DerivedCell<std::optional<Profile>>;
using SetupStateCell = AsyncCell<SetupState>;
using TandrelConfigCell = AsyncCell<TandrelConfig>;

class SetupStateCells : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::CellBase* currentProfile READ currentProfileCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* updateParams READ updateParamsCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* isStart READ isStartCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* suspend READ suspendCell CONSTANT)
    Q_PROPERTY(brisel::CellBase* proxyState READ proxyStateCell CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* profile READ profileFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* tandrelConfig READ tandrelConfigFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* setupState READ setupStateFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* overwriteType READ overwriteTypeFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* customOverwriteDate READ customOverwriteDateFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* customOverwriteTargetIsValid READ targetIsValidFamily CONSTANT)
    Q_PROPERTY(
        brisel::FamilyBase* customOverwriteProxyProviderIsValid READ proxyProviderIsValidFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* customOverwriteUseIsValid READ useIsValidFamily CONSTANT)
    Q_PROPERTY(brisel::FamilyBase* customOverwriteProxiesIsValid READ proxiesIsValidFamily CONSTANT)

  public:
    SetupStateCells(SettingsCells& settings, TransientCells& transient, DatabaseCells& databaseCells,
                    db::Database& database, SetupStateHooks hooks = {}, QObject* parent = nullptr);
    ~SetupStateCells() override;

  private:
    SettingsCells& settings_;
    TransientCells& transient_;
    DatabaseCells& databaseCells_;
    db::Database& database_;
    SetupStateHooks hooks_;

    // Projections of larger cells.
    DerivedCell<RouteMode> routeMode_;
    DerivedCell<VM2<bool, std::vector<std::string>>> systemProxyPart_;
    DerivedCell<std::int64_t> mixedPort_;
    DerivedCell<Dns> dns_;
    DerivedCell<bool> running_;

  public:
    // None without a current id or when no profile has it.
    ProfileCell currentProfile;
    DerivedCell<UpdateParams> updateParams;
    // While the proxy runs.
    DerivedCell<bool> isStart;
    // The current Wi-Fi name is one of the excluded names.
    DerivedCell<bool> suspend;
    DerivedCell<ProxyState> proxyState;

    // By profile id (none: no profile).
    Family<std::optional<std::int64_t>, ProfileCell> profile;
    // The core's parse of the profile's file, once per life of the member.
    Family<std::int64_t, TandrelConfigCell> tandrelConfig;
    // The inputs of one setup; loads again when the profile's overwrite
    // fields, the DNS settings or the DNS override change.
    Family<std::optional<std::int64_t>, SetupStateCell> setupState;
    Family<std::optional<std::int64_t>, DerivedCell<OverwriteType>> overwriteType;
    Family<std::int64_t, DerivedCell<CustomOverwriteDate>> customOverwriteDate;
    Family<std::pair<std::int64_t, std::optional<std::string>>, DerivedCell<bool>>
        customOverwriteTargetIsValid;
    Family<std::pair<std::int64_t, std::optional<std::string>>, DerivedCell<bool>>
        customOverwriteProxyProviderIsValid;
    Family<std::pair<std::int64_t, std::vector<std::string>>, DerivedCell<bool>> customOverwriteUseIsValid;
    Family<std::pair<std::int64_t, std::vector<std::string>>, DerivedCell<bool>>
        customOverwriteProxiesIsValid;
    // Keyed by the group's JSON text: a group is a key by value.
    Family<std::pair<std::int64_t, std::string>, DerivedCell<bool>> customOverwriteGroupIsValid;

    // The inputs of one setup as they are now.
    QCoro::Task<SetupState> readSetupState(std::optional<std::int64_t> profileId);

  private:
    // A validity cell over the profile's editor lists.
    std::unique_ptr<DerivedCell<bool>> validity(const QString& name, std::int64_t profileId,
                                                std::function<bool(const CustomOverwriteDate&)> test);

    CellBase* currentProfileCell() { return &currentProfile; }
    CellBase* updateParamsCell() { return &updateParams; }
    CellBase* isStartCell() { return &isStart; }
    CellBase* suspendCell() { return &suspend; }
    CellBase* proxyStateCell() { return &proxyState; }
    FamilyBase* profileFamily() { return &profile; }
    FamilyBase* tandrelConfigFamily() { return &tandrelConfig; }
    FamilyBase* setupStateFamily() { return &setupState; }
    FamilyBase* overwriteTypeFamily() { return &overwriteType; }
    FamilyBase* customOverwriteDateFamily() { return &customOverwriteDate; }
    FamilyBase* targetIsValidFamily() { return &customOverwriteTargetIsValid; }
    FamilyBase* proxyProviderIsValidFamily() { return &customOverwriteProxyProviderIsValid; }
    FamilyBase* useIsValidFamily() { return &customOverwriteUseIsValid; }
    FamilyBase* proxiesIsValidFamily() { return &customOverwriteProxiesIsValid; }
};

}  // namespace brisel
