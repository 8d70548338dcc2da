// brisel_geodata: builds the four geo data files that ship in assets/data/
// from openly licensed data of Debian packages (see docs/geodata.md):
//
//   GEOIP.metadb  MaxMind DB, {"country": {"iso_code": CC}} per network
//   ASN.mmdb      MaxMind DB, {"autonomous_system_number": N,
//                 "autonomous_system_organization": NAME} per network
//   GEOIP.dat     GeoIPList, one entry per country code
//   GEOSITE.dat   GeoSiteList, one entry per country-code top-level domain
//                 and per organisation of the public suffix list
//
// brisel_geodata --countries4 GeoIP.dat --countries6 GeoIPv6.dat
//                --asn ipasn.dat.gz --asn-names asnames.json
//                --suffixes public_suffix_list.dat --out DIR
//
// The same inputs always give the same bytes. Each file is written beside its
// target and renamed into place.

#include "geodata/geo_lists.h"
#include "geodata/mmdb_writer.h"
#include "geodata/punycode.h"

#include <arpa/inet.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <GeoIP.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace geo = brisel::geodata;

// One unsigned type wide enough for both families lets the range arithmetic below serve IPv4 and
// IPv6 alike. __extension__ keeps pedantic builds quiet about a type that is not ISO C++.
__extension__ typedef unsigned __int128 U128;

// One address family's space: 32 or 128 bits, addresses as numbers.
struct Family {
    unsigned bits;
    std::size_t bytes;
};
constexpr Family kV4{32, 4};
constexpr Family kV6{128, 16};

// Gives the address in network byte order: the lowest eight bits land in the last byte. With kV4,
// 0x01020304 becomes the bytes 1, 2, 3, 4.
std::string addressBytes(U128 address, Family family) {
    std::string out(family.bytes, '\0');
    for (std::size_t i = 0; i < family.bytes; ++i) {
        out[family.bytes - 1 - i] = static_cast<char>(static_cast<std::uint8_t>(address >> (8 * i)));
    }
    return out;
}

[[maybe_unused]] U128 addressNumber(const unsigned char* bytes, std::size_t size) {
    U128 value = 0;
    for (std::size_t i = 0; i < size; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

// Counts the addresses in a block: 256 for an IPv4 /24, 1 for a single address. The 2^128
// addresses of an IPv6 /0 do not fit, and shifting by 128 is undefined, so that case gives the
// largest number instead, one short of the true count.
U128 blockSize(unsigned prefix, Family family) {
    const unsigned hostBits = family.bits - prefix;
    return hostBits >= 128 ? ~U128{0} : (U128{1} << hostBits);
}

// Closed ranges [first, last] of addresses.
using Ranges = std::vector<std::pair<U128, U128>>;

// The fewest CIDR blocks that cover `ranges` (sorted, possibly touching).
std::vector<geo::Cidr> toCidrs(Ranges ranges, Family family) {
    // Merging looks back only at the last merged range, so the ranges have to be in order of their
    // first address.
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges) {
        // Ranges that merely touch are joined too, as [0, 9] and [10, 19] may fit wider blocks
        // together than apart. The test against the highest number comes first because adding 1 to
        // it would wrap to 0.
        if (!merged.empty() && merged.back().second != ~U128{0} && range.first <= merged.back().second + 1) {
            merged.back().second = std::max(merged.back().second, range.second);
        } else {
            merged.push_back(range);
        }
    }
    std::vector<geo::Cidr> out;
    // first and last are copies, as first moves up with each block written. The range 1 to 6 in
    // IPv4 gives 1/32, 2/31, 4/31 and 6/32: alignment stops the early blocks from growing, the end
    // of the range the later ones.
    for (auto [first, last] : merged) {
        while (true) {
            // The largest aligned block that starts at `first` and ends by `last`.
            unsigned prefix = family.bits;
            while (prefix > 0) {
                const unsigned wider = prefix - 1;
                const U128 size = blockSize(wider, family);
                const U128 mask = size - 1;
                // A block may widen while first stays aligned to it and its end neither passes
                // last nor wraps. The IPv6 /0 is ruled out because blockSize() cannot express its
                // size; the whole IPv6 space therefore comes out as two /1 blocks.
                if ((first & mask) != 0 || (wider == 0 && family.bits == 128) || first + (size - 1) > last ||
                    first + (size - 1) < first) {
                    break;
                }
                prefix = wider;
            }
            out.push_back(geo::Cidr{addressBytes(first, family), prefix});
            const U128 end = first + (blockSize(prefix, family) - 1);
            // Tested before stepping on, since end + 1 would wrap to 0 at the top of the IPv6
            // space.
            if (end >= last) {
                break;
            }
            first = end + 1;
        }
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Writes to a neighbouring name and renames at the end, so a failed write leaves an existing
// target as it was. Staying in the same directory keeps the rename within one file system.
void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    const std::filesystem::path partial = path.string() + ".partial";
    {
        // The inner scope closes the stream before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The stream keeps its error state, so this one test also catches a failed open or write
        // above. Flushing first brings out errors of data still in the buffer.
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + partial.string());
        }
    }
    std::filesystem::rename(partial, path);
}

