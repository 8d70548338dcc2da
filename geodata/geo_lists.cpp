/*
 * Reads and writes GeoIP and GeoSite lists in the protocol buffers wire format through WireReader
 * and WireWriter. When reading, readEntries walks the outer list and hands a nested reader for
 * each entry to readGeoIp or readGeoSite, which pass theirs down to the readers of blocks, domains
 * and attributes. Fields may come in any order and a repeated scalar keeps its last value, so
 * checks on a finished message run after its loop. Encoding goes the other way: each inner message
 * is filled in its own writer before the outer one embeds it.
 */
#include "geodata/geo_lists.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sstream>

namespace brisel::geodata {
namespace {

// The size test comes first because std::equal reads as many characters from b as a has. "cn"
// matches "CN" but not "cn2".
bool sameCode(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast matters for bytes above 0x7F: std::tolower is undefined for a negative
               // char.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Binary mode keeps the bytes as stored on platforms that translate line ends. An empty file gives
// an empty string, which readEntries later refuses for having no entries.
std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw GeoDataError("cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) {
        throw GeoDataError("cannot read " + path);
    }
    return out.str();
}

[[noreturn]] void bad(const std::string& what, std::size_t at) {
    throw GeoDataError(what + " at byte " + std::to_string(at));
}

// `at` is the place of the whole message, for faults known only once all its fields are read. A
// block without a prefix field keeps prefix 0.
Cidr readCidr(WireReader in, std::size_t at) {
    Cidr cidr;
    bool hasIp = false;
    while (in.next()) {
        if (in.field() == 1) {
            in.expect(WireType::bytes, "CIDR.ip");
            cidr.ip = std::string(in.bytes());
            hasIp = true;
        } else if (in.field() == 2) {
            in.expect(WireType::varint, "CIDR.prefix");
            // Tested before the cast to 32 bits: 2^32 + 8 would otherwise shrink to 8 and pass for
            // a valid prefix.
            if (in.varint() > 128) {
                bad("prefix " + std::to_string(in.varint()) + " is too long", in.valueOffset());
            }
            cidr.prefix = static_cast<std::uint32_t>(in.varint());
        }
    }
    if (!hasIp || (cidr.ip.size() != 4 && cidr.ip.size() != 16)) {
        bad("address of " + std::to_string(cidr.ip.size()) + " bytes", at);
    }
    // The address length sets the real limit: 4 bytes allow 32, 16 bytes allow 128. An IPv4 prefix
    // of 33 passes the test in the loop and is stopped here.
    if (cidr.prefix > cidr.ip.size() * 8) {
        bad("prefix " + std::to_string(cidr.prefix) + " is longer than the address", at);
    }
    return cidr;
}

GeoIp readGeoIp(WireReader in, std::size_t at) {
    GeoIp entry;
    while (in.next()) {
        switch (in.field()) {
            case 1:
                in.expect(WireType::bytes, "GeoIP.country_code");
                entry.countryCode = std::string(in.bytes());
                break;
            case 2:
                in.expect(WireType::bytes, "GeoIP.cidr");
                entry.cidrs.push_back(readCidr(in.message(), in.valueOffset()));
                break;
            case 3:
                in.expect(WireType::varint, "GeoIP.reverse_match");
                entry.reverseMatch = in.varint() != 0;
                break;
            default:
                break;
        }
    }
    // A missing code and one written as an empty string end up the same and are both refused.
    if (entry.countryCode.empty()) {
        bad("entry without a country code", at);
    }
    return entry;
}

// Both value fields write the same variant, so the last one read decides its type. With neither
// present the value stays true, the default of DomainAttribute.
DomainAttribute readAttribute(WireReader in) {
    DomainAttribute attribute;
    while (in.next()) {
        switch (in.field()) {
            case 1:
                in.expect(WireType::bytes, "Attribute.key");
                attribute.key = std::string(in.bytes());
                break;
            case 2:
                in.expect(WireType::varint, "Attribute.bool_value");
                attribute.value = in.varint() != 0;
                break;
            case 3:
                in.expect(WireType::varint, "Attribute.int_value");
                // A negative number travels as its 64-bit two's complement, so -1 arrives as 2^64
                // - 1 and the cast restores it.
                attribute.value = static_cast<std::int64_t>(in.varint());
                break;
            default:
                break;
        }
    }
    return attribute;
}

Domain readDomain(WireReader in) {
    Domain domain;
    while (in.next()) {
        switch (in.field()) {
            case 1:
                in.expect(WireType::varint, "Domain.type");
                // Must come before the cast: DomainType is one byte wide, so 256 would turn into 0
                // and read as plain. A new DomainType value needs this limit raised.
                if (in.varint() > 3) {
                    bad("unknown domain type " + std::to_string(in.varint()), in.valueOffset());
                }
                domain.type = static_cast<DomainType>(in.varint());
                break;
            case 2:
                in.expect(WireType::bytes, "Domain.value");
                domain.value = std::string(in.bytes());
                break;
            case 3:
                in.expect(WireType::bytes, "Domain.attribute");
                domain.attributes.push_back(readAttribute(in.message()));
                break;
            default:
                break;
        }
    }
    return domain;
}

GeoSite readGeoSite(WireReader in, std::size_t at) {
    GeoSite site;
    while (in.next()) {
        switch (in.field()) {
            case 1:
                in.expect(WireType::bytes, "GeoSite.country_code");
                site.countryCode = std::string(in.bytes());
                break;
            case 2:
                in.expect(WireType::bytes, "GeoSite.domain");
                site.domains.push_back(readDomain(in.message()));
                break;
            default:
                break;
        }
    }
    if (site.countryCode.empty()) {
        bad("entry without a country code", at);
    }
    return site;
}

// Both lists have the same outer shape: repeated entries in field 1.
template <class Entry, class Read>
std::vector<Entry> readEntries(std::string_view bytes, const char* name, Read read) {
    std::vector<Entry> entries;
    try {
        WireReader in(bytes);
        while (in.next()) {
            if (in.field() == 1) {
                in.expect(WireType::bytes, name);
                entries.push_back(read(in.message(), in.valueOffset()));
            }
        }
    } catch (const WireError& error) {
        // Callers see a single error type. A GeoDataError from `read` is not a WireError and
        // passes through unchanged.
        throw GeoDataError(error.what());
    }
    // No bytes at all, or only unknown fields, is well-formed wire data, but a list without
    // entries counts as a fault here.
    if (entries.empty()) {
        throw GeoDataError("no entries");
    }
    return entries;
}

}  // namespace

// A linear scan in which the first of several entries with the same code wins. The pointer refers
// into `entries` and is valid only while that vector is left unchanged.
const GeoIp* GeoIpList::find(std::string_view code) const {
    for (const auto& entry : entries) {
        if (sameCode(entry.countryCode, code)) {
            return &entry;
        }
    }
    return nullptr;
}

const GeoSite* GeoSiteList::find(std::string_view code) const {
    for (const auto& entry : entries) {
        if (sameCode(entry.countryCode, code)) {
            return &entry;
        }
    }
    return nullptr;
}

std::string encodeGeoIpList(const GeoIpList& list) {
    WireWriter out;
    for (const auto& entry : list.entries) {
        WireWriter geoip;
        geoip.bytesField(1, entry.countryCode);
        for (const auto& cidr : entry.cidrs) {
            WireWriter block;
            block.bytesField(1, cidr.ip);
            block.varintField(2, cidr.prefix);
            geoip.messageField(2, block);
        }
        // Left out when false, since the reader starts from false.
        if (entry.reverseMatch) {
            geoip.varintField(3, 1);
        }
        out.messageField(1, geoip);
    }
    return out.take();
}

std::string encodeGeoSiteList(const GeoSiteList& list) {
    WireWriter out;
    for (const auto& entry : list.entries) {
        WireWriter site;
        site.bytesField(1, entry.countryCode);
        for (const auto& domain : entry.domains) {
            WireWriter d;
            // Plain is left out because a domain read without a type field stays plain.
            if (domain.type != DomainType::plain) {
                d.varintField(1, static_cast<std::uint64_t>(domain.type));
            }
            d.bytesField(2, domain.value);
            for (const auto& attribute : domain.attributes) {
                WireWriter a;
                a.bytesField(1, attribute.key);
                // False has to be written out: an attribute with no value field reads back as
                // true.
                if (const bool* flag = std::get_if<bool>(&attribute.value)) {
                    a.varintField(2, *flag ? 1 : 0);
                } else {
                    a.varintField(3, static_cast<std::uint64_t>(std::get<std::int64_t>(attribute.value)));
                }
                d.messageField(3, a);
            }
            site.messageField(2, d);
        }
        out.messageField(1, site);
    }
    return out.take();
}

GeoIpList decodeGeoIpList(std::string_view bytes) {
    return GeoIpList{readEntries<GeoIp>(bytes, "GeoIPList.entry", readGeoIp)};
}

GeoSiteList decodeGeoSiteList(std::string_view bytes) {
    return GeoSiteList{readEntries<GeoSite>(bytes, "GeoSiteList.entry", readGeoSite)};
}

// readWhole stays outside the try because its message already names the path; inside, the path
// would appear twice.
GeoIpList readGeoIpFile(const std::string& path) {
    const std::string bytes = readWhole(path);
    try {
        return decodeGeoIpList(bytes);
    } catch (const GeoDataError& error) {
        throw GeoDataError(path + ": " + error.what());
    }
}

GeoSiteList readGeoSiteFile(const std::string& path) {
    const std::string bytes = readWhole(path);
    try {
        return decodeGeoSiteList(bytes);
    } catch (const GeoDataError& error) {
        throw GeoDataError(path + ": " + error.what());
    }
}

}  // namespace brisel::geodata
