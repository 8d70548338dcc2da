/*
 * Feeds proxy groups, their member cards and the tab pages to QML as list models. Rows store what
 * comes from the groups, while selected names, delays and descriptions are worked out by
 * ProxiesLookup on each read. A change of groups therefore goes through the set methods, which
 * compare rows, but a change of selections or delays has to be announced through selectionsChanged
 * or delaysChanged. ProxiesLookup caches resolved proxies, so dropCaches must come before those
 * signals when groups or selections change, or views read old answers.
 */
#include "app/views/proxies/proxies_models.h"

#include "app/providers/derived_state.h"
#include "app/views/proxies/row_sync.h"
#include "app/widgets/after_frame.h"

#include <algorithm>

namespace brisel {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

// A missing text becomes an invalid QVariant, undefined in QML, and so stays distinct from an
// empty string.
QVariant optionalText(const std::optional<std::string>& text) {
    return text ? QVariant(fromStd(*text)) : QVariant();
}

QString typeText(GroupType type) { return QString::fromLatin1(enumName(type).data(), enumName(type).size()); }

}  // namespace

// ---------------------------------------------------------------------------
// ProxiesLookup

std::optional<std::string> ProxiesLookup::selectedName(const std::string& group) const {
    // Combines the group as it stands in the sources with the stored choice for it, either of
    // which may decide the name.
    return selectedProxyNameOf(getGroup(sources_.groups(), group), fixedName(group));
}

std::optional<std::string> ProxiesLookup::fixedName(const std::string& group) const {
    // find returns a pointer into the selections, null when the group has no stored choice; the
    // text is copied out so the caller does not depend on that storage.
    const std::string* choice = sources_.selections().find(group);
    return choice ? std::optional(*choice) : std::nullopt;
}

std::string ProxiesLookup::desc(const Proxy& proxy) const {
    return proxyDescOf(proxy, sources_.groups(), sources_.selections());
}

// Resolves a name once and keeps the answer, because a delay signal asks for the name of each
// member shown. The answer depends on the groups and the selections but not on the delays, so new
// delays alone need no dropCaches. The reference points into the cache and must not be kept across
// dropCaches.
const SelectedProxyState& ProxiesLookup::resolved(const std::string& name) const {
    auto at = resolved_.find(name);
    if (at == resolved_.end()) {
        at = resolved_
                 .emplace(name, computeRealSelectedProxyState(name, sources_.groups(), sources_.selections()))
                 .first;
    }
    return at->second;
}

std::optional<std::int64_t> ProxiesLookup::delay(const std::string& name,
                                                 const std::optional<std::string>& testUrl) const {
    // The delay is looked up for the resolved state, not for the given name, and is read from the
    // sources each time; just the resolving step is cached.
    return delayOf(sources_.delays(), resolved(name), sources_.realTestUrl(testUrl));
}

// Packs one card for the list layout, where a row carries several cards in one role. The values
// match the roles of the same names in ProxyMembersModel, so a change to one belongs in the other
// too.
QVariantMap ProxiesLookup::card(const std::string& group, GroupType type, const Proxy& proxy,
                                const std::optional<std::string>& testUrl) const {
    const auto delayValue = delay(proxy.name, testUrl);
    const auto fixed = fixedName(group);
    return {{QStringLiteral("name"), fromStd(proxy.name)},
            {QStringLiteral("type"), fromStd(proxy.type)},
            {QStringLiteral("desc"), fromStd(desc(proxy))},
            {QStringLiteral("delay"), delayValue ? QVariant(static_cast<qint64>(*delayValue)) : QVariant()},
            {QStringLiteral("selected"), selectedName(group) == proxy.name},
            {QStringLiteral("fixed"), isComputedSelected(type) && fixed == proxy.name}};
}

// Const because the cache is not part of the visible state; the next resolved call fills it again.
void ProxiesLookup::dropCaches() const { resolved_.clear(); }

// ---------------------------------------------------------------------------
// ProxyGroupsModel

ProxyGroupsModel::ProxyGroupsModel(const ProxiesLookup& lookup, QObject* parent)
    : SyncedListModel(parent), lookup_(lookup) {}

int ProxyGroupsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ProxyGroupsModel::roleNames() const {
    return {{NameRole, "name"},
            {TypeRole, "type"},
            {IconRole, "icon"},
            {TestUrlRole, "testUrl"},
            {MemberCountRole, "memberCount"},
            {SelectedNameRole, "selectedName"}};
}

