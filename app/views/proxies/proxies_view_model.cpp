/*
 * Ties the state cells to the models and geometry of the proxies page in both layouts, and turns
 * taps, keys and delay tests into actions. Cell changes enter through the connections made in the
 * constructor: new groups flow through shownGroupsChanged into groups_, the member models and
 * rebuildListRows, which also refreshes offsets_, extents_ and the key cursor. Choices go out
 * through the container's actions; no model is changed directly for them. Code that works with
 * indexes relies on extents_ and offsets_ having one entry per row of groups_, in the same order.
 * Delays take a separate path that names the changed proxies.
 */
#include "app/views/proxies/proxies_view_model.h"

#include "app/common/service_slot.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/derived_state.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/proxies/proxies_style_model.h"
#include "app/widgets/after_frame.h"

#include <QQuickItem>
#include <QTimer>
#include <QVariantMap>

namespace brisel {

namespace {

template <BriselEnum E>
QString proxiesEnumName(E value) {
    // The size is passed along because a string_view need not end in a null byte.
    const std::string_view name = enumName(value);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// Per profile and group: the tab pages' scroll positions, kept on the
// transient cells' object so they outlive the page.
const char* const kTabScrollProperty = "proxiesTabScroll";

}  // namespace

ProxiesViewModel::ProxiesViewModel(QObject* parent)
    : ProxiesViewModel(GlobalState::instance().container(), nullptr, parent) {}

// The lookup's sources capture the container by reference and return references into its cells, so
// the container must outlive this object. groups_ and listRows_ keep a reference to lookup_, which
// therefore has to be declared before them. lastDelays_ starts as the present map, so only later
// results count as changes.
ProxiesViewModel::ProxiesViewModel(StateContainer& container, CoreController* core, QObject* parent)
    : QObject(parent),
      container_(container),
      core_(core),
      lookup_(ProxiesLookup::Sources{
          [&container]() -> const std::vector<Group>& { return container.transient().groups.value(); },
          [&container]() -> const SelectedMap& { return container.proxiesState().selectedMap.value(); },
          [&container]() -> const DelayMap& { return container.transient().delayDataSource.value(); },
          [&container](const std::optional<std::string>& given) {
              return realTestUrlOf(given, container.settings().appSetting.value().testUrl);
          }}),
      groups_(lookup_),
      listRows_(lookup_),
      tester_(delayTesterPortsOf(container, core)),
      query_(container.transient().query.watch(QueryTag::proxies)),
      loading_(container.transient().loading.watch(LoadingTag::proxies)),
      lastDelays_(container.transient().delayDataSource.value()) {
    TransientCells& transient = container.transient();
    SettingsCells& settings = container.settings();
    ProxiesStateCells& proxies = container.proxiesState();
    connect(&settings.proxiesStyleSetting, &CellBase::changed, this, [this] {
        // The list layout finds its rows when it is made.
        rebuildListRows();
        emit styleChanged();
        emit geometryChanged();
    });
    connect(&transient.providers, &CellBase::changed, this, &ProxiesViewModel::hasProvidersChanged);
    connect(loading_.get(), &CellBase::changed, this, &ProxiesViewModel::loadingChanged);
    connect(query_.get(), &CellBase::changed, this, &ProxiesViewModel::queryChanged);
    connect(&proxies.proxiesTabState, &CellBase::changed, this, &ProxiesViewModel::shownGroupsChanged);
    connect(&proxies.unfoldSet, &CellBase::changed, this, &ProxiesViewModel::rebuildListRows);
    connect(&proxies.proxiesTabControllerState, &CellBase::changed, this, &ProxiesViewModel::tabNamesChanged);
    connect(&proxies.selectedMap, &CellBase::changed, this, &ProxiesViewModel::selectionsChanged);
    connect(&transient.groups, &CellBase::changed, this, &ProxiesViewModel::selectionsChanged);
    // The lookup takes the app's test URL from this cell, so a change here can alter which delay a
    // card shows.
    connect(&settings.appSetting, &CellBase::changed, this, &ProxiesViewModel::selectionsChanged);
    connect(&transient.delayDataSource, &CellBase::changed, this, &ProxiesViewModel::scheduleDelayDiff);
    // The connections report only later changes, so the present state is taken in by hand.
    // tabNamesChanged calls shownGroupsChanged again, which then returns early because the rows
    // already match.
    shownGroupsChanged();
    tabNamesChanged();
}

// Test coroutines may still be waiting; they hold their own share of this flag and check it before
// touching the object.
ProxiesViewModel::~ProxiesViewModel() { *alive_ = false; }

bool ProxiesViewModel::isTabStyle() const {
    return container_.settings().proxiesStyleSetting.value().type == ProxiesType::tab;
}

bool ProxiesViewModel::hasProviders() const { return !container_.transient().providers.value().empty(); }

// The handle is typed as a base of the cell, so this cast is right only as long as the loading
// cells hold bool.
bool ProxiesViewModel::isLoading() const { return static_cast<Cell<bool>*>(loading_.get())->value(); }

QString ProxiesViewModel::query() const { return QString::fromStdString(query_->value()); }

void ProxiesViewModel::setQuery(const QString& text) { query_->set(text.toStdString()); }

QString ProxiesViewModel::styleType() const {
    return proxiesEnumName(container_.settings().proxiesStyleSetting.value().type);
}
QString ProxiesViewModel::sortType() const {
    return proxiesEnumName(container_.settings().proxiesStyleSetting.value().sortType);
}
QString ProxiesViewModel::layoutName() const {
    return proxiesEnumName(container_.settings().proxiesStyleSetting.value().layout);
}
QString ProxiesViewModel::cardType() const {
    return proxiesEnumName(container_.settings().proxiesStyleSetting.value().cardType);
}
QString ProxiesViewModel::iconStyle() const {
    return proxiesEnumName(container_.settings().proxiesStyleSetting.value().iconStyle);
}

void ProxiesViewModel::setViewWidth(double width) {
    if (width == viewWidth_) return;
    // Taken before the width changes, since columns() is computed from viewWidth_. A resize that
    // keeps the column count changes only the geometry, not the rows.
    const int before = columns();
    viewWidth_ = width;
    emit geometryChanged();
    if (columns() != before) rebuildListRows();
}

int ProxiesViewModel::columns() const {
    return proxies::columnsFor(viewWidth_, container_.settings().proxiesStyleSetting.value().layout);
}

double ProxiesViewModel::itemHeight() const {
    return proxies::itemHeight(container_.settings().proxiesStyleSetting.value().cardType, heights_);
}

double ProxiesViewModel::listHeaderHeight() const { return proxies::listHeaderHeight(heights_); }

void ProxiesViewModel::setTextHeights(double bodyMedium, double bodySmall, double labelSmall,
                                      double titleMedium) {
    const proxies::TextHeights next{bodyMedium, bodySmall, labelSmall, titleMedium};
    if (next == heights_) return;
    heights_ = next;
    emit geometryChanged();
    rebuildListRows();
}

// ---- the shown groups

void ProxiesViewModel::shownGroupsChanged() {
    // The revision is 0 only before the first fill, which must run even when there are no groups
    // to show.
    const std::vector<Group>& shown = container_.proxiesState().proxiesTabState.value().groups;
    // The same cell also carries the current group and the card size.
    if (groupsRevision_ > 0 && groups_.shows(shown)) return;
    // rebuildListRows compares this number instead of the groups themselves. Without the increment
    // it could take its inputs as unchanged and leave extents_ and offsets_ describing the
    // previous rows.
    ++groupsRevision_;
    groups_.setGroups(shown);
    for (auto it = members_.begin(); it != members_.end();) {
        const Group* group = nullptr;
        for (const Group& g : shown) {
            if (g.name == it->first) group = &g;
        }
        if (group) {
            it->second->setGroup(group->type, group->testUrl, group->all);
            ++it;
        } else {
            // QML may still hold it until its page goes.
            it->second.release()->deleteLater();
            // The release above has to come first, or erase would delete the model at once. erase
            // also gives the next iterator, which is why the loop header does not advance.
            it = members_.erase(it);
        }
    }
    rebuildListRows();
}

// Many signals lead here, so the inputs are compared first and an unchanged set costs no rebuild.
// Whatever the rows, offsets or extents come to depend on must also become part of ListInputs, or
// its changes will be ignored.
void ProxiesViewModel::rebuildListRows() {
    const OrderedSet<std::string>& unfolded = container_.proxiesState().unfoldSet.value();
    ListInputs inputs{groupsRevision_,
                      unfolded,
                      columns(),
                      heights_,
                      container_.settings().proxiesStyleSetting.value().cardType,
                      !isTabStyle()};
    if (inputs == listInputs_) return;
    listInputs_ = std::move(inputs);
    const auto isUnfolded = [&unfolded](const std::string& name) { return unfolded.contains(name); };
    // The rows only while the list layout shows: in the tab layout a search
    // key would build a row for every shown card of every group.
    listRows_.setRows(listInputs_.list ? ProxyListRowsModel::rowsOf(groups_.rows(), isUnfolded, columns())
                                       : std::vector<ProxyListRowsModel::Row>{});
    // Filled in both layouts, unlike the list rows, because the cursor below and the offset
    // functions use them.
    std::vector<proxies::GroupExtent> extents;
    extents.reserve(groups_.rows().size());
    for (const auto& row : groups_.rows()) {
        extents.push_back({static_cast<int>(row.members.size()), isUnfolded(row.name)});
    }
    offsets_ = proxies::groupOffsets(extents, columns(), heights_,
                                     container_.settings().proxiesStyleSetting.value().cardType);
    extents_ = std::move(extents);
    // The cursor stays on its group while that is shown, on its header
    // once the group folds.
    const int at = groups_.indexOf(cursor_.group);
    if (at < 0) {
        setCursor({});
    } else {
        const auto& extent = extents_[static_cast<std::size_t>(at)];
        // A folded group shows no members, so the cursor's member becomes -1, the header. With 5
        // members left in an unfolded group, a cursor on member 7 moves to 4, the last one.
        const int shown = extent.unfolded ? extent.members : 0;
        setCursor({cursor_.group, std::min(cursor_.member, shown - 1)});
    }
    ++revision_;
    emit revisionChanged();
}

// Moving to the same place emits nothing, so rebuilds that leave the cursor alone do not disturb
// the view.
void ProxiesViewModel::setCursor(Cursor cursor) {
    if (cursor == cursor_) return;
    cursor_ = std::move(cursor);
    emit listCursorChanged();
}

// The result tells whether the key is an arrow key, not whether the cursor moved: with no groups
// the key still counts as handled.
bool ProxiesViewModel::moveListCursor(int key) {
    proxies::CursorMove move = proxies::CursorMove::down;
    switch (key) {
        case Qt::Key_Up:
            move = proxies::CursorMove::up;
            break;
        case Qt::Key_Down:
            move = proxies::CursorMove::down;
            break;
        case Qt::Key_Left:
            move = proxies::CursorMove::left;
            break;
        case Qt::Key_Right:
            move = proxies::CursorMove::right;
            break;
        default:
            return false;
    }
    if (extents_.empty()) return true;
    const int at = groups_.indexOf(cursor_.group);
    proxies::ListCursor next;
    if (at < 0) {
        // With no cursor yet, the first arrow key only places it, on the header of the group at
        // the current scroll position, whichever arrow it was. The max covers groupAt returning
        // -1.
        next = {std::max(0, groupAt(listScroll_.position)), -1};
    } else {
        next = proxies::moveListCursor(extents_, columns(), {at, cursor_.member}, move);
    }
    setCursor({groups_.rows()[static_cast<std::size_t>(next.group)].name, next.member});
    return true;
}

// Gives the scroll position that brings the cursor into view, or an invalid QVariant when there is
// no cursor or revealTarget returns nothing. It uses the scroll state last given to setListScroll.
QVariant ProxiesViewModel::listCursorReveal() const {
    const int at = groups_.indexOf(cursor_.group);
    if (at < 0) return {};
    const double headerExtent = listHeaderHeight() + proxies::kGap;
    const double top =
        proxies::listCursorTop(offsets_, columns(), {at, cursor_.member}, headerExtent, itemHeight());
    // A member of -1 means the cursor is on the group's header, which has a height of its own.
    const bool header = cursor_.member < 0;
    // The list starts 16 below the view's top edge: that much less of the
    // viewport shows rows.
    proxies::ScrollState scroll = listScroll_;
    // The max keeps a viewport shorter than 16 from becoming negative.
    scroll.viewport = std::max(0.0, scroll.viewport - 16);
    const auto target = proxies::revealTarget(top, header ? headerExtent : itemHeight() + proxies::kGap,
                                              header ? 0 : headerExtent, scroll);
    return target ? QVariant(*target) : QVariant();
}

// False means nothing was chosen: no cursor, the cursor on a header, or a member index past the
// end. The caller can then treat the key differently, for instance on a header.
bool ProxiesViewModel::chooseAtListCursor() {
    const int at = groups_.indexOf(cursor_.group);
    if (at < 0 || cursor_.member < 0) return false;
    const auto& members = groups_.rows()[static_cast<std::size_t>(at)].members;
    if (cursor_.member >= static_cast<int>(members.size())) return false;
    chooseProxy(QString::fromStdString(cursor_.group),
                QString::fromStdString(members[static_cast<std::size_t>(cursor_.member)].name));
    return true;
}

// The pointer leads into the rows of groups_, so use it before those rows change next. Null means
// the group is not shown, while a shown group without members gives an empty vector.
const std::vector<Proxy>* ProxiesViewModel::shownMembers(const std::string& group) const {
    for (const auto& row : groups_.rows()) {
        if (row.name == group) return &row.members;
    }
    return nullptr;
}

// Models are made on first request and then shared by later calls for the same name. An unknown
// name gets an empty model, which shownGroupsChanged fills if the group appears or removes if it
// is still absent at the next change.
ProxyMembersModel* ProxiesViewModel::membersModel(const QString& group) {
    const std::string name = group.toStdString();
    auto at = members_.find(name);
    if (at == members_.end()) {
        // Having a parent keeps a QML engine from claiming the object as its own. The unique_ptr
        // does not clash with it: members_ is destroyed before the QObject base deletes its
        // children, and a deleted child leaves its parent's list.
        auto model = std::make_unique<ProxyMembersModel>(lookup_, name, this);
        for (const auto& row : groups_.rows()) {
            if (row.name == name) model->setGroup(row.type, row.testUrl, row.members);
        }
        at = members_.emplace(name, std::move(model)).first;
    }
    return at->second.get();
}

// ---- tabs

void ProxiesViewModel::tabNamesChanged() {
    // The tab names follow the shown groups: bring the groups' rows up to
    // date first, so that the tabs and the current index never disagree
    // (a tab strip would otherwise point at the old row for a moment and
    // show another group's page).
    shownGroupsChanged();
    const auto& state = container_.proxiesState().proxiesTabControllerState.value();
    // A change of the current group alone never moves the tab.
    if (state.a == tabNames_ && !tabNames_.empty()) return;
    tabNames_ = state.a;
    // The first tab is the fallback when no current group is stored or its name is not among the
    // tabs.
    int index = 0;
    if (state.b) {
        for (std::size_t i = 0; i < tabNames_.size(); ++i) {
            if (tabNames_[i] == *state.b) index = static_cast<int>(i);
        }
    }
    // Announced even for an equal index, since another group may now stand at that place.
    currentTab_ = index;
    emit currentTabChanged();
    tabPages_.setPages(tabNames_, currentTab_);
    // currentTab_ already equals index, so this call only schedules the store of the current
    // group's name.
    if (!tabNames_.empty()) setCurrentTab(index);
}

// Indexes outside the tabs are ignored. For the tab already shown, the pages stay as they are but
// its name is still stored.
void ProxiesViewModel::setCurrentTab(int index) {
    if (index < 0 || index >= static_cast<int>(tabNames_.size())) return;
    if (index != currentTab_) {
        currentTab_ = index;
        tabPages_.setPages(tabNames_, currentTab_);
        emit currentTabChanged();
    }
    // After the frame that shows the tab, and only while the page is there.
    auto store = [this, name = tabNames_[static_cast<std::size_t>(index)]] {
        container_.proxiesAction().updateCurrentGroupName(name);
    };
    if (!afterFrame(tabPages_.view(), this, store)) QTimer::singleShot(0, this, store);
}

// Handles Ctrl+Tab and Ctrl+PageDown for the next tab, Ctrl+Shift+Tab and Ctrl+PageUp for the
// previous one. Other combinations return false, so that the caller can pass them on.
bool ProxiesViewModel::switchTabByKey(int key, int modifiers) {
    // The keypad flag is removed so that PageUp and PageDown on the keypad count as well.
    const auto held = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    if (!(held & Qt::ControlModifier) || (held & (Qt::AltModifier | Qt::MetaModifier))) return false;
    const bool shift = held & Qt::ShiftModifier;
    int step = 0;
    // Qt usually reports Shift+Tab as Key_Backtab, but Key_Tab with Shift held is accepted too.
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) {
        step = -1;
    } else if (key == Qt::Key_Tab) {
        step = 1;
    } else if (key == Qt::Key_PageDown && !shift) {
        step = 1;
    } else if (key == Qt::Key_PageUp && !shift) {
        step = -1;
    } else {
        return false;
    }
    // A negative result means there is no tab to go to; the key still counts as handled.
    const int next = proxies::stepTab(static_cast<int>(tabNames_.size()), currentTab_, step);
    if (next >= 0) setCurrentTab(next);
    return true;
}

QString ProxiesViewModel::currentGroupName() const {
    if (currentTab_ < 0 || currentTab_ >= static_cast<int>(tabNames_.size())) return {};
    return QString::fromStdString(tabNames_[static_cast<std::size_t>(currentTab_)]);
}

// ---- cards

void ProxiesViewModel::chooseProxy(const QString& group, const QString& proxy) {
    const std::string groupName = group.toStdString();
    const std::optional<Group> found = getGroup(container_.transient().groups.value(), groupName);
    // A group the core does not list is treated as a Selector, so the choice is still passed on.
    const GroupType type = found ? found->type : GroupType::Selector;
    if (type == GroupType::LoadBalance || type == GroupType::Relay) {
        const QString text = AppLocalizations::lookup(QStringLiteral("notSelectedTip"));
        emit notice(text);
        if (auto* state = ServiceSlot<GlobalState>::get()) state->showNotifier(text);
        return;
    }
    std::string choice = proxy.toStdString();
    // Choosing the fixed proxy again releases it: with "A" fixed, a tap on "A" sends an empty
    // choice and a tap on "B" sends "B". Types that isComputedSelected rejects send the name each
    // time.
    if (isComputedSelected(type) && lookup_.fixedName(groupName) == choice) choice.clear();
    container_.profilesAction().updateCurrentSelectedMap(groupName, choice);
    container_.proxiesAction().changeProxyDebounce(groupName, choice);
}

// Only the name of the member is filled in. The test URL comes from the core's groups, so the
// group need not be among the shown ones.
void ProxiesViewModel::testProxy(const QString& group, const QString& proxy) {
    const std::string groupName = group.toStdString();
    std::optional<std::string> testUrl;
    if (auto found = getGroup(container_.transient().groups.value(), groupName)) testUrl = found->testUrl;
    Proxy member;
    member.name = proxy.toStdString();
    tester_.proxyDelayTest(std::move(member), testUrl);
}

// False means that a test started here is still running. One flag serves all tabs, so switching
// tabs does not allow a second test. A group that is not shown gives true without testing
// anything.
bool ProxiesViewModel::testCurrentGroup() {
    if (tabTesting_) return false;
    const std::string name = currentGroupName().toStdString();
    const std::vector<Proxy>* members = shownMembers(name);
    if (!members) return true;
    std::optional<std::string> testUrl;
    for (const auto& row : groups_.rows()) {
        if (row.name == name) testUrl = row.testUrl;
    }
    tabTesting_ = true;
    emit tabTestingChanged();
    // The lambda captures nothing and takes its state as parameters, because a coroutine's frame
    // keeps copies of parameters while captures would vanish with the temporary lambda. The object
    // may be gone after co_await, so the flag is read before self is used.
    [](ProxiesViewModel* self, std::shared_ptr<bool> alive, QCoro::Task<void> run) -> QCoro::Task<void> {
        co_await run;
        if (!*alive) co_return;
        self->tabTesting_ = false;
        emit self->tabTestingChanged();
    }(this, alive_, tester_.delayTest(*members, testUrl));
    return true;
}

// Unlike testCurrentGroup, this tracks tests by group name, so several groups can be tested at
// once, and it also returns false for a group that is not shown.
bool ProxiesViewModel::testGroup(const QString& group) {
    const std::string name = group.toStdString();
    if (testingGroups_.count(name)) return false;
    const std::vector<Proxy>* members = shownMembers(name);
    if (!members) return false;
    std::optional<std::string> testUrl;
    for (const auto& row : groups_.rows()) {
        if (row.name == name) testUrl = row.testUrl;
    }
    // Marked before delayTest is called, so that even a test that ends at once clears the mark
    // after it was set.
    testingGroups_.insert(name);
    emit groupTestingChanged(group);
    [](ProxiesViewModel* self, std::shared_ptr<bool> alive, std::string name,
       QCoro::Task<void> run) -> QCoro::Task<void> {
        co_await run;
        if (!*alive) co_return;
        self->testingGroups_.erase(name);
        emit self->groupTestingChanged(QString::fromStdString(name));
    }(this, alive_, name, tester_.delayTest(*members, testUrl));
    return true;
}

bool ProxiesViewModel::groupTesting(const QString& group) const {
    return testingGroups_.count(group.toStdString()) > 0;
}

// ---- the list layout

void ProxiesViewModel::toggleFold(const QString& group) {
    const std::string name = group.toStdString();
    const OrderedSet<std::string>& current = container_.proxiesState().unfoldSet.value();
    OrderedSet<std::string> next;
    for (const std::string& item : current) {
        if (item != name) next.insert(item);
    }
    if (!current.contains(name)) next.insert(name);
    container_.proxiesAction().updateCurrentUnfoldSet(std::move(next));
}

// Only stores the state and emits nothing. The offset, reveal and locate functions work from it,
// so it has to be reported before they are asked.
void ProxiesViewModel::setListScroll(bool laidOut, double position, double maxExtent, double viewport) {
    listScroll_ = proxies::ScrollState{laidOut, position, maxExtent, viewport};
}

double ProxiesViewModel::groupOffset(const QString& group) const {
    return proxies::groupOffset(offsets_, groups_.indexOf(group.toStdString()), listScroll_);
}

QVariant ProxiesViewModel::autoScrollTarget(const QString& group) const {
    const auto target = proxies::autoScrollTarget(groupOffset(group), listHeaderHeight(), listScroll_);
    return target ? QVariant(*target) : QVariant();
}

// The first card is the target when the group is not shown.
double ProxiesViewModel::listLocateTarget(const QString& group) const {
    const std::string name = group.toStdString();
    const std::vector<Proxy>* members = shownMembers(name);
    const int index = members ? proxies::selectedIndex(*members, lookup_.selectedName(name)) : 0;
    return proxies::listLocateTarget(groupOffset(group), columns(), index, itemHeight(), listScroll_);
}

// Finds the last group that starts at or before the position. With offsets 0, 100 and 300,
// position 150 gives 1, position 300 gives 2 and position -5 still gives 0; -1 appears only
// without groups.
int ProxiesViewModel::groupAt(double position) const {
    int found = offsets_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < offsets_.size(); ++i) {
        if (offsets_[i] <= position) found = static_cast<int>(i);
    }
    return found;
}

