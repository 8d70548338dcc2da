#pragma once

// The in-app browser page's model (BrowserPage.qml). The web engine is not
// part of the application: the model imports the browser plugin
// (Brisel.Custom.Browser, under the program's data/qml/) the first time a
// page needs it and hands its engine to the environment service. Before
// any web view exists it prepares the shared profile and its cookies: the
// store is cleared (only when no other browser page is open, so pages
// underneath keep their sessions) and the installed login session's cookies
// (login_session.h) are set for pages of its backend's scheme and host alone,
// each step awaited. Addresses of
// outside applications and the close signal are taken before the engine
// acts; hand-offs go only through center::openOutside, and only from pages
// opened for payment or customer service.

#include "app/common/async/future.h"
#include "app/custom/browser/browser_environment.h"
#include "app/custom/center/rules/browser_rules.h"
#include "app/custom/pages/account_pages.h"
#include "app/custom/service/login_session.h"

#include <QPointer>
#include <QQmlComponent>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace brisel {

class BrowserPageModel : public AccountPageModel {
    Q_OBJECT
    QML_ELEMENT
    // Given by the push: the address and why it was opened ("payment",
    // "support" or anything else).
    Q_PROPERTY(QUrl url READ url WRITE setUrl NOTIFY changed)
    Q_PROPERTY(QString purpose READ purpose WRITE setPurpose NOTIFY changed)
    // A pop-up's page: the view its opener made and the engine opened the
    // window in (no address, no cookies touched).
    Q_PROPERTY(QObject* window READ window WRITE setWindow NOTIFY changed)
    Q_PROPERTY(bool ready READ ready NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool runtimeAvailable READ runtimeAvailable NOTIFY changed)
    // The page shows "正在打开支付…" instead of a web view.
    Q_PROPERTY(bool handingOff READ handingOff NOTIFY changed)
    Q_PROPERTY(bool showsView READ showsView NOTIFY changed)
    Q_PROPERTY(QString titleShown READ titleShown NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool progressVisible READ progressVisible NOTIFY changed)
    Q_PROPERTY(bool canGoBack READ canGoBack NOTIFY changed)
    // For the plugin's view.
    Q_PROPERTY(QObject* profile READ profile NOTIFY changed)
    Q_PROPERTY(QUrl initialUrl READ url NOTIFY changed)
    Q_PROPERTY(QQmlComponent* viewComponent READ viewComponent NOTIFY changed)

  public:
    explicit BrowserPageModel(QObject* parent = nullptr);
    ~BrowserPageModel() override;

    QUrl url() const { return url_; }
    void setUrl(const QUrl& url);
    QString purpose() const { return purpose_; }
    void setPurpose(const QString& purpose);
    QObject* window() const { return window_; }
    void setWindow(QObject* window);
    bool ready() const { return ready_; }
    QString error() const { return error_; }
    bool runtimeAvailable() const;
    bool handingOff() const {
        return ready_ && error_.isEmpty() && browser::isExternalPayUrl(url_.toString());
    }
    bool showsView() const { return ready_ && error_.isEmpty() && !handingOff(); }
    QString titleShown() const { return browser::titleShown(title_); }
    double progress() const { return progress_; }
    bool progressVisible() const { return browser::progressVisible(progress_); }
    bool canGoBack() const { return canGoBack_; }
    QObject* profile() const;
    QQmlComponent* viewComponent() const { return viewComponent_; }

    // Title bar and error view.
    Q_INVOKABLE void back();
    Q_INVOKABLE void close();
    Q_INVOKABLE void openInSystemBrowser();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void downloadRuntime();

    // Reports of the plugin's view. takeNavigation answers whether the
    // page took the address (the engine must then not load it).
    Q_INVOKABLE bool takeNavigation(const QUrl& url);
    Q_INVOKABLE void reportLoadStarted(const QUrl& url);
    Q_INVOKABLE void reportLoadStopped(const QUrl& url, bool failed, const QString& errorText,
                                       bool canGoBack);
    Q_INVOKABLE void reportHistory(const QUrl& url, bool canGoBack);
    Q_INVOKABLE void reportProgress(int percent);
    Q_INVOKABLE void reportTitle(const QString& title);
    Q_INVOKABLE void reportUrl(const QUrl& url);
    Q_INVOKABLE void reportWindowClose();
    Q_INVOKABLE void reportRenderEnded(bool abnormal);
    // A window the page's script or the user asked for: whether the view
    // may make one (an outside application's address is handed off
    // instead); then openWindow pushes the page for the view it was opened in.
    Q_INVOKABLE bool allowWindow(const QUrl& url, bool userInitiated);
    Q_INVOKABLE void openWindow(QObject* view);

    // Browser pages open now.
    static int openPages();

  signals:
    void changed();
    // For the plugin's view.
    void goBackRequested();
    void stopRequested();

  public:
    // The page prepares itself with or without the account flows.
    void componentComplete() override;

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private slots:
    void onCookiesPrepared(int job, const QString& error);
    void onEnvironmentLost();

  private:
    QCoro::Task<> prepare();
    bool loadView();
    // The installed login session's; none without one.
    LoginSession session() const;
    void handOff(const QString& address);
    void handleSpecial(const QString& address);
    void launchExternal(const QString& address);
    void start();
    void installVeto();

    QUrl url_;
    QString purpose_;
    QPointer<QObject> window_;
    bool ready_ = false;
    QString error_;
    QString title_;
    double progress_ = 0;
    bool canGoBack_ = false;
    QUrl currentUrl_;
    QSet<QString> handled_;
    BrowserEnvironmentPtr environment_;
    // A lost environment's profile outlives the view made on it (the view
    // goes with the error view; a profile must not go before its pages).
    BrowserEnvironmentPtr retired_;
    QPointer<QObject> engine_;
    QPointer<QQmlComponent> viewComponent_;
    std::uint64_t generation_ = 0;
    bool started_ = false;
    bool counted_ = false;
    QPointer<RouteHandle> vetoOn_;
    std::optional<Completer<QString>> cookieDone_;
    int cookieJob_ = 0;
};

}  // namespace brisel
