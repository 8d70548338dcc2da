// The protocol buffers wire format, as far as the geo lists need it: varints,
// length-delimited fields and skipping of fields a reader does not know.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brisel::geodata {

// Input that is not a well-formed message; what() names the fault and where.
class WireError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum class WireType : std::uint8_t { varint = 0, fixed64 = 1, bytes = 2, fixed32 = 5 };

// Appends fields to a message.
class WireWriter {
  public:
    void varintField(std::uint32_t field, std::uint64_t value);
    void bytesField(std::uint32_t field, std::string_view bytes);
    // A nested message as a length-delimited field.
    void messageField(std::uint32_t field, const WireWriter& message) { bytesField(field, message.out_); }

    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void varint(std::uint64_t value);
    void tag(std::uint32_t field, WireType type);

    std::string out_;
};

// Reads one message's fields in order. The views it hands out point into
// the input, which must outlive them.
class WireReader {
  public:
    // `offset` is where `message` starts in the whole input, for messages.
    explicit WireReader(std::string_view message, std::size_t offset = 0) : in_(message), base_(offset) {}

    // Moves to the next field; false at the end of the message.
    bool next();

    std::uint32_t field() const { return field_; }
    WireType type() const { return type_; }
    // Where the current field's value starts in the whole input.
    std::size_t valueOffset() const { return base_ + valueAt_; }

    std::uint64_t varint() const;
    std::string_view bytes() const;
    // The current field as a nested message.
    WireReader message() const { return WireReader(bytes(), valueOffset()); }

    // Fails unless the current field has the wire type `expected`.
    void expect(WireType expected, std::string_view name) const;

  private:
    [[noreturn]] void fail(const std::string& what, std::size_t at) const;
    std::uint64_t readVarint(std::size_t& at) const;

    std::string_view in_;
    std::size_t base_ = 0;
    std::size_t at_ = 0;
    std::uint32_t field_ = 0;
    WireType type_ = WireType::varint;
    std::size_t valueAt_ = 0;
    std::uint64_t varint_ = 0;
    std::string_view bytes_;
};

}  // namespace brisel::geodata
