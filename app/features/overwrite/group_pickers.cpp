/*
 * Turns presses and drags in the pickers into batched edits of the session's group. A press adds a
 * name to a pending cell; the cell's change signal redraws the rows as marked and restarts a
 * single-shot timer, whose timeout writes the names to the session with setProxies() or setUse()
 * and then empties the cell. Both models read the group from the session whenever they rebuild, so
 * the session stays the one source of truth and only a running drag is held locally, in names_.
 * RowKeys gives the rows of both pages keys that survive these rebuilds.
 */
#include "app/features/overwrite/group_pickers.h"

#include "app/common/async/future.h"
#include "app/enum/enum.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"

#include <algorithm>
#include <set>

namespace brisel::overwrite {

namespace {

// Without a session, or when its sources offer no pending sets, the caller gets a fresh private
// cell, so the models never hold a null one. Such a cell is shared with nobody, and its marks
// vanish with its owner.
std::shared_ptr<Cell<OrderedSet<Json>>> pendingSetOf(GroupEditorSession* session, const std::string& key) {
    if (session && session->sources().pendingSet) return session->sources().pendingSet(key);
    return std::make_shared<Cell<OrderedSet<Json>>>(QStringLiteral("itemsProvider"), OrderedSet<Json>{});
}

std::vector<std::string> namesOf(const OrderedSet<Json>& set) {
    std::vector<std::string> names;
    for (const Json& entry : set) {
        // Entries are JSON values; one that is not a string cannot be a name and is passed over.
        if (entry.is_string()) names.push_back(entry.get<std::string>());
    }
    return names;
}

// Works on a copy because a cell's value must be replaced through set() for its listeners to hear
// of the change.
OrderedSet<Json> with(const OrderedSet<Json>& set, const std::string& name) {
    OrderedSet<Json> next = set;
    next.insert(Json(name));
    return next;
}

// The place of row `index` among the rows not pending; a pending row stands
// alone.
std::vector<int> placesOf(const std::vector<bool>& pending) {
    // With flags {no, yes, no} the shown rows are 0 and 2: they get rowPosition(0, 2) and
    // rowPosition(1, 2), as if adjacent, and the pending row between them keeps 3.
    std::vector<int> places(pending.size(), 3);
    std::vector<std::size_t> shown;
    for (std::size_t i = 0; i < pending.size(); ++i) {
        if (!pending[i]) shown.push_back(i);
    }
    for (std::size_t j = 0; j < shown.size(); ++j) places[shown[j]] = rowPosition(j, shown.size());
    return places;
}

}  // namespace

// Each name takes the first unused key that the previous call gave to the same name, or a new one.
// A, B, A yields r1, r2, r3; a following B, A, A yields r2, r1, r3, so a reordering keeps its
// rows. Only the last call is remembered: a name that leaves the list and returns later gets a new
// key. Numbers are not reused, so two rows never share a key.
std::vector<std::string> RowKeys::keysFor(const std::vector<std::string>& names) {
    std::vector<bool> used(previous_.size(), false);
    std::vector<std::pair<std::string, std::string>> next;
    std::vector<std::string> keys;
    for (const std::string& name : names) {
        std::string key;
        for (std::size_t i = 0; i < previous_.size(); ++i) {
            // The used flag is what keeps repeated names apart; without it both A rows would
            // receive r1.
            if (!used[i] && previous_[i].first == name) {
                used[i] = true;
                key = previous_[i].second;
                break;
            }
        }
        if (key.empty()) key = "r" + std::to_string(++next_);
        next.emplace_back(name, key);
        keys.push_back(key);
    }
    // Replaced only after the loop, which still searches the old pairs.
    previous_ = std::move(next);
    return keys;
}

// ---- the member list

GroupMembersModel::GroupMembersModel(QObject* parent)
    : RecordListModel<PickerRow, std::string>([](const PickerRow& row) { return row.key; }, parent) {
    timer_.setSingleShot(true);
    timer_.setInterval(kPendingRemoveMs);
    connect(&timer_, &QTimer::timeout, this, &GroupMembersModel::applyRemoval);
    // A placeholder, so that pending() and show() can read the cell before a session is set.
    pending_ = pendingSetOf(nullptr, {});
}

GroupMembersModel::~GroupMembersModel() {
    // Stops the cells and the session from calling show() or refresh() on members already
    // destroyed.
    for (const auto& c : connections_) disconnect(c);
}

void GroupMembersModel::setSession(GroupEditorSession* session) {
    if (session == session_) return;
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    session_ = session;
    // Fetched before the connections are made, since the last of them listens to this new cell.
    pending_ = pendingSetOf(session, selectionKey());
    if (session_) {
        connections_.push_back(
            connect(session_, &GroupEditorSession::groupChanged, this, [this] { refresh(); }));
        // Validity and configuration changes call show(), not refresh(): names_ stays as it is, so
        // a drag in progress keeps its order.
        connections_.push_back(
            connect(session_, &GroupEditorSession::validityChanged, this, [this] { show(); }));
        if (session_->sources().config) {
            connections_.push_back(
                connect(session_->sources().config.get(), &CellBase::changed, this, [this] { show(); }));
        }
    }
    // Each change of the marks redraws at once and restarts the removal timer, so remove() needs
    // no timer call of its own.
    connections_.push_back(connect(pending_.get(), &CellBase::changed, this, [this] {
        show();
        realRemove();
    }));
    refresh();
    emit sessionChanged();
}

void GroupMembersModel::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    refresh();
    emit sessionChanged();
}

