// The MaxMind DB writer, read back with libmaxminddb: lookups of IPv4 and
// IPv6 networks that overlap in either order, every value type, each record
// size, and the metadata.

#include "geodata/mmdb_writer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <maxminddb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace brisel::geodata {
namespace {

// Builds a one-pair map, {"n": n}, which is the shape Opened::n reads back. Giving each inserted
// network its own number lets a lookup show which insert answered.
std::string record(std::uint32_t n) {
    MmdbEncoder e;
    e.map(1).text("n").uint32(n);
    return e.take();
}

std::string v4(const char* text) {
    in_addr address{};
    EXPECT_EQ(inet_pton(AF_INET, text, &address), 1) << text;
    return std::string(reinterpret_cast<const char*>(&address), 4);
}

std::string v6(const char* text) {
    in6_addr address{};
    EXPECT_EQ(inet_pton(AF_INET6, text, &address), 1) << text;
    return std::string(reinterpret_cast<const char*>(&address), 16);
}

// A written database opened with libmaxminddb.
class Opened {
  public:
    // libmaxminddb opens a database by path, so the bytes go through a temporary file. mkstemp
    // fills in the X's in place, which is why the name is a writable array. The descriptor is
    // closed before MMDB_open opens the path for itself. A failed open is only kept in status_, so
    // a test has to check status() before it looks anything up.
    explicit Opened(const std::string& bytes) {
        char name[] = "/tmp/brisel-mmdb-XXXXXX";
        const int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        path_ = name;
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(fd);
        status_ = MMDB_open(path_.c_str(), MMDB_MODE_MMAP, &db_);
    }
    // Only a successful open leaves something to close, and the file is removed after the mapping
    // is gone.
    ~Opened() {
        if (status_ == MMDB_SUCCESS) {
            MMDB_close(&db_);
        }
        std::remove(path_.c_str());
    }

    int status() const { return status_; }
    const MMDB_s& db() const { return db_; }

    // The "n" of the record for an address, or none.
    std::optional<std::uint32_t> n(const char* address, int* netmask = nullptr) {
        int gai = 0;
        int error = 0;
        // Text that does not parse is reported in gai and a database fault in error. An address
        // that no network covers is neither of these: it only leaves found_entry false.
        MMDB_lookup_result_s result = MMDB_lookup_string(&db_, address, &gai, &error);
        EXPECT_EQ(gai, 0);
        EXPECT_EQ(error, MMDB_SUCCESS);
        if (netmask != nullptr) {
            *netmask = result.netmask;
        }
        // The netmask has been handed out by now, so a caller gets the depth of the search even
        // for an address without a record.
        if (!result.found_entry) {
            return std::nullopt;
        }
        MMDB_entry_data_s data{};
        // MMDB_get_value takes its path as variadic arguments, and the closing nullptr ends it.
        EXPECT_EQ(MMDB_get_value(&result.entry, &data, "n", nullptr), MMDB_SUCCESS);
        return data.uint32;
    }

    // The returned entry refers to db_, so it may be used only while this Opened is alive.
    MMDB_entry_s entry(const char* address) {
        int gai = 0;
        int error = 0;
        MMDB_lookup_result_s result = MMDB_lookup_string(&db_, address, &gai, &error);
        EXPECT_TRUE(result.found_entry) << address;
        return result.entry;
    }

