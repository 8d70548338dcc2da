#pragma once

#include "app/l10n/message_state.h"

#include <exception>
#include <functional>
#include <thread>

namespace brisel::test {

// Runs `body` on a fresh thread with a message state of its own, so the
// body starts with no language loaded and no catalogue registered. Failures
// inside are reported by GoogleTest as usual.
inline void withFreshMessageState(const std::function<void()>& body) {
    std::exception_ptr failure;
    std::thread worker([&] {
        l10n::MessageState state;
        const l10n::ScopedMessageState bound(state);
        try {
            body();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace brisel::test
