/*
 * Joins the account forms to their notifiers. attach makes the notifier from the flows and passes
 * it to watchForm, which ties its busy state, messages and navigation to the page. Submitting a
 * form runs its local checks through passes and, if none fails, starts the notifier; the outcome
 * comes back through the connected signals. Without flows the checks still run but no request is
 * started.
 */
#include "app/custom/pages/auth_page_models.h"

#include "app/custom/pages/account_page_rules.h"

namespace brisel {

// ---------------------------------------------------------------------------
// Shared

void AuthPageModel::watchForm(AccountForm* form, std::function<void()> toLogin) {
    form_ = form;
    connect(form, &AccountForm::stateChanged, this, &AuthPageModel::busyChanged);
    connect(form, &AccountForm::showMessage, this, [this](const QString& text) { showMessage(text); });
    connect(form, &AccountForm::navigateToHome, this, [this] { openAlone(account_routes::kHome); });
    connect(form, &AccountForm::navigateToLogin, this, [this, toLogin = std::move(toLogin)] {
        // showMessage and openAlone test pageOpen themselves, but toLogin is the page's own
        // function, so the test is made here.
        if (pageOpen() && toLogin) toLogin();
    });
    // busy() now reads the new form, which may not have signalled a change yet.
    emit busyChanged();
}

// Callers work out the whole list before the call, so a condition must be valid to evaluate
// whatever the earlier ones gave; with two failures, the first in the list is reported.
bool AuthPageModel::passes(std::initializer_list<FieldCheck> checks) {
    for (const FieldCheck& c : checks) {
        if (!c.fails) continue;
        const QString message = QString::fromUtf8(c.message);
        emit refused(message);
        showMessage(message);
        return false;
    }
    return true;
}

bool AuthPageModel::emailPasses(const QString& email) {
    // An empty address fails both checks and gets the first message, not the one about its form.
    return passes({{email.isEmpty(), "邮箱不能为空"}, {!isValidEmail(email), "邮箱格式不正确！"}});
}

void AuthPageModel::openLoginAlone() {
    openAlone(account_routes::kLogin, {{QStringLiteral("showBack"), false}});
}

// ---------------------------------------------------------------------------
// Login

void LoginPageModel::setTermsAccepted(bool on) {
    if (on == termsAccepted_) return;
    termsAccepted_ = on;
    emit textsChanged();
}

void LoginPageModel::attach(AccountFlows& flows) {
    auth_ = flows.createAuth(this);
    // The login page is where the way to the login page ends.
    watchForm(auth_, nullptr);
}

void LoginPageModel::login() {
    // Spaces around the address are dropped, but those in the password count as typed.
    const QString email = email_.trimmed();
    if (!passes({{!termsAccepted_, "请先同意服务条款"},
                 {email.isEmpty(), "请输入登录邮箱账号"},
                 {password_.isEmpty(), "请输入密码"}}))
        return;
    if (auth_) auth_->startLogin(email, password_);
}

void LoginPageModel::openRegister() { push(account_routes::kRegister); }

void LoginPageModel::openForgetPassword() { push(account_routes::kForgetPassword); }

void LoginPageModel::openServiceTerms() {
    QString base;
    if (AccountFlows* f = flows()) base = f->account().domainUtil().baseUrl();
    push(account_routes::kBrowser, {{QStringLiteral("url"), base + QStringLiteral("/tos")}});
}

// ---------------------------------------------------------------------------
// Registration

bool RegisterPageModel::emailCheckEnabled() const {
    AccountFlows* f = flows();
    if (!f) return previewVerify_;
    const auto& info = f->account().domainUtil().publicInfo();
    // Until the public information is there, no e-mail code is asked for.
    return info && info->emailVerify;
}

void RegisterPageModel::attach(AccountFlows& flows) {
    auth_ = flows.createAuth(this);
    watchForm(auth_, [this] { closePage(); });
    // emailCheckEnabled has textsChanged as its notify signal, and its answer now comes from the
    // flows rather than from previewVerify_.
    emit textsChanged();
}

void RegisterPageModel::showPreview(const QVariantMap& preview) {
    previewVerify_ = preview.value(QStringLiteral("emailVerify")).toBool();
    emit textsChanged();
    AuthPageModel::showPreview(preview);
}

void RegisterPageModel::sendCode() {
    const QString email = email_.trimmed();
    if (!emailPasses(email)) return;
    if (auth_) auth_->startSendCode(email);
    // The countdown runs whatever the backend answers.
    countdown_.start();
}

void RegisterPageModel::submit() {
    const QString email = email_.trimmed();
    // Read once, so that the check on the code and the flag given to startRegister agree.
    const bool verify = emailCheckEnabled();
    const QString code = code_.trimmed();
    if (!passes({{email.isEmpty(), "邮箱不能为空"},
                 {verify && code.isEmpty(), "邮箱验证码不能为空"},
                 {password_.isEmpty(), "密码不能为空"},
                 {confirm_.isEmpty(), "确认密码不能为空"},
                 {password_ != confirm_, "密码前后不一致"}}))
        return;
    if (auth_) auth_->startRegister(email, invite_.trimmed(), password_, code, verify);
}

// ---------------------------------------------------------------------------
// Password reset

void ForgotPasswordPageModel::attach(AccountFlows& flows) {
    notifier_ = flows.createForgotPassword(this);
    watchForm(notifier_, [this] { closePage(); });
    connect(notifier_, &ForgotPassword::codeSent, this, [this](bool sent) {
        // Unlike registration, the countdown starts only when the notifier reports the code as
        // sent, so a failed request does not start it.
        if (sent && pageOpen()) countdown_.start();
    });
}

void ForgotPasswordPageModel::sendCode() {
    const QString email = email_.trimmed();
    if (!emailPasses(email)) return;
    if (notifier_) notifier_->startSendCode(email);
}

void ForgotPasswordPageModel::submit() {
    // The e-mail and the code are trimmed; the passwords stay as typed, as
    // on every other page, so the new password is the one login takes.
    const QString email = email_.trimmed();
    const QString code = code_.trimmed();
    if (!passes({{email.isEmpty(), "邮箱不能为空"},
                 {code.isEmpty(), "邮箱验证码不能为空"},
                 {password_.isEmpty(), "密码不能为空"},
                 {confirm_.isEmpty(), "确认密码不能为空"},
                 {password_ != confirm_, "密码前后不一致"}}))
        return;
    if (notifier_) notifier_->start(email, code, password_, confirm_);
}

// ---------------------------------------------------------------------------
// Password change

void ChangePasswordPageModel::attach(AccountFlows& flows) {
    notifier_ = flows.createChangePassword(this);
    watchForm(notifier_, [this] { closePage(); });
}

void ChangePasswordPageModel::submit() {
    // Nothing is trimmed here: "abc" and "abc " count as different and give the mismatch message.
    if (!passes({{current_.isEmpty(), "当前密码不能为空"},
                 {password_.isEmpty(), "新密码不能为空"},
                 {confirm_.isEmpty(), "确认新密码不能为空"},
                 {password_ != confirm_, "密码前后不一致"}}))
        return;
    if (notifier_) notifier_->start(current_, password_, confirm_);
}

// ---------------------------------------------------------------------------
// E-mail binding

void BindEmailPageModel::attach(AccountFlows& flows) {
    notifier_ = flows.createBindEmail(this);
    // Binding goes on to a login page opened alone, where registration and both password forms
    // close their own page.
    watchForm(notifier_, [this] { openLoginAlone(); });
}

void BindEmailPageModel::submit() {
    const QString email = email_.trimmed();
    if (!passes({{email.isEmpty(), "请输入邮箱"}, {password_.isEmpty(), "请输入密码"}})) return;
    // initEmail_ goes along as the page set it, untrimmed, beside the trimmed address from the
    // form.
    if (notifier_) notifier_->start(initEmail_, email, password_);
}

}  // namespace brisel
