/*
 * Writes numbers and byte strings as protocol buffers fields and walks such fields back. A writer
 * puts a tag, field number and wire type in one varint, ahead of the value. A reader advances
 * through next(), which checks one field, stores what it found and leaves at_ on the following
 * tag. The accessors and expect() answer from that stored state, so call next() first and go on
 * only if it returned true.
 */
#include "geodata/protobuf_wire.h"

namespace brisel::geodata {

// Low seven bits go first, and a set high bit means more bytes follow: 300 becomes AC 02. Zero
// still takes one byte.
void WireWriter::varint(std::uint64_t value) {
    while (value >= 0x80) {
        out_ += static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    out_ += static_cast<char>(value);
}

void WireWriter::tag(std::uint32_t field, WireType type) {
    varint((static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(type));
}

void WireWriter::varintField(std::uint32_t field, std::uint64_t value) {
    tag(field, WireType::varint);
    varint(value);
}

void WireWriter::bytesField(std::uint32_t field, std::string_view bytes) {
    tag(field, WireType::bytes);
    varint(bytes.size());
    out_.append(bytes);
}

void WireReader::fail(const std::string& what, std::size_t at) const {
    throw WireError(what + " at byte " + std::to_string(base_ + at));
}

std::uint64_t WireReader::readVarint(std::size_t& at) const {
    std::uint64_t value = 0;
    const std::size_t start = at;
    for (int shift = 0; shift < 64; shift += 7) {
        if (at >= in_.size()) {
            fail("truncated varint", start);
        }
        const auto byte = static_cast<std::uint8_t>(in_[at++]);
        // Nine bytes fill 63 bits, so the tenth has room for a single bit and may be only 0 or 1.
        if (shift == 63 && byte > 1) {
            fail("varint longer than 64 bits", start);
        }
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
    fail("varint longer than 64 bits", start);
}

bool WireReader::next() {
    if (at_ >= in_.size()) {
        return false;
    }
    const std::size_t start = at_;
    const std::uint64_t key = readVarint(at_);
    const std::uint64_t field = key >> 3;
    if (field == 0 || field > 0x1FFFFFFF) {
        fail("invalid field number " + std::to_string(field), start);
    }
    field_ = static_cast<std::uint32_t>(field);
    valueAt_ = at_;
    switch (key & 7) {
        case 0:
            type_ = WireType::varint;
            varint_ = readVarint(at_);
            break;
        case 1:
        case 5: {
            type_ = (key & 7) == 1 ? WireType::fixed64 : WireType::fixed32;
            const std::size_t size = type_ == WireType::fixed64 ? 8 : 4;
            if (in_.size() - at_ < size) {
                fail("truncated fixed-size field", start);
            }
            // Fixed-size values are stepped over, not stored; varint_ and bytes_ keep what an
            // earlier field left there.
            at_ += size;
            break;
        }
        case 2: {
            type_ = WireType::bytes;
            const std::uint64_t size = readVarint(at_);
            // Comparing with what is left, rather than adding to at_, keeps a huge length from
            // wrapping round.
            if (size > in_.size() - at_) {
                fail("field of " + std::to_string(size) + " bytes runs past the end", start);
            }
            // Moves past the length, so a nested reader reports offsets from its own first byte.
            valueAt_ = at_;
            bytes_ = in_.substr(at_, static_cast<std::size_t>(size));
            at_ += static_cast<std::size_t>(size);
            break;
        }
        default:
            fail("unsupported wire type " + std::to_string(key & 7), start);
    }
    return true;
}

std::uint64_t WireReader::varint() const { return varint_; }

std::string_view WireReader::bytes() const { return bytes_; }

void WireReader::expect(WireType expected, std::string_view name) const {
    if (type_ != expected) {
        fail(std::string(name) + " has the wrong wire type", valueAt_);
    }
}

}  // namespace brisel::geodata
