/*
 * Brings the registered global keys in line with the newest list of bindings. setBindings stores
 * the list and queues a pass unless one is already waiting; the pass takes the list, clears the
 * backend and registers what it can. Passes and key callbacks share the `alive_` flag, which tells
 * them at their start whether the manager still exists.
 */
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

// With A's pass running, B queues a pass and C only replaces `next_`; the waiting pass then
// registers C, and B is never registered.
void HotKeyManager::setBindings(const std::vector<HotKeyAction>& bindings) {
    // Compares with the last list given, whether or not its pass has run yet.
    if (last_ && *last_ == bindings) {
        return;
    }
    last_ = bindings;
    next_ = bindings;
    // A pass already waiting will take this newer list.
    if (passWaiting_) {
        return;
    }
    passWaiting_ = true;
    passQueue_.submit<void>([this, alive = alive_]() -> QCoro::Task<void> {
        if (!*alive) {
            co_return;
        }
        // Cleared before the first await, so a list that arrives during this pass queues another.
        // Cleared afterwards, that list would stay in `next_` with no pass to take it.
        passWaiting_ = false;
        // `next_` holds a list here, since setBindings fills it before queueing and only a pass
        // empties it.
        std::vector<HotKeyAction> bindings = std::move(*next_);
        next_.reset();
        try {
            co_await updateHotKeys(std::move(bindings));
        } catch (const std::exception& error) {
            commonPrint().log(QStringLiteral("hot keys: ") + QString::fromUtf8(error.what()),
                              LogLevel::warning);
        }
    });
}

QCoro::Task<void> HotKeyManager::updateHotKeys(std::vector<HotKeyAction> bindings) {
    ++passes_;
    co_await backend_.unregisterAll();
    // QCoro tasks start when called, so the loop begins the registrations and the results are
    // gathered afterwards.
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
