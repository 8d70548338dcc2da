/*
 * Turns the signals of the start-up and connection notifiers into page text, navigation and
 * dialogs. Each page model wires itself in attach and ignores most events once its page is no
 * longer open. The splash model waits for both attach and start, in either order, before it runs
 * the sequence. The home model keeps no figures of its own making: any signal it listens to leads
 * to refresh, which reads everything again from the flows and announces it with one changed
 * signal.
 */
#include "app/custom/pages/start_page_models.h"

#include "app/custom/models/user_info.h"
#include "app/custom/pages/account_page_rules.h"
#include "app/custom/utils/node_rules.h"
#include "app/state/cell.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QTimer>

namespace brisel {

// ---------------------------------------------------------------------------
// Splash

QString SplashPageModel::message() const {
    if (splash_) return splash_->message();
    return previewMessage_.isEmpty() ? QStringLiteral("初始化中...") : previewMessage_;
}

void SplashPageModel::showPreview(const QVariantMap& preview) {
    previewMessage_ = preview.value(QStringLiteral("phase")).toString();
    emit messageChanged();
}

void SplashPageModel::attach(AccountFlows& flows) {
    splash_ = flows.createSplash(this);
    connect(splash_, &Splash::stateChanged, this, &SplashPageModel::messageChanged);
    connect(splash_, &Splash::navigateToHome, this,
            [this] { later([this] { openAlone(account_routes::kHome); }); });
    connect(splash_, &Splash::navigateToLogin, this, [this] {
        later([this] { openAlone(account_routes::kLogin, {{QStringLiteral("showBack"), false}}); });
    });
    connect(splash_, &Splash::showInitError, this, [this](const QString& text) {
        later([this, text] {
            MessageBoxOptions options;
            options.title = QStringLiteral("初始化失败");
            options.message = text;
            options.confirmText = QStringLiteral("重试");
            options.cancelable = false;
            options.dismissible = false;
            // The answer itself does not matter, since retrying is the only choice offered. The
            // notifier is started directly because start() returns at once when startAsked_ is
            // already set.
            dialog(options, [this](std::optional<bool>) {
                if (splash_ && pageOpen()) splash_->start();
            });
        });
    });
    emit messageChanged();
    // When start() came before the notifier existed, the request was only remembered; it is
    // honoured here, after the connections, so that no outcome of the sequence is missed.
    if (startAsked_) splash_->start();
}

void SplashPageModel::start() {
    if (startAsked_) return;
    startAsked_ = true;
    if (splash_) splash_->start();
}

// The page is the timer's context object, so an action still waiting when the page is destroyed is
// dropped. A page that is closed but still alive is caught by the pageOpen check.
void SplashPageModel::later(std::function<void()> act) {
    QTimer::singleShot(0, this, [this, act = std::move(act)] {
        if (pageOpen()) act();
    });
}

// ---------------------------------------------------------------------------
// Home

HomePageModel::HomePageModel(QObject* parent) : AccountPageModel(parent) {
    // Under a plain QCoreApplication, or none, the cast gives null: appState_ keeps its default
    // and coming back to the foreground reloads nothing.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        appState_ = app->applicationState();
        connect(app, &QGuiApplication::applicationStateChanged, this,
                &HomePageModel::applicationStateChanged);
    }
}

void HomePageModel::setViewWidth(double width) {
    if (width == viewWidth_) return;
    viewWidth_ = width;
    emit viewWidthChanged();
}

// The watched objects serve only as triggers; their values are read through the flows, not from
// this list. Old connections go first, since a cell present in both lists would otherwise refresh
// the page twice for each change. Objects that are neither cells nor list models are kept in the
// list but not listened to.
void HomePageModel::setWatch(const QList<QObject*>& cells) {
    for (const auto& c : watchConnections_) disconnect(c);
    watchConnections_.clear();
    watch_ = cells;
    for (QObject* cell : cells) {
        if (auto* c = qobject_cast<CellBase*>(cell)) {
            watchConnections_ << connect(c, &CellBase::changed, this, &HomePageModel::refresh);
        } else if (auto* m = qobject_cast<QAbstractItemModel*>(cell)) {
            // A list model of a cell (the groups).
            watchConnections_ << connect(m, &QAbstractItemModel::modelReset, this, &HomePageModel::refresh);
            watchConnections_ << connect(m, &QAbstractItemModel::dataChanged, this, &HomePageModel::refresh);
            watchConnections_ << connect(m, &QAbstractItemModel::rowsInserted, this, &HomePageModel::refresh);
            watchConnections_ << connect(m, &QAbstractItemModel::rowsRemoved, this, &HomePageModel::refresh);
        }
    }
    emit watchChanged();
    refresh();
}