bool GroupMembersModel::includeAll() const {
    if (!session_) return false;
    const ProxyGroup group = session_->group();
    // An unset flag counts as off.
    return (kind_ == Proxies ? group.includeAllProxies : group.includeAllProviders).value_or(false);
}

std::vector<std::string> GroupMembersModel::stored() const {
    if (!session_) return {};
    const ProxyGroup group = session_->group();
    // An unset list reads as empty, so callers need not tell the two apart.
    return (kind_ == Proxies ? group.proxies : group.use).value_or(std::vector<std::string>{});
}

std::vector<std::string> GroupMembersModel::pending() const { return namesOf(pending_->value()); }

// Drops any drag order not yet committed, because names_ is taken from the group again.
void GroupMembersModel::refresh() {
    names_ = stored();
    show();
    emit stateChanged();
}

void GroupMembersModel::show() {
    // Marks are held by name, so when a name occurs twice in the list both of its rows show as
    // pending.
    const std::vector<std::string> marked = pending();
    const std::set<std::string> markedSet(marked.begin(), marked.end());
    const std::vector<std::string> keys = keys_.keysFor(names_);
    const CustomOverwriteDate date = session_ ? session_->date() : CustomOverwriteDate{};
    const auto types = session_ ? session_->typeMap() : OrderedMap<std::string, std::string>{};
    std::vector<bool> pendingFlags;
    for (const std::string& name : names_) pendingFlags.push_back(markedSet.count(name) != 0);
    const std::vector<int> places = placesOf(pendingFlags);
    std::vector<PickerRow> rows;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string& name = names_[i];
        PickerRow row;
        row.key = keys[i];
        row.name = name;
        row.kind = kind_ == Proxies ? "proxies" : "providers";
        if (kind_ == Proxies) {
            // The type map is asked first: a configured proxy that bears the name DIRECT shows its
            // own type, and the lowercase built-in name is only the fallback. A name found in
            // neither place keeps an empty subtitle.
            if (const std::string* type = types.find(name)) {
                row.subtitle = *type;
            } else if (name == "DIRECT" || name == "REJECT") {
                row.subtitle = QString::fromStdString(name).toLower().toStdString();
            }
            row.invalid = !targetIsValid(date, name);
        } else {
            row.invalid = !proxyProviderIsValid(date, name);
        }
        if (row.invalid) {
            row.invalidMessage =
                AppLocalizations::format(kind_ == Proxies ? QStringLiteral("invalidProxy")
                                                          : QStringLiteral("invalidProxyProvider"),
                                         l10n::MessageArgument(QString::fromStdString(name)))
                    .toStdString();
        }
        row.pending = pendingFlags[i];
        row.position = places[i];
        rows.push_back(std::move(row));
    }
    apply(rows);
}

