/*
 * Checks the value semantics of the larger state records: what they write as JSON, when two of
 * them are equal, and what they hold at the start. Each test builds a record, makes a changed or
 * separately built twin, and compares the two, often with their hashes, since equal values must
 * hash alike to work as keys. Order counts for lists of rules but not for the keys of free-form
 * JSON objects. The last test also fills the bounded histories past their limits.
 */
#include "app/models/task_inputs.h"

#include "app/models/app_state.h"
#include "app/models/update_params.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

// Comparing the keys as a vector makes their order part of the check, so moving a field in toJson
// fails here just as dropping one does.
TEST(UpdateParamsJson, ThirteenKeysInOrder) {
    UpdateParams params;
    params.mixedPort = 7890;
    params.externalController = ExternalControllerStatus::close;
    params.findProcessMode = FindProcessMode::off;
    params.logLevel = LogLevel::warning;
    const Json json = params.toJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"tun", "mixed-port", "allow-lan", "find-process-mode", "mode",
                                              "log-level", "ipv6", "tcp-concurrent", "external-controller",
                                              "unified-delay", "geo-auto-update", "geo-update-interval",
                                              "secret"}));
    // A closed controller is still written, as an empty text; the copy with it open gives the
    // local address instead.
    EXPECT_EQ(json["external-controller"], "");
    EXPECT_EQ(json["find-process-mode"], "off");
    EXPECT_EQ(json["log-level"], "warning");
    EXPECT_EQ(json["tun"], params.tun.toJson());
    EXPECT_EQ(params.copyWith({.externalController = ExternalControllerStatus::open})
                  .toJson()["external-controller"],
              "127.0.0.1:9090");
}

TEST(UpdateParamsCopy, NestedTunCopyKeepsTheRest) {
    UpdateParams params;
    params.mixedPort = 7891;
    // withTun hands the current tun to the function and puts the result into a copy of the outer
    // record, so params itself stays unchanged.
    const UpdateParams on = params.withTun([](const Tun& tun) { return tun.copyWith({.enable = true}); });
    EXPECT_TRUE(on.tun.enable);
    EXPECT_EQ(on.tun.device, params.tun.device);
    EXPECT_EQ(on.mixedPort, 7891);
    EXPECT_NE(on, params);
    // Switching tun off again gives back a record equal to the first, which also shows that tun
    // starts disabled.
    EXPECT_EQ(on.withTun([](const Tun& tun) { return tun.copyWith({.enable = false}); }), params);
}

Rule rule(const std::string& text, std::int64_t id) { return Rule::parse(text, id); }

TEST(SetupStateEquality, ListsInOrder) {
    SetupState a;
    a.profileId = 1;
    a.addedRules = {rule("DOMAIN,a.com,DIRECT", 1), rule("DOMAIN,b.com,DIRECT", 2)};
    SetupState b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SetupState>{}(a), std::hash<SetupState>{}(b));
    // Both lists still hold the same two rules; their order alone makes the states differ.
    std::swap(b.addedRules[0], b.addedRules[1]);
    EXPECT_NE(a, b);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the text
    // starts with this prefix.
    EXPECT_EQ(a.toString().rfind("SetupState(profileId: 1, profileLastUpdateDate: null, ", 0), 0u);
}

TEST(MigrationDataConfig, NoneIsNotAnEmptyMap) {
    const MigrationData none;
    EXPECT_FALSE(none.configMap.has_value());
    MigrationData empty;
    empty.configMap = Json::object();
    EXPECT_NE(none, empty);
    MigrationData other;
    other.configMap = Json::parse(R"({"b": 1, "a": {"y": 2, "x": 1}})");
    MigrationData same;
    // The same content with the keys swapped at both levels: neither the outer nor the nested
    // order may affect equality or the hash.
    same.configMap = Json::parse(R"({"a": {"x": 1, "y": 2}, "b": 1})");
    EXPECT_EQ(other, same);
    EXPECT_EQ(std::hash<MigrationData>{}(other), std::hash<MigrationData>{}(same));
}

TEST(MakeRealProfileStateEquality, RawConfigByContent) {
    MakeRealProfileState a;
    a.rawConfig = Json::parse(R"({"proxies": [{"name": "p", "port": 1}], "mode": "rule"})");
    MakeRealProfileState b = a;
    b.rawConfig = Json::parse(R"({"mode": "rule", "proxies": [{"port": 1, "name": "p"}]})");
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<MakeRealProfileState>{}(a), std::hash<MakeRealProfileState>{}(b));
    // A change three levels down must be noticed, so the comparison has to go through the nested
    // list and object.
    b.rawConfig["proxies"][0]["port"] = 2;
    EXPECT_NE(a, b);
    EXPECT_NE(a, a.copyWith({.defaultUA = std::string("ua")}));
}

TEST(AppStateSeed, BoundsAndStartValues) {
    AppState state = AppState::initial(Brightness::dark, 10);
    EXPECT_EQ(state.coreStatus, CoreStatus::connecting);
    EXPECT_TRUE(state.groups.empty());
    EXPECT_TRUE(state.delayMap.empty());
    EXPECT_EQ(state.currentPageLabel, PageLabel::dashboard);
    EXPECT_EQ(state.authorizedTunEnable, TunAuthorizationState::none);
    EXPECT_EQ(state.runTime, std::nullopt);
    EXPECT_EQ(state.version, 10);
    EXPECT_EQ(state.systemBrightness, Brightness::dark);

    // Entries "0" to "1000" are 1001 in number, one more than the log holds. The oldest, "0", is
    // pushed out, which leaves "1" at index 0.
    for (int i = 0; i < 1001; ++i) {
        state.logs.add(Log{LogLevel::info, std::to_string(i), "t"});
    }
    EXPECT_EQ(state.logs.size(), 1000u);
    EXPECT_EQ(state.logs[0].payload, "1");
    for (int i = 0; i < 31; ++i) {
        state.traffics.add(Traffic{i, 0});
    }
    EXPECT_EQ(state.traffics.size(), 30u);
    EXPECT_EQ(state.requests.maxLength(), 1000u);

    EXPECT_EQ(AppState::initial(Brightness::light, 10), AppState::initial(Brightness::light, 10));
    EXPECT_NE(state, AppState::initial(Brightness::dark, 10));
}

}  // namespace
}  // namespace brisel
