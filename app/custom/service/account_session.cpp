/*
 * Ends an account session and, on expiry, leads the user back to the login page. Clearing wipes
 * the cookie jar and then runs the hooks; handleExpired() adds the dialog, which is scheduled on
 * the event loop. The showing_ flag covers the time from scheduling until the host reports the
 * close.
 */
#include "app/custom/service/account_session.h"

#include "app/common/common_print.h"

#include <QPointer>
#include <QTimer>

#include <vector>

namespace brisel {

AccountSession::AccountSession(SelectiveCookieJar& jar) : jar_(jar) {}

AccountSession::~AccountSession() = default;

std::uint64_t AccountSession::addExpiryHook(std::function<void()> hook) {
    // Ids start at 1 and only grow, so the map's key order is the order of adding.
    const std::uint64_t id = ++nextHook_;
    hooks_.emplace(id, std::move(hook));
    return id;
}

void AccountSession::removeExpiryHook(std::uint64_t id) { hooks_.erase(id); }

void AccountSession::handleExpired() {
    clearSession();
    showReLoginDialog();
}

void AccountSession::clearSession() {
    jar_.deleteAll();
    // A hook may add or remove hooks: run over a copy.
    std::vector<std::function<void()>> hooks;
    for (const auto& [id, hook] : hooks_) {
        hooks.push_back(hook);
    }
    for (const auto& hook : hooks) {
        // A hook that throws a std::exception is logged and the remaining hooks still run.
        try {
            hook();
        } catch (const std::exception& error) {
            commonPrint().log(
                QStringLiteral("an account session hook failed: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    }
}

void AccountSession::showReLoginDialog() {
    if (host_ == nullptr || !host_->ready() || showing_) {
        return;
    }
    // Set before the timer fires, so two expiries in one frame schedule one dialog.
    showing_ = true;
    // Shown once the current frame is done, like any dialog opened from a
    // reply handler.
    QTimer::singleShot(0, &context_, [this] {
        // The host may have gone since scheduling; resetting the flag lets a later expiry try
        // again.
        if (host_ == nullptr || !host_->ready()) {
            showing_ = false;
            return;
        }
        // The host may report the close after this session is destroyed; the pointer is null by
        // then.
        QPointer<QObject> alive(&context_);
        host_->show(ReLoginDialogText{}, [this, alive](bool confirmed) {
            if (!alive) {
                return;
            }
            showing_ = false;
            if (confirmed && host_ != nullptr) {
                host_->openLoginPage();
            }
        });
    });
}

}  // namespace brisel