// Takes the build time from the inputs' modification times, not from the clock, so a second run
// over untouched files stamps the same time. A path that cannot be examined adds nothing; if that
// holds for all of them the result is 0, which MmdbMetadata does not count as a build time.
std::uint64_t newestChange(const std::vector<std::string>& paths) {
    std::uint64_t newest = 0;
    for (const auto& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            newest = std::max(newest, static_cast<std::uint64_t>(info.st_mtime));
        }
    }
    return newest;
}

// ---------------------------------------------------------------- countries

// Country code -> address ranges, per family.
struct Countries {
    std::map<std::string, Ranges> v4;
    std::map<std::string, Ranges> v6;
};

// Walks a country database of the GeoIP library block by block: each lookup
// tells the country and the prefix length of the block the address lies in.
void readCountries(const std::string& path, Family family, std::map<std::string, Ranges>& out) {
    // The deleter closes the database on every way out, the throws below included. The memory
    // cache loads the file once, which suits a walk that makes a lookup for block after block.
    std::unique_ptr<GeoIP, void (*)(GeoIP*)> db(GeoIP_open(path.c_str(), GEOIP_MEMORY_CACHE | GEOIP_SILENCE),
                                                GeoIP_delete);
    if (!db) {
        throw std::runtime_error("cannot open " + path);
    }
    // The lookup function further down is chosen by family alone, so a database of the other
    // family has to be turned away here.
    const int expected = family.bits == 32 ? GEOIP_COUNTRY_EDITION : GEOIP_COUNTRY_EDITION_V6;
    if (GeoIP_database_edition(db.get()) != expected) {
        throw std::runtime_error(path + " is not a country database of the expected family");
    }
    // Regions of the IPv6 database that repeat the IPv4 space (IPv4 at
    // ::/96 and ::ffff:0:0/96, Teredo at 2001::/32, 6to4 at 2002::/16): the
    // IPv4 database covers those addresses, so they are skipped whole.
    const std::vector<std::pair<U128, unsigned>> skipped =
        family.bits == 128 ? std::vector<std::pair<U128, unsigned>>{{U128{0}, 80},
                                                                    {U128{0x20010000} << 96, 32},
                                                                    {U128{0x2002} << 112, 16}}
                           : std::vector<std::pair<U128, unsigned>>{};
    // The walk keeps address on the first one not yet dealt with. Each round either leaves a
    // skipped region or records one block and moves just past it, so the ranges of a country are
    // appended in rising order.
    U128 address = 0;
    while (true) {
        bool jumped = false;
        for (const auto& [start, prefix] : skipped) {
            // The >= test has to come first: the subtraction is unsigned and would wrap for an
            // address below start. The first region, ::/80, holds both IPv4 forms, since each
            // begins with 80 zero bits.
            if (address >= start && address - start < blockSize(prefix, family)) {
                address = start + blockSize(prefix, family);
                jumped = true;
            }
        }
        // Starts the round again, so the new address is itself checked against all the regions
        // before it is looked up.
        if (jumped) {
            continue;
        }
        // The library answers nothing for the all-zero address: ask for the
        // next one, whose block holds it unless that block is a single address.
        const U128 asked = address == 0 ? 1 : address;
        GeoIPLookup lookup{};
        int id = 0;
        if (family.bits == 32) {
            id = GeoIP_id_by_ipnum_gl(db.get(), static_cast<unsigned long>(asked), &lookup);
        } else {
            in6_addr v6{};
            const std::string bytes = addressBytes(asked, family);
            // s6_addr holds the address in network byte order, the order that addressBytes()
            // produces.
            std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(v6.s6_addr));
            id = GeoIP_id_by_ipnum_v6_gl(db.get(), v6, &lookup);
        }
        // The step to the next block is worked out from this prefix length, so a value outside 1
        // to the family's bits cannot be used.
        if (lookup.netmask <= 0 || static_cast<unsigned>(lookup.netmask) > family.bits) {
            throw std::runtime_error(path + ": lookup without a block size");
        }
        auto prefix = static_cast<unsigned>(lookup.netmask);
        // Here address 1 was asked on behalf of address 0. An answer that covers a single address
        // speaks for 1 alone, so 0 is left without a country, and the next round asks for 1 in its
        // own right.
        if (asked != address && prefix == family.bits) {
            id = 0;
        }
        const U128 size = blockSize(prefix, family);
        // Counting from address gives the block's end because address is taken to be the block's
        // first one.
        const U128 last = address + (size - 1);
        // Id 0 stands for no country, and the library's table also has the placeholder code "--".
        // Neither is recorded, so such blocks are simply absent from the ranges.
        const char* code = id > 0 ? GeoIP_code_by_id(id) : nullptr;
        if (code != nullptr && std::string_view(code) != "--") {
            out[code].emplace_back(address, last);
        }
        const U128 top = family.bits == 128 ? ~U128{0} : (U128{1} << 32) - 1;
        // Ends the walk before last + 1 could wrap to 0 in IPv6, or leave the 32-bit space in
        // IPv4.
        if (last >= top) {
            break;
        }
        address = last + 1;
    }
}