void HomePageModel::attach(AccountFlows& flows) {
    Accelerate* accelerate = flows.accelerate();
    connect(accelerate, &Accelerate::stateChanged, this, &HomePageModel::refresh);
    connect(flows.userInfo(), &CellBase::changed, this, &HomePageModel::refresh);
    connect(flows.autoSelect(), &AutoSelectMode::enabledChanged, this, &HomePageModel::refresh);
    connect(accelerate, &Accelerate::openNodeSelection, this, [this](const QString&) {
        if (pageOpen()) push(account_routes::kLines);
    });
    connect(accelerate, &Accelerate::profileLoadFailed, this, &HomePageModel::profileLoadFailed);
    connect(accelerate, &Accelerate::showAlert, this, [this](const QString&, const QString& text) {
        MessageBoxOptions options;
        options.title = QStringLiteral("提示");
        options.message = text;
        options.confirmText = QStringLiteral("确定");
        options.cancelable = false;
        dialog(options);
    });
    connect(accelerate, &Accelerate::showRenewDialog, this, [this](const QString& text) {
        MessageBoxOptions options;
        options.title = QStringLiteral("提示");
        options.message = text;
        options.confirmText = QStringLiteral("立即续费");
        options.cancelable = false;
        dialog(options, [this](std::optional<bool> answer) {
            // A dialog that ends without an answer counts as a refusal.
            if (answer.value_or(false)) openShop();
        });
    });
    refresh();
}

void HomePageModel::profileLoadFailed(const QString& text) {
    // The flag keeps a second failure from stacking another dialog on the first. It is cleared
    // only by the dialog's answer, so dialogs() is tested before it is set; otherwise it could
    // stay set with nothing on screen.
    if (!pageOpen() || loadFailedDialogShown_ || !dialogs()) return;
    loadFailedDialogShown_ = true;
    emit changed();
    MessageBoxOptions options;
    options.title = QStringLiteral("配置加载失败");
    options.message = text;
    options.confirmText = QStringLiteral("确定");
    options.cancelable = false;
    dialog(options, [this](std::optional<bool>) {
        loadFailedDialogShown_ = false;
        emit changed();
    });
}

void HomePageModel::showPreview(const QVariantMap& preview) {
    running_ = preview.value(QStringLiteral("running")).toBool();
    daysText_ = preview.value(QStringLiteral("days"), daysText_).toString();
    trafficText_ = preview.value(QStringLiteral("traffic"), trafficText_).toString();
    // One given figure is enough to count as known: a preview with only days set to 30 shows 30
    // and leaves the traffic text as it was.
    figuresKnown_ = preview.contains(QStringLiteral("days")) || preview.contains(QStringLiteral("traffic"));
    figuresLoading_ = false;
    std::optional<QString> name;
    if (preview.contains(QStringLiteral("node"))) name = preview.value(QStringLiteral("node")).toString();
    nodeLine_ = nodeLineText(name, preview.value(QStringLiteral("autoSelect")).toBool());
    emit changed();
}

// Without flows it returns before touching anything, which leaves the values of a preview in
// place.
void HomePageModel::refresh() {
    AccountFlows* f = flows();
    if (!f) return;
    const PortsRef& ports = f->ports();
    const std::optional<UserInfo> info = f->userInfo()->current();
    running_ = ports->isStart && ports->isStart();
    // The last loaded user info stays while it reloads; before the first
    // one nothing is known of the plan, which is not a plan with nothing left.
    figuresKnown_ = info.has_value();
    // With a user info present this is false even during a reload, so figures already on screen
    // are not replaced by the loading display.
    figuresLoading_ = !info && f->userInfo()->loading();
    daysText_ =
        info ? QString::fromStdString(user_info::formattedExpireTime(*info)) : kUnknownFigure.toString();
    trafficText_ = info ? QString::fromStdString(user_info::formattedRemainingTraffic(*info))
                        : kUnknownFigure.toString();
    std::optional<QString> name;
    // The groups port may be unset, and the lookup may find nothing; in both cases the name stays
    // empty and nodeLineText chooses the wording from the auto-select setting.
    if (ports->groups) {
        if (auto n = AppUtil::resolveSelectedNodeName(ports->groups(), currentSelectedMap(*ports), info)) {
            name = QString::fromStdString(*n);
        }
    }
    nodeLine_ = nodeLineText(name, f->autoSelect()->enabled());
    emit changed();
}

void HomePageModel::connectTap() {
    if (AccountFlows* f = flows()) {
        // The running state is read again first, so the tap acts on the state of this moment and
        // not on that of the last signal.
        refresh();
        f->accelerate()->connectTap(running_);
    }
}

void HomePageModel::nodeSelectionTap() {
    if (AccountFlows* f = flows()) f->accelerate()->nodeSelectionTap();
}

void HomePageModel::openShop() { push(account_routes::kShop); }

void HomePageModel::openShare() { push(account_routes::kShare); }

void HomePageModel::openWebNavi() { push(account_routes::kWebNavi); }

void HomePageModel::applicationStateChanged(Qt::ApplicationState state) {
    // Only a change into the active state counts: inactive to active reloads the user info, active
    // to active does not. The new state is stored even when the page is closed, so the next
    // comparison is right.
    const bool resumed = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
    appState_ = state;
    if (resumed && flows() && pageOpen()) flows()->userInfo()->invalidate();
}

}  // namespace brisel
