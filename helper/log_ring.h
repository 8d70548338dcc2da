#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace brisel::helper {

// The last lines written by the managed core and by the service itself,
// oldest first. Safe to use from any thread.
class LogRing {
  public:
    static constexpr std::size_t kCapacity = 100;
    static constexpr std::chrono::seconds kRefusalInterval{60};

    explicit LogRing(std::chrono::steady_clock::duration refusalInterval = kRefusalInterval)
        : refusalInterval_(refusalInterval) {}

    void push(std::string line);
    // A line that any local caller can cause at will, such as a refused
    // request. So that they cannot push the other lines out, the first one
    // in each interval is stored and later ones are only counted; their
    // number is stored as one line ("Helper refused N more requests") by the
    // next one stored, or when the ring is read.
    void pushRefusal(std::string line);
    std::vector<std::string> lines();
    // The stored lines joined by single line feeds.
    std::string text();

  private:
    void appendLocked(std::string line);
    void summariseRefusalsLocked();

    std::chrono::steady_clock::duration refusalInterval_;
    std::mutex mutex_;
    std::deque<std::string> lines_;
    std::chrono::steady_clock::time_point refusalsQuietUntil_{};
    std::size_t unloggedRefusals_ = 0;
};

// Splits a byte stream into log lines: a line ends at a line feed, and one
// carriage return before it is dropped. Each line is decoded lossily as
// UTF-8. A line longer than maxLineBytes keeps only its first maxLineBytes
// (cut at a character boundary); the rest up to its line feed is dropped.
class LineAssembler {
  public:
    static constexpr std::size_t kMaxLineBytes = 16 * 1024;

    explicit LineAssembler(std::size_t maxLineBytes = kMaxLineBytes) : maxLineBytes_(maxLineBytes) {}

    // Feeds bytes; returns the lines they complete.
    std::vector<std::string> feed(const char* data, std::size_t size);
    // The end of the stream: the last unterminated line, when there is one.
    std::vector<std::string> finish();

  private:
    std::string takeLine();

    std::size_t maxLineBytes_;
    std::string current_;
    bool hasPartial_ = false;
    bool overflowed_ = false;
};

}  // namespace brisel::helper