void GroupMembersModel::remove(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= names_.size()) return;
    pending_->set(with(pending_->value(), names_[static_cast<std::size_t>(row)]));
}

// Starting a running timer restarts it: marks at 0 and 300 ms are both applied at 750 ms.
void GroupMembersModel::realRemove() { timer_.start(); }

void GroupMembersModel::applyRemoval() {
    const std::vector<std::string> marked = pending();
    if (session_ && !marked.empty()) {
        // Starts from the stored list, not names_, so that a removal during a drag does not write
        // the unfinished order.
        std::vector<std::string> next = stored();
        // Removal goes by name and takes out every occurrence: marking A in A, B, A leaves B.
        std::erase_if(next, [&](const std::string& name) {
            return std::find(marked.begin(), marked.end(), name) != marked.end();
        });
        if (kind_ == Proxies) {
            session_->setProxies(std::move(next));
        } else {
            session_->setUse(std::move(next));
        }
    }
    // Cleared after the group has changed; the other way round, the rows would be redrawn unmarked
    // while their names were still in the list. Marks are also cleared when there is no session to
    // apply them to.
    pending_->set({});
}

// One drag step, in shown order. Only names_ changes, so the group and its validity are untouched
// until commitMove().
bool GroupMembersModel::move(int from, int to) {
    const int n = static_cast<int>(names_.size());
    if (from < 0 || to < 0 || from >= n || to >= n || from == to) return false;
    std::string moving = names_[static_cast<std::size_t>(from)];
    names_.erase(names_.begin() + from);
    names_.insert(names_.begin() + to, std::move(moving));
    show();
    return true;
}

void GroupMembersModel::commitMove(int from, int to) {
    // names_ already carries the drag steps, so the whole move is replayed on the stored list,
    // where `from` is the index at the start of the drag. For A, B, C dragged from 0 to 2, the
    // steps have shown B, C, A, and a single 0 to 2 move on the stored order gives the same. Using
    // names_ here would move the wrong entry.
    std::vector<std::string> next = stored();
    const int n = static_cast<int>(next.size());
    if (!session_ || from < 0 || to < 0 || from >= n || to >= n || from == to) {
        // Nothing to write, but the steps already shown have to be undone.
        refresh();
        return;
    }
    std::string moving = next[static_cast<std::size_t>(from)];
    next.erase(next.begin() + from);
    next.insert(next.begin() + to, std::move(moving));
    if (kind_ == Proxies) {
        session_->setProxies(std::move(next));
    } else {
        session_->setUse(std::move(next));
    }
    refresh();
}

void GroupMembersModel::toggleIncludeAll() {
    if (!session_) return;
    if (kind_ == Proxies) {
        session_->toggleIncludeAllProxies();
    } else {
        session_->toggleIncludeAllProviders();
    }
}

void GroupMembersModel::showTip() {
    if (!session_) return;
    const QString key = kind_ == Proxies ? QStringLiteral("includeAllProxiesTip")
                                         : QStringLiteral("includeAllProxyProvidersTip");
    futureOf(session_->sources().tell(AppLocalizations::lookup(key)));
}

// ---- the add page

GroupAddModel::GroupAddModel(QObject* parent)
    : RecordListModel<PickerRow, std::string>([](const PickerRow& row) { return row.key; }, parent),
      key_(selectionKey()) {}

GroupAddModel::~GroupAddModel() {
    // Besides protecting the members, this keeps a late change signal from starting a timer that
    // pending_ has destroyed.
    for (const auto& c : connections_) disconnect(c);
}

