/*
 * Feeds a list of connections from the core into a row model. Control enters through the poll
 * callback, refresh() or a change of core status; read() fetches the list and has the row changes
 * worked out beside it, and take() installs both. state_ holds the unfiltered list together with
 * the filter, so a filter change can rebuild the rows through applyFilter() without asking the
 * core again. The coroutines may resume after this object is gone, so they test a QPointer before
 * they touch a member.
 */
#include "app/views/connection/connections_view_model.h"

#include "app/common/async/future.h"
#include "app/common/service_slot.h"
#include "app/common/tasks/task.h"
#include "app/core/core_controller.h"
#include "app/core/core_read.h"
#include "app/store/global_state.h"
#include "app/views/connection/tracker_texts.h"

#include <algorithm>

namespace brisel {

namespace {

// Null when there is no global state or it has no container yet. coreConnected() then counts the
// core as connected, so a model without a status cell still shows what it reads.
const Cell<CoreStatus>* globalCoreStatus() {
    GlobalState* state = ServiceSlot<GlobalState>::get();
    if (state == nullptr || !state->hasContainer()) {
        return nullptr;
    }
    return &state->container().transient().coreStatus;
}

}  // namespace

ConnectionsViewModel::ConnectionsViewModel(QObject* parent) : ConnectionsViewModel(Deps{}, parent) {}

ConnectionsViewModel::ConnectionsViewModel(Deps deps, QObject* parent)
    : QObject(parent),
      deps_(deps),
      polling_(QStringLiteral("ConnectionsView"), deps.interval,
               [this](ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); }) {
    if (deps_.coreStatus == nullptr) {
        deps_.coreStatus = globalCoreStatus();
    }
    if (deps_.coreStatus != nullptr) {
        // Clears the rows as soon as the status leaves connected, without waiting for a poll,
        // which may not come while polling is paused.
        connect(deps_.coreStatus, &CellBase::changed, this, [this] {
            if (!coreConnected()) {
                applyList({});
            }
        });
    }
    connect(&polling_, &ActivePolling::pollingChanged, this, &ConnectionsViewModel::pollingChanged);
}

// The poll callback captures this, so polling is ended while the members it uses still exist.
ConnectionsViewModel::~ConnectionsViewModel() { polling_.dispose(); }

CoreController* ConnectionsViewModel::core() const {
    return deps_.core != nullptr ? deps_.core : ServiceSlot<CoreController>::get();
}

bool ConnectionsViewModel::coreConnected() const {
    return deps_.coreStatus == nullptr || deps_.coreStatus->value() == CoreStatus::connected;
}

void ConnectionsViewModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    if (view != nullptr) {
        polling_.follow(view);
    }
    emit viewChanged();
}

QStringList ConnectionsViewModel::keywords() const {
    QStringList out;
    for (const auto& keyword : state_.keywords) out.append(QString::fromStdString(keyword));
    return out;
}

void ConnectionsViewModel::setQuery(const QString& query) {
    // Setting the same text again neither filters nor signals, so a two-way binding settles.
    const std::string next = query.toStdString();
    if (next == state_.query) return;
    state_.query = next;
    applyFilter();
    emit filterChanged();
}

void ConnectionsViewModel::setKeywords(const QStringList& keywords) {
    std::vector<std::string> next;
    for (const auto& keyword : keywords) {
        const std::string k = keyword.toStdString();
        // Duplicates are dropped and the first position is kept: {"a", "b", "a"} becomes {"a",
        // "b"}. The comparison below is sensitive to order, so the same words in another order
        // count as a change.
        if (std::find(next.begin(), next.end(), k) == next.end()) next.push_back(k);
    }
    if (next == state_.keywords) return;
    state_.keywords = std::move(next);
    applyFilter();
    emit filterChanged();
}

void ConnectionsViewModel::addKeyword(const QString& keyword) {
    QStringList next = keywords();
    if (next.contains(keyword)) return;
    next.append(keyword);
    setKeywords(next);
}

void ConnectionsViewModel::removeKeyword(const QString& keyword) {
    QStringList next = keywords();
    next.removeAll(keyword);
    setKeywords(next);
}

