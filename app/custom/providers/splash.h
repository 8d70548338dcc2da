#pragma once

// The start-up page's notifier: finds the backend, loads the stored session
// cookies and sends the user home (a stored session, or a device login that
// succeeds) or to the login page. A discovery failure becomes the phase text
// and an error effect; the page's retry calls init again. Made and dropped
// with its page: after that nothing is set or emitted.

#include "app/custom/service/api_service.h"
#include "app/custom/service/domain_util.h"
#include "app/custom/service/selective_cookie_jar.h"
#include "app/custom/states/account_states.h"
#include "app/prefs/preferences.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace brisel {

struct SplashContext {
    DomainUtil* domain = nullptr;
    SelectiveCookieJar* cookieJar = nullptr;
    // Asked at each use, so a replaced API service is used.
    std::function<ApiService&()> api;
    Preferences* preferences = nullptr;
    // This device's id (the per-installation id where no machine id reads).
    std::function<QString()> deviceId;
};

class Splash : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phaseText NOTIFY stateChanged)
    Q_PROPERTY(QString message READ message NOTIFY stateChanged)

  public:
    static constexpr const char* kFastLoginKey = "is_fast_login";
    static constexpr const char* kFastLoginUserKey = "fast_login_user_id";

    explicit Splash(SplashContext context, QObject* parent = nullptr);
    ~Splash() override;

    const SplashState& state() const { return state_; }
    QString phaseText() const { return QString::fromLatin1(splashPhaseText(state_.phase)); }
    QString message() const { return state_.message; }

    QCoro::Task<void> init();
    // For the page: runs init without waiting.
    Q_INVOKABLE void start();

  signals:
    void stateChanged();
    void navigateToHome();
    void navigateToLogin();
    void showInitError(const QString& message);

  private:
    QCoro::Task<bool> tryFastLogin();
    void setState(SplashPhase phase, QString message);

    SplashContext context_;
    SplashState state_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
