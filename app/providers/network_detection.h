#pragma once

// The public address and its country for the dashboard's network card.
// Requests come in bursts; one lookup runs 300 ms after the last of them,
// a newer lookup cancels the one running (its connections are closed) and
// only the newest publishes. A check is skipped while the proxy stays off
// and an address from a check made with it off is shown. A lookup without an
// answer keeps the checking form 2 s longer before "no answer" shows, so a
// check that follows at once never flashes it.

#include "app/models/client_records.h"
#include "app/models/core_data.h"
#include "app/models/view_state.h"
#include "app/net/http_client.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace brisel {

class Debouncer;

struct NetworkDetectionContext {
    // Whether the start-up has finished, and whether the proxy runs.
    std::function<bool()> isInit;
    std::function<bool()> isStart;
    // The lookup; default: request().checkIp.
    std::function<QCoro::Task<Result<IpInfo>>(std::shared_ptr<CancelToken>)> checkIp;
    // Default: the process-wide debouncer.
    Debouncer* debouncer = nullptr;
    std::chrono::milliseconds debounce{300};
    std::chrono::milliseconds noAnswerDelay{2000};
};

class NetworkDetection : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(QString ip READ ip NOTIFY stateChanged)
    Q_PROPERTY(QString countryCode READ countryCode NOTIFY stateChanged)

  public:
    explicit NetworkDetection(NetworkDetectionContext context, QObject* parent = nullptr);
    // Cancels the running lookup and the pending display; nothing is
    // published afterwards.
    ~NetworkDetection() override;

    const NetworkDetectionState& state() const { return state_; }
    bool isLoading() const { return state_.isLoading; }
    QString ip() const;
    QString countryCode() const;

    // Asks for a check; it runs after the burst.
    Q_INVOKABLE void startCheck();
    // Shows `state` as if a check had ended so (the seeded views): a check
    // running and a pending "no answer" display are dropped.
    void show(NetworkDetectionState state);
    // The number of the current check session (0 before the first).
    int checkSession() const { return checkSession_; }

  signals:
    void stateChanged();

  private:
    QCoro::Task<void> checkIp();
    void delayTimeoutDisplay(int session);
    void cancelTimeoutTimer();
    int resetCheckSession(std::shared_ptr<CancelToken> token);
    void publish(NetworkDetectionState next);

    NetworkDetectionContext context_;
    NetworkDetectionState state_;
    std::optional<bool> lastCheckWhileRunning_;
    std::shared_ptr<CancelToken> cancelToken_;
    std::unique_ptr<QTimer> timeoutTimer_;
    int checkSession_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brisel
