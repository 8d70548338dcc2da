#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace brisel::helper {

// Set once by the control side to ask the service to stop; never cleared.
class ShutdownFlag {
  public:
    void set() {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
        }
        changed_.notify_all();
    }

    bool isSet() const {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // Waits until the flag is set or alsoDone() holds; alsoDone is checked
    // again after every wake().
    void wait(const std::function<bool()>& alsoDone = {}) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return set_ || (alsoDone && alsoDone()); });
    }

    // Wakes waiters so they check their condition again.
    void wake() {
        { std::lock_guard lock(mutex_); }
        changed_.notify_all();
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace brisel::helper
