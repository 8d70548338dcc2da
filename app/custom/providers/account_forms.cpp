/*
 * Runs the requests behind the account forms as coroutines and reports their outcome through the
 * form state and one-shot signals. Main requests go through the header's submit(), except a plain
 * sign-in, which handles its own state so that a registration can reuse it while the form is
 * already busy. The start methods launch a coroutine and return at once. The coroutines copy the
 * shared alive_ flag before waiting and look at it before they touch the form again, since the
 * screen may have been closed in between.
 */
#include "app/custom/providers/account_forms.h"

#include <QDebug>

#include <exception>

namespace brisel {

namespace {

QString whatText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

AccountForm::AccountForm(AccountFormsContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

// Waiting coroutines hold their own reference to the flag, so they can still read it after the
// form's memory is gone.
AccountForm::~AccountForm() { *alive_ = false; }

void AccountForm::setState(FormState next) {
    if (next != state_) {
        state_ = next;
        emit stateChanged();
    }
}

QString AccountForm::deviceId() const {
    const QString id = context_.deviceId ? context_.deviceId() : QString();
    // An absent callback and an empty id both end up as "unknown", so requests carry a non-empty
    // device text.
    return id.isEmpty() ? QStringLiteral("unknown") : id;
}

void AccountForm::endSession() {
    // The cookies go first: the reload callback made by AccountFlows asks the jar whether a
    // session exists, and must see the state after the sign-out.
    if (context_.cookieJar) {
        context_.cookieJar->deleteAll();
    }
    if (context_.resetSession) {
        context_.resetSession();
    }
    if (context_.invalidateUserInfo) {
        context_.invalidateUserInfo();
    }
}

void AccountForm::finishWithNewSession(const std::string& message) {
    // The session is ended before the signals go out, so a login page opened by navigateToLogin()
    // starts without the old cookies.
    setState(FormState::success);
    endSession();
    emit showMessage(text(message));
    emit navigateToLogin();
}

// ---- Auth
// ---- Auth

QCoro::Task<void> Auth::login(QString email, QString password, bool manageLoading) {
    // With manageLoading false the caller owns the state: registerAccount() is already loading at
    // this point, so the busy check must not refuse the call.
    if (manageLoading && state_ == FormState::loading) {
        co_return;
    }
    if (manageLoading) {
        setState(FormState::loading);
    }
    auto alive = alive_;
    try {
        const QString device = deviceId();
        const auto reply = co_await context_.api().login(email, password, device);
        if (!*alive) {
            co_return;
        }
        if (reply.isSuccess()) {
            // Set only once the backend has accepted an e-mail sign-in, and before the reload and
            // the navigation, so their listeners read the new value.
            context_.preferences->set(kFastLoginKey, false);
            if (context_.invalidateUserInfo) {
                context_.invalidateUserInfo();
            }
            if (manageLoading) {
                setState(FormState::initial);
            }
            emit showMessage(text(reply.message()));
            emit navigateToHome();
        } else {
            if (manageLoading) {
                setState(FormState::initial);
            }
            emit showMessage(text(reply.message()));
        }
    } catch (const std::exception& e) {
        if (!*alive) {
            co_return;
        }
        if (manageLoading) {
            setState(FormState::initial);
        }
        // Errors end here and do not reach the caller; registerAccount() therefore continues after
        // a failed sign-in and still makes the form idle.
        emit showMessage(whatText(e));
    }
}

QCoro::Task<void> Auth::registerAccount(QString email, QString inviteCode, QString password,
                                        std::optional<QString> emailCode) {
    auto alive = alive_;
    // Both lambdas capture this coroutine's parameters by reference, which holds because its frame
    // stays suspended until submit() has finished.
    co_await submit(
        [&] { return context_.api().registerAccount(email, inviteCode, password, deviceId(), emailCode); },
        [&](const auto& reply) -> QCoro::Task<void> {
            emit showMessage(text(reply.message()));
            // A new account is signed in with the same credentials. The form stays loading until
            // this is over, so a second press is refused for the whole sequence.
            co_await login(email, password, false);
            if (*alive) {
                setState(FormState::initial);
            }
        });
}

// Leaves the form state alone, so asking for a code neither blocks the main request nor is blocked
// by it.
QCoro::Task<void> Auth::sendCode(QString email) {
    auto alive = alive_;
    try {
        const auto reply = co_await context_.api().sendCode(email);
        if (*alive) {
            emit showMessage(text(reply.message()));
        }
    } catch (const std::exception& e) {
        if (*alive) {
            emit showMessage(whatText(e));
        }
    }
}

QCoro::Task<void> Auth::logout() {
    endSession();
    emit navigateToLogin();
    co_return;
}

// The returned task is dropped: a QCoro task starts at once and runs on without its handle. The
// coroutine takes its arguments by value, so it does not depend on these references.
void Auth::startLogin(const QString& email, const QString& password) { login(email, password); }

void Auth::startRegister(const QString& email, const QString& inviteCode, const QString& password,
                         const QString& emailCode, bool verifyEmail) {
    // With verifyEmail false the code is sent as none, even if the field holds text such as
    // "1234".
    registerAccount(email, inviteCode, password, verifyEmail ? std::optional(emailCode) : std::nullopt);
}

void Auth::startSendCode(const QString& email) { sendCode(email); }

void Auth::startLogout() { logout(); }

// ---- BindEmail

QCoro::Task<void> BindEmail::bindEmail(QString currentEmail, QString email, QString password) {
    co_await submit([&] { return context_.api().bindEmail(currentEmail, email, password, deviceId()); },
                    [&](const auto& reply) -> QCoro::Task<void> {
                        finishWithNewSession(reply.message());
                        co_return;
                    });
}

void BindEmail::start(const QString& currentEmail, const QString& email, const QString& password) {
    bindEmail(currentEmail, email, password);
}

// ---- ForgotPassword

QCoro::Task<bool> ForgotPassword::sendCode(QString email) {
    auto alive = alive_;
    try {
        const auto reply = co_await context_.api().sendEmailCode(email);
        if (!*alive) {
            // A closed screen counts as not sent, whatever the backend answered.
            co_return false;
        }
        emit showMessage(text(reply.message()));
        co_return reply.isSuccess();
    } catch (const std::exception& e) {
        if (*alive) {
            emit showMessage(whatText(e));
        }
        co_return false;
    }
}

QCoro::Task<void> ForgotPassword::resetPassword(QString email, QString emailCode, QString password,
                                                QString repeated) {
    auto alive = alive_;
    co_await submit([&] { return context_.api().resetPassword(email, emailCode, password, repeated); },
                    [&](const auto& reply) -> QCoro::Task<void> {
                        emit showMessage(text(reply.message()));
                        // The reset is already accepted here, so the new password is used to sign
                        // in directly. An exception goes to the catch in submit(), which makes the
                        // form idle and shows the text.
                        const auto login = co_await context_.api().login(email, password, deviceId());
                        if (!*alive) {
                            co_return;
                        }
                        if (login.isSuccess()) {
                            context_.preferences->set(kFastLoginKey, false);
                            if (context_.invalidateUserInfo) {
                                context_.invalidateUserInfo();
                            }
                            setState(FormState::success);
                            emit navigateToHome();
                        } else {
                            // The password has changed although this sign-in was refused, so the
                            // user is sent to the login page instead of staying on the reset form.
                            setState(FormState::initial);
                            emit showMessage(text(login.message()));
                            emit navigateToLogin();
                        }
                    });
}

void ForgotPassword::start(const QString& email, const QString& emailCode, const QString& password,
                           const QString& repeated) {
    resetPassword(email, emailCode, password, repeated);
}

void ForgotPassword::startSendCode(const QString& email) {
    // The form and the e-mail are parameters, not captures: parameters are kept in the coroutine
    // frame, while captures would die with this temporary lambda at the first wait.
    [](ForgotPassword* self, QString email) -> QCoro::Task<void> {
        auto alive = self->alive_;
        const bool sent = co_await self->sendCode(email);
        if (*alive) {
            emit self->codeSent(sent);
        }
    }(this, email);
}

// ---- ChangePassword

QCoro::Task<void> ChangePassword::changePassword(QString oldPassword, QString password, QString repeated) {
    // The old session is over on success: nothing of it stays signed in here.
    co_await submit([&] { return context_.api().changePassword(oldPassword, password, repeated); },
                    [&](const auto& reply) -> QCoro::Task<void> {
                        finishWithNewSession(reply.message());
                        co_return;
                    });
}

void ChangePassword::start(const QString& oldPassword, const QString& password, const QString& repeated) {
    changePassword(oldPassword, password, repeated);
}

}  // namespace brisel
