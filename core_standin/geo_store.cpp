/*
 * Opens the geo files of a home folder and answers address lookups from them. Opening goes through
 * the kGeoFiles table: a file that is absent is noted by name, one that does not read stops the
 * whole opening with an error that names it. MaxMind databases are walked completely before use,
 * so later lookups work on records that have decoded once already. checkGeoFile makes the same
 * check on a single file and keeps nothing of it. Lookups give no value, rather than an error, for
 * whatever they cannot answer.
 */
#include "core_standin/geo_store.h"

#include <maxminddb.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <vector>

namespace ombrix {

namespace geo = brisel::geodata;

// An open MaxMind database whose every node and record has been read once.
class MaxMindDatabase {
  public:
    // Entries handed out by find() point back at this struct, so it must stay at one address while
    // they are in use. That is why copying is deleted and GeoStore holds the database through a
    // unique_ptr.
    MMDB_s mmdb{};
    std::string type;

    // Opens and verifies in one go, so an object that exists has passed verify(). When MMDB_open
    // fails there is nothing to close.
    explicit MaxMindDatabase(const std::string& path) {
        const int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, &mmdb);
        if (status != MMDB_SUCCESS) {
            throw GeoStoreError(MMDB_strerror(status));
        }
        try {
            verify();
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the mapping
            // has to be released here before the error goes on.
            MMDB_close(&mmdb);
            throw;
        }
        type = mmdb.metadata.database_type == nullptr ? "" : mmdb.metadata.database_type;
    }

    ~MaxMindDatabase() { MMDB_close(&mmdb); }
    MaxMindDatabase(const MaxMindDatabase&) = delete;
    MaxMindDatabase& operator=(const MaxMindDatabase&) = delete;

    // Walks the whole search tree and decodes every record it points at, so
    // a damaged file fails here rather than at some later lookup.
    void verify() {
        // Databases with an IPv4-only tree are refused as well as empty ones.
        if (mmdb.metadata.node_count == 0 || mmdb.metadata.ip_version != 6) {
            throw GeoStoreError("not an IPv6 database");
        }
        // Offsets gathered, then sorted once: a tree set of a few hundred
        // thousand records made the core's start take seconds.
        std::vector<std::uint32_t> records;
        records.reserve(mmdb.metadata.node_count);
        for (std::uint32_t index = 0; index < mmdb.metadata.node_count; ++index) {
            MMDB_search_node_s node{};
            const int status = MMDB_read_node(&mmdb, index, &node);
            if (status != MMDB_SUCCESS) {
                throw GeoStoreError(MMDB_strerror(status));
            }
            for (const auto& [kind, entry] : {std::pair{node.left_record_type, node.left_record_entry},
                                              std::pair{node.right_record_type, node.right_record_entry}}) {
                // Records that are empty or lead to another node need no work here: the loop over
                // the indexes visits the nodes by itself, without following the links.
                if (kind == MMDB_RECORD_TYPE_INVALID) {
                    throw GeoStoreError("search tree node " + std::to_string(index) +
                                        " points outside the file");
                }
                if (kind == MMDB_RECORD_TYPE_DATA) {
                    records.push_back(entry.offset);
                }
            }
        }
        std::sort(records.begin(), records.end());
        // Many networks share one record, so the same offset turns up repeatedly. Offsets 40, 16,
        // 40 sort to 16, 40, 40 and shrink to 16, 40, and each record is decoded once.
        records.erase(std::unique(records.begin(), records.end()), records.end());
        for (const std::uint32_t offset : records) {
            MMDB_entry_s entry{&mmdb, offset};
            MMDB_entry_data_list_s* list = nullptr;
            const int status = MMDB_get_entry_data_list(&entry, &list);
            // Freed before the status is looked at, because a failed decode can leave a partial
            // list behind; a null list is accepted.
            MMDB_free_entry_data_list(list);
            if (status != MMDB_SUCCESS) {
                throw GeoStoreError(std::string("record at ") + std::to_string(offset) + ": " +
                                    MMDB_strerror(status));
            }
        }
    }

    // The entry for an address, if any.
    std::optional<MMDB_entry_s> find(const std::string& address) const {
        int gaiError = 0;
        int mmdbError = 0;
        MMDB_lookup_result_s result = MMDB_lookup_string(&mmdb, address.c_str(), &gaiError, &mmdbError);
        // A text that is not an address, a lookup error and an address without an entry all look
        // the same to the caller.
        if (gaiError != 0 || mmdbError != MMDB_SUCCESS || !result.found_entry) {
            return std::nullopt;
        }
        return result.entry;
    }
};

namespace {

std::string pathOf(const std::string& homeDir, const GeoFile& file) {
    return (std::filesystem::path(homeDir) / file.name).string();
}

// Decides by the file name's ending which reader applies; the two .dat lists fall outside it.
bool isDatabase(const GeoFile& file) {
    const std::string_view name = file.name;
    return name.ends_with(".mmdb") || name.ends_with(".metadb");
}

// Puts the file's name in front of the fault. It is called from inside catch blocks, and the new
// error leaves the whole try statement: the catch blocks beside it do not see it.
[[noreturn]] void damaged(const GeoFile& file, const std::string& why) {
    throw GeoStoreError(std::string(file.name) + " is damaged: " + why);
}

}  // namespace

