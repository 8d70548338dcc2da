// The four geo files the build puts in program/assets/data/, read back with
// libmaxminddb and the project's own list reader.

#include "geodata/geo_lists.h"
#include "tests/geodata/geo_match.h"
#include "tests/support/build_paths.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <maxminddb.h>

#include <optional>
#include <set>
#include <string>

namespace brisel::geodata {
namespace {

// Ends in a slash, because the tests append a bare file name.
const std::string kData = brisel::test::programFile("/assets/data/");

// Maps one shipped database for the length of a test. value() returns copies, so its results do
// not depend on the mapping, but status() must be checked first because the constructor does not
// report a failed open by itself.
class Database {
  public:
    explicit Database(const std::string& name) {
        status_ = MMDB_open((kData + name).c_str(), MMDB_MODE_MMAP, &db_);
    }
    ~Database() {
        if (status_ == MMDB_SUCCESS) {
            MMDB_close(&db_);
        }
    }
    int status() const { return status_; }
    const MMDB_s& db() const { return db_; }

    // The value at `path` for `address`: a text or a number as text.
    std::optional<std::string> value(const std::string& address, const char* const* path) {
        int gai = 0;
        int error = 0;
        MMDB_lookup_result_s result = MMDB_lookup_string(&db_, address.c_str(), &gai, &error);
        // Unparsable text, a lookup error and an uncovered address all come back as no value, and
        // so does a record without the requested path further down.
        if (gai != 0 || error != MMDB_SUCCESS || !result.found_entry) {
            return std::nullopt;
        }
        MMDB_entry_data_s data{};
        // This form takes the path as an array, whose last element must be nullptr.
        if (MMDB_aget_value(&result.entry, &data, path) != MMDB_SUCCESS || !data.has_data) {
            return std::nullopt;
        }
        if (data.type == MMDB_DATA_TYPE_UTF8_STRING) {
            return std::string(data.utf8_string, data.data_size);
        }
        // Numbers are turned into text so that one return type serves both country codes and AS
        // numbers. A value of another type counts as no value.
        if (data.type == MMDB_DATA_TYPE_UINT32) {
            return std::to_string(data.uint32);
        }
        return std::nullopt;
    }

