#include "app/common/snowflake.h"

#include "app/common/service_slot.h"

#include <chrono>

namespace brisel {

Snowflake::Snowflake(Clock clock) : clock_(std::move(clock)) {}

Snowflake::Clock Snowflake::systemClock() {
    return [] {
        using namespace std::chrono;
        const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        // Floor division, so a clock before 1970 still rounds down.
        return micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
    };
}

void Snowflake::advance() {
    std::int64_t timestamp = clock_();
    if (timestamp < lastTimestamp_) {
        timestamp = lastTimestamp_;
    }
    if (timestamp == lastTimestamp_) {
        sequence_ = (sequence_ + 1) & kSequenceMask;
        if (sequence_ == 0) {
            // The millisecond's sequence is used up: go on with the next
            // millisecond at once instead of waiting for the clock. Later
            // calls within this millisecond keep counting from there (as
            // after a clock step back), so ids stay unique and increasing.
            timestamp = lastTimestamp_ + 1;
        }
    } else {
        sequence_ = 0;
    }
    lastTimestamp_ = timestamp;
}

std::int64_t Snowflake::id() {
    std::lock_guard lock(mutex_);
    advance();
    return compose(lastTimestamp_, sequence_);
}

Snowflake::Run Snowflake::take(std::size_t count) {
    std::lock_guard lock(mutex_);
    if (count == 0) {
        return Run(lastTimestamp_ + 1, 0);  // hands out nothing
    }
    advance();
    const Run run(lastTimestamp_, sequence_);
    // The rest follow without the clock, as when it stands still: the
    // sequence counts up and a used-up millisecond moves to the next.
    const std::int64_t last = sequence_ + static_cast<std::int64_t>(count - 1);
    lastTimestamp_ += last >> kSequenceBits;
    sequence_ = last & kSequenceMask;
    return run;
}

std::int64_t Snowflake::buildId(std::optional<std::int64_t> given) {
    return given ? *given : snowflake().id();
}

Snowflake& snowflake() { return ServiceSlot<Snowflake>::require("snowflake()"); }

}  // namespace brisel
