// The geo data of the home folder, opened at initialisation: the two MaxMind
// databases (GEOIP.metadb, ASN.mmdb) through libmaxminddb, the two geo lists
// (GEOIP.dat, GEOSITE.dat) through the project's own list reader. A damaged
// file is a GeoStoreError naming it; a missing one is left out (this core
// has no download of its own).
#pragma once

#include "geodata/geo_lists.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ombrix {

class GeoStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The four files in the order the client copies them, with the resource
// names of `updateGeoData`.
struct GeoFile {
    const char* resource;  // "MMDB", "ASN", "GEOIP", "GEOSITE"
    const char* name;      // "GEOIP.metadb", ...
};
inline constexpr GeoFile kGeoFiles[] = {
    {"MMDB", "GEOIP.metadb"}, {"GEOIP", "GEOIP.dat"}, {"GEOSITE", "GEOSITE.dat"}, {"ASN", "ASN.mmdb"}};

// The file of a resource name; null for an unknown name.
const GeoFile* geoFileOf(const std::string& resource);

// Reads and checks one file completely; throws GeoStoreError
// ("GEOSITE.dat is damaged: ...") when it does not read.
void checkGeoFile(const std::string& homeDir, const GeoFile& file);

class MaxMindDatabase;

class GeoStore {
  public:
    GeoStore();
    ~GeoStore();
    GeoStore(GeoStore&&) noexcept;
    GeoStore& operator=(GeoStore&&) noexcept;

    // Opens every geo file present in `homeDir`.
    static GeoStore open(const std::string& homeDir);

    // One line for the log: what was opened, what was missing.
    std::string summary() const;

    // The country code of an address (text form) and its autonomous system
    // number, from the MaxMind databases; none when unknown or not loaded.
    std::optional<std::string> countryOf(const std::string& address) const;
    std::optional<std::uint32_t> asnOf(const std::string& address) const;

    const std::optional<brisel::geodata::GeoIpList>& geoip() const { return geoip_; }
    const std::optional<brisel::geodata::GeoSiteList>& geosite() const { return geosite_; }

  private:
    std::unique_ptr<MaxMindDatabase> country_;
    std::unique_ptr<MaxMindDatabase> asn_;
    std::optional<brisel::geodata::GeoIpList> geoip_;
    std::optional<brisel::geodata::GeoSiteList> geosite_;
    std::vector<std::string> missing_;
};

}  // namespace ombrix
