/*
 * Keeps a bounded queue of log lines behind one mutex and cuts raw byte chunks into such lines.
 * The public LogRing methods lock, directly or through lines(), and then use the Locked helpers,
 * which must not call back into them because std::mutex is not recursive. LineAssembler has no
 * lock and keeps a partial line between calls, so one stream needs one assembler: feed for each
 * chunk, then finish at the end.
 */
#include "helper/log_ring.h"

#include "helper/text.h"

namespace brisel::helper {

void LogRing::push(std::string line) {
    std::lock_guard lock(mutex_);
    appendLocked(std::move(line));
}

void LogRing::pushRefusal(std::string line) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Counted refusals leave the deadline alone, so a steady stream of them still gets one line
    // stored per interval.
    if (now < refusalsQuietUntil_) {
        ++unloggedRefusals_;
        return;
    }
    summariseRefusalsLocked();
    appendLocked(std::move(line));
    refusalsQuietUntil_ = now + refusalInterval_;
}

std::vector<std::string> LogRing::lines() {
    std::lock_guard lock(mutex_);
    summariseRefusalsLocked();
    return {lines_.begin(), lines_.end()};
}

void LogRing::appendLocked(std::string line) {
    while (lines_.size() > kCapacity - 1) lines_.pop_front();
    lines_.push_back(std::move(line));
}

void LogRing::summariseRefusalsLocked() {
    if (unloggedRefusals_ == 0) return;
    appendLocked("Helper refused " + std::to_string(unloggedRefusals_) + " more request" +
                 (unloggedRefusals_ == 1 ? "" : "s"));
    unloggedRefusals_ = 0;
}

std::string LogRing::text() {
    const std::vector<std::string> copy = lines();
    std::string out;
    for (std::size_t i = 0; i < copy.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += copy[i];
    }
    return out;
}

std::vector<std::string> LineAssembler::feed(const char* data, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\n') {
            out.push_back(takeLine());
            continue;
        }
        hasPartial_ = true;
        if (overflowed_) continue;
        // One byte of slack so a carriage return right at the limit can
        // still be dropped as the line's end.
        if (current_.size() > maxLineBytes_) {
            overflowed_ = true;
            continue;
        }
        current_.push_back(c);
    }
    return out;
}

std::vector<std::string> LineAssembler::finish() {
    if (!hasPartial_) return {};
    return {takeLine()};
}

std::string LineAssembler::takeLine() {
    std::string bytes = std::move(current_);
    // With a limit of 4, "abcd\r" loses its carriage return and fits, while "abcde" is cut to
    // "abcd".
    if (!overflowed_ && !bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    if (bytes.size() > maxLineBytes_ || overflowed_) {
        bytes.resize(std::min(bytes.size(), maxLineBytes_));
        bytes.resize(completeUtf8Prefix(bytes));
    }
    // A moved-from string has unspecified content, and the next line must start empty.
    current_.clear();
    hasPartial_ = false;
    overflowed_ = false;
    return decodeUtf8Lossy(bytes);
}

}  // namespace brisel::helper