  private:
    std::string path_;
    MMDB_s db_{};
    int status_ = -1;
};

// The build time is fixed, so two databases built from the same networks can be compared byte for
// byte.
MmdbMetadata metadata() {
    return {"Test-Type", {{"en", "test data"}, {"de", "Testdaten"}}, {"en", "de"}, 1700000000};
}

TEST(MmdbWriter, MoreSpecificNetworksWinInEitherOrder) {
    // The same networks go in with the /8 before or after the blocks nested in it, and the
    // expected answers are identical, so a later wide insert must not cover a narrower one.
    for (const bool specificFirst : {false, true}) {
        SCOPED_TRACE(specificFirst ? "specific first" : "wide first");
        MmdbWriter writer;
        const auto wide = [&] { writer.insert(v4("8.0.0.0"), 8, record(1)); };
        const auto narrow = [&] {
            writer.insert(v4("8.8.8.0"), 24, record(2));
            writer.insert(v4("8.8.8.8"), 32, record(3));
        };
        if (specificFirst) {
            narrow();
            wide();
        } else {
            wide();
            narrow();
        }
        writer.insert(v4("8.1.0.0"), 16, record(4));
        writer.insert(v4("8.1.0.0"), 16, record(5));  // given twice: the last one holds
        writer.insert(v6("2001:db8::"), 32, record(6));
        // The /48 lies inside the /32 above: 2001:db8:1::1 has to give 7, while 2001:db8::1
        // differs in the third group and stays with 6.
        writer.insert(v6("2001:db8:1::"), 48, record(7));
        Opened db(writer.build(metadata()));
        ASSERT_EQ(db.status(), MMDB_SUCCESS) << MMDB_strerror(db.status());

        int netmask = 0;
        EXPECT_EQ(db.n("8.8.8.8", &netmask), 3u);
        // IPv4 networks sit 96 bits deep in the IPv6 tree, so a /32 is reported as 96 + 32 = 128.
        EXPECT_EQ(netmask, 128);
        EXPECT_EQ(db.n("8.8.8.9"), 2u);
        EXPECT_EQ(db.n("8.8.9.1", &netmask), 1u);
        EXPECT_EQ(db.n("8.200.0.1"), 1u);
        EXPECT_EQ(db.n("8.1.2.3"), 5u);
        EXPECT_EQ(db.n("9.0.0.1"), std::nullopt);
        EXPECT_EQ(db.n("7.255.255.255"), std::nullopt);
        EXPECT_EQ(db.n("2001:db8::1"), 6u);
        EXPECT_EQ(db.n("2001:db8:1::1", &netmask), 7u);
        EXPECT_EQ(netmask, 48);
        EXPECT_EQ(db.n("2001:db9::1"), std::nullopt);
        // IPv4 also answers as IPv4-mapped IPv6.
        EXPECT_EQ(db.n("::ffff:8.8.8.8"), 3u);
        EXPECT_EQ(db.n("::ffff:8.8.9.1"), 1u);
    }
}

TEST(MmdbWriter, MergesNeighboursWithTheSameRecord) {
    MmdbWriter split;
    split.insert(v4("10.0.0.0"), 9, record(1));
    split.insert(v4("10.128.0.0"), 9, record(1));
    MmdbWriter whole;
    whole.insert(v4("10.0.0.0"), 8, record(1));
    const std::string a = split.build(metadata());
    // Equal bytes mean that the halves were folded into one network and that their common record
    // is not stored twice.
    EXPECT_EQ(a, whole.build(metadata()));
    Opened db(a);
    int netmask = 0;
    EXPECT_EQ(db.n("10.200.1.1", &netmask), 1u);
    EXPECT_EQ(netmask, 96 + 8);
}

TEST(MmdbWriter, WritesMetadata) {
    MmdbWriter writer;
    writer.insert(v4("1.0.0.0"), 24, record(1));
    Opened db(writer.build(metadata()));
    ASSERT_EQ(db.status(), MMDB_SUCCESS);
    const auto& meta = db.db().metadata;
    EXPECT_STREQ(meta.database_type, "Test-Type");
    // The tree is IPv6 although only an IPv4 network was inserted, which is why IPv4 netmasks in
    // these tests count from 96.
    EXPECT_EQ(meta.ip_version, 6);
    EXPECT_EQ(meta.binary_format_major_version, 2);
    EXPECT_EQ(meta.binary_format_minor_version, 0);
    EXPECT_EQ(meta.build_epoch, 1700000000u);
    // One small record fits the narrowest size. WidensRecordsForLargeData covers the step up to 28
    // bits.
    EXPECT_EQ(meta.record_size, 24);
    // The count is asserted first because the next line indexes the array.
    ASSERT_EQ(meta.languages.count, 2u);
    EXPECT_STREQ(meta.languages.names[0], "en");
    ASSERT_EQ(meta.description.count, 2u);

    // Each call breaks one rule: an empty database type, a zero build time, an address of three
    // bytes instead of 4 or 16, and a prefix longer than the 32 bits of an IPv4 address.
    EXPECT_THROW(MmdbWriter().build({"", {}, {}, 1}), std::invalid_argument);
    EXPECT_THROW(MmdbWriter().build({"T", {}, {}, 0}), std::invalid_argument);
    EXPECT_THROW(MmdbWriter().insert("abc", 8, record(1)), std::invalid_argument);
    EXPECT_THROW(MmdbWriter().insert(v4("1.0.0.0"), 33, record(1)), std::invalid_argument);
}

TEST(MmdbWriter, EncodesEveryValueType) {
    // The lengths are picked around the steps of the size encoding. 29 is the first that no longer
    // fits the control byte, 300 is stored as 300 - 285 = 15 in two bytes, and 70000 as 70000 -
    // 65821 = 4179 in three.
    const std::string medium(300, 'm');    // size in two extra bytes
    const std::string longer(70000, 'l');  // size in three extra bytes
    MmdbEncoder e;
    // The map header carries the number of pairs, so it has to match the keys that follow. A new
    // pair here means raising the 9.
    e.map(9)
        .text("short")
        .text("abc")
        .text("twenty-nine")
        .text(std::string(29, 't'))
        .text("medium")
        .text(medium)
        .text("longer")
        .text(longer)
        .text("u16")
        .uint16(65535)
        .text("u64")
        .uint64(0x0123456789ABCDEFULL)
        .text("zero")
        .uint32(0)
        .text("flags")
        .array(2)
        .boolean(true)
        .boolean(false)
        .text("real")
        .real(-2.5);
    MmdbWriter writer;
    writer.insert(v6("2001:db8::"), 32, e.bytes());
    Opened db(writer.build(metadata()));
    ASSERT_EQ(db.status(), MMDB_SUCCESS);
    MMDB_entry_s entry = db.entry("2001:db8::5");
    MMDB_entry_data_s data{};
    const auto text = [&](const char* key) {
        EXPECT_EQ(MMDB_get_value(&entry, &data, key, nullptr), MMDB_SUCCESS) << key;
        EXPECT_EQ(data.type, static_cast<std::uint32_t>(MMDB_DATA_TYPE_UTF8_STRING)) << key;
        // The string points into the mapped database and has no terminating zero, so its length
        // must come from data_size.
        return std::string(data.utf8_string, data.data_size);
    };
    EXPECT_EQ(text("short"), "abc");
    EXPECT_EQ(text("twenty-nine"), std::string(29, 't'));
    EXPECT_EQ(text("medium"), medium);
    EXPECT_EQ(text("longer"), longer);
    ASSERT_EQ(MMDB_get_value(&entry, &data, "u16", nullptr), MMDB_SUCCESS);
    EXPECT_EQ(data.uint16, 65535);
    ASSERT_EQ(MMDB_get_value(&entry, &data, "u64", nullptr), MMDB_SUCCESS);
    EXPECT_EQ(data.uint64, 0x0123456789ABCDEFULL);
    // The assertion on the lookup matters here: it shows that the key is present, which a value of
    // 0 alone would not.
    ASSERT_EQ(MMDB_get_value(&entry, &data, "zero", nullptr), MMDB_SUCCESS);
    EXPECT_EQ(data.uint32, 0u);
    // An array element is addressed in the path by its index written as text.
    ASSERT_EQ(MMDB_get_value(&entry, &data, "flags", "0", nullptr), MMDB_SUCCESS);
    EXPECT_TRUE(data.boolean);
    ASSERT_EQ(MMDB_get_value(&entry, &data, "flags", "1", nullptr), MMDB_SUCCESS);
    EXPECT_FALSE(data.boolean);
    ASSERT_EQ(MMDB_get_value(&entry, &data, "real", nullptr), MMDB_SUCCESS);
    // -2.5 has an exact binary form, so plain equality is enough.
    EXPECT_EQ(data.double_value, -2.5);
}

TEST(MmdbWriter, WidensRecordsForLargeData) {
    // Over 16 MiB of records needs 28-bit records.
    MmdbWriter writer;
    // 17 pads of 1 MiB make 17,825,792 bytes, just over the 16,777,216 that 24 bits can address.
    // Each pad uses another letter, 'a' to 'q', so no two records are equal and none can be shared
    // to save room.
    for (std::uint32_t i = 0; i < 17; ++i) {
        MmdbEncoder e;
        e.map(2).text("n").uint32(i).text("pad").text(std::string(1 << 20, static_cast<char>('a' + i)));
        // Forms the raw bytes of 10.i.0.0. The explicit lengths are needed because the address
        // contains zero bytes, at which a C string would end.
        const std::string address = std::string("\x0A", 1) + static_cast<char>(i) + std::string(2, '\0');
        writer.insert(address, 16, e.bytes());
    }
    Opened db(writer.build(metadata()));
    ASSERT_EQ(db.status(), MMDB_SUCCESS);
    EXPECT_EQ(db.db().metadata.record_size, 28);
    EXPECT_EQ(db.n("10.0.1.1"), 0u);
    // The last address of the last block is still found, and the next line checks that the first
    // address after it is not.
    EXPECT_EQ(db.n("10.16.255.255"), 16u);
    EXPECT_EQ(db.n("10.17.0.0"), std::nullopt);
}

}  // namespace
}  // namespace brisel::geodata
