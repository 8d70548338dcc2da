/*
 * Builds the bytes of an MMDB database from networks and their data records. MmdbEncoder appends
 * typed values to a buffer; insert takes records already in that encoding, and build uses the
 * encoder for the metadata. MmdbWriter keeps a binary tree over 128 address bits in nodes_, where
 * a child is a node index, empty, or a negative number naming a record. Each leaf remembers the
 * length of its network, so the longest one wins whatever the insertion order. build changes the
 * tree while merging and linking, so insert all networks before calling it.
 */
#include "geodata/mmdb_writer.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace brisel::geodata {
namespace {

// Data section types.
constexpr int kUtf8 = 2;
constexpr int kDouble = 3;
constexpr int kUint16 = 5;
constexpr int kUint32 = 6;
constexpr int kMap = 7;
constexpr int kUint64 = 9;
constexpr int kArray = 11;
constexpr int kBoolean = 14;

constexpr std::string_view kMetadataMarker = "\xAB\xCD\xEFMaxMind.com";
// Counted in the data pointers as well as written to the output, so both must use this constant.
constexpr std::size_t kDataSeparator = 16;

// Writes the lowest `bytes` bytes of the value, highest first: 0x0102 in 3 bytes gives 00 01 02.
// With a count of 0 it writes nothing, which control relies on for short sizes.
void putBigEndian(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

}  // namespace

// Writes the head of a value: type and size share one byte, and larger sizes spill into 1 to 3
// more. Each range starts where the one before ends (29, 285, 65821), and only the distance from
// that start is stored. A size of 100 gives size bits 29 and an extra byte of 71; 300 gives 30 and
// the bytes 00 0F.
void MmdbEncoder::control(int type, std::size_t size) {
    int sizeBits = 0;
    std::size_t extra = 0;
    std::size_t extraBytes = 0;
    if (size < 29) {
        sizeBits = static_cast<int>(size);
    } else if (size < 29 + 256) {
        sizeBits = 29;
        extra = size - 29;
        extraBytes = 1;
    } else if (size < 285 + 65536) {
        sizeBits = 30;
        extra = size - 285;
        extraBytes = 2;
    } else if (size < 65821 + (std::size_t{1} << 24)) {
        sizeBits = 31;
        extra = size - 65821;
        extraBytes = 3;
    } else {
        throw std::length_error("value too large for the data section");
    }
    // Three bits hold types up to 7. A higher type leaves them zero and follows in a second byte
    // as type - 7, so an array (11) stores 4. That byte must come before the extra size bytes.
    if (type <= 7) {
        out_ += static_cast<char>((type << 5) | sizeBits);
    } else {
        out_ += static_cast<char>(sizeBits);
        out_ += static_cast<char>(type - 7);
    }
    putBigEndian(out_, extra, extraBytes);
}

// Leading zero bytes are dropped and the count kept becomes the size: 300 takes two bytes, 01 2C,
// and 0 takes none. Testing `bytes < maxBytes` first also stops a 64-bit value from being shifted
// by 64, which is undefined.
void MmdbEncoder::unsignedValue(int type, std::uint64_t value, std::size_t maxBytes) {
    std::size_t bytes = 0;
    while (bytes < maxBytes && (value >> (8 * bytes)) != 0) {
        ++bytes;
    }
    control(type, bytes);
    putBigEndian(out_, value, bytes);
}

// Writes only the head; the caller must then append exactly this many keys, each followed by its
// value.
MmdbEncoder& MmdbEncoder::map(std::size_t pairs) {
    control(kMap, pairs);
    return *this;
}

MmdbEncoder& MmdbEncoder::array(std::size_t items) {
    control(kArray, items);
    return *this;
}

MmdbEncoder& MmdbEncoder::text(std::string_view value) {
    control(kUtf8, value.size());
    out_.append(value);
    return *this;
}

MmdbEncoder& MmdbEncoder::uint16(std::uint16_t value) {
    unsignedValue(kUint16, value, 2);
    return *this;
}

MmdbEncoder& MmdbEncoder::uint32(std::uint32_t value) {
    unsignedValue(kUint32, value, 4);
    return *this;
}

MmdbEncoder& MmdbEncoder::uint64(std::uint64_t value) {
    unsignedValue(kUint64, value, 8);
    return *this;
}

// The size bits carry the value itself and no payload follows, so true is the two bytes 01 07.
MmdbEncoder& MmdbEncoder::boolean(bool value) {
    control(kBoolean, value ? 1 : 0);
    return *this;
}

MmdbEncoder& MmdbEncoder::real(double value) {
    control(kDouble, 8);
    putBigEndian(out_, std::bit_cast<std::uint64_t>(value), 8);
    return *this;
}

// The root is always node 0; insertBits, cover and build start from it.
MmdbWriter::MmdbWriter() { nodes_.emplace_back(); }

void MmdbWriter::insertV4(std::uint32_t address, unsigned prefix, const std::string& record) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(address >> (24 - 8 * i));
    }
    insert(std::string_view(reinterpret_cast<const char*>(bytes), 4), prefix, record);
}