QVariantMap ProxiesViewModel::pinnedAt(double position) const {
    const int at = groupAt(position);
    if (at < 0) return {};
    const auto& row = groups_.rows()[static_cast<std::size_t>(at)];
    double shift = 0;
    if (static_cast<std::size_t>(at) + 1 < offsets_.size()) {
        const double extent = listHeaderHeight() + proxies::kGap;
        // The next header pushes the pinned one up as it arrives. With an extent of 60 and the
        // next group at 300, position 230 gives 0 and position 260 gives 300 - 260 - 60 = -20. The
        // last group has no successor and stays at 0.
        shift = std::min(0.0, offsets_[static_cast<std::size_t>(at) + 1] - position - extent);
    }
    const auto selected = lookup_.selectedName(row.name);
    const std::string_view type = enumName(row.type);
    return {
        {QStringLiteral("groupName"), QString::fromStdString(row.name)},
        {QStringLiteral("groupType"), QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size()))},
        {QStringLiteral("groupIcon"), QString::fromStdString(row.icon)},
        {QStringLiteral("selectedName"), selected ? QString::fromStdString(*selected) : QString()},
        {QStringLiteral("unfolded"), container_.proxiesState().unfoldSet.value().contains(row.name)},
        {QStringLiteral("shift"), shift}};
}

