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
// GlobalState::init reads them as it always does.

#include "app/models/record_support.h"
#include "app/store/global_state.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <stdexcept>

namespace brisel {

class StateContainer;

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

}  // namespace brisel