// ---------------------------------------------------------------------- ASN

struct AsnBlock {
    std::string address;  // 4 or 16 bytes
    unsigned prefix;
    std::uint32_t asn;
};

// Lines "prefix<TAB>asn"; lines starting with ';' are comments.
std::vector<AsnBlock> readAsnBlocks(const std::string& path) {
    // zlib's gzopen also reads files that are not compressed, so a plain text table works as well.
    // The deleter closes the file when a bad line throws.
    std::unique_ptr<gzFile_s, int (*)(gzFile)> in(gzopen(path.c_str(), "rb"), gzclose);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::vector<AsnBlock> out;
    char line[512];
    std::size_t number = 0;
    // gzgets returns null at the end of the file and on a read error alike; the gzeof test after
    // the loop tells the two apart.
    while (gzgets(in.get(), line, sizeof line) != nullptr) {
        ++number;
        std::string_view text(line);
        // gzgets leaves the line end in place, and it would otherwise become part of the AS
        // number. Carriage returns go too.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.remove_suffix(1);
        }
        if (text.empty() || text.front() == ';') {
            continue;
        }
        // Throws on each call, so the code after a failed check can count on the values being
        // good. The number it reports includes comments and blank lines, to match what an editor
        // shows.
        const auto fail = [&] {
            throw std::runtime_error(path + ": line " + std::to_string(number) + " does not read");
        };
        const auto tab = text.find('\t');
        const auto slash = text.find('/');
        // A slash after the tab would belong to the second column, and the length between the two
        // could not be cut out.
        if (tab == std::string_view::npos || slash == std::string_view::npos || slash > tab) {
            fail();
        }
        const std::string network(text.substr(0, slash));
        const std::string length(text.substr(slash + 1, tab - slash - 1));
        const std::string asn(text.substr(tab + 1));
        // std::stoul and std::stoull accept signs, leading blanks and trailing text, so only plain
        // digits are let through. Ten digits are enough for 4294967295, the largest AS number, and
        // cannot overflow the 64-bit parse; the excess up to 9999999999 is caught below.
        if (length.empty() || asn.empty() || length.find_first_not_of("0123456789") != std::string::npos ||
            asn.find_first_not_of("0123456789") != std::string::npos || asn.size() > 10) {
            fail();
        }
        AsnBlock block;
        block.prefix = static_cast<unsigned>(std::stoul(length));
        const unsigned long long value = std::stoull(asn);
        if (value > UINT32_MAX) {
            fail();
        }
        block.asn = static_cast<std::uint32_t>(value);
        unsigned char bytes[16];
        if (inet_pton(AF_INET, network.c_str(), bytes) == 1 && block.prefix <= 32) {
            // The address is copied by length, as it may contain zero bytes.
            block.address.assign(reinterpret_cast<const char*>(bytes), 4);
        } else if (inet_pton(AF_INET6, network.c_str(), bytes) == 1 && block.prefix <= 128) {
            block.address.assign(reinterpret_cast<const char*>(bytes), 16);
        } else {
            fail();
        }
        out.push_back(std::move(block));
    }
    // A damaged or cut-off archive stops the loop early as well; without this test it would pass
    // for a shorter table.
    if (gzeof(in.get()) == 0) {
        throw std::runtime_error("cannot read " + path);
    }
    return out;
}

