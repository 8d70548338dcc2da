#pragma once

// 64-bit ids for profiles, scripts, rules and custom proxy groups:
// milliseconds since 2024-01-01 00:00:00 UTC in bits 22 and up, the worker
// number in bits 12 to 21 and a per-millisecond sequence in bits 0 to 11.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace brisel {

class Snowflake {
  public:
    // Milliseconds since the Unix epoch.
    using Clock = std::function<std::int64_t()>;

    static constexpr std::int64_t kEpochMs = 1704067200000;  // 2024-01-01 00:00:00 UTC
    static constexpr std::int64_t kWorkerId = 1;
    static constexpr int kSequenceBits = 12;
    static constexpr int kWorkerBits = 10;
    static constexpr std::int64_t kSequenceMask = (1 << kSequenceBits) - 1;

    explicit Snowflake(Clock clock = systemClock());

    // The next id. Safe to call from any thread: ids never repeat within one
    // generator, and they increase. When the clock has gone back since the
    // last id, the ids go on from the last millisecond made instead of
    // failing; when a millisecond's 4,096 ids are used up, the next
    // millisecond is taken at once, ahead of the clock if need be.
    std::int64_t id();

    // `given` when present, else a fresh id of the process-wide generator.
    static std::int64_t buildId(std::optional<std::int64_t> given);

    static Clock systemClock();

  private:
    Clock clock_;
    std::mutex mutex_;
    std::int64_t lastTimestamp_ = -1;
    std::int64_t sequence_ = 0;
};

// The process-wide generator; every caller on every thread shares it.
Snowflake& snowflake();

}  // namespace brisel
