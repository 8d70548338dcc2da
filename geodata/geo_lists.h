// The geo list files of the proxy core: GEOIP.dat (a GeoIPList: per country
// code the address blocks) and GEOSITE.dat (a GeoSiteList: per category the
// domain patterns), in the protocol buffers encoding
//
//   GeoIPList   { repeated GeoIP entry = 1; }
//   GeoIP       { string country_code = 1; repeated CIDR cidr = 2; bool reverse_match = 3; }
//   CIDR        { bytes ip = 1; uint32 prefix = 2; }
//   GeoSiteList { repeated GeoSite entry = 1; }
//   GeoSite     { string country_code = 1; repeated Domain domain = 2; }
//   Domain      { Type type = 1; string value = 2; repeated Attribute attribute = 3; }
//   Attribute   { string key = 1; oneof { bool bool_value = 2; int64 int_value = 3; } }
//
// Readers skip fields they do not know and fail with GeoDataError on
// anything malformed.
#pragma once

#include "geodata/protobuf_wire.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace brisel::geodata {

// A geo file that does not read; what() names the fault.
class GeoDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct Cidr {
    std::string ip;  // 4 bytes (IPv4) or 16 bytes (IPv6), network order
    std::uint32_t prefix = 0;

    bool operator==(const Cidr&) const = default;
};

struct GeoIp {
    std::string countryCode;
    std::vector<Cidr> cidrs;
    bool reverseMatch = false;

    bool operator==(const GeoIp&) const = default;
};

struct GeoIpList {
    std::vector<GeoIp> entries;

    bool operator==(const GeoIpList&) const = default;
    // The entry for `code` (compared without regard to ASCII case).
    const GeoIp* find(std::string_view code) const;
};

enum class DomainType : std::uint8_t {
    plain = 0,   // the value appears anywhere in the name
    regex = 1,   // a regular expression
    domain = 2,  // the name or any name below it
    full = 3,    // exactly the name
};

struct DomainAttribute {
    std::string key;
    std::variant<bool, std::int64_t> value = true;

    bool operator==(const DomainAttribute&) const = default;
};

struct Domain {
    DomainType type = DomainType::plain;
    std::string value;
    std::vector<DomainAttribute> attributes;

    bool operator==(const Domain&) const = default;
};

struct GeoSite {
    std::string countryCode;
    std::vector<Domain> domains;

    bool operator==(const GeoSite&) const = default;
};

struct GeoSiteList {
    std::vector<GeoSite> entries;

    bool operator==(const GeoSiteList&) const = default;
    const GeoSite* find(std::string_view code) const;
};

std::string encodeGeoIpList(const GeoIpList& list);
std::string encodeGeoSiteList(const GeoSiteList& list);

// Throw GeoDataError for malformed input: a broken encoding, an address
// that is neither 4 nor 16 bytes, a prefix longer than the address, an
// unknown domain type, an entry without a code.
GeoIpList decodeGeoIpList(std::string_view bytes);
GeoSiteList decodeGeoSiteList(std::string_view bytes);

// Whole files; a file that cannot be read is a GeoDataError too.
GeoIpList readGeoIpFile(const std::string& path);
GeoSiteList readGeoSiteFile(const std::string& path);

}  // namespace brisel::geodata