void MmdbWriter::insert(std::string_view address, unsigned prefix, const std::string& record) {
    if (address.size() != 4 && address.size() != 16) {
        throw std::invalid_argument("an address has 4 or 16 bytes");
    }
    if (prefix > address.size() * 8) {
        throw std::invalid_argument("prefix longer than the address");
    }
    // IPv4 lives at ::/96.
    std::uint8_t bits[16] = {};
    // For IPv4 the shift is 12 bytes, so the address fills the last four and 96 bits are added to
    // the prefix: a /24 becomes length 120.
    const std::size_t shift = 16 - address.size();
    std::memcpy(bits + shift, address.data(), address.size());
    const unsigned length = prefix + static_cast<unsigned>(shift * 8);

    // Equal records share one id, so their bytes are stored once and merge can recognise equal
    // leaves by number alone.
    auto found = recordIds_.find(record);
    if (found == recordIds_.end()) {
        found = recordIds_.emplace(record, static_cast<std::int64_t>(records_.size())).first;
        records_.push_back(record);
    }
    // Ids map to -2 and below, apart from the node indexes, which start at 0: id 3 becomes -5, and
    // build gets it back as -2 - (-5) = 3.
    insertBits(bits, length, -2 - found->second);
}

// A longer network already in place is kept. On equal length the later insertion replaces the
// earlier one.
void MmdbWriter::place(Node& node, std::size_t side, std::int64_t leaf, unsigned length) {
    if (node.child[side] == kEmpty || node.length[side] <= length) {
        node.child[side] = leaf;
        node.length[side] = static_cast<std::uint8_t>(length);
    }
}

// Walks down one bit at a time, highest bit first, and sets the leaf on the edge for the last
// prefix bit. If longer networks have already split that place, cover fills in around them.
void MmdbWriter::insertBits(const std::uint8_t* bits, unsigned prefix, std::int64_t leaf) {
    if (prefix == 0) {
        cover(0, leaf, 0);
        return;
    }
    std::int64_t node = 0;
    for (unsigned depth = 0;; ++depth) {
        const std::size_t bit = (bits[depth / 8] >> (7 - depth % 8)) & 1;
        const std::int64_t child = nodes_[static_cast<std::size_t>(node)].child[bit];
        if (depth + 1 == prefix) {
            if (isNode(child)) {
                cover(child, leaf, prefix);
            } else {
                place(nodes_[static_cast<std::size_t>(node)], bit, leaf, prefix);
            }
            return;
        }
        if (isNode(child)) {
            node = child;
            continue;
        }
        // A shorter network (or nothing) holds this place: split it in two
        // halves that keep what it held.
        Node split;
        // Nodes are addressed by index throughout because push_back may move the vector. The
        // halves inherit the held length too, so later calls to place still compare with the
        // network that set them.
        split.child = {child, child};
        const std::uint8_t held = nodes_[static_cast<std::size_t>(node)].length[bit];
        split.length = {held, held};
        const auto index = static_cast<std::int64_t>(nodes_.size());
        nodes_.push_back(split);
        nodes_[static_cast<std::size_t>(node)].child[bit] = index;
        node = index;
    }
}

