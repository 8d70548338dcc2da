#pragma once

// What happens when the backend says the session has expired (a body code or
// status 401/403, or a redirect to a login page): the session cookies are
// forgotten, every party that keeps account state hears of it through the
// expiry hooks (the connect screen resets its session, the user-info cell
// loads again), and one modal dialog leads the user to the login page.
//
// The dialog is shown by a host (the view layer's dialog broker). It cannot
// be dismissed by Escape or a tap beside it; whichever way it closes, the
// host reports it, and the "showing" flag is cleared, so a later expiry shows
// it again. While it shows, further expiries still clear the session but show
// no second dialog. Before the first page exists no dialog is shown.

#include "app/custom/service/selective_cookie_jar.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>

namespace brisel {

struct ReLoginDialogText {
    QString title = QStringLiteral("提示");
    QString text = QStringLiteral("您的登录已过期，请重新登录");
    QString button = QStringLiteral("确定");
    // Neither Escape nor a tap beside the dialog closes it.
    bool dismissible = false;
};

class ReLoginDialogHost {
  public:
    virtual ~ReLoginDialogHost() = default;
    // Whether there is a page to show a dialog over.
    virtual bool ready() const = 0;
    // Shows the dialog; `closed(confirmed)` must run once whenever it closes,
    // `confirmed` when its button closed it.
    virtual void show(const ReLoginDialogText& text, std::function<void(bool confirmed)> closed) = 0;
    // Replaces the whole page stack with the login page (no back bar).
    virtual void openLoginPage() = 0;
};

class AccountSession {
  public:
    explicit AccountSession(SelectiveCookieJar& jar);
    ~AccountSession();
    AccountSession(const AccountSession&) = delete;
    AccountSession& operator=(const AccountSession&) = delete;

    SelectiveCookieJar& cookieJar() const { return jar_; }

    // Hooks run, in the order they were added, each time the session ends.
    std::uint64_t addExpiryHook(std::function<void()> hook);
    void removeExpiryHook(std::uint64_t id);

    // The host of the re-login dialog; none until the view layer sets it.
    void setDialogHost(ReLoginDialogHost* host) { host_ = host; }

    // The session has expired: clear it, then show the dialog.
    void handleExpired();
    // Forgets the cookies and runs the expiry hooks (also logout and a
    // successful e-mail binding, without the dialog).
    void clearSession();

    bool isReLoginDialogShowing() const { return showing_; }

  private:
    void showReLoginDialog();

    SelectiveCookieJar& jar_;
    ReLoginDialogHost* host_ = nullptr;
    bool showing_ = false;
    std::uint64_t nextHook_ = 0;
    std::map<std::uint64_t, std::function<void()>> hooks_;
    // Guards the scheduled showing against the session's end.
    QObject context_;
};

}  // namespace brisel
