#pragma once

// The re-login dialog on the global state's dialog broker: the account
// session's dialog host in the program. The request is a message with one
// button and cannot be dismissed (neither Escape nor the barrier answers
// it); however it ends (its button, or the broker going away) the session
// hears of it, so the session's "showing" flag never stays set.
//
// The dialog needs a page below it and its button replaces the page stack
// with the login page: both go through a navigation hook that the window's
// navigator fills. Without one (before the first page exists) no dialog is
// shown.

#include "app/custom/service/account_session.h"
#include "app/state/dialog_broker.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace brisel {

// The login page's route name, and the properties it is opened with from
// the re-login dialog: no back bar, nothing below it.
inline constexpr const char* kLoginRoute = "custom/login";
QVariantMap loginPageProperties(bool showBackBar);

struct LoginNavigation {
    // Whether the navigator has a page to show a dialog over.
    std::function<bool()> hasPage;
    // Replaces the whole page stack with the named page.
    std::function<void(const QString& route, const QVariantMap& properties)> openAlone;
};

// The broker's request for the dialog's texts: one button answering true,
// not dismissible.
DialogRequest reLoginDialogRequest(const ReLoginDialogText& text);

class BrokerReLoginDialogHost : public ReLoginDialogHost {
  public:
    // Becomes `session`'s dialog host until it goes.
    BrokerReLoginDialogHost(DialogBroker& broker, AccountSession& session, LoginNavigation navigation = {});
    ~BrokerReLoginDialogHost() override;
    BrokerReLoginDialogHost(const BrokerReLoginDialogHost&) = delete;
    BrokerReLoginDialogHost& operator=(const BrokerReLoginDialogHost&) = delete;

    void setNavigation(LoginNavigation navigation) { navigation_ = std::move(navigation); }

    bool ready() const override;
    void show(const ReLoginDialogText& text, std::function<void(bool confirmed)> closed) override;
    void openLoginPage() override;

  private:
    DialogBroker& broker_;
    AccountSession& session_;
    LoginNavigation navigation_;
};

}  // namespace brisel
