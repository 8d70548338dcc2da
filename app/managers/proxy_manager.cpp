/*
 * Applies each proxy state through the callbacks in port_, one queued coroutine per change.
 * scheduleUpdate copies the state into its task, so the caller's object may go, and a
 * std::exception from the update ends as a log warning instead of leaving the task.
 */
#include "app/managers/proxy_manager.h"

#include "app/common/common_print.h"

namespace brisel {

ProxyManager::ProxyManager(ProxyManagerPort port, QObject* parent)
    : QObject(parent), port_(std::move(port)) {}

ProxyManager::~ProxyManager() { *alive_ = false; }

void ProxyManager::scheduleUpdate(const ProxyState& state) {
    updates_.submit<void>([this, state, alive = alive_]() -> QCoro::Task<void> {
        // The task holds its own share of the flag that the destructor clears, so one that starts
        // late stops here without using this.
        if (!*alive) {
            co_return;
        }
        try {
            co_await updateProxy(state);
        } catch (const std::exception& error) {
            commonPrint().log(
                QStringLiteral("update system proxy failed: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    });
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