// ---- the tab layout

QVariant ProxiesViewModel::tabLocateTarget(const QString& group, double maxExtent) const {
    const std::string name = group.toStdString();
    const std::vector<Proxy>* members = shownMembers(name);
    const int index = members ? proxies::selectedIndex(*members, lookup_.selectedName(name)) : 0;
    const auto target = proxies::tabLocateTarget(columns(), index, itemHeight(), maxExtent);
    return target ? QVariant(*target) : QVariant();
}

// For profile 3 and group "G" this is "3_proxiesTabList_G"; without a profile it starts with
// "null". saveTabScroll and tabScroll must build the same key.
std::string ProxiesViewModel::scrollKey(const QString& group) const {
    const auto& profile = container_.setupState().currentProfile.value();
    return (profile ? std::to_string(profile->id) : std::string("null")) + "_proxiesTabList_" +
           group.toStdString();
}

void ProxiesViewModel::startAfterFrame(QQuickItem* item, const QString& property) {
    if (item == nullptr) return;
    // The lambda owns the UTF-8 bytes because setProperty takes a plain char pointer. The item is
    // also the timer's context, so the call is dropped if the item is destroyed first.
    auto start = [item, name = property.toUtf8()] { item->setProperty(name.constData(), true); };
    if (!afterFrame(item, item, start)) QTimer::singleShot(0, item, start);
}

