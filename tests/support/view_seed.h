#pragma once

// The state a view is shown over in view tests and screenshots, read from a
// seed folder of JSON files, each optional:
//   settings.json   the stored settings document, as the preferences store
//                   keeps it under "config";
//   transient.json  values of the transient state (applyTransientSeed);
//   database.json   rows: {"profiles": [profile records], "scripts": [{id, label, body}],
//                   "rules": [{"text", "id", "order", "profileId", "scene"}]}.
// Seeds go in through the same roads as at a real start-up: the settings
// document and the rows are stored in a fresh home first, and
// GlobalState::init reads them as it always does. The seeded home
// (seeded_home.h) is its one user; the definitions are here, below the
// declarations, so every test program that shows views over a seed gets them
// with that header.

#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/database/proxy_groups_dao.h"
#include "app/database/rules_dao.h"
#include "app/migration/migration.h"
#include "app/models/record_support.h"
#include "app/models/script.h"
#include "app/prefs/preferences.h"
#include "app/providers/network_detection.h"
#include "app/providers/transient_cells.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel::test {

// A seed file that is not JSON, or holds what a seed does not know.
class UiSeedError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct UiSeed {
    Json settings = Json::object();
    Json transient = Json::object();
    Json database = Json::object();

    // The seed of `folder`; a missing folder or file leaves its part empty.
    static UiSeed fromFolder(const QString& folder);
};

// The global state's start over a seed, in a fresh home (empty preferences
// store and database installed): stores the settings document (at the
// current data version) and the rows, runs `state.init(version)`, then
// sets the transient values. Throws UiSeedError for a bad seed.
QCoro::Task<StateContainer*> initSeeded(GlobalState& state, UiSeed seed, std::int64_t version = 10);

// Sets each value the seed names, a JSON object with any of:
// "currentPageLabel" and "coreStatus" (names), "runTime" (milliseconds or
// null), "localIp", "version", "totalTraffic" ({up, down}), "logs",
// "requests", "traffics", "groups", "providers" and "delays" (lists of the
// records' JSON, oldest first), "networkDetection" (the network card's check
// as if it had ended so: {"isLoading", "ipInfo": {"ip", "countryCode"} or
// null}; {"isLoading": false, "ipInfo": null} is a lookup without an answer).
// UiSeedError for any other key or a value of the wrong form.
void applyTransientSeed(StateContainer& container, const Json& seed);

namespace view_seed_detail {

inline Json readSeedFile(const QString& folder, const char* name) {
    QFile file(QDir(folder).filePath(QLatin1String(name)));
    if (!file.exists()) return Json::object();
    if (!file.open(QIODevice::ReadOnly)) {
        throw UiSeedError("the seed file " + file.fileName().toStdString() + " cannot be read");
    }
    Json json = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw UiSeedError("the seed file " + file.fileName().toStdString() + " is not a JSON object");
    }
    return json;
}

template <class R>
std::vector<R> recordsOf(const Json& list, const std::string& key) {
    if (!list.is_array()) throw UiSeedError("the seed's \"" + key + "\" is not a list");
    std::vector<R> records;
    records.reserve(list.size());
    for (const Json& item : list) records.push_back(R::fromJson(item));
    return records;
}

template <class E>
E enumOf(const Json& value, const std::string& key) {
    const auto parsed = value.is_string() ? enumFromName<E>(value.get<std::string>()) : std::nullopt;
    if (!parsed) throw UiSeedError("the seed's \"" + key + "\" names no value");
    return *parsed;
}

template <class T, class Cell>
void fillBuffer(Cell& cell, const Json& list, const std::string& key) {
    cell.clear();
    for (T& item : recordsOf<T>(list, key)) cell.add(std::move(item));
}

}  // namespace view_seed_detail

inline UiSeed UiSeed::fromFolder(const QString& folder) {
    UiSeed seed;
    seed.settings = view_seed_detail::readSeedFile(folder, "settings.json");
    seed.transient = view_seed_detail::readSeedFile(folder, "transient.json");
    seed.database = view_seed_detail::readSeedFile(folder, "database.json");
    return seed;
}

inline void applyTransientSeed(StateContainer& container, const Json& seed) {
    if (!seed.is_object()) throw UiSeedError("the transient seed is not a JSON object");
    TransientCells& cells = container.transient();
    try {
        for (const auto& [key, value] : seed.items()) {
            if (key == "currentPageLabel") {
                cells.currentPageLabel.set(view_seed_detail::enumOf<PageLabel>(value, key));
            } else if (key == "coreStatus") {
                cells.coreStatus.set(view_seed_detail::enumOf<CoreStatus>(value, key));
            } else if (key == "runTime") {
                cells.runTime.set(value.is_null() ? std::nullopt
                                                  : std::optional<std::int64_t>(value.get<std::int64_t>()));
            } else if (key == "localIp") {
                cells.localIp.set(value.is_null() ? std::nullopt
                                                  : std::optional<std::string>(value.get<std::string>()));
            } else if (key == "version") {
                cells.version.set(value.get<std::int64_t>());
            } else if (key == "totalTraffic") {
                cells.totalTraffic.set(Traffic::fromJson(value));
            } else if (key == "logs") {
                view_seed_detail::fillBuffer<Log>(cells.logs, value, key);
            } else if (key == "requests") {
                view_seed_detail::fillBuffer<TrackerInfo>(cells.requests, value, key);
            } else if (key == "traffics") {
                view_seed_detail::fillBuffer<Traffic>(cells.traffics, value, key);
            } else if (key == "groups") {
                cells.groups.set(view_seed_detail::recordsOf<Group>(value, key));
            } else if (key == "providers") {
                cells.providers.set(view_seed_detail::recordsOf<ExternalProvider>(value, key));
            } else if (key == "delays") {
                for (const Delay& delay : view_seed_detail::recordsOf<Delay>(value, key))
                    cells.delayDataSource.setDelay(delay);
            } else if (key == "networkDetection") {
                NetworkDetectionState state;
                state.isLoading = value.at("isLoading").get<bool>();
                if (const Json info = value.value("ipInfo", Json()); !info.is_null()) {
                    state.ipInfo =
                        IpInfo{info.at("ip").get<std::string>(), info.at("countryCode").get<std::string>()};
                }
                container.networkDetection().show(std::move(state));
            } else {
                throw UiSeedError("the transient seed has no value \"" + key + "\"");
            }
        }
    } catch (const UiSeedError&) {
        throw;
    } catch (const std::exception& e) {
        throw UiSeedError(std::string("the transient seed is not of the expected form: ") + e.what());
    }
}

