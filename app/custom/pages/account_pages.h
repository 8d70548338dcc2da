#pragma once

// What the account pages share: `AccountPages` (QML singleton of
// Brisel.Custom.Pages) hands them the run's account flows, and
// `AccountPageModel` is the base of every page's view model. A model is a
// child of its page: it makes its page's notifier (owned by the model, so it
// goes with the page), listens to its effects and acts on one only while the
// page's route is open. Navigation goes through the window's navigator,
// messages through its message bar, dialogs through its dialog host.

#include "app/custom/providers/account_flows.h"
#include "app/widgets/hosts.h"
#include "app/widgets/navigator.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace brisel {

// The account pages' routes.
namespace account_routes {
inline constexpr const char* kSplash = "custom/splash";
inline constexpr const char* kHome = "custom/home";
inline constexpr const char* kLines = "custom/lines";
inline constexpr const char* kLogin = "custom/login";
inline constexpr const char* kRegister = "custom/register";
inline constexpr const char* kForgetPassword = "custom/forget_password";
inline constexpr const char* kChangePassword = "custom/change_password";
inline constexpr const char* kBindEmail = "custom/bind_email";
inline constexpr const char* kNoLoginHint = "custom/no_login_hint";
// Pages other parts of the edition provide; pushed when their route exists.
inline constexpr const char* kShop = "custom/shop";
inline constexpr const char* kShare = "custom/share";
inline constexpr const char* kWebNavi = "custom/web_navi";
inline constexpr const char* kBrowser = "custom/browser";
}  // namespace account_routes

// The banner carousels' auto-play period (the home page's and the web
// directory's).
inline constexpr std::chrono::milliseconds kBannerPeriod{5000};

class AccountPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(brisel::AccountFlows* flows READ flows NOTIFY flowsChanged)

  public:
    using QObject::QObject;
    // The run's flows (the shell installs them before the first page loads;
    // null uninstalls). Not owned.
    static void install(AccountFlows* flows);
    static AccountFlows* installed();
    AccountFlows* flows() const { return installed(); }

    // The address of an edition picture by its asset path ("assets/images/
    // custom/bg_login.png" or "images/custom/bg_login.png"), in the program's
    // asset folder; empty when the picture is not there.
    Q_INVOKABLE QUrl asset(const QString& path) const;

  signals:
    void flowsChanged();
};

class AccountPageModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(brisel::AccountFlows* flows READ flows WRITE setFlows NOTIFY flowsChanged)
    Q_PROPERTY(brisel::Navigator* navigator READ navigator WRITE setNavigator NOTIFY hostsChanged)
    Q_PROPERTY(brisel::MessageBarHost* messages READ messages WRITE setMessages NOTIFY hostsChanged)
    Q_PROPERTY(brisel::DialogHost* dialogs READ dialogs WRITE setDialogs NOTIFY hostsChanged)
    // The page's own route; none while the page is shown outside a navigator.
    Q_PROPERTY(brisel::RouteHandle* route READ route WRITE setRoute NOTIFY hostsChanged)

  public:
    explicit AccountPageModel(QObject* parent = nullptr);
    ~AccountPageModel() override;

    AccountFlows* flows() const { return flows_; }
    // The first flows given make the page's notifier (later ones are ignored).
    void setFlows(AccountFlows* flows);
    Navigator* navigator() const { return navigator_; }
    void setNavigator(Navigator* n);
    MessageBarHost* messages() const { return messages_; }
    void setMessages(MessageBarHost* m);
    DialogHost* dialogs() const { return dialogs_; }
    void setDialogs(DialogHost* d);
    RouteHandle* route() const { return route_; }
    void setRoute(RouteHandle* r);

    // Whether the page is still there to act on an effect.
    bool pageOpen() const;

    void classBegin() override { complete_ = false; }
    void componentComplete() override;

  signals:
    void flowsChanged();
    void hostsChanged();
    // A page this part does not hold was asked for (its route name).
    void hookRequested(const QString& route);

  protected:
    // Makes and connects the page's notifier.
    virtual void attach(AccountFlows& flows) = 0;
    // Without flows once the page is complete: shows the installed
    // AccountPagePreview's values (account_page_preview.h).
    virtual void showPreview(const QVariantMap& preview);

    void showMessage(const QString& text);
    void openAlone(const char* route, const QVariantMap& properties = {});
    void push(const char* route, const QVariantMap& properties = {});
    // Removes this page (and any back layer it holds, such as a dialog).
    void closePage();
    // A message dialog; `then` runs with the button's answer (none when
    // dismissed) while the page is still open.
    void dialog(const MessageBoxOptions& options, std::function<void(std::optional<bool>)> then = nullptr);

  private:
    QPointer<AccountFlows> flows_;
    QPointer<Navigator> navigator_;
    QPointer<MessageBarHost> messages_;
    QPointer<DialogHost> dialogs_;
    QPointer<RouteHandle> route_;
    bool hadRoute_ = false;
    bool complete_ = true;
    bool attached_ = false;
};

}  // namespace brisel
