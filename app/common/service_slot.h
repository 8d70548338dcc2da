#pragma once

// How code reaches the process-wide services. The owner (`AppServices` in the
// program, or whatever a test builds) makes each object and installs it with
// `Installed<T>` for exactly its own lifetime; the free accessors
// (`appPath()`, `utils()`, ...) forward to the installed object. Nothing is
// made on first use, so no service outlives its owner, and an accessor called
// with nothing installed stops the program with the service's name.
//
// Installing while another object of the same type is installed shadows it
// until the newer one goes (a test's own `AppPath` over the test program's).

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <utility>

namespace brisel {

template <class T>
class ServiceSlot {
  public:
    static T* get() { return current_.load(std::memory_order_acquire); }

    static T& require(const char* accessor) {
        T* service = get();
        if (service == nullptr) {
            qFatal("%s used with no owner of the process-wide services alive", accessor);
        }
        return *service;
    }

    // Installs `service`; returns what was installed before.
    static T* exchange(T* service) { return current_.exchange(service, std::memory_order_acq_rel); }

    // Puts `previous` back if `service` is still the installed one.
    static void restore(T* service, T* previous) {
        current_.compare_exchange_strong(service, previous, std::memory_order_acq_rel);
    }

  private:
    static inline std::atomic<T*> current_{nullptr};
};

// Owns one service object and keeps it installed while it lives.
template <class T>
class Installed {
  public:
    template <class... Args>
    explicit Installed(Args&&... args) : object_(std::make_unique<T>(std::forward<Args>(args)...)) {
        previous_ = ServiceSlot<T>::exchange(object_.get());
    }
    // Takes an object made elsewhere (by a factory).
    explicit Installed(std::unique_ptr<T> object) : object_(std::move(object)) {
        previous_ = ServiceSlot<T>::exchange(object_.get());
    }
    ~Installed() { ServiceSlot<T>::restore(object_.get(), previous_); }

    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    T& operator*() const { return *object_; }
    T* operator->() const { return object_.get(); }
    T* get() const { return object_.get(); }

  private:
    std::unique_ptr<T> object_;
    T* previous_ = nullptr;
};

}  // namespace brisel
