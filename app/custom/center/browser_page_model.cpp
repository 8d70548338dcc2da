#include "app/custom/center/browser_page_model.h"

#include "app/common/app_path.h"
#include "app/common/service_slot.h"
#include "app/custom/center/center_support.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMetaObject>
#include <QNetworkCookie>
#include <QQmlEngine>

namespace brisel {
namespace {

int& livePages() {
    static int pages = 0;
    return pages;
}

QString pluginDir() {
    if (ServiceSlot<AppPath>::get()) return QDir(appPath().dataDirPath()).filePath(QStringLiteral("qml"));
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/qml"));
}

browser::Purpose purposeOf(const QString& text) {
    if (text == QLatin1String("payment")) return browser::Purpose::payment;
    if (text == QLatin1String("support")) return browser::Purpose::support;
    return browser::Purpose::other;
}

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Where the payment application can be had (offered when it is missing).
constexpr const char* kAlipayDownload = "https://mobile.alipay.com/index.htm";

}  // namespace

BrowserPageModel::BrowserPageModel(QObject* parent) : AccountPageModel(parent) {}

BrowserPageModel::~BrowserPageModel() {
    if (counted_) --livePages();
}

int BrowserPageModel::openPages() { return livePages(); }

void BrowserPageModel::setUrl(const QUrl& url) {
    if (url_ == url) return;
    url_ = url;
    emit changed();
}

void BrowserPageModel::setPurpose(const QString& purpose) {
    if (purpose_ == purpose) return;
    purpose_ = purpose;
    emit changed();
}

void BrowserPageModel::setWindow(QObject* window) {
    if (window_ == window) return;
    window_ = window;
    // The pop-up's view lives as long as its page.
    if (window) window->setParent(this);
    emit changed();
}

bool BrowserPageModel::runtimeAvailable() const {
    auto* service = ServiceSlot<BrowserEnvironmentService>::get();
    return service && service->runtimeAvailable();
}

QObject* BrowserPageModel::profile() const { return environment_ ? environment_->profile() : nullptr; }

void BrowserPageModel::componentComplete() {
    AccountPageModel::componentComplete();
    start();
}

void BrowserPageModel::attach(AccountFlows&) { start(); }

void BrowserPageModel::showPreview(const QVariantMap&) { start(); }

void BrowserPageModel::start() {
    if (started_) return;
    started_ = true;
    counted_ = true;
    ++livePages();
    installVeto();
    connect(this, &AccountPageModel::hostsChanged, this, &BrowserPageModel::installVeto);
    prepare();
}

void BrowserPageModel::installVeto() {
    RouteHandle* handle = route();
    if (!handle || handle == vetoOn_) return;
    vetoOn_ = handle;
    // A back that does not come from the title bar (Escape) walks the web
    // history first.
    QPointer<BrowserPageModel> self(this);
    handle->setVeto([self] {
        if (self && self->canGoBack_ && self->showsView()) {
            emit self->goBackRequested();
            return Future<bool>::ready(false);
        }
        return Future<bool>::ready(true);
    });
}

LoginSession BrowserPageModel::session() const {
    const LoginSessionSource* source = ServiceSlot<LoginSessionSource>::get();
    return source ? source->current() : LoginSession{};
}

bool BrowserPageModel::loadView() {
    if (viewComponent_ && engine_) return true;
    QQmlEngine* engine = qmlEngine(this);
    if (!engine) return false;
    const QString dir = pluginDir();
    if (!engine->importPathList().contains(dir)) engine->addImportPath(dir);
    auto* component = new QQmlComponent(engine, this);
    // A local base address: with any other scheme the loader fetches the
    // implicit directory import over the network on its own thread, and a
    // page closed before that reply arrives leaves it a freed component.
    component->setData(QByteArrayLiteral("import Brisel.Custom.Browser\nBrowserView {}\n"),
                       QUrl(QStringLiteral("qrc:/brisel-browser/BrowserViewHost.qml")));
    if (component->isError()) {
        qWarning().noquote() << "[APP] the browser module cannot be loaded:" << component->errorString();
        delete component;
        return false;
    }
    const int type = qmlTypeId("Brisel.Custom.Browser", 1, 0, "BrowserEngine");
    QObject* browserEngine = type >= 0 ? engine->singletonInstance<QObject*>(type) : nullptr;
    if (!browserEngine) {
        delete component;
        return false;
    }
    engine_ = browserEngine;
    connect(engine_, SIGNAL(cookiesPrepared(int, QString)), this, SLOT(onCookiesPrepared(int, QString)),
            Qt::UniqueConnection);
    viewComponent_ = component;
    return true;
}

void BrowserPageModel::onCookiesPrepared(int job, const QString& error) {
    if (job == cookieJob_ && cookieDone_) std::exchange(cookieDone_, std::nullopt)->complete(error);
}

QCoro::Task<> BrowserPageModel::prepare() {
    QPointer<BrowserPageModel> self(this);
    const std::uint64_t generation = generation_;
    const auto current = [&] { return self && self->generation_ == generation && self->pageOpen(); };
    auto* service = ServiceSlot<BrowserEnvironmentService>::get();
    if (!service) {
        error_ = text("WebView2 环境初始化失败");
        emit changed();
        co_return;
    }
    connect(service, &BrowserEnvironmentService::environmentLost, this, &BrowserPageModel::onEnvironmentLost,
            Qt::UniqueConnection);
    if (loadView()) service->setEngine(engine_);
    const Future<BrowserEnvironmentPtr> made = service->ensureInitialized();
    co_await whenAny(std::nullopt, made);
    if (!current()) co_return;
    BrowserEnvironmentPtr environment = made.isFailed() ? nullptr : made.result();
    if (!environment) {
        error_ =
            service->lastErrorText().isEmpty() ? text("WebView2 环境初始化失败") : service->lastErrorText();
        emit changed();
        co_return;
    }
    environment_ = environment;
    retired_.reset();
    // The profile is out: the view brings up the profile's network context
    // (the cookie store holds every step until then).
    emit changed();
    const QString address = url_.toString();
    // An application's address (a payment app's, with or without a host) is
    // never loaded: the page hands it off, or closes where it may not.
    if (address.isEmpty() || !url_.isValid() || url_.host().isEmpty() || browser::isExternalPayUrl(address)) {
        ready_ = true;
        emit changed();
        if (browser::isExternalPayUrl(address)) {
            // After the page has shown "正在打开支付…".
            QMetaObject::invokeMethod(
                this, [this, address] { handOff(address); }, Qt::QueuedConnection);
        }
        co_return;
    }
    QString failure;
    if (!engine_ || !environment->profile()) {
        failure = QStringLiteral("no browser engine");
    } else {
        const LoginSession given = session();
        QList<QByteArray> raw;
        for (const QNetworkCookie& cookie : browser::loginCookiesFor(url_, given.backend, given.cookies)) {
            raw << cookie.toRawForm();
        }
        // Pages underneath keep their sessions.
        const bool clear = openPages() <= 1;
        Completer<QString> done;
        // A retry while cookies were still being prepared: the earlier run
        // wakes and ends (its generation is gone) instead of waiting on.
        if (cookieDone_) std::exchange(cookieDone_, std::nullopt)->complete(QStringLiteral("replaced"));
        cookieDone_ = done;
        static int nextJob = 0;
        cookieJob_ = ++nextJob;
        if (!QMetaObject::invokeMethod(
                engine_, "prepareCookies", Qt::DirectConnection, Q_ARG(QObject*, environment->profile()),
                Q_ARG(QList<QByteArray>, raw), Q_ARG(QUrl, url_), Q_ARG(bool, clear),
                Q_ARG(int, static_cast<int>(service->cookieTimeout().count())), Q_ARG(int, cookieJob_))) {
            done.complete(QStringLiteral("the browser engine cannot set cookies"));
        }
        co_await whenAny(std::nullopt, done.future());
        if (!self) co_return;
        failure = done.future().result();
    }
    if (!current()) co_return;
    ready_ = true;
    if (!failure.isEmpty()) error_ = text("网页加载失败：") + failure;
    emit changed();
}

bool BrowserPageModel::takeNavigation(const QUrl& url) {
    const QString address = url.toString();
    if (!browser::isExternalPayUrl(address)) return false;
    handOff(address);
    return true;
}

void BrowserPageModel::handOff(const QString& address) {
    if (!browser::isExternalPayUrl(address) || handled_.contains(address)) return;
    handled_.insert(address);
    emit stopRequested();
    handleSpecial(address);
}

void BrowserPageModel::handleSpecial(const QString& address) {
    if (address == QLatin1String(browser::kCloseSignal)) {
        close();
    } else {
        launchExternal(address);
    }
}

void BrowserPageModel::launchExternal(const QString& address) {
    const QUrl url(address);
    if (!url.isValid()) return;
    // Directory sites, banners and search results never start an
    // outside application. A page opened for that address alone (it shows
    // "正在打开支付…") has nothing else to show: it closes.
    if (!browser::mayHandOff(purposeOf(purpose_))) {
        if (!window_ && address == url_.toString()) close();
        return;
    }
    if (center::openOutside(url)) return;
    if (browser::isPaymentAppUrl(address) && pageOpen()) {
        MessageBoxOptions options;
        options.message = text("未检测到支付宝客户端，请安装后重试。");
        options.cancelText = text("取消");
        options.confirmText = text("立即安装");
        dialog(options, [](std::optional<bool> answer) {
            if (answer.value_or(false)) center::openOutside(QUrl(QString::fromLatin1(kAlipayDownload)));
        });
    }
}

void BrowserPageModel::reportLoadStarted(const QUrl& url) { takeNavigation(url); }

void BrowserPageModel::reportLoadStopped(const QUrl& url, bool failed, const QString& errorText,
                                         bool canGoBack) {
    if (!pageOpen()) return;
    canGoBack_ = canGoBack;
    emit changed();
    Q_UNUSED(failed);
    Q_UNUSED(errorText);
    // The engine refuses an unknown scheme without asking first: a load of
    // the close signal or of an outside application's address ends
    // stopped (aborted), not failed, and is taken here.
    takeNavigation(url);
}

void BrowserPageModel::reportHistory(const QUrl& url, bool canGoBack) {
    if (!pageOpen()) return;
    canGoBack_ = canGoBack;
    emit changed();
    takeNavigation(url);
}

void BrowserPageModel::reportProgress(int percent) {
    if (!pageOpen()) return;
    progress_ = percent / 100.0;
    emit changed();
}

void BrowserPageModel::reportTitle(const QString& title) {
    if (!pageOpen() || title.isEmpty()) return;
    title_ = title;
    emit changed();
}

void BrowserPageModel::reportUrl(const QUrl& url) { currentUrl_ = url; }

void BrowserPageModel::reportWindowClose() { close(); }

bool BrowserPageModel::allowWindow(const QUrl& url, bool userInitiated) {
    const QString address = url.toString();
    if (browser::isExternalPayUrl(address)) {
        handleSpecial(address);
        return false;
    }
    if (!pageOpen()) return false;
    const QUrl opener = currentUrl_.isEmpty() ? url_ : currentUrl_;
    return browser::allowPopup(opener, session().backend, purposeOf(purpose_), userInitiated, openPages());
}

void BrowserPageModel::openWindow(QObject* view) {
    if (!view) return;
    // Until its page takes it, the view hangs on this page.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    view->setParent(this);
    if (!pageOpen()) return;
    // A payment page's pop-up pays as well.
    push(account_routes::kBrowser,
         {{QStringLiteral("window"), QVariant::fromValue(view)}, {QStringLiteral("purpose"), purpose_}});
}

void BrowserPageModel::reportRenderEnded(bool abnormal) {
    if (!abnormal || !pageOpen()) return;
    if (auto* service = ServiceSlot<BrowserEnvironmentService>::get()) service->reset();
    onEnvironmentLost();
}

void BrowserPageModel::onEnvironmentLost() {
    if (!pageOpen() || !environment_) return;
    // Kept until the next preparation: the view still uses the profile
    // until the error view has replaced it.
    retired_ = std::exchange(environment_, nullptr);
    error_ = text("WebView2 环境失效，请重试");
    canGoBack_ = false;
    progress_ = 0;
    emit changed();
}

void BrowserPageModel::back() {
    if (canGoBack_ && showsView()) {
        emit goBackRequested();
        return;
    }
    close();
}

void BrowserPageModel::close() { closePage(); }

void BrowserPageModel::openInSystemBrowser() {
    const QUrl url = currentUrl_.isEmpty() ? url_ : currentUrl_;
    if (url.isEmpty() || !url.isValid() || !browser::mayOpenOutside(url)) return;
    center::openOutside(url);
}

void BrowserPageModel::retry() {
    if (auto* service = ServiceSlot<BrowserEnvironmentService>::get()) service->reset();
    ++generation_;
    environment_.reset();
    error_.clear();
    ready_ = false;
    canGoBack_ = false;
    progress_ = 0;
    emit changed();
    prepare();
}

void BrowserPageModel::downloadRuntime() {
    if (auto* service = ServiceSlot<BrowserEnvironmentService>::get()) service->openWebView2DownloadPage();
}

}  // namespace brisel
