#pragma once

// The account flows of one run, over the account services and the client's
// cells and actions (as AccountFlowPorts): the kept-alive parts (the
// signed-in user's record, the automatic-selection switch, the connect
// notifier, which follows the record and the session's end) and the makers
// of the screen-scoped notifiers, each owned by whoever asks (a page passes
// itself as the parent, so the notifier goes with it).

#include "app/common/crypto/data_protection.h"
#include "app/custom/providers/accelerate.h"
#include "app/custom/providers/account_forms.h"
#include "app/custom/providers/auto_select_mode.h"
#include "app/custom/providers/node_selection.h"
#include "app/custom/providers/splash.h"
#include "app/custom/providers/user_info_provider.h"
#include "app/custom/service/account_services.h"
#include "app/prefs/preferences.h"

#include <QObject>

#include <functional>
#include <memory>

namespace brisel {

class AccountFlows : public QObject {
    Q_OBJECT
    Q_PROPERTY(brisel::Accelerate* accelerate READ accelerate CONSTANT)
    Q_PROPERTY(brisel::AutoSelectMode* autoSelect READ autoSelect CONSTANT)
    Q_PROPERTY(brisel::UserInfoProvider* userInfo READ userInfo CONSTANT)

  public:
    // `deviceId` defaults to this machine's id (device_id.h).
    AccountFlows(AccountFlowPorts ports, AccountServices& account, Preferences& preferences,
                 DataProtection& protection, std::function<QString()> deviceId = nullptr,
                 QObject* parent = nullptr);
    ~AccountFlows() override;

    Accelerate* accelerate() const { return accelerate_.get(); }
    AutoSelectMode* autoSelect() const { return autoSelect_.get(); }
    UserInfoProvider* userInfo() const { return userInfo_.get(); }
    const PortsRef& ports() const { return accelerate_->ports(); }
    AccountServices& account() const { return account_; }

    // The screen-scoped notifiers; the parent owns the result.
    Q_INVOKABLE brisel::Splash* createSplash(QObject* parent);
    Q_INVOKABLE brisel::Auth* createAuth(QObject* parent);
    Q_INVOKABLE brisel::BindEmail* createBindEmail(QObject* parent);
    Q_INVOKABLE brisel::ForgotPassword* createForgotPassword(QObject* parent);
    Q_INVOKABLE brisel::ChangePassword* createChangePassword(QObject* parent);
    Q_INVOKABLE brisel::NodeSelection* createNodeSelection(QObject* parent);

  private:
    AccountFormsContext formsContext();

    AccountServices& account_;
    Preferences& preferences_;
    std::function<QString()> deviceId_;
    std::unique_ptr<UserInfoProvider> userInfo_;
    std::unique_ptr<AutoSelectMode> autoSelect_;
    std::unique_ptr<Accelerate> accelerate_;
};

}  // namespace brisel