void GroupAddModel::setSession(GroupEditorSession* session) {
    if (session == session_) return;
    session_ = session;
    attach();
    emit sessionChanged();
}

void GroupAddModel::setKind(Kind kind) {
    if (kind == kind_) return;
    kind_ = kind;
    attach();
    emit sessionChanged();
}

// Rebuilds the pending sets, timers and connections for the current session and kind. key_ stays
// the same for the model's lifetime, so attaching again asks for the sets under the same keys.
void GroupAddModel::attach() {
    // Must come before pending_.clear(): the handlers hold raw pointers to the timers owned there,
    // and the cells can outlive them.
    for (const auto& c : connections_) disconnect(c);
    connections_.clear();
    pending_.clear();
    const std::vector<std::string> kinds = kind_ == Proxies
                                               ? std::vector<std::string>{"targets", "groups", "proxies"}
                                               : std::vector<std::string>{"providers"};
    for (const std::string& kind : kinds) {
        Pending entry;
        // One set per kind; the providers page has only the one.
        entry.set = pendingSetOf(session_, kind_ == Proxies ? key_ + "_" + kind : key_);
        entry.timer = std::make_unique<QTimer>();
        entry.timer->setSingleShot(true);
        entry.timer->setInterval(kPendingAddMs);
        // The kind is captured by value and looked up again on timeout, as the loop variable is
        // gone by then.
        connect(entry.timer.get(), &QTimer::timeout, this, [this, kind] { applyAdditions(kind); });
        // Moving the entry into the map moves only the unique_ptr, so this pointer stays good
        // until pending_ is cleared.
        QTimer* timer = entry.timer.get();
        connections_.push_back(connect(entry.set.get(), &CellBase::changed, this, [this, timer] {
            refresh();
            timer->start();
        }));
        pending_.emplace(kind, std::move(entry));
    }
    if (session_) {
        connections_.push_back(
            connect(session_, &GroupEditorSession::groupChanged, this, [this] { refresh(); }));
        connections_.push_back(
            connect(session_, &GroupEditorSession::validityChanged, this, [this] { refresh(); }));
        if (session_->sources().config) {
            connections_.push_back(
                connect(session_->sources().config.get(), &CellBase::changed, this, [this] { refresh(); }));
        }
    }
    refresh();
}