// Compares the text exactly, so case matters. The pointer leads into the constant table and stays
// valid for the whole run.
const GeoFile* geoFileOf(const std::string& resource) {
    for (const auto& file : kGeoFiles) {
        if (resource == file.resource) {
            return &file;
        }
    }
    return nullptr;
}

void checkGeoFile(const std::string& homeDir, const GeoFile& file) {
    const std::string path = pathOf(homeDir, file);
    try {
        if (isDatabase(file)) {
            // Constructing the object is the check; it is closed again at the end of this branch.
            MaxMindDatabase database(path);
        } else if (std::string_view(file.name) == "GEOIP.dat") {
            geo::readGeoIpFile(path);
        } else {
            // The last branch takes whatever the earlier ones did not name, so a new entry in
            // kGeoFiles needs a branch of its own here and in open().
            geo::readGeoSiteFile(path);
        }
    } catch (const GeoStoreError& error) {
        damaged(file, error.what());
    } catch (const geo::GeoDataError& error) {
        damaged(file, error.what());
    }
}

// Defaulted here and not in the header, because destroying a unique_ptr needs the complete
// MaxMindDatabase, which only this file defines.
GeoStore::GeoStore() = default;
GeoStore::~GeoStore() = default;
GeoStore::GeoStore(GeoStore&&) noexcept = default;
GeoStore& GeoStore::operator=(GeoStore&&) noexcept = default;

// Builds a local store and returns it at the end, so a damaged file leaves the caller with an
// exception and no half-filled store.
GeoStore GeoStore::open(const std::string& homeDir) {
    GeoStore store;
    for (const auto& file : kGeoFiles) {
        const std::string path = pathOf(homeDir, file);
        std::error_code error;
        // The overload with an error code does not throw; a path that cannot be examined therefore
        // counts as missing.
        if (!std::filesystem::exists(path, error)) {
            store.missing_.emplace_back(file.name);
            continue;
        }
        try {
            const std::string_view name = file.name;
            if (name == "GEOIP.metadb") {
                store.country_ = std::make_unique<MaxMindDatabase>(path);
            } else if (name == "ASN.mmdb") {
                store.asn_ = std::make_unique<MaxMindDatabase>(path);
            } else if (name == "GEOIP.dat") {
                store.geoip_ = geo::readGeoIpFile(path);
            } else {
                store.geosite_ = geo::readGeoSiteFile(path);
            }
        } catch (const GeoStoreError& error) {
            damaged(file, error.what());
        } catch (const geo::GeoDataError& error) {
            damaged(file, error.what());
        }
    }
    return store;
}

std::string GeoStore::summary() const {
    std::string out = "geo data:";
    if (country_) {
        out += " GEOIP.metadb (" + country_->type + ")";
    }
    if (geoip_) {
        out += " GEOIP.dat (" + std::to_string(geoip_->entries.size()) + " codes)";
    }
    if (geosite_) {
        out += " GEOSITE.dat (" + std::to_string(geosite_->entries.size()) + " categories)";
    }
    if (asn_) {
        out += " ASN.mmdb (" + asn_->type + ")";
    }
    for (const auto& name : missing_) {
        out += " " + name + " missing";
    }
    return out;
}

std::optional<std::string> GeoStore::countryOf(const std::string& address) const {
    if (!country_) {
        return std::nullopt;
    }
    auto entry = country_->find(address);
    if (!entry) {
        return std::nullopt;
    }
    MMDB_entry_data_s data{};
    // The null pointer ends the list of path keys. The type is checked too, since the union member
    // read below is only meaningful for a text.
    if (MMDB_get_value(&*entry, &data, "country", "iso_code", nullptr) != MMDB_SUCCESS || !data.has_data ||
        data.type != MMDB_DATA_TYPE_UTF8_STRING) {
        return std::nullopt;
    }
    // The text in the database has no terminating zero, so its length must be passed along. The
    // copy also frees the result from the mapping.
    return std::string(data.utf8_string, data.data_size);
}

std::optional<std::uint32_t> GeoStore::asnOf(const std::string& address) const {
    if (!asn_) {
        return std::nullopt;
    }
    auto entry = asn_->find(address);
    if (!entry) {
        return std::nullopt;
    }
    MMDB_entry_data_s data{};
    // The number sits at the top level of the record, unlike the country code, which is nested one
    // level down.
    if (MMDB_get_value(&*entry, &data, "autonomous_system_number", nullptr) != MMDB_SUCCESS ||
        !data.has_data || data.type != MMDB_DATA_TYPE_UINT32) {
        return std::nullopt;
    }
    return data.uint32;
}

}  // namespace ombrix
