#include "app/managers/hot_key_manager.h"

#include "app/common/common_print.h"

#include <QUuid>

namespace brisel {

HotKeyManager::HotKeyManager(HotKeyBackend& backend, Handler handler, QObject* parent)
    : QObject(parent), backend_(backend), handler_(std::move(handler)) {}

HotKeyManager::~HotKeyManager() { *alive_ = false; }

bool HotKeyManager::registrable(const HotKeyAction& binding) {
    return binding.key.has_value() && !binding.modifiers.empty();
}

void HotKeyManager::setBindings(const std::vector<HotKeyAction>& bindings) {
    if (last_ && *last_ == bindings) {
        return;
    }
    last_ = bindings;
    next_ = bindings;
    if (!running_) {
        running_ = true;
        futureOf(run());
    }
}

Future<Unit> HotKeyManager::idle() const {
    if (!running_) {
        return Future<Unit>::ready(Unit{});
    }
    waiters_.emplace_back();
    return waiters_.back().future();
}

QCoro::Task<void> HotKeyManager::run() {
    const std::shared_ptr<bool> alive = alive_;
    while (*alive && next_) {
        std::vector<HotKeyAction> bindings = std::move(*next_);
        next_.reset();
        try {
            co_await updateHotKeys(std::move(bindings));
        } catch (const std::exception& error) {
            commonPrint().log(QStringLiteral("hot keys: ") + QString::fromUtf8(error.what()),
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

QCoro::Task<void> HotKeyManager::updateHotKeys(std::vector<HotKeyAction> bindings) {
    ++passes_;
    co_await backend_.unregisterAll();
    std::vector<QCoro::Task<bool>> registrations;
    for (const HotKeyAction& binding : bindings) {
        if (!registrable(binding)) {
            continue;
        }
        std::set<KeyboardModifier> modifiers(binding.modifiers.begin(), binding.modifiers.end());
        const HotAction action = binding.action;
        registrations.push_back(backend_.registerKey(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                     static_cast<PhysicalKey>(*binding.key),
                                                     std::move(modifiers), [this, action, alive = alive_] {
                                                         if (*alive && handler_) {
                                                             handler_(action);
                                                         }
                                                     }));
    }
    // Every registration is awaited; a refused key fails alone, unshown.
    for (auto& registration : registrations) {
        const bool registered = co_await registration;
        if (!registered) {
            commonPrint().log(QStringLiteral("hot key registration refused"), LogLevel::warning);
        }
    }
}

}  // namespace brisel
