/*
 * Runs the start-up sequence as one coroutine. init awaits the domain lookup, then asks the cookie
 * jar for a stored login, and only without one awaits tryFastLogin, whose bool picks the
 * navigation signal. Both coroutines copy alive_ before their first wait and test the copy after
 * it, because the object may be gone by then.
 */
#include "app/custom/providers/splash.h"

#include <QDebug>

#include <cstdio>
#include <exception>

namespace brisel {

Splash::Splash(SplashContext context, QObject* parent) : QObject(parent), context_(std::move(context)) {}

// Suspended coroutines hold their own copy of this shared pointer, so the flag stays readable
// after the object is destroyed.
Splash::~Splash() { *alive_ = false; }

void Splash::setState(SplashPhase phase, QString message) {
    SplashState next{phase, std::move(message)};
    if (next == state_) {
        return;
    }
    state_ = std::move(next);
    emit stateChanged();
}

void Splash::start() {
    // self is a parameter because parameters are copied into the coroutine frame; a capture would
    // die with the temporary lambda while init is still suspended.
    [](Splash* self) -> QCoro::Task<void> { co_await self->init(); }(this);
}

QCoro::Task<void> Splash::init() {
    auto alive = alive_;
    setState(SplashPhase::resolvingDomain, QStringLiteral("正在解析域名..."));
    // The handler only records the failure, so the alive test below comes before any member is
    // touched.
    QString failure;
    bool failed = false;
    try {
        co_await context_.domain->init();
    } catch (const std::exception& e) {
        failed = true;
        failure = QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    }
    if (!*alive) {
        co_return;
    }
    if (failed) {
        const QString message = QStringLiteral("域名解析失败: ") + failure;
        setState(SplashPhase::ready, message);
        emit showInitError(message);
        co_return;
    }
    setState(SplashPhase::checkingLogin, QStringLiteral("正在检查登录状态..."));
    context_.cookieJar->init();
    if (context_.cookieJar->isLogin()) {
        emit navigateToHome();
    } else {
        const bool signedIn = co_await tryFastLogin();
        if (!*alive) {
            co_return;
        }
        if (signedIn) {
            emit navigateToHome();
        } else {
            emit navigateToLogin();
        }
    }
    setState(SplashPhase::ready, QStringLiteral("完成"));
}

QCoro::Task<bool> Splash::tryFastLogin() {
    auto alive = alive_;
    try {
        QString id = context_.deviceId ? context_.deviceId() : QString();
        if (id.isEmpty()) {
            id = QStringLiteral("unknown");
        }
        // Named first: no temporary lives inside the awaited expression.
        auto login = context_.api().fastLogin(id);
        const auto info = co_await std::move(login);
        if (!*alive) {
            co_return false;
        }
        // A missing userId counts as 0 and so as a failed login.
        if (info && info->userId.value_or(0) > 0) {
            context_.preferences->set(kFastLoginKey, info->isQlogin.value_or(false));
            context_.preferences->set(kFastLoginUserKey, *info->userId);
            context_.cookieJar->init();
            co_return true;
        }
        co_return false;
    } catch (const std::exception&) {
        std::fputs("快速登录失败，可能是设备不支持或网络问题\n", stdout);
        std::fflush(stdout);
        co_return false;
    }
}

}  // namespace brisel
