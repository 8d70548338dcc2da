#include "app/managers/proxy_manager.h"

#include "app/common/common_print.h"

namespace brisel {

ProxyManager::ProxyManager(ProxyManagerPort port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {}

ProxyManager::~ProxyManager() { *alive_ = false; }

void ProxyManager::scheduleUpdate(const ProxyState& state) {
    pending_.push_back(state);
    if (!running_) {
        running_ = true;
        futureOf(drain());
    }
}

Future<Unit> ProxyManager::idle() const {
    if (!running_) {
        return Future<Unit>::ready(Unit{});
    }
    waiters_.emplace_back();
    return waiters_.back().future();
}

QCoro::Task<void> ProxyManager::drain() {
    const std::shared_ptr<bool> alive = alive_;
    while (*alive && !pending_.empty()) {
        ProxyState next = std::move(pending_.front());
        pending_.pop_front();
        try {
            co_await updateProxy(std::move(next));
        } catch (const std::exception& error) {
            commonPrint().log(
                QStringLiteral("update system proxy failed: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    }
    if (!*alive) {
        co_return;
    }
    running_ = false;
    for (auto& waiter : std::exchange(waiters_, {})) {
        waiter.complete(Unit{});
    }
}

QCoro::Task<void> ProxyManager::updateProxy(ProxyState state) {
    bool done = true;
    if (state.isStart && state.systemProxy) {
        if (!port_.startProxy) {
            co_return;
        }
        QStringList bypass;
        for (const auto& domain : state.bassDomain) {
            bypass << QString::fromStdString(domain);
        }
        done = co_await port_.startProxy(static_cast<int>(state.port), bypass);
    } else {
        if (!port_.stopProxy) {
            co_return;
        }
        done = co_await port_.stopProxy();
    }
    if (!done) {
        commonPrint().log(QStringLiteral("update system proxy failed"), LogLevel::warning);
    }
}

}  // namespace brisel
