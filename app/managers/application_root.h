#pragma once

// The application root's own work around the manager chain: the start-up
// after the first frame (light theme kept, the navigator checked, attach,
// then the profile auto-update timer and the deep-link listener), the
// confirmation of deep links and the reaction to connectivity reports.

#include "app/managers/connectivity_manager.h"
#include "app/state/dialog_broker.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace brisel {

struct ApplicationRootPort {
    // Replaces a stored theme mode other than light with light (saved).
    std::function<void()> keepLightTheme;
    // Whether the window holds a navigator to start on.
    std::function<bool()> hasNavigator;
    // Ends the process with a status.
    std::function<void(int)> exit;
    std::function<QCoro::Task<void>()> attach;
    // One pass over the profiles whose update interval has passed.
    std::function<QCoro::Task<void>()> autoUpdateProfiles;
    // Starts listening for offered profile URLs (http and https only).
    std::function<void(std::function<void(const QString&)>)> listenLinks;
    // The confirmation dialog: simple rich text message and title.
    std::function<QCoro::Task<DialogAnswer>(QString message, QString title)> confirm;
    std::function<QCoro::Task<void>(QString url)> addProfileFromUrl;
    std::function<void()> updateLocalIp;
    std::function<void()> incrementCheckIpNum;
};

// The dialog text for an offered profile URL: its host first and bold, then
// "Do you want to pass", the URL underlined in the primary colour, "Create
// Profile". Everything from the link is escaped.
QString linkConfirmationMessage(const QString& url, const QString& primaryColor);

class ApplicationRoot : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kAutoUpdateInterval{1200 * 1000};

    explicit ApplicationRoot(ApplicationRootPort port, QObject* parent = nullptr);
    ~ApplicationRoot() override;

    void setAutoUpdateInterval(std::chrono::milliseconds interval) { interval_ = interval; }
    void setPrimaryColor(QString color) { primaryColor_ = std::move(color); }

    // The start-up after the first frame; runs once.
    QCoro::Task<void> start();
    void onConnectivityChanged(const std::vector<ConnectionKind>& kinds);
    void onLink(const QString& url);

    bool started() const { return started_; }
    bool timerArmed() const { return timer_.isActive(); }
    int passes() const { return passes_; }

  signals:
    void passFinished();

  private:
    void armTimer();
    QCoro::Task<void> runPass();
    QCoro::Task<void> confirmLink(QString url);

    ApplicationRootPort port_;
    std::chrono::milliseconds interval_ = kAutoUpdateInterval;
    QString primaryColor_ = QStringLiteral("#6750A4");
    QTimer timer_;
    bool started_ = false;
    bool starting_ = false;
    bool previousVpn_ = false;
    int passes_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