QVariant ProxyGroupsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
            return fromStd(row.name);
        case TypeRole:
            return typeText(row.type);
        case IconRole:
            return fromStd(row.icon);
        case TestUrlRole:
            return optionalText(row.testUrl);
        case MemberCountRole:
            return static_cast<int>(row.members.size());
        case SelectedNameRole:
            // Asked from the lookup and not stored in the row, which is why selectionsChanged
            // exists.
            return optionalText(lookup_.selectedName(row.name));
        default:
            return {};
    }
}

// Copies the groups into rows and lets syncRows bring the old rows in line, with the group name as
// key. The members are part of a row, so a change among them makes the row differ and has
// MemberCountRole read again.
void ProxyGroupsModel::setGroups(const std::vector<Group>& groups) {
    std::vector<Row> next;
    next.reserve(groups.size());
    for (const Group& group : groups)
        next.push_back(Row{group.name, group.type, group.icon, group.testUrl, group.all});
    const int before = count();
    proxies::syncRows(
        rows_, std::move(next), [](const Row& row) { return row.name; },
        [](const Row& a, const Row& b) { return a == b; },
        rowSignals([this](int row) { emit dataChanged(index(row), index(row)); }));
    if (before != count()) emit countChanged();
}

// Tells whether the rows already equal groups, compared field by field without building new rows.
// Both ranges are given with their ends, so a different length gives false, and so does a
// different order.
bool ProxyGroupsModel::shows(const std::vector<Group>& groups) const {
    return std::equal(rows_.begin(), rows_.end(), groups.begin(), groups.end(),
                      [](const Row& row, const Group& group) {
                          return row.name == group.name && row.type == group.type && row.icon == group.icon &&
                                 row.testUrl == group.testUrl && row.members == group.all;
                      });
}

// The comparison in setGroups cannot see a new selection, as the rows do not hold it.
void ProxyGroupsModel::selectionsChanged() { allChanged(count(), {SelectedNameRole}); }

int ProxyGroupsModel::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// ProxyMembersModel

ProxyMembersModel::ProxyMembersModel(const ProxiesLookup& lookup, std::string group, QObject* parent)
    : SyncedListModel(parent), lookup_(lookup), group_(std::move(group)) {}

int ProxyMembersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(members_.size());
}

QHash<int, QByteArray> ProxyMembersModel::roleNames() const {
    return {{NameRole, "name"},           {TypeRole, "type"},         {DescRole, "desc"},
            {DelayRole, "delay"},         {SelectedRole, "selected"}, {FixedRole, "fixed"},
            {GroupTypeRole, "groupType"}, {TestUrlRole, "testUrl"}};
}

QVariant ProxyMembersModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Proxy& proxy = members_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
            return fromStd(proxy.name);
        case TypeRole:
            return fromStd(proxy.type);
        case DescRole:
            return fromStd(lookup_.desc(proxy));
        case DelayRole: {
            const auto value = lookup_.delay(proxy.name, testUrl_);
            return value ? QVariant(static_cast<qint64>(*value)) : QVariant();
        }
        case SelectedRole:
            return lookup_.selectedName(group_) == proxy.name;
        case FixedRole:
            return isComputedSelected(type_) && lookup_.fixedName(group_) == proxy.name;
        case GroupTypeRole:
            return typeText(type_);
        case TestUrlRole:
            return optionalText(testUrl_);
        default:
            return {};
    }
}

// Takes over the group's type, test URL and members. The type and URL apply to the whole model and
// are not part of a member row, so the row comparison cannot notice them and metaChanged tracks
// them apart.
void ProxyMembersModel::setGroup(GroupType type, const std::optional<std::string>& testUrl,
                                 const std::vector<Proxy>& members) {
    const bool metaChanged = type != type_ || testUrl != testUrl_;
    if (!metaChanged && members == members_) return;
    // Set before the rows are synced, so a view that reads a row during the signals already gets
    // the new type and URL.
    type_ = type;
    testUrl_ = testUrl;
    const int before = count();
    proxies::syncRows(
        members_, members, [](const Proxy& proxy) { return proxy.name; },
        [](const Proxy& a, const Proxy& b) { return a == b; },
        rowSignals([this](int row) { emit dataChanged(index(row), index(row)); }));
    // An empty role list means every role. The URL affects the delay and the type affects the
    // fixed mark, so rows whose proxy is unchanged need reading again as well.
    if (metaChanged) allChanged(count(), {});
    if (before != count()) emit countChanged();
}

