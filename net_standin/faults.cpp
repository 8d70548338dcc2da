/*
 * Checks JSON control requests and keeps the fault settings they lead to behind a mutex. apply
 * changes a copy of the state and stores it only after every key has passed, so a request that
 * throws ControlError leaves the settings as they were. The helpers word, wordsInto and millis do
 * the common checks and put the key into their error texts. Readers get copies: get returns the
 * whole state, now the shifted time, and describe the settings as JSON.
 */
#include "net_standin/faults.h"

#include <algorithm>

namespace net_standin {

namespace {

// These lists hold the words that apply accepts for each setting. A new mode must be added to its
// list before a request can switch it on.
const std::vector<std::string> kListModes = {
    "ok",    "slow", "dead",     "silent",  "status-500", "not-json",   "mixed-schemes",
    "empty", "text", "insecure", "endless", "trickle",    "endless-500"};
const std::vector<std::string> kProbeModes = {
    "ok", "slow", "dead", "silent", "status-204", "redirect", "bad-email-verify", "not-json"};
const std::vector<std::string> kSessionForms = {"standard",   "body-401",   "body-403",
                                                "status-401", "status-403", "redirect"};
const std::vector<std::string> kCipherModes = {"ok",       "not-base64", "bad-utf8",
                                               "not-json", "wrong-key",  "plain-json"};
const std::vector<std::string> kPromotionModes = {"ok", "empty", "mixed", "no-data", "not-list"};
const std::vector<std::string> kPaymentModes = {"ok", "no-page"};
const std::vector<std::string> kShopModes = {"ok", "no-top-level"};
const std::vector<std::string> kSubscriptionModes = {"ok", "placeholder"};
const std::vector<std::string> kConfigModes = {"ok", "no-nav"};
const std::vector<std::string> kOutsideModes = {"ok", "slow", "dead"};

// Returns the text unchanged if it is in the allowed list; the comparison is exact, so "OK" does
// not pass for "ok".
std::string word(const Json& value, const std::vector<std::string>& allowed, const std::string& key) {
    if (!value.is_string()) {
        throw ControlError("\"" + key + "\" must be a text");
    }
    const auto text = value.get<std::string>();
    if (std::find(allowed.begin(), allowed.end(), text) == allowed.end()) {
        std::string list;
        // Builds the choices for the error text. For "outside" set to "fast" it ends in: unknown
        // mode "fast" (one of ok, slow, dead).
        for (const auto& entry : allowed) list += (list.empty() ? "" : ", ") + entry;
        throw ControlError("\"" + key + "\": unknown mode \"" + text + "\" (one of " + list + ")");
    }
    return text;
}

// One mode for all, or a list of one mode each.
template <std::size_t N>
void wordsInto(std::array<std::string, N>& out, const Json& value, const std::vector<std::string>& allowed,
               const std::string& key) {
    if (value.is_array()) {
        // A list has to name a mode for each entry; a shorter one is not filled up.
        if (value.size() != N) {
            throw ControlError("\"" + key + "\" must list " + std::to_string(N) + " modes");
        }
        // A bad entry throws after earlier ones were written to out. That is harmless because the
        // callers pass a working copy, not the stored state.
        for (std::size_t i = 0; i < N; ++i) out[i] = word(value[i], allowed, key);
    } else {
        out.fill(word(value, allowed, key));
    }
}

std::chrono::milliseconds millis(const Json& value, const std::string& key) {
    // Refuses fractions such as 1.5 and numbers sent as text; 0 and 600000 themselves are allowed.
    if (!value.is_number_integer() || value.get<long long>() < 0 || value.get<long long>() > 600000) {
        throw ControlError("\"" + key + "\" must be a whole number of milliseconds from 0 to 600000");
    }
    return std::chrono::milliseconds(value.get<long long>());
}

}  // namespace

// Sets every array entry to its faultless mode. A "reset" request comes back to this state as
// well.
FaultState::FaultState() {
    lists.fill("ok");
    probes.fill("ok");
    dns.fill(DnsFault::none);
}

const std::vector<std::string>& Faults::listModes() { return kListModes; }
const std::vector<std::string>& Faults::probeModes() { return kProbeModes; }

FaultState Faults::get() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// The offset is added to the running system clock, so the shifted time moves on at normal speed.
std::chrono::system_clock::time_point Faults::now() const {
    std::lock_guard lock(mutex_);
    return std::chrono::system_clock::now() + state_.clockOffset;
}

Faults::Actions Faults::apply(const Json& request) {
    if (!request.is_object()) {
        throw ControlError("the control request must be a JSON object");
    }
    // Held from the copy to the final store; otherwise two requests at once could each start from
    // the same state and one would lose its changes.
    std::lock_guard lock(mutex_);
    FaultState next = state_;
    Actions actions;
    for (const auto& [key, value] : request.items()) {
        if (key == "reset") {
            if (value != true) throw ControlError("\"reset\" must be true");
            // Replaces the whole working copy: settings from keys the loop has already met are
            // dropped, while keys that follow apply on top of the defaults.
            next = FaultState();
            actions.reset = true;
        } else if (key == "lists") {
            wordsInto(next.lists, value, kListModes, key);
        } else if (key == "listDelayMs") {
            next.listDelay = millis(value, key);
        } else if (key == "probe") {
            wordsInto(next.probes, value, kProbeModes, key);
        } else if (key == "probeDelayMs") {
            next.probeDelay = millis(value, key);
        } else if (key == "dns") {
            std::array<std::string, kResolverCount> words;
            // Checked against the very names that dnsFaultFromText looks up, so the dereference
            // below always finds a value. A single word such as "split" sets all resolvers.
            wordsInto(words, value, dnsFaultNames(), key);
            for (std::size_t i = 0; i < kResolverCount; ++i) next.dns[i] = *dnsFaultFromText(words[i]);
        } else if (key == "sessionForm") {
            next.sessionForm = word(value, kSessionForms, key);
        } else if (key == "expireSessions") {
            if (value != true) throw ControlError("\"expireSessions\" must be true");
            // Nothing is stored for this key; the flag only tells the caller what to do, once.
            actions.expireSessions = true;
        } else if (key == "cipher") {
            next.cipher = word(value, kCipherModes, key);
        } else if (key == "inviteForm") {
            // Free text: any string is taken, with no list to check it against.
            if (!value.is_string()) throw ControlError("\"inviteForm\" must be a text");
            next.inviteForm = value.get<std::string>();
        } else if (key == "promotion") {
            next.promotion = word(value, kPromotionModes, key);
        } else if (key == "payment") {
            next.payment = word(value, kPaymentModes, key);
        } else if (key == "shop") {
            next.shop = word(value, kShopModes, key);
        } else if (key == "config") {
            next.config = word(value, kConfigModes, key);
        } else if (key == "subscription") {
            next.subscription = word(value, kSubscriptionModes, key);
        } else if (key == "outside") {
            next.outside = word(value, kOutsideModes, key);
        } else if (key == "releaseVersion") {
            // Null clears the version; 0 counts as a valid number.
            if (!value.is_null() && !(value.is_number_integer() && value.get<long long>() >= 0)) {
                throw ControlError("\"releaseVersion\" must be a build number or null");
            }
            next.releaseVersion =
                value.is_null() ? std::nullopt : std::optional<std::int64_t>(value.get<std::int64_t>());
        } else if (key == "clock") {
            // The object must have exactly one member, which makes begin() below the value of the
            // key that was found.
            if (!value.is_object() || value.size() != 1 ||
                !(value.contains("advanceSeconds") || value.contains("offsetSeconds")) ||
                !value.begin()->is_number_integer()) {
                throw ControlError("\"clock\" must be {\"advanceSeconds\": n} or {\"offsetSeconds\": n}");
            }
            // A century either way is plenty and keeps every date in range.
            constexpr long long kLimit = 100LL * 366 * 86400;
            const long long given = value.begin()->get<long long>();
            // "advanceSeconds" adds to the offset so far, "offsetSeconds" replaces it: from 3600,
            // a value of 60 gives 3660 with the first and 60 with the second.
            const long long offset =
                value.contains("advanceSeconds") ? next.clockOffset.count() + given : given;
            // Testing the sum as well keeps repeated advances from creeping past the limit.
            if (given < -kLimit || given > kLimit || offset < -kLimit || offset > kLimit) {
                throw ControlError("\"clock\": the offset must stay within a hundred years");
            }
            next.clockOffset = std::chrono::seconds(offset);
        } else {
            // A misspelt key fails the whole request instead of being passed over.
            throw ControlError("unknown control key \"" + key + "\"");
        }
    }
    state_ = std::move(next);
    return actions;
}

Json Faults::describe() const {
    // One copy for all the fields, so they belong to the same moment even if apply runs meanwhile.
    const FaultState state = get();
    Json out = Json::object();
    out["lists"] = state.lists;
    out["listDelayMs"] = state.listDelay.count();
    out["probe"] = state.probes;
    out["probeDelayMs"] = state.probeDelay.count();
    Json dns = Json::array();
    // Written as names, so the array can be sent back to apply under "dns".
    for (const auto fault : state.dns) dns.push_back(dnsFaultText(fault));
    out["dns"] = std::move(dns);
    out["sessionForm"] = state.sessionForm;
    out["cipher"] = state.cipher;
    out["inviteForm"] = state.inviteForm;
    out["promotion"] = state.promotion;
    out["payment"] = state.payment;
    out["shop"] = state.shop;
    out["config"] = state.config;
    out["subscription"] = state.subscription;
    out["outside"] = state.outside;
    // Null when no version is set, the same form apply takes.
    out["releaseVersion"] = state.releaseVersion ? Json(*state.releaseVersion) : Json();
    // The total offset in seconds, which a request would set through "clock" with "offsetSeconds".
    out["clockOffsetSeconds"] = state.clockOffset.count();
    return out;
}

}  // namespace net_standin
