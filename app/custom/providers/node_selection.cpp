/*
 * Keeps the state of the line selection screen and runs its work: testing delays, refreshing the
 * profile, switching the mode and picking a line by hand or automatically. Operations change a
 * copy of state_ and publish it through setData(). The busy flags and isTogglingAutoSelect_ keep
 * operations from overlapping, a raised testGeneration_ makes a running delay test stop at its
 * next check, and the alive_ flag tells a resumed coroutine whether the object still exists.
 * Groups are read from the ports again whenever they are needed, since a refresh can replace them.
 */
#include "app/custom/providers/node_selection.h"

#include "app/custom/providers/profile_sync.h"
#include "app/custom/utils/node_auto_select.h"
#include "app/custom/utils/node_rules.h"
#include "app/models/settings.h"

#include <QDebug>
#include <QTimer>

#include <exception>

namespace brisel {

namespace {

std::vector<std::string> memberNames(const Group& group) {
    std::vector<std::string> out;
    out.reserve(group.all.size());
    for (const auto& proxy : group.all) {
        out.push_back(proxy.name);
    }
    return out;
}

}  // namespace

NodeSelection::NodeSelection(PortsRef ports, AutoSelectMode& autoSelect, bool initialTest, QObject* parent)
    : QObject(parent), ports_(std::move(ports)), autoSelect_(autoSelect), random_(std::random_device{}()) {
    // Follows changes of the switch made elsewhere as well as this object's own calls to
    // setAutoSelect(). The comparison avoids publishing a value the state already has.
    connect(&autoSelect_, &AutoSelectMode::enabledChanged, this, [this](bool enabled) {
        if (enabled != state_.isAutoSelect) {
            NodeSelectionState next = state_;
            next.isAutoSelect = enabled;
            setData(std::move(next));
        }
    });
    const Group group = latestProxyGroup();
    const auto selectedMap = currentSelectedMap(*ports_);
    std::string selected;
    // The user's stored choice wins over the line the group reports as current; a name that may
    // not be selected counts as no selection.
    if (const std::string* chosen = selectedMap.find(group.name)) {
        selected = *chosen;
    } else if (group.now) {
        selected = *group.now;
    }
    if (!AppUtil::isSelectableNodeName(selected)) {
        selected.clear();
    }
    NodeSelectionState initial;
    initial.delayMap = readCachedDelays(group);
    initial.displayDelayMap = buildDisplayDelayMap(initial.delayMap);
    // Cached delays count as a finished test, so turning on automatic selection can use them
    // without measuring first.
    initial.isSpeedTestDone = !initial.delayMap.empty();
    initial.isAutoSelect = autoSelect_.enabled();
    initial.selectedProxyName = selected;
    initial.proxyNames = memberNames(group);
    state_ = std::move(initial);
    if (initialTest && !initialTestScheduled_) {
        initialTestScheduled_ = true;
        // Delayed to the next turn of the event loop, so that whoever makes the notifier can
        // connect to its signals first. The flags are checked again because another operation may
        // have started by then.
        QTimer::singleShot(0, this, [this] {
            if (!state_.isDelayTesting && !state_.isRefreshing && !isTogglingAutoSelect_) {
                startDelayTest();
            }
        });
    }
}

NodeSelection::~NodeSelection() { *alive_ = false; }

void NodeSelection::setData(NodeSelectionState next) {
    // An unchanged state is dropped here, so callers can publish freely without raising needless
    // stateChanged signals.
    if (!isAlive() || next == state_) {
        return;
    }
    state_ = std::move(next);
    emit stateChanged();
}

void NodeSelection::emitMessage(const char* text) {
    if (isAlive()) {
        emit showMessage(QString::fromUtf8(text));
    }
}

// Tries the group resolved for the user, then one with the default name, then the first in the
// list. With no groups at all it returns an empty selector group, so callers get a usable value
// but must expect it to have no members.
Group NodeSelection::latestProxyGroup() const {
    const auto groups = ports_->groups();
    if (auto group =
            AppUtil::resolveDefaultProxyGroup(groups, ports_->userInfo ? ports_->userInfo() : std::nullopt)) {
        return *group;
    }
    for (const auto& group : groups) {
        if (group.name == AppUtil::defaultGroupName()) {
            return group;
        }
    }
    if (!groups.empty()) {
        return groups.front();
    }
    Group placeholder;
    placeholder.type = GroupType::Selector;
    placeholder.name = AppUtil::defaultGroupName();
    return placeholder;
}

// Only the visible members, whereas proxyNames in the state lists every member of the group.
std::vector<Proxy> NodeSelection::filteredNodes() const {
    return NodeAutoSelect::visibleMembers(latestProxyGroup());
}

QStringList NodeSelection::nodeNames() const {
    QStringList out;
    for (const auto& proxy : filteredNodes()) {
        out << QString::fromStdString(proxy.name);
    }
    return out;
}

QString NodeSelection::flagAsset(const QString& name) const {
    return QString::fromStdString(NodeCountryHelper::getFlagAsset(name.toStdString()));
}

// Delays are stored per test address. Those for the group's own address, or for the default one if
// it has none, are used alone when they hold anything; otherwise the other addresses fill in. For
// example, with line A at 0 under the group's address and at 80 and then 95 under two others, the
// result is 80: the 0 is skipped and the first value found stays.
OrderedMap<std::string, std::int64_t> NodeSelection::readCachedDelays(const Group& group) const {
    OrderedMap<std::string, std::int64_t> out;
    const DelayMap cell = ports_->delayData ? ports_->delayData() : DelayMap{};
    if (cell.empty()) {
        return out;
    }
    const auto visible = NodeAutoSelect::visibleMembers(group);
    const auto copyFrom = [&](const OrderedMap<std::string, std::optional<std::int64_t>>& inner) {
        for (const auto& proxy : visible) {
            if (out.contains(proxy.name)) {
                continue;
            }
            // No value and 0 both mean nothing to show, while a negative result is copied, as it
            // records a failed measurement.
            if (const auto* value = inner.find(proxy.name); value && *value && **value != 0) {
                out.set(proxy.name, **value);
            }
        }
    };
    const std::string url =
        group.testUrl && !group.testUrl->empty() ? *group.testUrl : std::string(kDefaultTestUrl);
    if (const auto* inner = cell.find(url)) {
        copyFrom(*inner);
    }
    if (!out.empty()) {
        return out;
    }
    for (const auto& [otherUrl, inner] : cell) {
        copyFrom(inner);
    }
    return out;
}

// The displayed number is not the measurement: anything from 1 to 32766 becomes a random value
// from 20 to 120, and the rest becomes -1. A measured 350 may show as 64, while 0 and 32767 both
// show as -1. Selection works on the measured values in delayMap.
std::int64_t NodeSelection::displayValue(std::int64_t measured) {
    if (measured < 1 || measured > 32766) {
        return -1;
    }
    return std::uniform_int_distribution<std::int64_t>(20, 120)(random_);
}

// Each call draws new random numbers, so the result is stored in the state; building it on every
// read would make the figures jump.
OrderedMap<std::string, std::int64_t> NodeSelection::buildDisplayDelayMap(
    const OrderedMap<std::string, std::int64_t>& delays) {
    OrderedMap<std::string, std::int64_t> out;
    for (const auto& [name, value] : delays) {
        out.set(name, displayValue(value));
    }
    return out;
}

QCoro::Task<NodeSelectionState> NodeSelection::runDelayTestInternal(NodeSelectionState base) {
    // Taking a new number also ends an earlier run that is still waiting, as its own number no
    // longer matches.
    const std::uint64_t generation = ++testGeneration_;
    auto alive = alive_;
    const Group group = latestProxyGroup();
    const std::string testUrl = group.testUrl.value_or(std::string());
    const auto visible = NodeAutoSelect::visibleMembers(group);
    auto delays = base.delayMap;
    auto display = base.displayDelayMap;
    // The alive flag must be tested first, because testGeneration_ belongs to an object that may
    // be gone.
    const auto current = [&] { return *alive && testGeneration_ == generation; };
    // The result of an interrupted run keeps the batches finished so far. It starts from the live
    // state if that can still be read, and otherwise from the caller's copy.
    const auto stopped = [&] {
        NodeSelectionState out = *alive ? state_ : base;
        out.isRefreshing = base.isRefreshing;
        out.isDelayTesting = false;
        out.delayMap = delays;
        out.displayDelayMap = display;
        return out;
    };
    for (const auto& slice : NodeAutoSelect::batch(visible)) {
        if (!current()) {
            co_return stopped();
        }
        // QCoro tasks start when created, so the whole batch is under way before the first wait.
        // Awaiting them in order keeps values[i] matched to slice[i].
        std::vector<QCoro::Task<std::optional<std::int64_t>>> running;
        running.reserve(slice.size());
        for (const auto& proxy : slice) {
            running.push_back(NodeAutoSelect::getProxyDelay(ports_, proxy, testUrl));
        }
        std::vector<std::int64_t> values;
        values.reserve(slice.size());
        for (auto& task : running) {
            // A line without a result is stored as -1, which displayValue() also shows as -1.
            values.push_back((co_await std::move(task)).value_or(-1));
        }
        // Checked again after the waits: a run overtaken meanwhile discards this batch instead of
        // writing over newer state.
        if (!current()) {
            co_return stopped();
        }
        for (std::size_t i = 0; i < slice.size(); ++i) {
            delays.set(slice[i].name, values[i]);
            display.set(slice[i].name, displayValue(values[i]));
        }
        // Starts from the live state, not from `base`, so a selection or switch changed during the
        // wait is kept.
        NodeSelectionState next = state_;
        next.isRefreshing = base.isRefreshing;
        next.isDelayTesting = true;
        next.isSpeedTestDone = false;
        next.proxyNames = memberNames(group);
        next.delayMap = delays;
        next.displayDelayMap = display;
        setData(std::move(next));
    }
    NodeSelectionState done = state_;
    done.isRefreshing = base.isRefreshing;
    done.isDelayTesting = false;
    // A listener of the last setData() may have started something that overtakes this run, in
    // which case it does not count as finished.
    done.isSpeedTestDone = testGeneration_ == generation;
    done.proxyNames = memberNames(group);
    done.delayMap = delays;
    done.displayDelayMap = display;
    co_return done;
}

QCoro::Task<void> NodeSelection::delayTest(bool showMessage) {
    if (state_.isDelayTesting) {
        emitMessage(kStillTesting);
        co_return;
    }
    if (state_.isRefreshing || isTogglingAutoSelect_) {
        emitMessage(kUpdating);
        co_return;
    }
    NodeSelectionState start = state_;
    start.isDelayTesting = true;
    start.isSpeedTestDone = false;
    // Published before the first wait, so a second call already finds the test running and is
    // refused.
    setData(start);
    if (showMessage) {
        emitMessage(kTesting);
    }
    auto alive = alive_;
    try {
        const NodeSelectionState result = co_await runDelayTestInternal(start);
        if (!*alive) {
            co_return;
        }
        // Only the test's own fields are copied over. selectNode() is allowed during a test, and
        // taking the whole result could bring back an older selection.
        NodeSelectionState next = state_;
        next.isDelayTesting = false;
        next.isSpeedTestDone = result.isSpeedTestDone;
        next.proxyNames = result.proxyNames;
        next.delayMap = result.delayMap;
        next.displayDelayMap = result.displayDelayMap;
        setData(std::move(next));
        if (showMessage) {
            emitMessage(kTested);
        }
    } catch (const std::exception& e) {
        if (!*alive) {
            co_return;
        }
        qWarning().noquote() << "delay test failed:" << e.what();
        NodeSelectionState next = state_;
        next.isDelayTesting = false;
        setData(std::move(next));
    }
}

QCoro::Task<void> NodeSelection::refreshNodes() {
    if (state_.isRefreshing || state_.isDelayTesting || isTogglingAutoSelect_) {
        co_return;
    }
    const auto profile = ports_->currentProfile();
    if (!profile) {
        emitMessage(kNoProfile);
        co_return;
    }
    NodeSelectionState start = state_;
    start.isRefreshing = true;
    start.isSpeedTestDone = false;
    setData(start);
    emitMessage(kRefreshing);
    auto alive = alive_;
    // Kept as a fallback for a refreshed group that does not name its current line.
    const std::string before = state_.selectedProxyName;
    try {
        co_await ProfileSync::importOrUpdate(ports_, profile, profile->url);
        if (!*alive) {
            co_return;
        }
        // Read after the import, because the update may have changed the groups and their members.
        const Group group = latestProxyGroup();
        NodeSelectionState refreshed = state_;
        refreshed.isSpeedTestDone = false;
        refreshed.selectedProxyName = group.now ? *group.now : before;
        refreshed.proxyNames = memberNames(group);
        if (autoSelect_.enabled() && !group.all.empty()) {
            // Blocks picks, tests and further refreshes while the automatic choice is being made
            // for the new list.
            isTogglingAutoSelect_ = true;
            NodeSelectionState busy = refreshed;
            busy.isRefreshing = true;
            setData(busy);
            std::optional<Proxy> picked;
            try {
                picked = co_await NodeAutoSelect::autoSelectNode(ports_, group);
            } catch (...) {
                // The flag is cleared before rethrowing, or later picks and tests would be refused
                // for good. The outer catch then resets the state and shows the message.
                if (*alive) {
                    isTogglingAutoSelect_ = false;
                }
                throw;
            }
            if (!*alive) {
                co_return;
            }
            NodeSelectionState next = refreshed;
            next.isRefreshing = false;
            next.isDelayTesting = false;
            next.isSpeedTestDone = false;
            // If nothing was picked, the line taken from the refreshed group stays selected.
            if (picked) {
                next.selectedProxyName = picked->name;
            }
            setData(std::move(next));
            emitMessage(kRefreshed);
            isTogglingAutoSelect_ = false;
        } else {
            // With the switch off, or with no members, the new list is measured instead. The
            // refresh flag gives way to the test flag, and the test carries the former through its
            // own updates.
            NodeSelectionState testing = refreshed;
            testing.isRefreshing = false;
            testing.isDelayTesting = true;
            setData(testing);
            NodeSelectionState result = co_await runDelayTestInternal(testing);
            if (!*alive) {
                co_return;
            }
            result.isRefreshing = false;
            result.isDelayTesting = false;
            setData(std::move(result));
            emitMessage(kRefreshed);
        }
    } catch (const std::exception& e) {
        if (!*alive) {
            co_return;
        }
        qWarning().noquote() << "refreshing the lines failed:" << e.what();
        NodeSelectionState next = state_;
        next.isRefreshing = false;
        next.isDelayTesting = false;
        setData(std::move(next));
        emitMessage(kRefreshFailed);
    }
}

void NodeSelection::changeProxyMode(Mode mode) {
    if (ports_->mode && mode == ports_->mode()) {
        return;
    }
    // Stops a delay test still running under the old mode.
    ++testGeneration_;
    if (ports_->changeMode) {
        ports_->changeMode(mode);
    }
    // Only rule mode needs its group named here; this happens after the mode change, so the group
    // is looked up with the new mode in force.
    if (mode == Mode::rule && ports_->updateCurrentGroupName) {
        ports_->updateCurrentGroupName(latestProxyGroup().name);
    }
    if (isAlive()) {
        emit showMessage(QStringLiteral("已切换至") +
                         (mode == Mode::global ? QStringLiteral("全局模式") : QStringLiteral("智能模式")));
    }
}

QCoro::Task<void> NodeSelection::selectNode(std::string name) {
    if (isTogglingAutoSelect_) {
        emitMessage(kAutoRunning);
        co_return;
    }
    if (state_.isRefreshing) {
        emitMessage(kRefreshBusy);
        co_return;
    }
    // Ends a running delay test, which is why the state below also clears isDelayTesting.
    ++testGeneration_;
    auto alive = alive_;
    if (autoSelect_.enabled()) {
        // A manual pick turns the automatic mode off first. Nothing is published by this call
        // itself, but the enabledChanged connection from the constructor still updates the state.
        co_await toggleAutoSelectInternal(state_, false, false, false);
        if (!*alive) {
            co_return;
        }
    }
    const Group group = latestProxyGroup();
    // An exception from here goes up to pick(), which logs it; the page then stays open.
    co_await NodeAutoSelect::applyNodeSelection(ports_, group, name);
    if (!*alive) {
        co_return;
    }
    NodeSelectionState next = state_;
    next.isDelayTesting = false;
    next.isAutoSelect = false;
    next.selectedProxyName = name;
    setData(std::move(next));
    emit closePage();
}

QCoro::Task<void> NodeSelection::selectAutoMode() {
    if (isTogglingAutoSelect_) {
        emitMessage(kAutoRunning);
        co_return;
    }
    if (state_.isRefreshing) {
        emitMessage(kRefreshBusy);
        co_return;
    }
    auto alive = alive_;
    if (!autoSelect_.enabled()) {
        const bool ok = co_await toggleAutoSelectInternal(state_, true, true, true);
        if (!ok || !*alive) {
            co_return;
        }
    }
    // Reached with the switch on. A selected name or at least one visible line is enough to close
    // the page; with a blank name and no lines, the switch is turned off again and the user is
    // told.
    QString selected = QString::fromStdString(state_.selectedProxyName).trimmed();
    if (!selected.isEmpty() || !filteredNodes().empty()) {
        emit closePage();
        co_return;
    }
    if (state_.isAutoSelect) {
        autoSelect_.setAutoSelect(false);
        NodeSelectionState next = state_;
        next.isAutoSelect = false;
        setData(std::move(next));
    }
    emitMessage(kNoNode);
}

// Returns the usable line with the lowest measured delay, or none. The strict comparison keeps the
// earlier line on a tie: with usable delays of 80, 50 and 50 the second line wins.
std::optional<std::string> NodeSelection::pickBestFromDelayMap(
    const std::vector<Proxy>& nodes, const OrderedMap<std::string, std::int64_t>& delays) const {
    std::optional<std::string> best;
    std::int64_t bestDelay = 0;
    for (const auto& proxy : nodes) {
        const auto* value = delays.find(proxy.name);
        if (value && NodeAutoSelect::isUsableDelay(*value) && (!best || *value < bestDelay)) {
            best = proxy.name;
            bestDelay = *value;
        }
    }
    return best;
}

// Sets the switch and, if asked, picks a line at once. True means that the switch was applied,
// even if the automatic choice found no line; false means that there were no visible lines or the
// object is gone.
QCoro::Task<bool> NodeSelection::toggleAutoSelectInternal(NodeSelectionState current, bool pickNow,
                                                          bool enabled, bool syncState) {
    autoSelect_.setAutoSelect(enabled);
    if (!isAlive()) {
        co_return false;
    }
    NodeSelectionState next = std::move(current);
    next.isAutoSelect = enabled;
    if (syncState) {
        setData(next);
    }
    // Turning the switch off, or on without picking, needs no group and ends here without waiting.
    if (!(enabled && pickNow)) {
        co_return true;
    }
    const Group group = latestProxyGroup();
    const auto visible = NodeAutoSelect::visibleMembers(group);
    if (visible.empty()) {
        // The switch was already stored as on, so it has to be taken back when there is nothing to
        // choose from.
        autoSelect_.setAutoSelect(false);
        next.isAutoSelect = false;
        setData(next);
        emitMessage(kNoNode);
        co_return false;
    }
    auto alive = alive_;
    // A finished test is reused and saves a new measurement. If none of its delays is usable, the
    // code goes on to a fresh choice below.
    if (state_.isSpeedTestDone) {
        if (const auto best = pickBestFromDelayMap(visible, state_.delayMap)) {
            co_await NodeAutoSelect::applyNodeSelection(ports_, group, *best);
            if (!*alive) {
                co_return false;
            }
            next.selectedProxyName = *best;
            setData(next);
            co_return true;
        }
    }
    // An older test must not publish its results over the choice that starts here.
    ++testGeneration_;
    isTogglingAutoSelect_ = true;
    NodeSelectionState busy = state_;
    busy.isDelayTesting = true;
    busy.isSpeedTestDone = false;
    busy.isAutoSelect = true;
    setData(busy);
    // Shared by the success and the failure path, so neither leaves the screen marked busy. It
    // holds its own reference to the alive flag, as it runs after a wait.
    const auto cleanUp = [this, alive] {
        if (!*alive) {
            return;
        }
        isTogglingAutoSelect_ = false;
        if (state_.isDelayTesting) {
            NodeSelectionState idle = state_;
            idle.isDelayTesting = false;
            setData(std::move(idle));
        }
    };
    std::optional<Proxy> picked;
    try {
        picked = co_await NodeAutoSelect::autoSelectNode(ports_, group);
    } catch (...) {
        cleanUp();
        throw;
    }
    if (!*alive) {
        co_return false;
    }
    next.isDelayTesting = false;
    if (picked) {
        next.selectedProxyName = picked->name;
    }
    setData(next);
    // The test flag is already off in `next`, so on this path mainly the toggle flag is released.
    cleanUp();
    co_return true;
}

void NodeSelection::startDelayTest() {
    // The object is passed as a parameter because the temporary lambda is gone once the coroutine
    // waits. False leaves out the start and end messages; a refusal is still shown, and errors are
    // handled in delayTest().
    [](NodeSelection* self) -> QCoro::Task<void> { co_await self->delayTest(false); }(this);
}

void NodeSelection::startRefresh() {
    [](NodeSelection* self) -> QCoro::Task<void> { co_await self->refreshNodes(); }(this);
}

void NodeSelection::setGlobalMode(bool global) { changeProxyMode(global ? Mode::global : Mode::rule); }

void NodeSelection::pick(const QString& name) {
    // selectNode() lets exceptions out and nobody awaits this task, so they are logged here. The
    // name is converted to its own string, which the coroutine keeps.
    [](NodeSelection* self, std::string name) -> QCoro::Task<void> {
        try {
            co_await self->selectNode(std::move(name));
        } catch (const std::exception& e) {
            qWarning().noquote() << "the pick failed:" << e.what();
        }
    }(this, name.toStdString());
}

void NodeSelection::pickAuto() {
    [](NodeSelection* self) -> QCoro::Task<void> {
        try {
            // Errors from the automatic choice arrive here after toggleAutoSelectInternal() has
            // released its busy flags, so the screen can be used again.
            co_await self->selectAutoMode();
        } catch (const std::exception& e) {
            qWarning().noquote() << "automatic selection failed:" << e.what();
        }
    }(this);
}

}  // namespace brisel