// Collects the candidates by section, then builds one row for each. With no session there are no
// sections, and the model is empty.
void GroupAddModel::refresh() {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;
    bool empty = true;
    if (session_) {
        const ProxyGroup group = session_->group();
        std::set<std::string> excluded;
        const std::vector<std::string> current =
            (kind_ == Proxies ? group.proxies : group.use).value_or(std::vector<std::string>{});
        excluded.insert(current.begin(), current.end());
        if (kind_ == Proxies) {
            // The group's present name is excluded in all sections, so a proxy with the same name
            // is not offered either.
            excluded.insert(group.name);
            const CustomOverwriteDate date = session_->date();
            std::vector<std::pair<std::string, std::string>> targets, groups, proxies;
            for (const char* name : {"DIRECT", "REJECT"}) {
                if (!excluded.count(name))
                    targets.emplace_back(name, QString::fromLatin1(name).toLower().toStdString());
            }
            for (const ProxyGroup& other : date.proxyGroups) {
                // The group itself, also under a name typed since it opened.
                if (other.id == group.id || excluded.count(other.name)) continue;
                groups.emplace_back(other.name, std::string(groupTypeValue(other.type)));
            }
            for (const Proxy& proxy : date.proxies) {
                if (!excluded.count(proxy.name)) proxies.emplace_back(proxy.name, proxy.type);
            }
            // DIRECT and REJECT do not count: with no other group or proxy to offer, the page is
            // empty and even these two get no row.
            empty = groups.empty() && proxies.empty();
            sections = {{"targets", targets}, {"groups", groups}, {"proxies", proxies}};
        } else {
            std::vector<std::pair<std::string, std::string>> providers;
            for (const std::string& name : session_->configProviders()) {
                if (!excluded.count(name)) providers.emplace_back(name, std::string());
            }
            empty = providers.empty();
            sections = {{"providers", providers}};
        }
    }
    std::vector<std::string> names;
    for (const auto& [kind, entries] : sections) {
        // The kind is part of the name handed to RowKeys, so a group HK and a proxy HK are told
        // apart and each keeps its own key across rebuilds.
        for (const auto& entry : entries) names.push_back(kind + "\n" + entry.first);
    }
    const std::vector<std::string> keys = keys_.keysFor(names);
    std::vector<PickerRow> rows;
    // Runs on across the sections; keys holds one entry per candidate in the same section order,
    // so both loops must visit them alike.
    std::size_t at = 0;
    if (!empty) {
        for (const auto& [kind, entries] : sections) {
            const auto found = pending_.find(kind);
            const std::vector<std::string> marked =
                found != pending_.end() ? namesOf(found->second.set->value()) : std::vector<std::string>{};
            std::vector<bool> flags;
            // Matched within the kind only: a pressed group HK leaves the proxy HK unmarked.
            for (const auto& entry : entries)
                flags.push_back(std::find(marked.begin(), marked.end(), entry.first) != marked.end());
            const std::vector<int> places = placesOf(flags);
            for (std::size_t i = 0; i < entries.size(); ++i, ++at) {
                PickerRow row;
                row.key = keys[at];
                row.name = entries[i].first;
                row.subtitle = entries[i].second;
                row.kind = kind;
                row.pending = flags[i];
                row.position = places[i];
                rows.push_back(std::move(row));
            }
        }
    }
    apply(rows);
    // Signalled after apply(), so a listener that reacts to the new state finds the matching rows.
    if (empty != empty_) {
        empty_ = empty;
        emit stateChanged();
    }
}

void GroupAddModel::add(int row) {
    if (row < 0 || row >= count()) return;
    const PickerRow& entry = rows()[static_cast<std::size_t>(row)];
    const auto found = pending_.find(entry.kind);
    if (found == pending_.end()) return;
    // The new set is built from entry before set() runs; the change signal then rebuilds the rows
    // through refresh(), so entry must not be used after this line.
    found->second.set->set(with(found->second.set->value(), entry.name));
}

// Each kind is written by its own timer, so order holds within a kind but not across kinds. Group
// G at 0 ms, proxy P at 100 and group H at 300 append P at 450 and then G, H at 650.
void GroupAddModel::applyAdditions(const std::string& kind) {
    const auto found = pending_.find(kind);
    if (found == pending_.end()) return;
    const std::vector<std::string> marked = namesOf(found->second.set->value());
    if (session_ && !marked.empty()) {
        // Read at the timeout rather than at the press, so edits made to the group in between are
        // kept.
        const ProxyGroup group = session_->group();
        std::vector<std::string> next =
            (kind_ == Proxies ? group.proxies : group.use).value_or(std::vector<std::string>{});
        next.insert(next.end(), marked.begin(), marked.end());
        if (kind_ == Proxies) {
            session_->setProxies(std::move(next));
        } else {
            session_->setUse(std::move(next));
        }
    }
    // Cleared last: by now the names are current entries and excluded from the offer, so they do
    // not reappear as unmarked rows.
    found->second.set->set({});
}

QString GroupAddModel::sectionKey(const QString& kind) const {
    if (kind == QLatin1String("targets")) return QStringLiteral("basicStrategy");
    if (kind == QLatin1String("groups")) return QStringLiteral("proxyGroup");
    if (kind == QLatin1String("providers")) return QStringLiteral("proxyProviders");
    // Any kind not matched above, "proxies" included, ends here.
    return QStringLiteral("proxies");
}

}  // namespace brisel::overwrite
