/*
 * Builds the long-lived account objects of one run and hands out notifiers for single screens, all
 * working on the same services, preferences and device id. The constructor makes the user info
 * provider first, because the default ports call it, then the automatic switch, and last the
 * accelerator that refers to both. The makers fill contexts with callbacks and raw pointers into
 * these objects, so the notifiers they return must not be used after this object is gone.
 */
#include "app/custom/providers/account_flows.h"

#include "app/custom/utils/device_id.h"

namespace brisel {

AccountFlows::AccountFlows(AccountFlowPorts ports, AccountServices& account, Preferences& preferences,
                           DataProtection& protection, std::function<QString()> deviceId, QObject* parent)
    : QObject(parent), account_(account), preferences_(preferences), deviceId_(std::move(deviceId)) {
    if (!deviceId_) {
        // Both references are kept inside the callback, so the preferences and the data protection
        // must live as long as anything that still asks for the id.
        deviceId_ = [&preferences, &protection] {
            return brisel::deviceId(preferences, protection, DeviceIdSource::thisMachine());
        };
    }
    userInfo_ = std::make_unique<UserInfoProvider>([&account]() -> ApiService& { return account.api(); },
                                                   account.session());
    // Ports the caller left empty fall back to the provider; this has to happen before the ports
    // are moved into the accelerator below.
    if (!ports.userInfo) {
        ports.userInfo = [this] { return userInfo_->current(); };
    }
    if (!ports.invalidateUserInfo) {
        ports.invalidateUserInfo = [this] {
            if (account_.cookieJar().isLogin()) {
                userInfo_->invalidate();
            }
        };
    }
    autoSelect_ = std::make_unique<AutoSelectMode>(preferences);
    // Member order in the header matters here: the accelerator is declared last and so destroyed
    // first, before the switch and the provider it refers to.
    accelerate_ = std::make_unique<Accelerate>(std::move(ports), preferences, *autoSelect_);
    accelerate_->follow(*userInfo_, account.session());
}

AccountFlows::~AccountFlows() = default;

AccountFormsContext AccountFlows::formsContext() {
    AccountFormsContext c;
    AccountServices* account = &account_;
    // The service is looked up at each call instead of being stored in the context.
    c.api = [account]() -> ApiService& { return account->api(); };
    c.cookieJar = &account_.cookieJar();
    c.preferences = &preferences_;
    c.deviceId = deviceId_;
    Accelerate* accelerate = accelerate_.get();
    c.resetSession = [accelerate] { accelerate->sessionEnded(); };
    UserInfoProvider* userInfo = userInfo_.get();
    SelectiveCookieJar* jar = &account_.cookieJar();
    // Without a session a reload could only fail as an expired session and
    // raise the re-login dialog over the login page; the next sign-in loads.
    c.invalidateUserInfo = [userInfo, jar] {
        if (jar->isLogin()) {
            userInfo->invalidate();
        }
    };
    return c;
}

Splash* AccountFlows::createSplash(QObject* parent) {
    SplashContext c;
    AccountServices* account = &account_;
    c.domain = &account_.domainUtil();
    c.cookieJar = &account_.cookieJar();
    c.api = [account]() -> ApiService& { return account->api(); };
    c.preferences = &preferences_;
    c.deviceId = deviceId_;
    auto* splash = new Splash(std::move(c), parent);
    // A stored session or a device login leads home: the user's record is
    // loaded (again) for it, since a load before the backend was found or
    // before the login could only have failed.
    connect(splash, &Splash::navigateToHome, userInfo_.get(),
            [userInfo = userInfo_.get()] { userInfo->invalidate(); });
    return splash;
}

Auth* AccountFlows::createAuth(QObject* parent) { return new Auth(formsContext(), parent); }

BindEmail* AccountFlows::createBindEmail(QObject* parent) { return new BindEmail(formsContext(), parent); }

ForgotPassword* AccountFlows::createForgotPassword(QObject* parent) {
    return new ForgotPassword(formsContext(), parent);
}

ChangePassword* AccountFlows::createChangePassword(QObject* parent) {
    return new ChangePassword(formsContext(), parent);
}

// The `true` asks for a delay test right after the notifier is made; the ports are the
// accelerator's own, so both see the same groups and selection.
NodeSelection* AccountFlows::createNodeSelection(QObject* parent) {
    return new NodeSelection(accelerate_->ports(), *autoSelect_, true, parent);
}

}  // namespace brisel