void ProxiesViewModel::saveTabScroll(const QString& group, double position) {
    QObject& holder = container_.transient();
    // property() returns a copy, so the whole map is read, changed and written back; the other
    // pages' positions survive.
    QVariantMap map = holder.property(kTabScrollProperty).toMap();
    map.insert(QString::fromStdString(scrollKey(group)), position);
    holder.setProperty(kTabScrollProperty, map);
}

// A page without a saved position gives 0, its top.
double ProxiesViewModel::tabScroll(const QString& group) const {
    const QObject& holder = container_.transient();
    return holder.property(kTabScrollProperty)
        .toMap()
        .value(QString::fromStdString(scrollKey(group)))
        .toDouble();
}

// ---- selections and delays

void ProxiesViewModel::selectionsChanged() {
    // Comes first: the models read through the lookup, and views that refresh on their signals
    // would otherwise get cached selections from before the change.
    lookup_.dropCaches();
    groups_.selectionsChanged();
    listRows_.selectionsChanged();
    for (auto& [name, model] : members_) model->selectionsChanged();
    // pinnedAt and the locate functions depend on selections but announce nothing themselves; the
    // revision signals that their results may differ.
    ++revision_;
    emit revisionChanged();
}

void ProxiesViewModel::scheduleDelayDiff() {
    if (delayDiffPending_) return;
    delayDiffPending_ = true;
    // A burst of results becomes one pass.
    QTimer::singleShot(0, this, &ProxiesViewModel::diffDelays);
}

// Collects the names whose delay differs between the last seen map and the present one, under
// whatever test URL. With A and B before and an unchanged A and a new C now, the first loop adds C
// and the second adds B, whose result is gone.
void ProxiesViewModel::diffDelays() {
    // Cleared before the work, so a change arriving during this pass schedules another one.
    delayDiffPending_ = false;
    const DelayMap& now = container_.transient().delayDataSource.value();
    ChangedNames changed;
    for (const auto& [url, byName] : now) {
        const auto* before = lastDelays_.find(url);
        for (const auto& [name, value] : byName) {
            const auto* old = before ? before->find(name) : nullptr;
            if (!old || *old != value) changed.insert(name);
        }
    }
    for (const auto& [url, byName] : lastDelays_) {
        const auto* after = now.find(url);
        for (const auto& [name, value] : byName) {
            if (!after || !after->find(name)) changed.insert(name);
        }
    }
    // Replaced before the models are told, so the next pass compares with what they have already
    // been notified of.
    lastDelays_ = now;
    if (changed.empty()) return;
    listRows_.delaysChanged(changed);
    for (auto& [name, model] : members_) model->delaysChanged(changed);
}

}  // namespace brisel
