// The geo lists (GEOIP.dat, GEOSITE.dat): encoding and reading back, the
// reader's refusals, and the Punycode of internationalised names.

#include "geodata/geo_lists.h"

#include "geodata/protobuf_wire.h"
#include "geodata/punycode.h"
#include "tests/geodata/geo_match.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel::geodata {
namespace {

// Builds binary strings byte by byte, so zero bytes are kept, where a C string would end at the
// first one. Taking int allows numbers and characters such as 'C' in one list, and values from 128
// to 255 keep their bit pattern after the cast.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out += static_cast<char>(v);
    }
    return out;
}

// Mixes 4-byte and 16-byte addresses, a prefix of 0 and both settings of the last flag, so the
// round trip covers values that are easily lost in encoding.
GeoIpList sampleIps() {
    GeoIpList list;
    list.entries.push_back(
        GeoIp{"CN", {Cidr{bytes({1, 0, 1, 0}), 24}, Cidr{std::string(16, '\x20'), 32}}, false});
    list.entries.push_back(
        GeoIp{"PRIVATE", {Cidr{bytes({10, 0, 0, 0}), 8}, Cidr{bytes({0, 0, 0, 0}), 0}}, true});
    return list;
}

// Covers the domain types plain, regex, domain and full, attributes holding true, false and a
// negative integer, and a site without domains.
GeoSiteList sampleSites() {
    GeoSiteList list;
    GeoSite cn{"CN", {}};
    cn.domains.push_back(Domain{DomainType::domain, "com.cn", {}});
    cn.domains.push_back(Domain{DomainType::full, "www.example.cn", {DomainAttribute{"ads", true}}});
    cn.domains.push_back(
        Domain{DomainType::plain, "keyword", {DomainAttribute{"weight", std::int64_t{-3}}, {"off", false}}});
    cn.domains.push_back(Domain{DomainType::regex, "^a+\\.example$", {}});
    list.entries.push_back(std::move(cn));
    list.entries.push_back(GeoSite{"EMPTY", {}});
    return list;
}

// Compares whole structures after a round trip. A mistake shared by encoder and decoder would
// cancel out here, which is why the next test fixes the bytes themselves.
TEST(GeoLists, ReadBackWhatTheyWrite) {
    EXPECT_EQ(decodeGeoIpList(encodeGeoIpList(sampleIps())), sampleIps());
    EXPECT_EQ(decodeGeoSiteList(encodeGeoSiteList(sampleSites())), sampleSites());
}

TEST(GeoLists, WriteTheWireFormatByteForByte) {
    GeoIpList one;
    // A tag is the field number times 8 plus the wire type, so 0x0A is field 1 with a length. The
    // cidr takes 2 + 4 + 2 = 8 bytes and the entry 4 + 2 + 8 = 14, which is 0x0E. The false flag
    // writes nothing.
    one.entries.push_back(GeoIp{"CN", {Cidr{bytes({1, 2, 3, 0}), 24}}, false});
    // entry { country_code "CN", cidr { ip 01020300, prefix 24 } }
    EXPECT_EQ(encodeGeoIpList(one),
              bytes({0x0A, 0x0E, 0x0A, 0x02, 'C', 'N', 0x12, 0x08, 0x0A, 0x04, 1, 2, 3, 0, 0x10, 24}));
}

// Plants an unknown field at each level: 7 in the cidr, 9 in the entry and 5 in the list. Field 9
// stands between two known ones, so the reader must skip exactly its length to find the cidr.
TEST(GeoLists, SkipFieldsTheyDoNotKnow) {
    WireWriter cidr;
    cidr.bytesField(1, bytes({192, 168, 0, 0}));
    cidr.varintField(2, 16);
    cidr.varintField(7, 99);
    WireWriter entry;
    entry.bytesField(1, "LAN");
    entry.bytesField(9, "unknown text");
    entry.messageField(2, cidr);
    WireWriter list;
    list.messageField(1, entry);
    list.varintField(5, 1);
    const GeoIpList read = decodeGeoIpList(list.bytes());
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].countryCode, "LAN");
    EXPECT_EQ(read.entries[0].cidrs, (std::vector<Cidr>{Cidr{bytes({192, 168, 0, 0}), 16}}));
}