void MmdbWriter::cover(std::int64_t node, std::int64_t leaf, unsigned length) {
    for (std::size_t side = 0; side < 2; ++side) {
        const std::int64_t child = nodes_[static_cast<std::size_t>(node)].child[side];
        if (isNode(child)) {
            cover(child, leaf, length);
        } else {
            place(nodes_[static_cast<std::size_t>(node)], side, leaf, length);
        }
    }
}

// Works from the bottom up, so one collapse can lead to the next: two neighbouring /25 networks
// with the same record become one /24 leaf. Collapsed nodes stay in nodes_ but can no longer be
// reached.
std::int64_t MmdbWriter::merge(std::int64_t child) {
    if (!isNode(child)) {
        return child;
    }
    const std::int64_t left = merge(nodes_[static_cast<std::size_t>(child)].child[0]);
    const std::int64_t right = merge(nodes_[static_cast<std::size_t>(child)].child[1]);
    nodes_[static_cast<std::size_t>(child)].child = {left, right};
    if (left == right && !isNode(left)) {
        return left;
    }
    return child;
}

std::string MmdbWriter::build(const MmdbMetadata& metadata) {
    if (metadata.buildEpoch == 0 || metadata.databaseType.empty()) {
        throw std::invalid_argument("a database needs its type and build time");
    }
    // Merge below the root; the root itself stays a node.
    nodes_[0].child = {merge(nodes_[0].child[0]), merge(nodes_[0].child[1])};

    // IPv4-mapped IPv6 addresses (::ffff:0:0/96) lead to the IPv4 networks.
    std::int64_t v4 = 0;
    // Follows 96 zero bits to the top of the IPv4 subtree, stopping early where a shorter network
    // or nothing ends the path.
    for (int depth = 0; depth < 96 && isNode(v4); ++depth) {
        v4 = nodes_[static_cast<std::size_t>(v4)].child[0];
    }
    if (isNode(v4)) {
        std::int64_t node = 0;
        // Takes 95 of the 96 prefix bits, 80 zeros and 15 ones, creating nodes where the path is
        // empty. The last bit, a one, is the edge that gets linked to the IPv4 subtree, and only
        // if nothing is there yet.
        for (int depth = 0; depth < 95; ++depth) {
            const std::size_t bit = depth < 80 ? 0 : 1;
            std::int64_t child = nodes_[static_cast<std::size_t>(node)].child[bit];
            if (!isNode(child)) {
                if (child != kEmpty) {
                    node = -1;  // something is mapped there already
                    break;
                }
                child = static_cast<std::int64_t>(nodes_.size());
                nodes_.emplace_back();
                nodes_[static_cast<std::size_t>(node)].child[bit] = child;
            }
            node = child;
        }
        if (node >= 0 && nodes_[static_cast<std::size_t>(node)].child[1] == kEmpty) {
            nodes_[static_cast<std::size_t>(node)].child[1] = v4;
        }
    }

    // Number the reachable nodes breadth first; a node reached twice (the
    // IPv4 alias) keeps its first number.
    std::vector<std::int64_t> number(nodes_.size(), -1);
    std::vector<std::int64_t> order;
    order.reserve(nodes_.size());
    number[0] = 0;
    order.push_back(0);
    // `order` is both the queue and the final layout: it grows while being walked, and a node's
    // number is its position in it. Only nodes reached this way are written.
    for (std::size_t i = 0; i < order.size(); ++i) {
        for (const std::int64_t child : nodes_[static_cast<std::size_t>(order[i])].child) {
            if (isNode(child) && number[static_cast<std::size_t>(child)] < 0) {
                number[static_cast<std::size_t>(child)] = static_cast<std::int64_t>(order.size());
                order.push_back(child);
            }
        }
    }
    const std::uint64_t nodeCount = order.size();

    std::string data;
    std::vector<std::uint64_t> offsets;
    offsets.reserve(records_.size());
    for (const auto& record : records_) {
        offsets.push_back(data.size());
        data += record;
    }

    // An upper bound for every value a tree record can hold, since pointers into the data lie
    // below it. The smallest of the three widths that fits is used for the whole tree.
    const std::uint64_t largest = nodeCount + kDataSeparator + data.size();
    unsigned recordSize = 24;
    if (largest >= (std::uint64_t{1} << 24)) {
        recordSize = largest < (std::uint64_t{1} << 28) ? 28 : 32;
    }
    if (largest >= (std::uint64_t{1} << 32)) {
        throw std::length_error("database too large");
    }

    // Below nodeCount a value is a node number, nodeCount itself means no data, and anything
    // higher points into the data. With 1000 nodes, a record at offset 40 becomes 1000 + 16 + 40 =
    // 1056.
    const auto value = [&](std::int64_t child) -> std::uint64_t {
        if (isNode(child)) {
            return static_cast<std::uint64_t>(number[static_cast<std::size_t>(child)]);
        }
        if (child == kEmpty) {
            return nodeCount;
        }
        return nodeCount + kDataSeparator + offsets[static_cast<std::size_t>(-2 - child)];
    };

    std::string out;
    // A node holds two records of recordSize bits, which is recordSize / 4 bytes: 6, 7 or 8.
    out.reserve(static_cast<std::size_t>(nodeCount * recordSize / 4 + kDataSeparator + data.size() + 512));
    for (const std::int64_t index : order) {
        const auto& node = nodes_[static_cast<std::size_t>(index)].child;
        const std::uint64_t left = value(node[0]);
        const std::uint64_t right = value(node[1]);
        if (recordSize == 24) {
            putBigEndian(out, left, 3);
            putBigEndian(out, right, 3);
        } else if (recordSize == 28) {
            // The middle byte carries the top four bits of both sides, left in the high half. Left
            // 0x1234567 and right 0x89ABCDE give 23 45 67, 18, 9A BC DE.
            putBigEndian(out, left & 0xFFFFFF, 3);
            out += static_cast<char>(((left >> 24) << 4) | (right >> 24));
            putBigEndian(out, right & 0xFFFFFF, 3);
        } else {
            putBigEndian(out, left, 4);
            putBigEndian(out, right, 4);
        }
    }
    out.append(kDataSeparator, '\0');
    out += data;

    MmdbEncoder meta;
    // The count must match the keys written below; adding or removing one means changing it, or a
    // reader would misjudge where the map ends.
    meta.map(9);
    meta.text("binary_format_major_version").uint16(2);
    meta.text("binary_format_minor_version").uint16(0);
    meta.text("build_epoch").uint64(metadata.buildEpoch);
    meta.text("database_type").text(metadata.databaseType);
    meta.text("description").map(metadata.description.size());
    for (const auto& [language, text] : metadata.description) {
        meta.text(language).text(text);
    }
    // Fixed at 6 because the tree spans 128 bits even when only IPv4 networks were inserted.
    meta.text("ip_version").uint16(6);
    meta.text("languages").array(metadata.languages.size());
    for (const auto& language : metadata.languages) {
        meta.text(language);
    }
    meta.text("node_count").uint32(static_cast<std::uint32_t>(nodeCount));
    meta.text("record_size").uint16(static_cast<std::uint16_t>(recordSize));
    // Readers find the metadata by searching for this marker near the end of the file, so it comes
    // after the data.
    out += kMetadataMarker;
    out += meta.bytes();
    return out;
}

}  // namespace brisel::geodata
