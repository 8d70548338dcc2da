/*
 * Mirrors a profile's group cell into rows and carries reordering back to it. attach() picks the
 * profile and hands its cells to bind(), which can also be called directly with other sources.
 * From then on a change of the groups runs refresh(), which reads the list into groups_ again,
 * while a change of the date runs only show(), which rebuilds the rows from groups_. A drag edits
 * groups_ alone through move(); commitMove() then orders the cell and reads it back.
 */
#include "app/features/overwrite/group_list_model.h"

#include "app/common/async/future.h"
#include "app/enum/enum.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"
#include "app/providers/transient_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

namespace brisel::overwrite {

ProxyGroupListModel::ProxyGroupListModel(QObject* parent)
    : RecordListModel<GroupRow, std::string>([](const GroupRow& row) { return row.groupId; }, parent) {}

ProxyGroupListModel::~ProxyGroupListModel() {
    // The handlers use this object's members, and QObject's own destructor would drop the
    // connections only after those members are gone.
    for (const auto& c : connections_) disconnect(c);
}

GroupEditorSession::Sources ProxyGroupListModel::clientSources(StateContainer& container,
                                                               std::int64_t profileId) {
    GroupEditorSession::Sources sources;
    sources.profileId = profileId;
    sources.groups = container.databaseCells().proxyGroups().watch(profileId);
    sources.date = container.setupState().customOverwriteDate.watch(profileId);
    sources.config = container.setupState().tandrelConfig.watch(profileId);
    sources.parentScope = &container.editorScope();
    sources.ask = clientAsk();
    sources.tell = clientTell();
    TransientCells* transient = &container.transient();
    // The lambda keeps a raw pointer, so the container's transient cells must outlive these
    // sources.
    sources.pendingSet = [transient](const std::string& key) { return transient->items.watch(key); };
    sources.database = &db::Database::instance();
    return sources;
}

void ProxyGroupListModel::bind(GroupEditorSession::Sources sources) {
    // The previous cells may live on elsewhere; left connected, they would keep triggering
    // rebuilds for a profile no longer shown.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    sources_ = std::move(sources);
    if (!sources_.ask) sources_.ask = clientAsk();
    if (!sources_.tell) sources_.tell = clientTell();
    if (sources_.groups) {
        connections_.push_back(
            connect(sources_.groups.get(), &CellBase::changed, this, [this] { refresh(); }));
    }
    if (sources_.date) {
        connections_.push_back(connect(sources_.date.get(), &CellBase::changed, this, [this] { show(); }));
    }
    refresh();
    emit sourceChanged();
}

void ProxyGroupListModel::setProfileId(const QString& id) {
    // Text that is not a number parses to 0, which attach() takes as the current profile.
    const std::int64_t parsed = id.toLongLong();
    if (parsed == requested_) return;
    requested_ = parsed;
    attach();
}

void ProxyGroupListModel::componentComplete() {
    complete_ = true;
    attach();
}

void ProxyGroupListModel::attach() {
    // An id set before the component is complete is only recorded in requested_;
    // componentComplete() then attaches with it.
    if (!complete_ || !GlobalState::instance().hasContainer()) return;
    StateContainer& container = GlobalState::instance().container();
    const std::int64_t id =
        requested_ != 0 ? requested_ : container.settings().currentProfileId.value().value_or(0);
    bind(clientSources(container, id));
}

void ProxyGroupListModel::refresh() {
    groups_ = sources_.groups ? sources_.groups->list() : std::vector<ProxyGroup>{};
    show();
}

void ProxyGroupListModel::show() {
    // Without a date cell, validity is judged against a date built from the groups alone.
    const CustomOverwriteDate date =
        sources_.date ? sources_.date->value() : customOverwriteDateOf(std::nullopt, groups_);
    std::vector<GroupRow> rows;
    rows.reserve(groups_.size());
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        const ProxyGroup& group = groups_[i];
        GroupRow row;
        row.groupId = std::to_string(group.id);
        row.name = group.name;
        row.type = std::string(enumName(group.type));
        row.icon = group.icon.value_or(std::string());
        row.invalid = !groupIsValid(date, group);
        row.position = rowPosition(i, groups_.size());
        rows.push_back(std::move(row));
    }
    apply(rows);
}

bool ProxyGroupListModel::move(int from, int to) {
    const int n = static_cast<int>(groups_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
    ProxyGroup moving = groups_[static_cast<std::size_t>(from)];
    // `to` is the final index, with no shift for the removed row: moving 0 to 2 in A, B, C leaves
    // B, C after the erase and gives B, C, A.
    groups_.erase(groups_.begin() + from);
    groups_.insert(groups_.begin() + to, std::move(moving));
    show();
    return true;
}

void ProxyGroupListModel::commitMove(int from, int to) {
    // The indexes count in the stored order, before any drag step, so they are checked against the
    // cell and not against groups_. A drop out of range or back at its start writes nothing, and
    // refresh() discards the steps shown.
    const auto n = sources_.groups ? sources_.groups->list().size() : 0;
    if (from < 0 || to < 0 || static_cast<std::size_t>(from) >= n || static_cast<std::size_t>(to) >= n ||
        from == to) {
        refresh();
        return;
    }
    sources_.groups->order(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    refresh();
}

GroupEditorSession* ProxyGroupListModel::openEditor(int row) {
    if (!sources_.groups) return nullptr;
    ProxyGroup group = GroupEditorSession::newGroup();
    // Any row out of range, not just -1, opens a new group. The index counts in the shown order,
    // and the session gets a copy of the group.
    if (row >= 0 && static_cast<std::size_t>(row) < groups_.size())
        group = groups_[static_cast<std::size_t>(row)];
    // Owned by the list, so the views' garbage collector never takes it from
    // an open sheet; the sheet releases it when it closes.
    return new GroupEditorSession(sources_, std::move(group), this);
}

}  // namespace brisel::overwrite
