#pragma once

// 64-bit ids for profiles, scripts, rules and custom proxy groups:
// milliseconds since 2024-01-01 00:00:00 UTC in bits 22 and up, the worker
// number in bits 12 to 21 and a per-millisecond sequence in bits 0 to 11.

#include <cstddef>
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

    // Ids taken ahead by one caller and handed out in turn: the ids that as
    // many calls of id() in a row would give at this moment.
    class Run {
      public:
        // At most as many times as the run was taken for.
        std::int64_t next() {
            const std::int64_t out = compose(timestamp_, sequence_);
            if (++sequence_ > kSequenceMask) {
                sequence_ = 0;
                ++timestamp_;
            }
            return out;
        }

      private:
        friend class Snowflake;
        Run(std::int64_t timestamp, std::int64_t sequence) : timestamp_(timestamp), sequence_(sequence) {}
        std::int64_t timestamp_;
        std::int64_t sequence_;
    };

    // `count` ids at once, with the clock read and the generator locked once;
    // later ids of this generator come after them.
    Run take(std::size_t count);

    // `given` when present, else a fresh id of the process-wide generator.
    static std::int64_t buildId(std::optional<std::int64_t> given);

    static Clock systemClock();

  private:
    static constexpr std::int64_t compose(std::int64_t timestamp, std::int64_t sequence) {
        return ((timestamp - kEpochMs) << (kSequenceBits + kWorkerBits)) | (kWorkerId << kSequenceBits) |
               sequence;
    }
    // The next id's millisecond and sequence, made the last ones.
    void advance();

    Clock clock_;
    std::mutex mutex_;
    std::int64_t lastTimestamp_ = -1;
    std::int64_t sequence_ = 0;
};

// The process-wide generator; every caller on every thread shares it.
Snowflake& snowflake();

}  // namespace brisel