// AS number -> organisation, from {"<number>": "<HANDLE> <name>, <CC>"}; the
// trailing country code is left out.
std::map<std::uint32_t, std::string> readAsnNames(const std::string& path) {
    const nlohmann::json names = nlohmann::json::parse(readFile(path));
    std::map<std::uint32_t, std::string> out;
    for (const auto& [key, value] : names.items()) {
        // Entries that do not fit are passed over instead of stopping the run. A missing name
        // costs little: run() then writes the record with the number alone.
        if (!value.is_string() || key.empty() || key.find_first_not_of("0123456789") != std::string::npos ||
            key.size() > 10) {
            continue;
        }
        const unsigned long long asn = std::stoull(key);
        if (asn > UINT32_MAX) {
            continue;
        }
        std::string name = value.get<std::string>();
        const auto comma = name.rfind(", ");
        // Only a last part of exactly two characters is cut, comma and blank making up the four.
        // "EXAMPLE Example, Inc, DE" loses ", DE", while "EXAMPLE Example, Inc" stays whole
        // because its last part has three.
        if (comma != std::string::npos && name.size() - comma == 4) {
            name.resize(comma);
        }
        // Keys such as "7" and "007" are the same number; emplace keeps the one met first.
        out.emplace(static_cast<std::uint32_t>(asn), std::move(name));
    }
    return out;
}

// ------------------------------------------------------------------- sites

std::string upper(std::string_view text) {
    std::string out(text);
    // The lambda takes an unsigned char because std::toupper is undefined for negative values,
    // which a plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// An organisation's name as a category code: letters and digits, the rest
// joined by single hyphens ("Amazon Web Services, Inc." -> "AMAZON-WEB-SERVICES-INC").
std::string categoryCode(std::string_view name) {
    std::string out;
    // Remembers that something was left out since the last letter or digit. The hyphen is written
    // only once another one follows, so a code has none at its start or end and no two in a row. A
    // name without letters or digits gives an empty code, which SiteBuilder::add() drops.
    bool gap = false;
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            if (gap && !out.empty()) {
                out += '-';
            }
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            gap = false;
        } else {
            gap = true;
        }
    }
    return out;
}

// Collects domains by category code and drops repeats within a category. The map keeps the codes
// sorted and each list keeps the order of arrival, so the result depends on the input alone.
struct SiteBuilder {
    std::map<std::string, std::vector<geo::Domain>> categories;
    // The values already present in each category; used only to spot repeats.
    std::map<std::string, std::set<std::string>> seen;

    void add(const std::string& code, const std::string& rule) {
        // An empty code comes from a private block whose comment gave no usable name; its rules
        // are left out.
        if (code.empty() || rule.empty() || rule.front() == '!') {
            return;  // exceptions name no suffix of their own
        }
        geo::Domain domain;
        domain.type = geo::DomainType::domain;
        std::string_view name = rule;
        // "*.ck" is stored as the domain "ck" marked with the attribute "wildcard".
        if (name.starts_with("*.")) {
            name.remove_prefix(2);
            domain.attributes.push_back(geo::DomainAttribute{"wildcard", true});
        }
        domain.value = geo::asciiDomain(name);
        // The ASCII value alone decides what is a repeat. If a category is given both "*.ck" and
        // "ck", the first to come stays and settles whether the attribute is there.
        if (seen[code].insert(domain.value).second) {
            categories[code].push_back(std::move(domain));
        }
    }
};

