#pragma once

// The view models of the account forms: login, registration, password
// reset, password change, e-mail binding. Each holds its form's texts as the
// page types them, runs the local checks in order (the first refusal goes
// to the message bar and stops), hands the values to its notifier without
// waiting and shows the notifier's busy state, messages and navigation.

#include "app/custom/pages/account_pages.h"
#include "app/custom/pages/code_countdown.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>

namespace brisel {

class AuthPageModel : public AccountPageModel {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

  public:
    using AccountPageModel::AccountPageModel;
    bool busy() const { return form_ && form_->loading(); }
    AccountForm* form() const { return form_; }

  signals:
    void busyChanged();
    // A local check refused the input (also shown in the message bar).
    void refused(const QString& message);

  protected:
    // One of a form's checks: whether the input fails it, and what the
    // message bar then says.
    struct FieldCheck {
        bool fails;
        const char* message;  // UTF-8
    };

    // Connects the form's state and effects; `toLogin` is the page's answer
    // to the notifier's way to the login page.
    void watchForm(AccountForm* form, std::function<void()> toLogin);
    // Runs the checks in order: the first that fails is shown and stops the
    // rest; answers whether the input passed them all.
    bool passes(std::initializer_list<FieldCheck> checks);
    // The checks of a code button: the trimmed address present and well
    // formed.
    bool emailPasses(const QString& email);
    void openLoginAlone();

  private:
    QPointer<AccountForm> form_;
};

#define BRISEL_FORM_TEXT(name, setter)       \
  public:                                    \
    QString name() const { return name##_; } \
    void setter(const QString& value) {      \
        if (value == name##_) return;        \
        name##_ = value;                     \
        emit textsChanged();                 \
    }                                        \
                                             \
  private:                                   \
    QString name##_;

class LoginPageModel : public AuthPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY textsChanged)
    BRISEL_FORM_TEXT(email, setEmail)
    BRISEL_FORM_TEXT(password, setPassword)

  public:
    using AuthPageModel::AuthPageModel;
    bool termsAccepted() const { return termsAccepted_; }
    void setTermsAccepted(bool on);
    Auth* auth() const { return auth_; }

    Q_INVOKABLE void login();
    Q_INVOKABLE void openRegister();
    Q_INVOKABLE void openForgetPassword();
    Q_INVOKABLE void openServiceTerms();

  signals:
    void textsChanged();

  protected:
    void attach(AccountFlows& flows) override;

  private:
    QPointer<Auth> auth_;
    bool termsAccepted_ = true;
};

class RegisterPageModel : public AuthPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY textsChanged)
    Q_PROPERTY(QString invite READ invite WRITE setInvite NOTIFY textsChanged)
    Q_PROPERTY(bool emailCheckEnabled READ emailCheckEnabled NOTIFY textsChanged)
    Q_PROPERTY(brisel::CodeCountdown* countdown READ countdown CONSTANT)
    BRISEL_FORM_TEXT(email, setEmail)
    BRISEL_FORM_TEXT(code, setCode)
    BRISEL_FORM_TEXT(password, setPassword)
    BRISEL_FORM_TEXT(confirm, setConfirm)
    BRISEL_FORM_TEXT(invite, setInvite)

  public:
    using AuthPageModel::AuthPageModel;
    // The backend's public information asks for an e-mail code.
    bool emailCheckEnabled() const;
    CodeCountdown* countdown() { return &countdown_; }
    Auth* auth() const { return auth_; }

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void backToLogin() { closePage(); }

  signals:
    void textsChanged();

  protected:
    void attach(AccountFlows& flows) override;
    void showPreview(const QVariantMap& preview) override;

  private:
    QPointer<Auth> auth_;
    CodeCountdown countdown_{this};
    bool previewVerify_ = false;
};

class ForgotPasswordPageModel : public AuthPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY textsChanged)
    Q_PROPERTY(brisel::CodeCountdown* countdown READ countdown CONSTANT)
    BRISEL_FORM_TEXT(email, setEmail)
    BRISEL_FORM_TEXT(code, setCode)
    BRISEL_FORM_TEXT(password, setPassword)
    BRISEL_FORM_TEXT(confirm, setConfirm)

  public:
    using AuthPageModel::AuthPageModel;
    CodeCountdown* countdown() { return &countdown_; }
    ForgotPassword* notifier() const { return notifier_; }

    Q_INVOKABLE void sendCode();
    Q_INVOKABLE void submit();

  signals:
    void textsChanged();

  protected:
    void attach(AccountFlows& flows) override;

  private:
    QPointer<ForgotPassword> notifier_;
    CodeCountdown countdown_{this};
};

class ChangePasswordPageModel : public AuthPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString current READ current WRITE setCurrent NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    Q_PROPERTY(QString confirm READ confirm WRITE setConfirm NOTIFY textsChanged)
    BRISEL_FORM_TEXT(current, setCurrent)
    BRISEL_FORM_TEXT(password, setPassword)
    BRISEL_FORM_TEXT(confirm, setConfirm)

  public:
    using AuthPageModel::AuthPageModel;
    ChangePassword* notifier() const { return notifier_; }
    Q_INVOKABLE void submit();

  signals:
    void textsChanged();

  protected:
    void attach(AccountFlows& flows) override;

  private:
    QPointer<ChangePassword> notifier_;
};

class BindEmailPageModel : public AuthPageModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString initEmail READ initEmail WRITE setInitEmail NOTIFY textsChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY textsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY textsChanged)
    BRISEL_FORM_TEXT(initEmail, setInitEmail)
    BRISEL_FORM_TEXT(email, setEmail)
    BRISEL_FORM_TEXT(password, setPassword)

  public:
    using AuthPageModel::AuthPageModel;
    BindEmail* notifier() const { return notifier_; }
    Q_INVOKABLE void submit();

  signals:
    void textsChanged();

  protected:
    void attach(AccountFlows& flows) override;

  private:
    QPointer<BindEmail> notifier_;
};

#undef BRISEL_FORM_TEXT

}  // namespace brisel