TEST(GeoLists, RefuseDamagedInput) {
    const std::string good = encodeGeoIpList(sampleIps());
    // Wraps an address and prefix in an otherwise well-formed list, so that only the address
    // length or the prefix can cause the refusal.
    const auto cidrWith = [](const std::string& ip, int prefix) {
        WireWriter cidr;
        cidr.bytesField(1, ip);
        cidr.varintField(2, static_cast<std::uint64_t>(prefix));
        WireWriter entry;
        entry.bytesField(1, "X");
        entry.messageField(2, cidr);
        WireWriter list;
        list.messageField(1, entry);
        return list.take();
    };
    struct Case {
        const char* what;
        std::string input;
    };
    // Twelve 0xFF bytes never end a varint, which has at most ten bytes. In the next case 0x7F
    // announces 127 bytes while one is left. Tag 0x08 is field 1 as a varint where a message is
    // expected, 0x0B opens a group, and 0x02 has field number 0.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"cut short", good.substr(0, good.size() / 2)},
        {"last byte missing", good.substr(0, good.size() - 1)},
        {"text", "this is not a geo list"},
        {"endless varint", std::string(12, '\xFF')},
        {"length past the end", bytes({0x0A, 0x7F, 0x0A})},
        {"entry of the wrong wire type", bytes({0x08, 0x01})},
        {"group wire type", bytes({0x0B, 0x0C})},
        {"field number zero", bytes({0x02, 0x00})},
        {"five-byte address", cidrWith(bytes({1, 2, 3, 4, 5}), 8)},
        {"IPv4 prefix 33", cidrWith(bytes({1, 2, 3, 4}), 33)},
        {"IPv6 prefix 129", cidrWith(std::string(16, '\0'), 129)},
        {"entry without a code", bytes({0x0A, 0x00})},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(decodeGeoIpList(c.input), GeoDataError) << c.what;
        // The cidr cases must fail here too: a domain has a varint in field 1 and bytes in field
        // 2, the reverse of a cidr.
        EXPECT_THROW(decodeGeoSiteList(c.input), GeoDataError) << c.what;
    }

    WireWriter domain;
    // 7 is not a known domain type. The rest of the message is valid, so the reader must refuse
    // the value itself and not replace it with a default.
    domain.varintField(1, 7);
    domain.bytesField(2, "a.example");
    WireWriter site;
    site.bytesField(1, "X");
    site.messageField(2, domain);
    WireWriter list;
    list.messageField(1, site);
    EXPECT_THROW(decodeGeoSiteList(list.bytes()), GeoDataError);
    // A file that cannot be opened raises the same error type as damaged content, so callers need
    // one handler.
    EXPECT_THROW(readGeoSiteFile("/nonexistent/GEOSITE.dat"), GeoDataError);
}

TEST(GeoLists, MatchAddressesAndNames) {
    const Cidr v4{bytes({10, 1, 0, 0}), 16};
    EXPECT_TRUE(cidrContains(v4, bytes({10, 1, 200, 3})));
    EXPECT_FALSE(cidrContains(v4, bytes({10, 2, 0, 0})));
    // A 16-byte address is never inside a 4-byte network, whatever its bits.
    EXPECT_FALSE(cidrContains(v4, std::string(16, '\0')));
    EXPECT_TRUE(cidrContains(Cidr{bytes({0, 0, 0, 0}), 0}, bytes({255, 1, 2, 3})));
    // A prefix of 25 covers three whole bytes and the top bit of the fourth. 128 and 255 both have
    // that bit set, while 127 does not.
    EXPECT_TRUE(cidrContains(Cidr{bytes({10, 1, 0, 128}), 25}, bytes({10, 1, 0, 255})));
    EXPECT_FALSE(cidrContains(Cidr{bytes({10, 1, 0, 128}), 25}, bytes({10, 1, 0, 127})));

    struct Case {
        DomainType type;
        const char* value;
        const char* name;
        bool matches;
    };
    // A domain entry matches the name itself and its subdomains, but only at a dot, so
    // "badexample.cn" fails. Case is ignored. Regex entries never match in this helper, as ".*"
    // shows.
    for (const auto& c : {Case{DomainType::domain, "example.cn", "example.cn", true},
                          Case{DomainType::domain, "example.cn", "a.b.Example.CN", true},
                          Case{DomainType::domain, "example.cn", "badexample.cn", false},
                          Case{DomainType::full, "example.cn", "a.example.cn", false},
                          Case{DomainType::full, "example.cn", "EXAMPLE.cn", true},
                          Case{DomainType::plain, "ads", "myadserver.example", true},
                          Case{DomainType::plain, "ads", "example.org", false},
                          Case{DomainType::regex, ".*", "example.org", false}}) {
        EXPECT_EQ(domainMatches(Domain{c.type, c.value, {}}, c.name), c.matches) << c.value << " " << c.name;
    }
}

TEST(Punycode, EncodesInternationalisedNames) {
    struct Case {
        const char* unicode;
        const char* ascii;
    };
    // Labels are converted one by one, so "de" stays as it is, and plain names are lower-cased.
    // The literal for "bücher" is split because a following "c" would be read as part of the hex
    // escape.
    for (const auto& c : {Case{"\xE4\xB8\xAD\xE5\x9B\xBD", "xn--fiqs8s"},   // 中国
                          Case{"\xE9\xA6\x99\xE6\xB8\xAF", "xn--j6w193g"},  // 香港
                          Case{"b\xC3\xBC"
                               "cher",
                               "xn--bcher-kva"},                           // bücher
                          Case{"m\xC3\xBCnchen.de", "xn--mnchen-3ya.de"},  // münchen.de
                          Case{"\xE5\x85\xAC\xE5\x8F\xB8.\xE9\xA6\x99\xE6\xB8\xAF", "xn--55qx5d.xn--j6w193g"},
                          Case{"Example.COM", "example.com"}, Case{"", ""}}) {
        EXPECT_EQ(asciiDomain(c.unicode), c.ascii) << c.ascii;
    }
    // 0xC3 starts a two-byte UTF-8 sequence that is cut off here, and 0xFF cannot occur in UTF-8
    // at all. Both must throw.
    EXPECT_THROW(asciiDomain("bad\xC3"), std::invalid_argument);
    EXPECT_THROW(asciiDomain("bad\xFF"), std::invalid_argument);
}

}  // namespace
}  // namespace brisel::geodata
