// A writer of MaxMind DB files (the binary format of GEOIP.metadb and
// ASN.mmdb): a binary search tree over IPv6 addresses, with IPv4 at ::/96,
// whose leaves point at records in the data section, then the metadata.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brisel::geodata {

// Encodes values of the data section. Maps and arrays are written as their
// header (with the count of what follows), then their content.
class MmdbEncoder {
  public:
    MmdbEncoder& map(std::size_t pairs);
    MmdbEncoder& array(std::size_t items);
    MmdbEncoder& text(std::string_view value);
    MmdbEncoder& uint16(std::uint16_t value);
    MmdbEncoder& uint32(std::uint32_t value);
    MmdbEncoder& uint64(std::uint64_t value);
    MmdbEncoder& boolean(bool value);
    MmdbEncoder& real(double value);

    const std::string& bytes() const { return out_; }
    std::string take() { return std::move(out_); }

  private:
    void control(int type, std::size_t size);
    void unsignedValue(int type, std::uint64_t value, std::size_t maxBytes);

    std::string out_;
};

struct MmdbMetadata {
    std::string databaseType;
    std::map<std::string, std::string> description;  // language -> text
    std::vector<std::string> languages;
    std::uint64_t buildEpoch = 0;  // seconds since 1970; required
};

class MmdbWriter {
  public:
    MmdbWriter();

    // Maps the network `address`/`prefix` (4 or 16 bytes) to `record`, an
    // encoded value (MmdbEncoder). Where networks overlap the more specific
    // one decides, whatever the order they come in; a network given twice
    // keeps the record given last.
    void insert(std::string_view address, unsigned prefix, const std::string& record);
    void insertV4(std::uint32_t address, unsigned prefix, const std::string& record);

    // The whole file. Neighbouring networks with the same record are merged
    // first. Throws std::invalid_argument without a type or build time.
    std::string build(const MmdbMetadata& metadata);

  private:
    // A child is a node index (>= 0), kEmpty, or a record: -2 - record index.
    static constexpr std::int64_t kEmpty = -1;
    static bool isNode(std::int64_t child) { return child >= 0; }
    static bool isRecord(std::int64_t child) { return child <= -2; }

    struct Node {
        std::array<std::int64_t, 2> child{kEmpty, kEmpty};
        // For a record child: the prefix length of the network that put it there.
        std::array<std::uint8_t, 2> length{0, 0};
    };

    void insertBits(const std::uint8_t* bits, unsigned prefix, std::int64_t leaf);
    // Gives `leaf` to every place below `node` that no network longer than
    // `length` holds.
    void cover(std::int64_t node, std::int64_t leaf, unsigned length);
    void place(Node& node, std::size_t side, std::int64_t leaf, unsigned length);
    std::int64_t merge(std::int64_t child);

    std::vector<Node> nodes_;
    std::vector<std::string> records_;
    std::map<std::string, std::int64_t, std::less<>> recordIds_;
};

}  // namespace brisel::geodata
