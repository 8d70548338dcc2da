#pragma once

// The notifiers of the account forms, each made and dropped with its screen:
// sign-in and registration (Auth), binding an e-mail to the device account
// (BindEmail), the password reset by e-mail code (ForgotPassword) and the
// password change (ChangePassword). Each has a small state (idle, busy,
// done) that refuses a second main request while one runs, and one-shot
// effects as signals. After every wait a dropped screen's notifier stops:
// nothing is set or emitted.
//
// Every end of the session (logout, a bound e-mail, a changed password)
// forgets the session cookies, starts a new account session and reloads the
// user info before the login page.

#include "app/custom/service/api_service.h"
#include "app/custom/service/selective_cookie_jar.h"
#include "app/custom/states/account_states.h"
#include "app/prefs/preferences.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace brisel {

struct AccountFormsContext {
    std::function<ApiService&()> api;
    SelectiveCookieJar* cookieJar = nullptr;
    Preferences* preferences = nullptr;
    // This device's id; "unknown" when it gives nothing.
    std::function<QString()> deviceId;
    // The connect screen's new account session, and the user info's reload.
    std::function<void()> resetSession;
    std::function<void()> invalidateUserInfo;
};

class AccountForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString state READ stateName NOTIFY stateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)

  public:
    static constexpr const char* kFastLoginKey = "is_fast_login";

    explicit AccountForm(AccountFormsContext context, QObject* parent = nullptr);
    ~AccountForm() override;

    FormState state() const { return state_; }
    QString stateName() const { return QString::fromLatin1(formStateName(state_)); }
    bool loading() const { return state_ == FormState::loading; }

  signals:
    void stateChanged();
    void showMessage(const QString& message);
    void navigateToHome();
    void navigateToLogin();

  protected:
    void setState(FormState next);
    QString deviceId() const;
    // Cookies forgotten, a new account session, the user info reloaded.
    void endSession();
    static QString text(const std::string& message) { return QString::fromStdString(message); }

    // One main request of the form: refused while another runs, busy while
    // it waits. A refused reply shows its message and the form is idle
    // again; a failure shows its text likewise; an accepted reply goes to
    // `onSuccess` (a coroutine that sets the end state itself). Nothing
    // happens once the form is dropped.
    template <class Call, class OnSuccess>
    QCoro::Task<void> submit(Call call, OnSuccess onSuccess) {
        if (state_ == FormState::loading) {
            co_return;
        }
        setState(FormState::loading);
        auto alive = alive_;
        try {
            const auto reply = co_await call();
            if (!*alive) {
                co_return;
            }
            if (!reply.isSuccess()) {
                setState(FormState::initial);
                emit showMessage(text(reply.message()));
                co_return;
            }
            co_await onSuccess(reply);
        } catch (const std::exception& e) {
            if (*alive) {
                setState(FormState::initial);
                emit showMessage(QString::fromUtf8(e.what()));
            }
        }
    }
    // The end of a request that ends the session: done, the session
    // forgotten, the reply's message, then the login page.
    void finishWithNewSession(const std::string& message);

    AccountFormsContext context_;
    FormState state_ = FormState::initial;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class Auth : public AccountForm {
    Q_OBJECT
  public:
    using AccountForm::AccountForm;

    QCoro::Task<void> login(QString email, QString password, bool manageLoading = true);
    // `emailCode` none when the backend asks for no e-mail verification.
    QCoro::Task<void> registerAccount(QString email, QString inviteCode, QString password,
                                      std::optional<QString> emailCode);
    QCoro::Task<void> sendCode(QString email);
    QCoro::Task<void> logout();

    // For the screens: run without waiting.
    Q_INVOKABLE void startLogin(const QString& email, const QString& password);
    Q_INVOKABLE void startRegister(const QString& email, const QString& inviteCode, const QString& password,
                                   const QString& emailCode, bool verifyEmail);
    Q_INVOKABLE void startSendCode(const QString& email);
    Q_INVOKABLE void startLogout();
};

class BindEmail : public AccountForm {
    Q_OBJECT
  public:
    using AccountForm::AccountForm;

    QCoro::Task<void> bindEmail(QString currentEmail, QString email, QString password);
    Q_INVOKABLE void start(const QString& currentEmail, const QString& email, const QString& password);
};

class ForgotPassword : public AccountForm {
    Q_OBJECT
  public:
    using AccountForm::AccountForm;

    // True when the code was sent (the screen starts its countdown only then).
    QCoro::Task<bool> sendCode(QString email);
    QCoro::Task<void> resetPassword(QString email, QString emailCode, QString password, QString repeated);
    Q_INVOKABLE void start(const QString& email, const QString& emailCode, const QString& password,
                           const QString& repeated);

  signals:
    void codeSent(bool sent);

  public:
    Q_INVOKABLE void startSendCode(const QString& email);
};

class ChangePassword : public AccountForm {
    Q_OBJECT
  public:
    using AccountForm::AccountForm;

    QCoro::Task<void> changePassword(QString oldPassword, QString password, QString repeated);
    Q_INVOKABLE void start(const QString& oldPassword, const QString& password, const QString& repeated);
};

}  // namespace brisel
