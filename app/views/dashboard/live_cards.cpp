/*
 * Provides the state behind the dashboard's live cards: the start button, the core status, the
 * memory figure, and the traffic, mode and address cards. Apart from memory, which is polled,
 * values come from cells in the shared container, and their change signals are passed on as the
 * models' own. Without a container the getters return neutral defaults and the container's actions
 * do nothing. User actions start asynchronous work, and its effects come back through the cells or
 * the next poll, not as return values.
 */
#include "app/views/dashboard/live_cards.h"

#include "app/common/service_slot.h"
#include "app/core/core_controller.h"
#include "app/core/core_read.h"
#include "app/enum/enum_support.h"
#include "app/l10n/app_localizations.h"
#include "app/providers/actions/common_action.h"
#include "app/providers/actions/core_action.h"
#include "app/providers/actions/setup_action.h"
#include "app/providers/actions/system_action.h"
#include "app/providers/network_detection.h"
#include "app/store/global_state.h"
#include "app/views/dashboard/dashboard_layout.h"

#include <QPointF>

namespace brisel {

namespace {

// Null until the global state exists and has a container. The models take that null as it is, so
// each use of the container has to test it.
StateContainer* globalContainer() {
    GlobalState* state = ServiceSlot<GlobalState>::get();
    return state != nullptr && state->hasContainer() ? &state->container() : nullptr;
}

QString text(const std::string& value) { return QString::fromStdString(value); }

// An exception_ptr cannot be inspected directly; rethrowing it is the way to reach the message.
// Something thrown that is not a std::exception gets a fixed text.
QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

template <class E>
QString nameText(E value) {
    const std::string_view name = enumName(value);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

}  // namespace

// ---- start button

StartButtonModel::StartButtonModel(QObject* parent) : StartButtonModel(globalContainer(), parent) {}

StartButtonModel::StartButtonModel(StateContainer* container, QObject* parent)
    : QObject(parent), container_(container) {
    if (container_ == nullptr) return;
    // The starting state is taken before any signal is connected. A model created while running
    // starts expanded with the current time, otherwise it starts collapsed.
    displayed_ = container_->transient().runTime.value();
    collapsed_ = !running();
    // The run time has its own slot because a stop must not clear the label at once. The other
    // three cells only need the getters read again.
    connect(&container_->transient().runTime, &CellBase::changed, this, &StartButtonModel::takeRunTime);
    connect(&container_->profiles(), &CellBase::changed, this, &StartButtonModel::changed);
    connect(&container_->setupState().isStart, &CellBase::changed, this, &StartButtonModel::changed);
    connect(&container_->setupState().suspend, &CellBase::changed, this, &StartButtonModel::changed);
}

bool StartButtonModel::available() const {
    return container_ != nullptr && !container_->profiles().value().empty();
}
bool StartButtonModel::running() const {
    return container_ != nullptr && container_->setupState().isStart.value();
}
bool StartButtonModel::suspended() const {
    return container_ != nullptr && container_->setupState().suspend.value();
}
QString StartButtonModel::runTimeText() const { return brisel::runTimeText(displayed_); }
// 360,000,000 ms is 100 hours, the point where the hours need a third digit: 99:59:59 is
// 359,999,000 ms and still below it.
bool StartButtonModel::hundreds() const { return displayed_.value_or(0) >= 360'000'000; }

void StartButtonModel::takeRunTime() {
    const auto next = container_->transient().runTime.value();
    if (next == displayed_) return;
    // A stop keeps the last time on the label until the button has collapsed.
    if (!next && !collapsed_) return;
    displayed_ = next;
    emit changed();
}

void StartButtonModel::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    // Catches up with a value that takeRunTime() held back: after a stop the cell is already
    // empty, and the label drops the old time only now.
    if (collapsed_ && container_ != nullptr) {
        displayed_ = container_->transient().runTime.value();
    }
    emit changed();
}

void StartButtonModel::toggle() {
    if (container_ == nullptr) return;
    futureOf(container_->commonAction().toggleRunning());
}

// ---- core status

CoreStatusModel::CoreStatusModel(QObject* parent) : CoreStatusModel(globalContainer(), Hooks{}, parent) {}

CoreStatusModel::CoreStatusModel(StateContainer* container, Hooks hooks, QObject* parent)
    : QObject(parent), container_(container), hooks_(std::move(hooks)) {
    // A single-shot timer keeps "connecting" on show for a minimum time. Its end signals too,
    // because the shown status may then change although the cell did not.
    hold_.setSingleShot(true);
    hold_.setInterval(hooks_.hold);
    connect(&hold_, &QTimer::timeout, this, &CoreStatusModel::statusChanged);
    if (container_ == nullptr) return;
    if (!hooks_.restart) {
        // Captures the container and not this, so a copy of the hook still works after the model
        // is gone. A hook passed in by the caller is kept.
        hooks_.restart = [container = container_] { return container->coreAction().restartCore(); };
    }
    last_ = container_->transient().coreStatus.value();
    connect(&container_->transient().coreStatus, &CellBase::changed, this, &CoreStatusModel::onStatus);
}

void CoreStatusModel::onStatus() {
    last_ = container_->transient().coreStatus.value();
    // A disconnect ends the hold and shows at once. A repeated connecting does not restart a
    // running hold. A connected that arrives during the hold is only stored in last_ and appears
    // when the timer ends.
    if (last_ == CoreStatus::disconnected) {
        hold_.stop();
    } else if (last_ == CoreStatus::connecting && !hold_.isActive()) {
        hold_.start();
    }
    emit statusChanged();
}

CoreStatus CoreStatusModel::shownStatus() const { return hold_.isActive() ? CoreStatus::connecting : last_; }

QString CoreStatusModel::status() const { return nameText(shownStatus()); }

void CoreStatusModel::press() { futureOf(handlePress()); }

QCoro::Task<void> CoreStatusModel::handlePress() {
    // Ignored while the button shows connecting, even if the core has already connected behind the
    // hold. The cell is then checked as well, for a connecting that outlasts the hold.
    if (hold_.isActive() || container_ == nullptr) co_return;
    const CoreStatus status = container_->transient().coreStatus.value();
    if (status == CoreStatus::connecting) co_return;
    QPointer<CoreStatusModel> self(this);
    // The container's dialog and notice: the global state's own in the
    // client.
    const ActionHooks& actions = container_->actionHooks();
    // Copied because both are used across or after an await, when the container's hooks may have
    // been replaced.
    const auto showMessage = actions.showMessage;
    const auto notify = actions.notify;
    // Without a dialog nobody can confirm, so there is no restart.
    if (!showMessage) co_return;
    MessageRequest request;
    request.title = AppLocalizations::lookup(QStringLiteral("tip"));
    // A connected core gets the forced-restart wording, since confirming will interrupt it; the
    // other case gets the plain one.
    request.message =
        AppLocalizations::lookup(status == CoreStatus::connected ? QStringLiteral("forceRestartCoreTip")
                                                                 : QStringLiteral("restartCoreTip"));
    request.confirmText = AppLocalizations::lookup(QStringLiteral("confirm"));
    request.cancelText = AppLocalizations::lookup(QStringLiteral("cancel"));
    auto asking = showMessage(std::move(request));
    const DialogChoice answer = co_await asking;
    // The model may have been destroyed while the dialog was open, so it is tested before hooks_
    // is read. A dismissed dialog counts as a refusal.
    if (!self || answer != DialogChoice::confirmed) co_return;
    // Copied into the coroutine frame, so the callable outlives the model during the restart. From
    // here on no member is used.
    auto restart = hooks_.restart;
    try {
        co_await restart();
    } catch (...) {
        if (notify) notify(errorText(std::current_exception()));
    }
}

// ---- memory

MemoryModel::MemoryModel(QObject* parent) : MemoryModel(globalContainer(), Hooks{}, parent) {}

namespace {
// One figure shared by every memory card.
struct MemoryFigure {
    static MemoryFigure& instance() {
        // Created on first use and kept for the whole process, so a card made later starts from
        // the last polled figure and not from zero.
        static MemoryFigure figure;
        return figure;
    }
    std::int64_t value = 0;
};
}  // namespace

// The own-process figure is filled in only while the shared value is still 0, so creating a
// further card does not overwrite a polled total.
MemoryModel::MemoryModel(StateContainer* container, Hooks hooks, QObject* parent)
    : QObject(parent),
      container_(container),
      hooks_(hooks),
      polling_(QStringLiteral("MemoryInfo"), hooks.interval,
               [this](ActivePolling::IsCurrent isCurrent) { return poll(std::move(isCurrent)); }) {
    // Until the first poll, at least this process's own figure.
    if (MemoryFigure::instance().value == 0) MemoryFigure::instance().value = residentBytes();
}

// The poll callback captures this and must not be called once the members start to go.
MemoryModel::~MemoryModel() { polling_.dispose(); }

CoreController* MemoryModel::core() const {
    return hooks_.core != nullptr ? hooks_.core : ServiceSlot<CoreController>::get();
}

double MemoryModel::bytes() const { return static_cast<double>(MemoryFigure::instance().value); }
// Value and unit are both derived from the same byte count, so the number and its unit match when
// read together.
QString MemoryModel::value() const { return text(TrafficShow::fromBytes(bytes()).value); }
QString MemoryModel::unit() const { return text(TrafficShow::fromBytes(bytes()).unit); }

void MemoryModel::setView(QQuickItem* view) {
    if (view_ == view) return;
    view_ = view;
    if (view != nullptr) polling_.follow(view);
    emit viewChanged();
}

QCoro::Task<std::optional<std::int64_t>> MemoryModel::readTotal() {
    // This process counts in every case, and the core's memory is added when connected: 80 MB here
    // and 40 MB in the core give 120 MB.
    std::int64_t total = residentBytes();
    const bool connected =
        container_ != nullptr && container_->transient().coreStatus.value() == CoreStatus::connected;
    CoreController* controller = core();
    if (!connected || controller == nullptr) co_return total;
    auto reading = controller->getMemory();
    const auto memory = co_await readFromCore(QStringLiteral("updateMemory"), std::move(reading));
    // A failed read gives no total at all. Returning this process's share alone would make the
    // figure drop for one poll and jump back.
    if (!memory) co_return std::nullopt;
    co_return total + *memory;
}

QCoro::Task<> MemoryModel::poll(ActivePolling::IsCurrent isCurrent) {
    QPointer<MemoryModel> self(this);
    const auto total = co_await readTotal();
    // The order matters: self is tested first, as the object may have gone during the read. A
    // failed or outdated read keeps the previous figure and signals nothing.
    if (!self || !total || !isCurrent()) co_return;
    MemoryFigure::instance().value = *total;
    emit bytesChanged();
}

void MemoryModel::collectGarbage() {
    CoreController* controller = core();
    if (controller == nullptr) return;
    // The controller is passed as an argument because the coroutine can outlive the closure, and
    // captures would go with it.
    futureOf([](CoreController* core) -> QCoro::Task<void> {
        try {
            co_await core->requestGc();
        } catch (...) {
            // Nothing to show: the next figure tells.
        }
    }(controller));
}

// ---- traffic, mode, addresses

LiveCardsModel::LiveCardsModel(QObject* parent) : LiveCardsModel(globalContainer(), parent) {}

LiveCardsModel::LiveCardsModel(StateContainer* container, QObject* parent)
    : QObject(parent), container_(container) {
    if (container_ == nullptr) return;
    TransientCells& transient = container_->transient();
    connect(&transient.traffics, &CellBase::changed, this, &LiveCardsModel::trafficChanged);
    connect(&transient.totalTraffic, &CellBase::changed, this, &LiveCardsModel::totalChanged);
    connect(&transient.localIp, &CellBase::changed, this, &LiveCardsModel::localIpChanged);
    // This cell holds the whole patch configuration, so the mode is compared with the last one and
    // other edits raise no modeChanged.
    connect(&container_->settings().patchTandrelConfig, &CellBase::changed, this, [this] {
        const QString now = mode();
        if (now != lastMode_) {
            lastMode_ = now;
            emit modeChanged();
        }
    });
    // Sets the baseline; without it the first unrelated configuration change would be reported as
    // a mode change.
    lastMode_ = mode();
    connect(&container_->networkDetection(), &NetworkDetection::stateChanged, this,
            &LiveCardsModel::detectionChanged);
}

QString LiveCardsModel::speedText() const {
    if (container_ == nullptr) return text(Traffic{}.speedText());
    const auto& samples = *container_->transient().traffics.value();
    // The newest sample is the last one. With none yet, an empty Traffic supplies the text, so the
    // format stays the same.
    return text(samples.empty() ? Traffic{}.speedText() : samples[samples.size() - 1].speedText());
}

QVariantList LiveCardsModel::speedPoints() const {
    // Two zero points lead the curve, so the list has two points even before the first sample.
    QVariantList points{QPointF(0, 0), QPointF(1, 0)};
    if (container_ == nullptr) return points;
    const auto& samples = *container_->transient().traffics.value();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // Samples start at x = 2, after the leading points: three samples take x = 2, 3 and 4.
        points.append(QPointF(static_cast<double>(i + 2), samples[i].speed().toDouble()));
    }
    return points;
}

