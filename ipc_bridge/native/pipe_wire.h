// What the bridge and the core share on the wire: the pipe name rules, the
// socket address a pipe name maps to, and the length-prefixed message format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::ipc {

inline constexpr std::string_view kPipePrefix = R"(\\.\pipe\)";
inline constexpr std::size_t kLengthPrefixSize = 4;

// A pipe name is `\\.\pipe\` followed by at least one character, without NUL
// bytes, short enough to map to a Unix-domain socket address.
bool isValidPipeName(std::string_view pipeName);

// The abstract Unix-domain socket name for a pipe: a NUL byte followed by the
// pipe name unchanged. It depends on nothing but the name, so the client and a
// core started under another account meet at the same address.
std::string abstractSocketName(std::string_view pipeName);

// The 4-byte little-endian length prefix of a message.
void writeLengthPrefix(std::uint32_t length, std::uint8_t* out);
std::vector<std::uint8_t> encodeMessage(const void* data, std::size_t size);

// Cuts a byte stream into messages. Messages longer than the limit make the
// stream invalid: feed() then returns false and the decoder stays failed.
class MessageDecoder {
  public:
    explicit MessageDecoder(std::size_t maxMessage);

    // Appends bytes and calls onMessage(const uint8_t*, size_t) for every
    // complete message, in order.
    template <class OnMessage>
    bool feed(const std::uint8_t* data, std::size_t size, OnMessage&& onMessage) {
        if (failed_) {
            return false;
        }
        buffer_.insert(buffer_.end(), data, data + size);
        std::size_t pos = 0;
        while (buffer_.size() - pos >= kLengthPrefixSize) {
            const std::uint32_t length = readLength(buffer_.data() + pos);
            if (length > maxMessage_) {
                failed_ = true;
                oversized_ = length;
                buffer_.clear();
                return false;
            }
            if (buffer_.size() - pos - kLengthPrefixSize < length) {
                break;
            }
            onMessage(buffer_.data() + pos + kLengthPrefixSize, static_cast<std::size_t>(length));
            pos += kLengthPrefixSize + length;
        }
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(pos));
        if (buffer_.empty() && buffer_.capacity() > kKeptCapacity) {
            // A large message does not keep its buffer once it is out.
            std::vector<std::uint8_t>().swap(buffer_);
        } else if (buffer_.size() >= kLengthPrefixSize) {
            // The unfinished message's length is known: room for exactly it,
            // instead of doubling the buffer as its bytes arrive.
            buffer_.reserve(kLengthPrefixSize + readLength(buffer_.data()));
        }
        return true;
    }

    // Bytes of an unfinished message are waiting.
    bool midMessage() const { return !buffer_.empty(); }
    std::uint32_t oversizedLength() const { return oversized_; }

  private:
    static constexpr std::size_t kKeptCapacity = 1024 * 1024;
    static std::uint32_t readLength(const std::uint8_t* p);

    std::size_t maxMessage_;
    std::vector<std::uint8_t> buffer_;
    bool failed_ = false;
    std::uint32_t oversized_ = 0;
};

}  // namespace brisel::ipc
