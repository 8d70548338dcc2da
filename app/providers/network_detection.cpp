/*
 * Turns bursts of check requests into one address lookup and publishes its outcome as the card's
 * state. startCheck debounces into checkIp, which opens a numbered session, shows the loading
 * form, awaits the lookup and then publishes the address or arms the timer for the empty result.
 * Opening a session, showing a given state and destruction all go through resetCheckSession, which
 * makes earlier work stale.
 */
#include "app/providers/network_detection.h"

#include "app/common/common_print.h"
#include "app/common/debounce.h"
#include "app/net/request.h"

#include <QTimer>

namespace brisel {

NetworkDetection::NetworkDetection(NetworkDetectionContext context, QObject* parent)
    : QObject(parent), context_(std::move(context)) {}

NetworkDetection::~NetworkDetection() {
    *alive_ = false;
    // Must pick the same debouncer as startCheck, or the pending call would stay queued.
    Debouncer& keyed = context_.debouncer ? *context_.debouncer : debouncer();
    keyed.cancel(FunctionTag::checkIp);
    resetCheckSession(nullptr);
}

QString NetworkDetection::ip() const {
    return state_.ipInfo ? QString::fromStdString(state_.ipInfo->ip) : QString();
}

QString NetworkDetection::countryCode() const {
    return state_.ipInfo ? QString::fromStdString(state_.ipInfo->countryCode) : QString();
}

void NetworkDetection::startCheck() {
    Debouncer& keyed = context_.debouncer ? *context_.debouncer : debouncer();
    std::weak_ptr<bool> alive = alive_;
    keyed.call(
        FunctionTag::checkIp,
        [this, alive] {
            if (!alive.expired()) {
                checkIp();
            }
        },
        context_.debounce);
}

void NetworkDetection::show(NetworkDetectionState state) {
    resetCheckSession(nullptr);
    publish(std::move(state));
}

QCoro::Task<void> NetworkDetection::checkIp() {
    if (!context_.isInit || !context_.isInit()) {
        co_return;
    }
    const bool running = context_.isStart && context_.isStart();
    // An empty lastCheckWhileRunning_ does not equal false, so the first check passes; so does one
    // after a failed lookup, which left no address.
    if (!running && lastCheckWhileRunning_ == false && state_.ipInfo) {
        co_return;
    }
    auto token = CancelToken::create();
    const int session = resetCheckSession(token);
    commonPrint().log(QStringLiteral("checkIp start"), LogLevel::info);
    publish(NetworkDetectionState{true, std::nullopt});
    lastCheckWhileRunning_ = running;

    std::weak_ptr<bool> alive = alive_;
    auto lookup = context_.checkIp ? context_.checkIp(token) : request().checkIp(token);
    const Result<IpInfo> result = co_await lookup;
    commonPrint().log(QStringLiteral("checkIp res: ") + QString::fromStdString(result.toString("IpInfo")),
                      LogLevel::info);
    // The object may be gone after the await, so alive, held in the coroutine's own frame, is
    // tested before any member is read.
    if (alive.expired() || checkSession_ != session || cancelToken_ != token) {
        co_return;
    }
    if (result.data) {
        publish(NetworkDetectionState{false, result.data});
    } else {
        delayTimeoutDisplay(session);
    }
}

void NetworkDetection::delayTimeoutDisplay(int session) {
    cancelTimeoutTimer();
    timeoutTimer_ = std::make_unique<QTimer>();
    timeoutTimer_->setSingleShot(true);
    connect(timeoutTimer_.get(), &QTimer::timeout, this, [this, session] {
        // The timer goes after this handler has returned.
        timeoutTimer_.release()->deleteLater();
        if (checkSession_ == session && !state_.ipInfo) {
            publish(NetworkDetectionState{false, std::nullopt});
        }
    });
    timeoutTimer_->start(context_.noAnswerDelay);
}

void NetworkDetection::cancelTimeoutTimer() {
    if (timeoutTimer_) {
        timeoutTimer_->stop();
        timeoutTimer_.reset();
    }
}

int NetworkDetection::resetCheckSession(std::shared_ptr<CancelToken> token) {
    cancelTimeoutTimer();
    // Number and token change before the old token is cancelled, so a lookup resumed by the
    // cancellation already finds itself stale: session 1 wakes, sees 2 and stops.
    ++checkSession_;
    std::shared_ptr<CancelToken> previous = std::exchange(cancelToken_, std::move(token));
    if (previous) {
        previous->cancel();
    }
    return checkSession_;
}

void NetworkDetection::publish(NetworkDetectionState next) {
    // A check started while another is loading publishes an equal state, so no signal is sent.
    if (next == state_) {
        return;
    }
    state_ = std::move(next);
    emit stateChanged();
}

}  // namespace brisel