void ProxyMembersModel::delaysChanged(const ChangedNames& names) {
    for (std::size_t i = 0; i < members_.size(); ++i) {
        // Delays are matched under the resolved name: a member that resolves to B is signalled
        // when names contains B, even though its own name is not in the set.
        if (names.count(lookup_.resolved(members_[i].name).proxyName)) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {DelayRole});
        }
    }
}

void ProxyMembersModel::selectionsChanged() {
    // The description and the delay are included because both are computed from the selections,
    // not just the two marks.
    allChanged(count(), {SelectedRole, FixedRole, DescRole, DelayRole});
}

// ---------------------------------------------------------------------------
// ProxyListRowsModel

ProxyListRowsModel::ProxyListRowsModel(const ProxiesLookup& lookup, QObject* parent)
    : SyncedListModel(parent), lookup_(lookup) {}

int ProxyListRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ProxyListRowsModel::roleNames() const {
    return {{HeaderRole, "header"},       {GroupNameRole, "groupName"},   {GroupTypeRole, "groupType"},
            {GroupIconRole, "groupIcon"}, {UnfoldedRole, "unfolded"},     {SelectedNameRole, "selectedName"},
            {CardsRole, "cards"},         {GroupIndexRole, "groupIndex"}, {FirstRole, "first"}};
}

QVariant ProxyListRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case HeaderRole:
            return row.header;
        case GroupNameRole:
            return fromStd(row.group);
        case GroupTypeRole:
            return typeText(row.type);
        case GroupIconRole:
            return fromStd(row.icon);
        case UnfoldedRole:
            return row.unfolded;
        case SelectedNameRole:
            return optionalText(lookup_.selectedName(row.group));
        // The cards are built anew on each read, since their marks, delays and descriptions are
        // not kept in the row. One signal for this role therefore refreshes the whole strip of
        // cards.
        case CardsRole: {
            QVariantList cards;
            cards.reserve(static_cast<qsizetype>(row.members.size()));
            for (const Proxy& proxy : row.members)
                cards.append(lookup_.card(row.group, row.type, proxy, row.testUrl));
            return cards;
        }
        case GroupIndexRole:
            return row.groupIndex;
        case FirstRole:
            return row.first;
        default:
            return {};
    }
}

// Flattens the groups into one list: a header row per group, followed, when it is unfolded, by
// rows of up to columns cards. With 7 members and 3 columns the card rows start at 0, 3 and 6 and
// hold 3, 3 and 1 cards, the same count that rowsFor gives, so the computed offsets fit these
// rows.
std::vector<ProxyListRowsModel::Row> ProxyListRowsModel::rowsOf(
    const std::vector<ProxyGroupsModel::Row>& groups, const std::function<bool(const std::string&)>& unfolded,
    int columns) {
    std::vector<Row> rows;
    // At least 1, because a step of 0 would keep the inner loop from ending.
    const std::size_t step = static_cast<std::size_t>(std::max(1, columns));
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const auto& group = groups[g];
        Row header;
        header.group = group.name;
        header.groupIndex = static_cast<int>(g);
        header.type = group.type;
        header.icon = group.icon;
        header.testUrl = group.testUrl;
        header.unfolded = unfolded(group.name);
        rows.push_back(header);
        if (!header.unfolded) continue;
        for (std::size_t first = 0; first < group.members.size(); first += step) {
            // Starts as a copy of the header, so a card row carries the group's name, type, icon
            // and test URL and can answer its roles without looking up the header.
            Row cards = header;
            cards.header = false;
            cards.first = static_cast<int>(first);
            // The last row may be short, so its end is held to the member count.
            const std::size_t end = std::min(group.members.size(), first + step);
            cards.members.assign(group.members.begin() + static_cast<std::ptrdiff_t>(first),
                                 group.members.begin() + static_cast<std::ptrdiff_t>(end));
            rows.push_back(std::move(cards));
        }
    }
    return rows;
}

