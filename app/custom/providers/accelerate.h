#pragma once

// The main connect screen's notifier, kept for the whole run.
//
// Subscription sync: every newly loaded user info goes to
// onUserInfoLoaded, which (one body at a time, in call order) turns the
// plan's desktop subscription into the account's own profile and applies it
// silently; it imports with the first valid user info of each account
// session and again when the address, the plan's signature
// ("<class>|<class_expire>|<total>", kept under "profileSubscriptionSign")
// or the local profile's expiry call for it. The account's profile is
// remembered by id ("account_profile_id"): a profile the user added is never
// rewritten; when it is current, the account's profile is made current
// instead. A body of an earlier session stops at its next wait and stores
// nothing.
//
// Connect and node buttons: the plan checks (expired, no traffic, no
// profile) end in one effect; the connect button switches a running proxy
// off at once (also before any user info has loaded), otherwise makes sure
// a real node is selected (choosing the fastest when automatic selection is
// on), pushes it to the core and switches the proxy on. Once per session,
// after the sync, a node is picked by delay test (tryAutoSelectOnLaunch),
// looking for the core's groups up to six times.

#include "app/common/async/future.h"
#include "app/custom/providers/auto_select_mode.h"
#include "app/custom/providers/user_info_provider.h"
#include "app/custom/service/account_session.h"
#include "app/custom/states/account_states.h"
#include "app/custom/utils/account_flow_ports.h"
#include "app/prefs/preferences.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace brisel {

class Accelerate : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool didRandomSelectOnLaunch READ didRandomSelectOnLaunch NOTIFY stateChanged)
    Q_PROPERTY(int randomSelectRetryCount READ randomSelectRetryCount NOTIFY stateChanged)

  public:
    static constexpr const char* kSignKey = "profileSubscriptionSign";
    static constexpr const char* kAccountProfileKey = "account_profile_id";

    static constexpr const char* kExpiredText =
        "您的账户已经过期，请续费后继续体验畅快感受；如果您刚购买完请耐心等待，会员时长会在1分钟内到账";
    static constexpr const char* kNoTrafficText = "流量已用尽，请购买套餐后使用！";
    static constexpr const char* kAlertTitle = "提示";
    static constexpr const char* kNoProfileText = "未获取到任何节点，请检查您的账号信息，是否过期?";
    static constexpr const char* kNoNodeText = "未获取到任何节点，请检查您的账号信息，是否过期！！！";
    static constexpr const char* kEmptyGroupText = "暂无可用节点";

    Accelerate(AccountFlowPorts ports, Preferences& preferences, AutoSelectMode& autoSelect,
               QObject* parent = nullptr);
    ~Accelerate() override;

    const AccelerateState& state() const { return state_; }
    bool didRandomSelectOnLaunch() const { return state_.didRandomSelectOnLaunch; }
    int randomSelectRetryCount() const { return static_cast<int>(state_.randomSelectRetryCount); }

    // Completes when the update it queued has ended; failures before the
    // import reach the caller.
    QCoro::Task<void> onUserInfoLoaded(UserInfo userInfo);
    // A new account session: the session fields and the state start over.
    void resetSession();
    // The session has ended (expiry, logout, a bound e-mail or a changed
    // password): a new account session, and the next user info loaded is
    // handed over even when it equals the last one.
    void sessionEnded();

    QCoro::Task<void> handleConnectTap(bool running);
    QCoro::Task<void> handleNodeSelectionTap();
    QCoro::Task<void> tryAutoSelectOnLaunch();

    // Hands every newly loaded user info of the cell to onUserInfoLoaded
    // (failures logged) and starts a new account session each time the
    // session ends (expiry, logout, a bound e-mail). Both must outlive this.
    void follow(UserInfoProvider& userInfo, AccountSession& session);

    // For the screen: fire and forget, failures logged.
    Q_INVOKABLE void connectTap(bool running);
    Q_INVOKABLE void nodeSelectionTap();

    // The plan signature and the import-failure message. A download's
    // failure is told by its kind and status (the network layer's texts name
    // neither); any other failure by its text.
    static std::string subscriptionSign(const UserInfo& info);
    static QString errorMessage(const std::exception& error);
    static QString errorMessage(const QString& errorText);

    std::optional<std::string> currentSelectedNodeName() const;
    const PortsRef& ports() const { return ports_; }
    std::uint64_t sessionGeneration() const { return generation_; }

  signals:
    void stateChanged();
    // The effects (only listeners present when they go out receive them).
    void openNodeSelection(const QString& groupName);
    void profileLoadFailed(const QString& message);
    void showAlert(const QString& title, const QString& message);
    void showRenewDialog(const QString& message);

  private:
    QCoro::Task<void> updateProfile(UserInfo userInfo, std::string url);
    QCoro::Task<void> updateProfileBody(UserInfo userInfo, std::string url, std::uint64_t generation);
    QCoro::Task<void> refreshIfPlaceholderProfile(UserInfo userInfo, std::string url,
                                                  std::uint64_t generation);
    QCoro::Task<std::optional<std::string>> ensureAutoSelectedNode(std::optional<UserInfo> userInfo);
    QCoro::Task<void> syncSelectedNodeToCore(std::optional<UserInfo> userInfo, std::string name);

    // The account's user info when it may connect and has a profile; else
    // none, after the renewal dialog or the alert that says why not.
    std::optional<UserInfo> readyAccount();
    void setState(AccelerateState next);
    bool isSubscriptionChanged(const UserInfo& info) const;
    void saveSubscriptionSign(const UserInfo& info);
    std::optional<QString> forceRefreshReason(const std::optional<Profile>& profile,
                                              const UserInfo& info) const;
    // The account's own profile: the remembered id, else a current profile
    // that already holds the address.
    std::optional<Profile> accountProfile(const std::string& url) const;

    PortsRef ports_;
    Preferences& preferences_;
    AutoSelectMode& autoSelect_;
    AccelerateState state_;

    bool isAutoSelecting_ = false;
    bool hasSyncedThisSession_ = false;
    bool placeholderRefreshed_ = false;
    std::optional<std::string> lastSyncedUrl_;
    bool hasLastUserId_ = false;
    std::optional<std::int64_t> lastUserId_;
    Future<Unit> updateChain_ = Future<Unit>::ready(Unit{});
    // Raised by every reset: a body of an older session stops at its next wait.
    std::uint64_t generation_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    AccountSession* session_ = nullptr;
    std::uint64_t sessionHook_ = 0;
    std::optional<UserInfo> lastHanded_;
};

}  // namespace brisel
