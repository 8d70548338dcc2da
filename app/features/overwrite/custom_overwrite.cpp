/*
 * Backs two views of a profile's overwrite settings with live state: one shows row counts and
 * offers to fill empty custom tables from the loaded configuration, the other reads and stores the
 * overwrite type. Each model works from a Sources bundle. An id from the view is resolved to a
 * profile, clientSources gathers that profile's cells and bind swaps them in, reconnects and
 * signals. Getters read the current cells on each call, so before a bind they return fallbacks.
 */
#include "app/features/overwrite/custom_overwrite.h"

#include "app/common/async/future.h"
#include "app/common/common_print.h"
#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/database/database.h"
#include "app/enum/enum.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/setup_action.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QCoro/QCoroFuture>
#include <QPointer>

namespace brisel::overwrite {

namespace {

// Gives -1 while there is no cell or no loaded data, which keeps "not known yet" apart from a real
// count of 0.
int countOf(const std::shared_ptr<DatabaseCountCell>& cell) {
    if (!cell || !cell->value().data) return -1;
    return static_cast<int>(*cell->value().data);
}

// toLongLong gives 0 for empty or non-numeric text, so such an id selects the current profile, or
// 0 when there is none. "42" gives 42.
std::int64_t profileOrCurrent(StateContainer& container, const QString& id) {
    const std::int64_t parsed = id.toLongLong();
    return parsed != 0 ? parsed : container.settings().currentProfileId.value().value_or(0);
}

}  // namespace

// ---- the custom overwrite block

CustomOverwriteModel::CustomOverwriteModel(QObject* parent) : QObject(parent) {}

// Disconnects while the members still exist; QObject's own destructor would do so only after they
// are gone.
CustomOverwriteModel::~CustomOverwriteModel() {
    for (const auto& c : connections_) disconnect(c);
}

CustomOverwriteModel::Sources CustomOverwriteModel::clientSources(StateContainer& container,
                                                                  std::int64_t profileId) {
    Sources sources;
    sources.profileId = profileId;
    DatabaseCells& cells = container.databaseCells();
    sources.groupsCount = cells.proxyGroupsCount().watch(profileId);
    sources.rulesCount = cells.customRulesCount().watch(profileId);
    sources.config = container.setupState().tandrelConfig.watch(profileId);
    // bind connects to none of these cells; they are only held for as long as the bundle is.
    sources.keep = {cells.proxyGroups().watch(profileId), cells.profileCustomRules().watch(profileId),
                    container.setupState().customOverwriteDate.watch(profileId)};
    sources.database = &db::Database::instance();
    sources.ask = clientAsk();
    return sources;
}

void CustomOverwriteModel::bind(Sources sources) {
    // Without this, cells of the previous profile would go on signalling after a rebind.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    sources_ = std::move(sources);
    if (!sources_.ask) sources_.ask = clientAsk();
    for (CellBase* cell : std::initializer_list<CellBase*>{
             sources_.groupsCount.get(), sources_.rulesCount.get(), sources_.config.get()}) {
        if (cell) {
            connections_.push_back(
                connect(cell, &CellBase::changed, this, &CustomOverwriteModel::countsChanged));
        }
    }
    // Emitted once sources_ is replaced, so a slot that reads back gets the new profile's values.
    emit sourceChanged();
    emit countsChanged();
}

void CustomOverwriteModel::setProfileId(const QString& id) {
    if (!GlobalState::instance().hasContainer()) return;
    StateContainer& container = GlobalState::instance().container();
    const std::int64_t next = profileOrCurrent(container, id);
    // The cell test lets an unbound model bind even when its id already matches.
    if (next == sources_.profileId && sources_.groupsCount) return;
    bind(clientSources(container, next));
}

int CustomOverwriteModel::groupsCount() const { return countOf(sources_.groupsCount); }
int CustomOverwriteModel::rulesCount() const { return countOf(sources_.rulesCount); }

bool CustomOverwriteModel::showBanner() const {
    const int groups = groupsCount();
    const int rules = rulesCount();
    // The last configuration loaded counts, also while it reloads or after a
    // failed reload; none loaded yet offers nothing.
    const std::optional<TandrelConfig>& config =
        sources_.config ? sources_.config->value().data : std::optional<TandrelConfig>{};
    const bool configGroups = config && !config->proxyGroups.empty();
    const bool configRules = config && !config->rules.empty();
    // Each side needs a known count of 0. With 0 groups, 4 rules and a configuration holding 2
    // groups, the banner shows; with both counts at -1 it stays hidden.
    return (groups == 0 && configGroups) || (rules == 0 && configRules);
}

QCoro::Task<bool> CustomOverwriteModel::fill() {
    QPointer<CustomOverwriteModel> self(this);
    // A copy, so a rebind while the question is open cannot redirect the fill to another profile.
    const Sources sources = sources_;
    const DialogAnswer answer =
        co_await sources.ask(AppLocalizations::lookup(QStringLiteral("confirmOverwriteTip")));
    // The model may have been destroyed during the wait. Past this point only locals are used, so
    // the fill no longer depends on it.
    if (!self || answer != DialogAnswer(true) || !sources.config || !sources.database) co_return false;
    TandrelConfig config;
    try {
        config = co_await settledValue(sources.config);
    } catch (const std::exception& e) {
        // No configuration: nothing to fill from.
        if (ServiceSlot<CommonPrint>::get() != nullptr)
            commonPrint().log(QStringLiteral("quick fill: ") + QString::fromUtf8(e.what()),
                              LogLevel::warning);
        co_return false;
    }
    co_await sources.database->setProfileCustomData(sources.profileId, config.proxyGroups, config.rules);
    co_return true;
}

void CustomOverwriteModel::quickFill() { futureOf(fill()); }

// ---- the overwrite view

OverwriteViewModel::OverwriteViewModel(QObject* parent) : QObject(parent) {}

OverwriteViewModel::~OverwriteViewModel() {
    // A model that was never bound runs no hook.
    if (bound_ && sources_.onClose) sources_.onClose();
}

OverwriteViewModel::Sources OverwriteViewModel::clientSources(StateContainer& container,
                                                              std::int64_t profileId) {
    Sources sources;
    sources.profileId = profileId;
    sources.profiles = &container.profiles();
    auto type = container.setupState().overwriteType.watch(profileId);
    sources.typeCell = type;
    // The lambda shares ownership of the typed cell and reads it at call time, while typeCell
    // supplies the change signal.
    sources.type = [type] { return type->value(); };
    sources.config = container.setupState().tandrelConfig.watch(profileId);
    // Reached when the view goes, and only while the client's services run
    // (the screenshot renderer has no core controller).
    sources.onClose = [] {
        if (ServiceSlot<CoreController>::get() == nullptr || !GlobalState::instance().hasContainer()) return;
        GlobalState::instance().container().setupAction().autoApplyProfile();
    };
    return sources;
}

void OverwriteViewModel::bind(Sources sources) {
    disconnect(connection_);
    // A rebind is not a close: the first close hook stays.
    std::function<void()> onClose = bound_ ? sources_.onClose : sources.onClose;
    // The hook to keep was copied out above, because this assignment overwrites the old one.
    sources_ = std::move(sources);
    sources_.onClose = std::move(onClose);
    bound_ = true;
    if (sources_.typeCell) {
        connection_ =
            connect(sources_.typeCell.get(), &CellBase::changed, this, &OverwriteViewModel::typeChanged);
    }
    emit sourceChanged();
    emit typeChanged();
}

void OverwriteViewModel::setProfileId(const QString& id) {
    if (!GlobalState::instance().hasContainer()) return;
    StateContainer& container = GlobalState::instance().container();
    const std::int64_t next = profileOrCurrent(container, id);
    if (bound_ && next == sources_.profileId) return;
    bind(clientSources(container, next));
}

// Reports standard until a source is bound.
QString OverwriteViewModel::type() const {
    const OverwriteType type = sources_.type ? sources_.type() : OverwriteType::standard;
    return QString::fromLatin1(enumName(type));
}

// Names match exactly, and an unknown one changes nothing. No signal is emitted here; typeChanged
// comes from the type cell or a bind.
void OverwriteViewModel::setType(const QString& name) {
    const auto type = enumFromName<OverwriteType>(name.toStdString());
    if (!type || !sources_.profiles) return;
    // Stored at once; the same type again is stored again.
    sources_.profiles->updateProfile(sources_.profileId, [type](const Profile& profile) {
        // Editing a copy carries the profile's other fields over unchanged.
        Profile next = profile;
        next.overwriteType = *type;
        return next;
    });
}

}  // namespace brisel::overwrite