  private:
    MMDB_s db_{};
    int status_ = -1;
};

// Two keys, because the code sits in a map nested under "country".
const char* const kCountry[] = {"country", "iso_code", nullptr};
const char* const kAsn[] = {"autonomous_system_number", nullptr};
const char* const kOrganisation[] = {"autonomous_system_organization", nullptr};

// Four bytes are read as IPv4 and any other length as IPv6, so the caller must pass 4 or 16 bytes.
// The buffer starts zeroed, so a failed conversion gives an empty text.
std::string addressText(const std::string& bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(bytes.size() == 4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

TEST(ShippedGeoData, CountryDatabaseAnswersKnownAddresses) {
    Database db("GEOIP.metadb");
    ASSERT_EQ(db.status(), MMDB_SUCCESS) << MMDB_strerror(db.status());
    EXPECT_STREQ(db.db().metadata.database_type, "GeoLite2-Country");
    EXPECT_EQ(db.db().metadata.ip_version, 6);
    EXPECT_GT(db.db().metadata.build_epoch, 0u);
    struct Case {
        const char* address;
        std::optional<std::string> country;
    };
    // The IPv4-mapped form has to give the same country as the plain address. The private,
    // loopback and documentation addresses at the end must have no country at all.
    for (const auto& c : {Case{"8.8.8.8", "US"}, Case{"114.114.114.114", "CN"}, Case{"193.0.0.1", "NL"},
                          Case{"::ffff:114.114.114.114", "CN"}, Case{"2a00:1450:4001::1", "DE"},
                          Case{"10.1.2.3", std::nullopt}, Case{"127.0.0.1", std::nullopt},
                          Case{"203.0.113.7", std::nullopt}}) {
        EXPECT_EQ(db.value(c.address, kCountry), c.country) << c.address;
    }
}

TEST(ShippedGeoData, AsnDatabaseAnswersKnownAddresses) {
    Database db("ASN.mmdb");
    ASSERT_EQ(db.status(), MMDB_SUCCESS) << MMDB_strerror(db.status());
    EXPECT_STREQ(db.db().metadata.database_type, "GeoLite2-ASN");
    EXPECT_EQ(db.value("2001:4860::1", kAsn), "15169");
    EXPECT_EQ(db.value("8.8.8.8", kAsn), "15169");
    EXPECT_EQ(db.value("193.0.0.1", kAsn), "3333");
    const auto organisation = db.value("193.0.0.1", kOrganisation);
    ASSERT_TRUE(organisation.has_value());
    // Only part of the name is compared, so the test does not depend on its full wording in the
    // data.
    EXPECT_NE(organisation->find("RIPE"), std::string::npos) << *organisation;
    EXPECT_EQ(db.value("10.1.2.3", kAsn), std::nullopt);
}

TEST(ShippedGeoData, GeoIpListAgreesWithTheCountryDatabase) {
    const GeoIpList list = readGeoIpFile(kData + "GEOIP.dat");
    ASSERT_GT(list.entries.size(), 200u);
    Database db("GEOIP.metadb");
    ASSERT_EQ(db.status(), MMDB_SUCCESS);
    std::string previous;
    std::size_t checked = 0;
    std::size_t cidrs = 0;
    for (const auto& entry : list.entries) {
        // Strictly ascending order also rules out duplicates, and since the first comparison is
        // against an empty string, an empty code fails too.
        EXPECT_LT(previous, entry.countryCode);
        previous = entry.countryCode;
        EXPECT_FALSE(entry.reverseMatch);
        for (const auto& cidr : entry.cidrs) {
            // Canonical blocks: no bits set past the prefix.
            Cidr network = cidr;
            // Clears each bit after the prefix. For a /12 the loop starts at bit 12, which is byte
            // 1 with mask 0x80 >> 4 = 0x08. If the block was canonical already, the copy stays
            // equal to the original.
            for (std::size_t bit = cidr.prefix; bit < cidr.ip.size() * 8; ++bit) {
                network.ip[bit / 8] = static_cast<char>(network.ip[bit / 8] & ~(0x80 >> (bit % 8)));
            }
            ASSERT_EQ(network, cidr) << entry.countryCode << " " << addressText(cidr.ip) << "/"
                                     << cidr.prefix;
            // Looks up every 101st block, counted across all countries, to keep the run short. The
            // index is not reset per entry, so a country with few blocks may go unsampled.
            if (cidrs++ % 101 == 0) {
                ++checked;
                EXPECT_EQ(db.value(addressText(cidr.ip), kCountry), entry.countryCode)
                    << addressText(cidr.ip);
            }
        }
    }
    // Guards against a nearly empty list passing: 1001 samples need at least 1000 * 101 + 1 =
    // 101,001 blocks.
    EXPECT_GT(checked, 1000u);

    // Asked for in lower case although the country databases spell it "CN", so find has to ignore
    // case.
    const GeoIp* cn = list.find("cn");
    ASSERT_NE(cn, nullptr);
    in_addr address{};
    inet_pton(AF_INET, "114.114.114.114", &address);
    const std::string bytes(reinterpret_cast<const char*>(&address), 4);
    bool found = false;
    for (const auto& cidr : cn->cidrs) {
        found = found || cidrContains(cidr, bytes);
    }
    EXPECT_TRUE(found);
}

TEST(ShippedGeoData, GeoSiteListHoldsCountryDomainsAndOrganisations) {
    const GeoSiteList list = readGeoSiteFile(kData + "GEOSITE.dat");
    ASSERT_GT(list.entries.size(), 300u);
    std::set<std::string> codes;
    for (const auto& entry : list.entries) {
        // insert reports false for a code seen before. Unlike the IP list, this one is checked for
        // uniqueness only, not for order.
        EXPECT_TRUE(codes.insert(entry.countryCode).second) << entry.countryCode;
        EXPECT_FALSE(entry.domains.empty()) << entry.countryCode;
        for (const auto& domain : entry.domains) {
            EXPECT_EQ(domain.type, DomainType::domain);
            // Upper case and non-ASCII characters are ruled out, so internationalised names must
            // be stored in their xn-- form.
            EXPECT_EQ(domain.value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-"),
                      std::string::npos)
                << domain.value;
        }
    }
    const auto matches = [&](const char* code, const char* name) {
        // An unknown code counts as no match rather than as an error.
        const GeoSite* site = list.find(code);
        if (site == nullptr) {
            return false;
        }
        for (const auto& domain : site->domains) {
            if (domainMatches(domain, name)) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(matches("CN", "www.example.com.cn"));
    // The name has no dot, so a domain entry can match it only by being equal to it: the top-level
    // domain itself must be listed.
    EXPECT_TRUE(matches("cn", "xn--fiqs8s"));  // 中国
    EXPECT_TRUE(matches("JP", "example.co.jp"));
    // Matching stops at label boundaries, so the "com" inside "com.cn" does not bring example.com
    // into the list.
    EXPECT_FALSE(matches("CN", "example.com"));
    EXPECT_TRUE(matches("GITHUB-INC", "someone.github.io"));
    EXPECT_FALSE(matches("GITHUB-INC", "github.com"));
}

}  // namespace
}  // namespace brisel::geodata