// The public suffix list: in its ICANN part every rule joins the category
// of its country-code top-level domain (the two letters, or the country
// that the comment of an internationalised one names); in its private part
// every block joins the category of the organisation its first comment
// names.
geo::GeoSiteList readSites(const std::string& path) {
    std::istringstream in(readFile(path));
    // Set by the BEGIN and END marker comments. Rules outside both parts are ignored.
    enum class Part { none, icann, privately } part = Part::none;
    std::map<std::string, std::string> idnCountries;  // "xn--fiqs8s" -> "CN"
    // Pairs of top-level domain and rule, held back until the whole list is read. A country can
    // then be found wherever the comment that names it stands.
    std::vector<std::pair<std::string, std::string>> icannRules;
    SiteBuilder sites;
    std::string organisation;
    // True from a blank line until the next comment or rule, so only a block's first comment can
    // name its organisation. A marker line uses it up as well, so a name is taken only after a
    // further blank line.
    bool blockStart = true;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trim(line);
        if (text.empty()) {
            blockStart = true;
            // Keeps the rules of a block without a name from joining the previous organisation.
            organisation.clear();
            continue;
        }
        if (text.starts_with("//")) {
            if (text.find("===BEGIN ICANN DOMAINS===") != std::string::npos) {
                part = Part::icann;
            } else if (text.find("===BEGIN PRIVATE DOMAINS===") != std::string::npos) {
                part = Part::privately;
            } else if (text.find("===END") != std::string::npos) {
                part = Part::none;
            } else if (part == Part::icann && text.starts_with("// xn--")) {
                // "// xn--fiqs8s ("Zhongguo/China", Chinese, Simplified) : CN"
                const std::string body = text.substr(3);
                const auto space = body.find(' ');
                const auto colon = body.rfind(" : ");
                // " : CN" is five characters, so this accepts only a two-character ending. The
                // upper-case test that follows makes sure it looks like a country code and not
                // some other short word.
                if (space != std::string::npos && colon != std::string::npos && body.size() - colon == 5) {
                    const std::string country = body.substr(colon + 3);
                    if (std::isupper(static_cast<unsigned char>(country[0])) &&
                        std::isupper(static_cast<unsigned char>(country[1]))) {
                        idnCountries[body.substr(0, space)] = country;
                    }
                }
            } else if (part == Part::privately && blockStart) {
                // What follows the first colon, usually a web address, is cut off. The blank after
                // the slashes may stay, as categoryCode() ignores it.
                std::string name = text.substr(2);
                const auto colon = name.find(':');
                if (colon != std::string::npos) {
                    name.resize(colon);
                }
                organisation = categoryCode(name);
            }
            blockStart = false;
            continue;
        }
        blockStart = false;
        // A rule ends at the first blank or tab; without one, the whole line is taken.
        const std::string rule = text.substr(0, text.find_first_of(" \t"));
        if (part == Part::icann) {
            // The ASCII form makes an internationalised ending match the "xn--" keys of
            // idnCountries. The "!" is removed just to find the top-level domain; the rule is
            // stored with it, so that add() still recognises the exception.
            const std::string ascii = geo::asciiDomain(rule.starts_with("!") ? rule.substr(1) : rule);
            const auto dot = ascii.rfind('.');
            icannRules.emplace_back(dot == std::string::npos ? ascii : ascii.substr(dot + 1), rule);
        } else if (part == Part::privately) {
            sites.add(organisation, rule);
        }
    }
    // Two letters are taken as the country code itself, so "uk" becomes "UK". Longer endings need
    // an entry in idnCountries; generic ones such as "com" have none, and their rules are dropped.
    for (const auto& [tld, rule] : icannRules) {
        std::string country;
        if (tld.size() == 2) {
            country = upper(tld);
        } else if (auto found = idnCountries.find(tld); found != idnCountries.end()) {
            country = found->second;
        }
        if (!country.empty()) {
            sites.add(country, rule);
        }
    }
    geo::GeoSiteList list;
    // The domains are moved out, so sites must not be used after this loop.
    for (auto& [code, domains] : sites.categories) {
        list.entries.push_back(geo::GeoSite{code, std::move(domains)});
    }
    // A file without the expected markers would yield no rules at all; stopping here keeps an
    // empty list from being written.
    if (list.entries.empty()) {
        throw std::runtime_error(path + ": no suffixes read");
    }
    return list;
}

// ------------------------------------------------------------------- main

struct Options {
    std::string countries4;
    std::string countries6;
    std::string asn;
    std::string asnNames;
    std::string suffixes;
    std::string out;
};