void ProxyListRowsModel::setRows(std::vector<Row> rows) {
    const int before = count();
    proxies::syncRows(
        rows_, std::move(rows),
        [](const Row& row) {
            // The leading h or r keeps a header apart from the card rows of its group, and the
            // control character separates the parts. Card rows are keyed by their first member's
            // index: going from 3 to 4 columns with 7 members turns the keys 0, 3, 6 into 0, 4, so
            // the first card row keeps its key while its cards change.
            return row.header ? "h\x1f" + row.group
                              : "r\x1f" + row.group + "\x1f" + std::to_string(row.first);
        },
        [](const Row& a, const Row& b) { return a == b; },
        rowSignals([this](int row) { emit dataChanged(index(row), index(row)); }));
    if (before != count()) emit countChanged();
}

void ProxyListRowsModel::delaysChanged(const ChangedNames& names) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Row& row = rows_[i];
        // One affected card is enough to signal the row. Header rows have no members, so any_of is
        // false for them and they are passed over.
        const bool shows = std::any_of(row.members.begin(), row.members.end(), [&](const Proxy& proxy) {
            return names.count(lookup_.resolved(proxy.name).proxyName) > 0;
        });
        if (shows) {
            const QModelIndex at = index(static_cast<int>(i));
            emit dataChanged(at, at, {CardsRole});
        }
    }
}

// Headers show the selected name and card rows show the marks, so both roles go out for the whole
// list.
void ProxyListRowsModel::selectionsChanged() { allChanged(count(), {SelectedNameRole, CardsRole}); }

// Gives the position in the flattened list, which counts card rows too and so differs from the
// group's index once a group above is unfolded; -1 when no header has the name.
int ProxyListRowsModel::headerRow(const QString& group) const {
    const std::string name = group.toStdString();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].header && rows_[i].group == name) return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------
// ProxyTabPagesModel

int ProxyTabPagesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QHash<int, QByteArray> ProxyTabPagesModel::roleNames() const {
    return {{NameRole, "name"}, {CurrentRole, "current"}};
}

QVariant ProxyTabPagesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case NameRole:
            return fromStd(row.name);
        case CurrentRole:
            return row.current;
        default:
            return {};
    }
}

// Keeps the current page and its direct neighbours live. With pages A to E and current 2, the live
// ones are B, C and D; moving to 3 makes them C, D and E, and B stays behind them as not current
// until the drop. A current outside the names leaves no live page, so the pages shown so far are
// all on their way out.
void ProxyTabPagesModel::setPages(const std::vector<std::string>& names, int current) {
    std::vector<Row> next;
    const int count = static_cast<int>(names.size());
    if (current >= 0 && current < count) {
        for (int i = std::max(0, current - 1); i <= std::min(count - 1, current + 1); ++i)
            next.push_back(Row{names[static_cast<std::size_t>(i)], i == current});
    }
    live_ = std::move(next);
    // The pages leaving stay after the live ones (a move keeps a page), hidden.
    std::vector<Row> shown = live_;
    for (const Row& row : rows_) {
        const bool live =
            std::any_of(live_.begin(), live_.end(), [&](const Row& page) { return page.name == row.name; });
        if (!live) shown.push_back(Row{row.name, false});
    }
    // shown begins as a copy of live_, so being longer means that at least one old page was added.
    const bool leaving = shown.size() > live_.size();
    sync(shown);
    if (leaving) dropAfterFrame();
}

void ProxyTabPagesModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    emit viewChanged();
}

// CurrentRole is enough here: the name is the row key, so a row that persists can differ only in
// its current mark.
void ProxyTabPagesModel::sync(const std::vector<Row>& next) {
    proxies::syncRows(
        rows_, next, [](const Row& row) { return row.name; },
        [](const Row& a, const Row& b) { return a == b; },
        rowSignals([this](int row) { emit dataChanged(index(row), index(row), {CurrentRole}); }));
}

// Removes the pages that are no longer live, after the next frame of view_ if that can be
// arranged. The callback reads live_ when it runs, not when it was requested, so several quick tab
// changes end in one drop to the latest pages.
void ProxyTabPagesModel::dropAfterFrame() {
    if (dropping_) return;  // the drop already waiting takes the newest live pages
    dropping_ = afterFrame(view_, this, [this] {
        // Cleared before the sync, so a later setPages can request a new drop.
        dropping_ = false;
        sync(live_);
    });
    // False means that no callback is waiting, so the pages are dropped at once; otherwise they
    // would stay in the model.
    if (!dropping_) sync(live_);
}

}  // namespace brisel