void ConnectionsViewModel::applyFilter() { model_.apply(state_.trackerInfos, state_); }

void ConnectionsViewModel::applyList(std::vector<TrackerInfo> list) {
    // After the swap the parameter holds the previous list, and that is what the worker destroys.
    std::swap(state_.trackerInfos, list);
    applyFilter();
    dropOnWorker(std::move(list));
}

void ConnectionsViewModel::take(Read read) {
    // The model judges the prepared steps before the list is swapped. When it refuses them, the
    // filter has to run after the swap so that it works on the new list.
    const bool taken = model_.take(read.update);
    std::swap(state_.trackerInfos, read.list);
    // Steps prepared against rows no longer shown: worked out here instead.
    if (!taken) applyFilter();
    // The list replaced and the rows replaced go on a worker.
    dropOnWorker(std::move(read));
}

QCoro::Task<std::optional<ConnectionsViewModel::Read>> ConnectionsViewModel::read() {
    CoreController* controller = core();
    if (controller == nullptr) co_return std::nullopt;  // no core in this process
    // The filter alone, not the list it holds.
    TrackerInfosState filter;
    filter.query = state_.query;
    filter.keywords = state_.keywords;
    // The callback owns copies of the shown rows, the filter and the time and does not capture
    // this, so changes made here while the read runs cannot reach it. It moves its captures out,
    // so it can run only once.
    auto reading = controller->getConnections(
        [shown = model_.shown(), filter = std::move(filter),
         now = QDateTime::currentDateTimeUtc()](std::vector<TrackerInfo> list) mutable {
            Read read;
            // The steps are prepared from the list before the list is moved into the result.
            read.update = ConnectionsModel::prepare(std::move(shown), list, filter, now);
            read.list = std::move(list);
            return read;
        });
    co_return co_await readFromCore(QStringLiteral("updateConnections"), std::move(reading));
}

QCoro::Task<> ConnectionsViewModel::poll(ActivePolling::IsCurrent isCurrent) {
    QPointer<ConnectionsViewModel> self(this);
    auto read = co_await this->read();
    if (!self) co_return;
    // An outdated poll changes no rows. A failed read while the core is connected keeps the last
    // list; only a lost connection empties it.
    if (isCurrent()) {
        if (read && coreConnected()) {
            take(std::move(*read));
        } else if (!coreConnected()) {
            applyList({});
        }
    }
    // Counted for outdated and failed polls too.
    ++polls_;
    emit polled();
}

QCoro::Task<void> ConnectionsViewModel::refresh() {
    QPointer<ConnectionsViewModel> self(this);
    auto read = co_await this->read();
    if (!self) co_return;
    // Unlike poll(), this neither clears the list nor counts as a poll.
    if (read && coreConnected()) {
        take(std::move(*read));
    }
}

void ConnectionsViewModel::closeConnection(const QString& id) {
    CoreController* controller = core();
    if (controller == nullptr) return;
    QPointer<ConnectionsViewModel> self(this);
    // The lambda captures nothing because its closure dies at the end of this statement while the
    // coroutine goes on. Its parameters live in the coroutine frame instead.
    futureOf(
        [](QPointer<ConnectionsViewModel> self, CoreController* core, std::string id) -> QCoro::Task<void> {
            try {
                co_await core->closeConnection(std::move(id));
            } catch (...) {
                // The next read shows what the core still tracks.
            }
            if (self) co_await self->refresh();
        }(self, controller, id.toStdString()));
}

void ConnectionsViewModel::closeAll() {
    CoreController* controller = core();
    if (controller == nullptr) return;
    futureOf([](CoreController* core) -> QCoro::Task<void> {
        try {
            co_await core->closeConnections();
        } catch (...) {
        }
    }(controller));
    // Started without awaiting the close above, so this read may still list connections that are
    // about to go.
    futureOf(refresh());
}

QVariantList ConnectionsViewModel::details(int row) const {
    // A row without an entry gives an empty list.
    const auto entry = model_.entry(row);
    return entry ? trackerDetailVariant(*entry) : QVariantList{};
}

}  // namespace brisel