namespace view_seed_detail {

// Rules by their text: [{"text", "id", "order", "profileId", "scene"}]; no
// profile id makes a global rule, scene "disabled" switches the global rule
// of that id off for the profile.
inline QCoro::Task<void> seedRules(const Json& rows) {
    if (!rows.is_array()) throw UiSeedError("the seeded rules are not a list");
    db::RulesDao& dao = db::Database::instance().rulesDao();
    for (const Json& row : rows) {
        try {
            const std::optional<std::int64_t> profileId =
                row.contains("profileId") ? std::optional(row.at("profileId").get<std::int64_t>())
                                          : std::nullopt;
            const std::string scene = row.value("scene", std::string("added"));
            if (scene == "disabled") {
                co_await dao.putDisabledLink(*profileId, row.at("id").get<std::int64_t>());
                continue;
            }
            Rule rule = Rule::parse(row.at("text").get<std::string>(), row.at("id").get<std::int64_t>());
            rule.order = row.at("order").get<std::string>();
            if (!profileId) {
                co_await dao.put(std::move(rule));
            } else if (scene == "custom") {
                co_await dao.putProfileCustomRule(*profileId, std::move(rule));
            } else {
                co_await dao.putProfileAddedRule(*profileId, std::move(rule));
            }
        } catch (const UiSeedError&) {
            throw;
        } catch (const std::exception& e) {
            throw UiSeedError(std::string("a seeded rule is not of the expected form: ") + e.what());
        }
    }
}

}  // namespace view_seed_detail

inline QCoro::Task<StateContainer*> initSeeded(GlobalState& state, UiSeed seed, std::int64_t version) {
    if (!seed.settings.empty()) {
        Preferences& preferences = Preferences::instance();
        if (!preferences.saveConfigMap(seed.settings)) {
            throw UiSeedError("the seed's settings cannot be stored");
        }
        preferences.setVersion(Migration::kCurrentVersion);
    }
    for (const auto& [key, value] : seed.database.items()) {
        if (key == "scripts") {
            // {"id", "label", "body"}: the record, and its file when a body is given.
            for (const auto& entry : value) {
                Script script;
                try {
                    script.id = entry.at("id").get<std::int64_t>();
                    script.label = entry.at("label").get<std::string>();
                    script.lastUpdateTime = DateTime::now();
                    if (entry.contains("body")) script = script.save(entry.at("body").get<std::string>());
                } catch (const std::exception& e) {
                    throw UiSeedError(std::string("a seeded script is not of the expected form: ") +
                                      e.what());
                }
                auto writing = db::Database::instance().scriptsDao().put(script);
                co_await writing;
            }
            continue;
        }
        if (key == "rules") {
            co_await view_seed_detail::seedRules(value);
            continue;
        }
        if (key == "proxyGroups") {
            // Custom groups in their stored form, each with its "profileId".
            for (const auto& entry : value) {
                ProxyGroup group;
                try {
                    group = ProxyGroup::fromJson(entry);
                } catch (const std::exception& e) {
                    throw UiSeedError(std::string("a seeded proxy group is not of the expected form: ") +
                                      e.what());
                }
                if (!group.profileId) throw UiSeedError("a seeded proxy group has no profileId");
                auto writing = db::Database::instance().proxyGroupsDao().put(*group.profileId, group);
                co_await writing;
            }
            continue;
        }
        if (key == "iconRecords") {
            // Addresses, the most recent last.
            for (const auto& entry : value) {
                if (!entry.is_string()) throw UiSeedError("a seeded icon record is not a text");
                auto writing = db::Database::instance().iconRecordsDao().put(entry.get<std::string>());
                co_await writing;
            }
            continue;
        }
        if (key != "profiles") throw UiSeedError("the database seed has no table \"" + key + "\"");
        std::vector<Profile> profiles;
        try {
            profiles = view_seed_detail::recordsOf<Profile>(value, key);
        } catch (const UiSeedError&) {
            throw;
        } catch (const std::exception& e) {
            throw UiSeedError(std::string("a seeded profile is not of the expected form: ") + e.what());
        }
        auto writing = db::Database::instance().profilesDao().putAll(std::move(profiles));
        co_await writing;
    }
    auto starting = state.init(version);
    StateContainer* container = co_await starting;
    applyTransientSeed(*container, seed.transient);
    co_return container;
}

}  // namespace brisel::test
