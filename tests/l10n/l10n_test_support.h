#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace brisel::test {

// Runs `body` on a fresh thread: the message state is per thread, so the body
// starts with no language loaded and no catalogue registered. Failures inside
// are reported by GoogleTest as usual.
inline void withFreshMessageState(const std::function<void()>& body) {
    std::exception_ptr failure;
    std::thread worker([&] {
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