double LiveCardsModel::upBytes() const {
    return container_ != nullptr ? container_->transient().totalTraffic.value().up.toDouble() : 0;
}
double LiveCardsModel::downBytes() const {
    return container_ != nullptr ? container_->transient().totalTraffic.value().down.toDouble() : 0;
}
QString LiveCardsModel::upValue() const { return text(TrafficShow::fromBytes(upBytes()).value); }
QString LiveCardsModel::upUnit() const { return text(TrafficShow::fromBytes(upBytes()).unit); }
QString LiveCardsModel::downValue() const { return text(TrafficShow::fromBytes(downBytes()).value); }
QString LiveCardsModel::downUnit() const { return text(TrafficShow::fromBytes(downBytes()).unit); }

QString LiveCardsModel::mode() const {
    // Without a container the mode reads "rule", so the card still has a mode to show.
    return container_ != nullptr ? nameText(container_->settings().patchTandrelConfig.value().mode)
                                 : QStringLiteral("rule");
}

void LiveCardsModel::setMode(const QString& mode) {
    if (container_ == nullptr) return;
    const auto value = enumFromName<Mode>(mode.toStdString());
    // A name that matches no mode is ignored. Nothing is signalled here; modeChanged comes from
    // the configuration cell once its mode differs.
    if (!value) return;
    container_->setupAction().changeMode(*value);
}

bool LiveCardsModel::detecting() const {
    return container_ != nullptr && container_->networkDetection().isLoading();
}
QString LiveCardsModel::publicIp() const {
    return container_ != nullptr ? container_->networkDetection().ip() : QString();
}
QString LiveCardsModel::flag() const {
    // Without address information there is no country to show, so the flag is empty and the code
    // is not converted.
    if (container_ == nullptr || !container_->networkDetection().state().ipInfo) return {};
    return countryCodeToEmoji(container_->networkDetection().countryCode());
}

bool LiveCardsModel::localIpLoading() const {
    // Loading means that no value has been stored yet. A stored empty string counts as loaded, and
    // since localIp() returns an empty text in both cases, this getter is what tells them apart.
    return container_ == nullptr || !container_->transient().localIp.value().has_value();
}
QString LiveCardsModel::localIp() const {
    if (container_ == nullptr) return {};
    const auto& address = container_->transient().localIp.value();
    return address ? text(*address) : QString();
}

void LiveCardsModel::refreshLocalIp() {
    if (container_ == nullptr) return;
    // Runs in the background; the card changes only when the localIp cell does.
    futureOf(container_->systemAction().updateLocalIp());
}

}  // namespace brisel