Options parse(int argc, char** argv) {
    Options options;
    // Maps each flag to the field it fills. The same table serves to read the arguments and then
    // to check that none was left out.
    const std::map<std::string_view, std::string*> flags = {{"--countries4", &options.countries4},
                                                            {"--countries6", &options.countries6},
                                                            {"--asn", &options.asn},
                                                            {"--asn-names", &options.asnNames},
                                                            {"--suffixes", &options.suffixes},
                                                            {"--out", &options.out}};
    // Arguments come in pairs, so a flag at the very end has no value and is refused. A flag given
    // twice keeps its last value.
    for (int i = 1; i < argc; i += 2) {
        const auto flag = flags.find(argv[i]);
        if (flag == flags.end() || i + 1 >= argc) {
            throw std::invalid_argument(std::string("unexpected argument ") + argv[i]);
        }
        *flag->second = argv[i + 1];
    }
    for (const auto& [name, value] : flags) {
        // All six flags are required, and an empty value counts as missing.
        if (value->empty()) {
            throw std::invalid_argument(std::string(name) + " is missing");
        }
    }
    return options;
}

// Runs the three jobs in turn: countries, AS numbers, suffixes. Any failure throws and ends the
// run, but files already renamed into place stay.
void run(const Options& options) {
    const std::uint64_t epoch = newestChange(
        {options.countries4, options.countries6, options.asn, options.asnNames, options.suffixes});
    const std::filesystem::path out(options.out);
    std::filesystem::create_directories(out);

    Countries countries;
    readCountries(options.countries4, kV4, countries.v4);
    readCountries(options.countries6, kV6, countries.v6);

    geo::GeoIpList geoip;
    geo::MmdbWriter countryDb;
    // The codes of both families together, so a country known in just one of them still gets its
    // entry. Being a set, it also fixes the order of the entries.
    std::set<std::string> codes;
    for (const auto& [code, ranges] : countries.v4) {
        codes.insert(code);
    }
    for (const auto& [code, ranges] : countries.v6) {
        codes.insert(code);
    }
    for (const auto& code : codes) {
        geo::GeoIp entry{code, {}, false};
        geo::MmdbEncoder record;
        // Each map(1) announces one pair, and the calls after it must supply exactly that key and
        // value. The result is {"country": {"iso_code": code}}, encoded once and shared by all
        // networks of the country.
        record.map(1).text("country").map(1).text("iso_code").text(code);
        for (const auto& [family, table] : {std::pair{kV4, &countries.v4}, std::pair{kV6, &countries.v6}}) {
            const auto found = table->find(code);
            if (found == table->end()) {
                continue;
            }
            for (auto& cidr : toCidrs(found->second, family)) {
                // The insert has to come before the push_back, which moves the address out of
                // cidr.
                countryDb.insert(cidr.ip, cidr.prefix, record.bytes());
                entry.cidrs.push_back(std::move(cidr));
            }
        }
        geoip.entries.push_back(std::move(entry));
    }
    const std::string countrySource = "geoip-database (GeoLite Country, MaxMind)";
    writeFile(out / "GEOIP.metadb",
              countryDb.build(geo::MmdbMetadata{
                  .databaseType = "GeoLite2-Country",
                  .description = {{"en", "Country by network, built from " + countrySource}},
                  .languages = {"en"},
                  .buildEpoch = epoch,
              }));
    writeFile(out / "GEOIP.dat", geo::encodeGeoIpList(geoip));

    const auto names = readAsnNames(options.asnNames);
    geo::MmdbWriter asnDb;
    for (const auto& block : readAsnBlocks(options.asn)) {
        geo::MmdbEncoder record;
        const auto name = names.find(block.asn);
        // The header states the number of pairs up front, so it has to agree with the branch
        // below: two with a name, one without.
        record.map(name == names.end() ? 1 : 2).text("autonomous_system_number").uint32(block.asn);
        if (name != names.end()) {
            record.text("autonomous_system_organization").text(name->second);
        }
        // The order of the table does not matter here: the writer lets the more specific network
        // decide, and the later record for a network listed twice.
        asnDb.insert(block.address, block.prefix, record.bytes());
    }
    writeFile(
        out / "ASN.mmdb",
        asnDb.build(geo::MmdbMetadata{
            .databaseType = "GeoLite2-ASN",
            .description = {{"en",
                             "Autonomous system by network, built from the routing data of python3-pyasn"}},
            .languages = {"en"},
            .buildEpoch = epoch,
        }));

    writeFile(out / "GEOSITE.dat", geo::encodeGeoSiteList(readSites(options.suffixes)));
}

}  // namespace

int main(int argc, char** argv) {
    // Parsing is inside the try as well, so a wrong argument is reported like any other failure:
    // one line on the error stream and exit status 1.
    try {
        run(parse(argc, argv));
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "brisel_geodata: " << error.what() << "\n";
        return 1;
    }
}
