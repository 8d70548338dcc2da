#pragma once

// Coalescing bursts of work on the event loop: a keyed debouncer (run once,
// some time after the last request) and a keyed throttler (run at most once
// per window, dropping requests inside it). Both live on the application's
// main thread; their timers fire on its event loop.

#include "app/enum/enum.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <unordered_map>
#include <variant>

class QTimer;

namespace brisel {

// A debounce or throttle key: a FunctionTag, or a text key a caller builds
// (an editor's view name and action, followed by the item's name).
using DebounceKey = std::variant<FunctionTag, QString>;

inline constexpr std::chrono::milliseconds kDefaultDebounceDuration{600};

// Shared by both tools: a map from key to its one pending timer.
class KeyedTimers : public QObject {
  public:
    explicit KeyedTimers(std::chrono::milliseconds defaultDuration, QObject* parent = nullptr);
    ~KeyedTimers() override;

    void cancel(const DebounceKey& key);
    bool isPending(const DebounceKey& key) const;

    // The duration used when a call gives none (600 ms unless changed).
    std::chrono::milliseconds defaultDuration() const { return defaultDuration_; }
    void setDefaultDuration(std::chrono::milliseconds duration) { defaultDuration_ = duration; }

  protected:
    QTimer* start(const DebounceKey& key, std::optional<std::chrono::milliseconds> duration,
                  std::function<void()> onExpiry);
    // Removes the entry of `key` when it still holds `timer`.
    void release(const DebounceKey& key, QTimer* timer);
    // Runs a caller's function; a failure is logged as an error of the
    // client, never thrown into the event loop.
    static void runGuarded(const std::function<void()>& fn);

  private:
    std::chrono::milliseconds defaultDuration_;
    std::unordered_map<DebounceKey, QTimer*> timers_;
};

class Debouncer : public KeyedTimers {
  public:
    explicit Debouncer(std::chrono::milliseconds defaultDuration = kDefaultDebounceDuration,
                       QObject* parent = nullptr)
        : KeyedTimers(defaultDuration, parent) {}

    // Cancels the pending run of `key` and schedules `fn` after `duration`.
    // The entry is removed before `fn` runs, so `fn` may debounce its own
    // key again. Arguments are bound into `fn` by the caller.
    void call(const DebounceKey& key, std::function<void()> fn,
              std::optional<std::chrono::milliseconds> duration = std::nullopt);
};

class Throttler : public KeyedTimers {
  public:
    explicit Throttler(std::chrono::milliseconds defaultDuration = kDefaultDebounceDuration,
                       QObject* parent = nullptr)
        : KeyedTimers(defaultDuration, parent) {}

    // True when dropped because a window for `key` is open, false when
    // accepted. With `fire` (leading mode) `fn` runs at once and the window
    // then stays open for `duration`; otherwise (trailing mode) `fn` runs when
    // the window closes.
    bool call(const DebounceKey& key, std::function<void()> fn,
              std::optional<std::chrono::milliseconds> duration = std::nullopt, bool fire = false);
};

// The installed instances (see service_slot.h), on the main thread.
Debouncer& debouncer();
Throttler& throttler();

}  // namespace brisel
