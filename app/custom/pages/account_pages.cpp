/*
 * Connects a page model to the run's account flows and to the window's navigator, message bar and
 * dialogs. QML sets the properties first, then componentComplete settles the flows and calls
 * attach once, or shows the installed preview when no flows were found. Later actions such as push
 * or showMessage first ask pageOpen and do nothing once the page's route has closed. Flows and
 * hosts are held through QPointer, so one that is destroyed reads as null.
 */
#include "app/custom/pages/account_pages.h"

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/custom/pages/account_page_preview.h"

#include <QDebug>
#include <QFileInfo>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace brisel {

namespace {
// The static is made on first use, and QPointer turns null by itself when the flows object is
// destroyed, so installed() then returns null.
QPointer<AccountFlows>& installedFlows() {
    static QPointer<AccountFlows> flows;
    return flows;
}
}  // namespace

QUrl AccountPages::asset(const QString& path) const {
    const AppPath* paths = ServiceSlot<AppPath>::get();
    if (!paths || path.isEmpty()) return {};
    const QString dir = paths->assetsDirPath();
    QString relative = path;
    // "assets/" is 7 characters, so "assets/images/a.png" and "images/a.png" name the same file.
    if (relative.startsWith(QLatin1String("assets/"))) relative = relative.mid(7);
    // A missing picture: no address, so the page draws its stand-in.
    const QString file = dir + QLatin1Char('/') + relative;
    return QFileInfo::exists(file) ? QUrl::fromLocalFile(file) : QUrl();
}

void AccountPages::install(AccountFlows* flows) { installedFlows() = flows; }

AccountFlows* AccountPages::installed() { return installedFlows(); }

AccountPageModel::AccountPageModel(QObject* parent) : QObject(parent) {}

AccountPageModel::~AccountPageModel() = default;

void AccountPageModel::setFlows(AccountFlows* flows) {
    if (flows_ || !flows) return;
    flows_ = flows;
    emit flowsChanged();
    // Before completion other properties may still be unset, so attach waits for
    // componentComplete; a model built in C++ without classBegin counts as complete and attaches
    // here.
    if (complete_ && !attached_) {
        attached_ = true;
        attach(*flows_);
    }
}

void AccountPageModel::componentComplete() {
    complete_ = true;
    if (!flows_) {
        // The run's flows as the shell hands them to the views: the singleton
        // Account of Brisel.Account, when it is registered.
        if (QQmlEngine* engine = qmlEngine(this)) {
            // qmlTypeId gives -1 for an unregistered type. Flows already set by the page are kept;
            // the singleton is asked for only without them.
            const int type = qmlTypeId("Brisel.Account", 1, 0, "Account");
            if (type >= 0) flows_ = engine->singletonInstance<AccountFlows*>(type);
            if (flows_) emit flowsChanged();
        }
    }
    if (flows_ && !attached_) {
        attached_ = true;
        attach(*flows_);
    } else if (const AccountPagePreview* preview = ServiceSlot<AccountPagePreview>::get();
               !flows_ && preview && !preview->values.isEmpty()) {
        showPreview(preview->values);
    }
}

void AccountPageModel::showPreview(const QVariantMap& preview) {
    const QString message = preview.value(QStringLiteral("message")).toString();
    if (!message.isEmpty()) showMessage(message);
}

void AccountPageModel::setNavigator(Navigator* n) {
    if (navigator_ == n) return;
    navigator_ = n;
    emit hostsChanged();
}

void AccountPageModel::setMessages(MessageBarHost* m) {
    if (messages_ == m) return;
    messages_ = m;
    emit hostsChanged();
}

void AccountPageModel::setDialogs(DialogHost* d) {
    if (dialogs_ == d) return;
    dialogs_ = d;
    emit hostsChanged();
}

void AccountPageModel::setRoute(RouteHandle* r) {
    if (route_ == r) return;
    route_ = r;
    // route_ turns null when its handle is destroyed; hadRoute_ stays true so that pageOpen then
    // reads closed instead of taking the page for one shown outside a navigator.
    hadRoute_ = hadRoute_ || r != nullptr;
    emit hostsChanged();
}

bool AccountPageModel::pageOpen() const {
    if (!hadRoute_) return true;  // shown outside a navigator: open while it exists
    return route_ && route_->isOpen();
}

void AccountPageModel::showMessage(const QString& text) {
    if (!pageOpen()) return;
    if (messages_) {
        messages_->show(text);
    } else {
        qInfo().noquote() << "[APP] account page message:" << text;
    }
}

void AccountPageModel::openAlone(const char* route, const QVariantMap& properties) {
    if (!pageOpen() || !navigator_) return;
    navigator_->openAlone(QString::fromLatin1(route), properties);
}

void AccountPageModel::push(const char* route, const QVariantMap& properties) {
    if (!pageOpen()) return;
    const QString name = QString::fromLatin1(route);
    if (!navigator_ || routeUrl(name).isEmpty()) {
        emit hookRequested(name);
        return;
    }
    navigator_->pushRoute(name, properties);
}

void AccountPageModel::closePage() {
    if (!pageOpen()) return;
    // A pop may close or destroy the route, so both are tested again on each pass and before the
    // last pop.
    if (route_) {
        // Back layers first (an open dialog of the page), then the page.
        while (route_ && route_->isOpen() && route_->backLayers() > 0) route_->pop();
        if (route_ && route_->isOpen()) route_->pop();
    } else if (navigator_) {
        navigator_->pop();
    }
}

void AccountPageModel::dialog(const MessageBoxOptions& options,
                              std::function<void(std::optional<bool>)> then) {
    if (!pageOpen() || !dialogs_) return;
    Future<std::optional<bool>> answer = dialogs_->showMessage(options);
    QPointer<AccountPageModel> self(this);
    answer.onCompleted([self, answer, then = std::move(then)] {
        // The answer may come after the model is gone, which `self` detects; a failed one reaches
        // `then` as no value, like a dismissal.
        if (!self || !then) return;
        then(answer.isFailed() ? std::nullopt : answer.result());
    });
}

}  // namespace brisel
