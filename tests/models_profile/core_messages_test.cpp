/*
 * Checks the messages exchanged with the core: the exact JSON keys written, equality and hashing,
 * and how strictly incoming messages are read. Parameter types are compared with their dumped
 * text, which fixes key names and key order together. Incoming types go through fromJson, where a
 * missing required key or a wrong type throws and optional values fall back to null, none or zero.
 */
#include "app/models/core_messages.h"

#include <gtest/gtest.h>

namespace brisel {
namespace {

TEST(CoreMessagesWrite, UseTheCoresKeys) {
    // The JSON keys are hyphenated while toString() below uses the member names, so the two
    // outputs must not be swapped.
    EXPECT_EQ((InitParams{"/home/u/.brisel", 10}).toJson().dump(),
              R"({"home-dir":"/home/u/.brisel","version":10})");
    EXPECT_EQ((ChangeProxyParams{"Proxy", "node-A"}).toJson().dump(),
              R"({"group-name":"Proxy","proxy-name":"node-A"})");
    EXPECT_EQ((SetupParams{{{"Proxy", "node-A"}}, "http://t"}).toJson().dump(),
              R"({"selected-map":{"Proxy":"node-A"},"test-url":"http://t"})");
    EXPECT_EQ((InitParams{"h", 10}).toString(), "InitParams(homeDir: h, version: 10)");
}

TEST(CoreMessagesEquality, MapsByContentListsInOrder) {
    // Same entries, inserted in another order. Since the two compare equal, their hashes must
    // agree as well, so a hash that depended on insertion order would break unordered containers.
    const SetupParams a{{{"A", "1"}, {"B", "2"}}, "u"};
    const SetupParams b{{{"B", "2"}, {"A", "1"}}, "u"};
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SetupParams>{}(a), std::hash<SetupParams>{}(b));
    EXPECT_NE(a, (SetupParams{{{"A", "1"}, {"B", "3"}}, "u"}));

    // x and y differ in the key order of a nested object, which does not count. z differs in the
    // order of "all", which does, because that list carries an order.
    const ProxiesData x =
        ProxiesData::fromJson(Json::parse(R"({"proxies": {"a": {"k": 1, "j": [1, 2]}}, "all": ["a", "b"]})"));
    const ProxiesData y =
        ProxiesData::fromJson(Json::parse(R"({"proxies": {"a": {"j": [1, 2], "k": 1}}, "all": ["a", "b"]})"));
    const ProxiesData z =
        ProxiesData::fromJson(Json::parse(R"({"proxies": {"a": {"k": 1, "j": [1, 2]}}, "all": ["b", "a"]})"));
    EXPECT_EQ(x, y);
    EXPECT_EQ(std::hash<ProxiesData>{}(x), std::hash<ProxiesData>{}(y));
    EXPECT_NE(x, z);
    // Arrays nested inside the free-form proxies data keep their order in the comparison too: [1,
    // 2] is not [2, 1].
    EXPECT_NE(x, ProxiesData::fromJson(
                     Json::parse(R"({"proxies": {"a": {"k": 1, "j": [2, 1]}}, "all": ["a", "b"]})")));
    EXPECT_EQ(ProxiesData::empty(), ProxiesData{});
}

TEST(CoreMessagesRead, FailOnMissingOrWrongKeys) {
    // List elements are checked one by one, so a single number among the names fails the whole
    // message.
    EXPECT_THROW(ProxiesData::fromJson(Json::parse(R"({"proxies": {}, "all": ["a", 1]})")),
                 std::invalid_argument);
    EXPECT_THROW(ProxiesData::fromJson(Json::parse(R"({"all": []})")), std::invalid_argument);
    // Event types are case-sensitive: "LOADED" fails here, while "loaded" is read in the next
    // test.
    EXPECT_THROW(CoreEvent::fromJson(Json::parse(R"({"type": "LOADED"})")), std::invalid_argument);
    EXPECT_THROW(CoreEvent::fromJson(Json::parse(R"({"data": 1})")), std::invalid_argument);
    EXPECT_THROW(Delay::fromJson(Json::parse(R"({"name": "a"})")), std::invalid_argument);
    EXPECT_THROW(Delay::fromJson(Json::parse(R"({"name": "a", "url": "u", "value": "1"})")),
                 std::invalid_argument);
}

TEST(CoreEventRead, KeepsDataAsSent) {
    const CoreEvent loaded = CoreEvent::fromJson(Json::parse(R"({"type": "loaded"})"));
    EXPECT_EQ(loaded.type, CoreEventType::loaded);
    // Absent data is not an error for an event; it is held as JSON null.
    EXPECT_TRUE(loaded.data.is_null());
    const CoreEvent log =
        CoreEvent::fromJson(Json::parse(R"({"type": "geoUpdate", "data": {"b": 1, "a": [true]}})"));
    // The payload keeps the key order it arrived in, "b" before "a", when it is written again.
    // Equality is looser: the check below ignores that order and takes 1 and 1.0 as the same
    // number.
    EXPECT_EQ(log.toJson().dump(), R"({"type":"geoUpdate","data":{"b":1,"a":[true]}})");
    EXPECT_EQ(log,
              CoreEvent::fromJson(Json::parse(R"({"type": "geoUpdate", "data": {"a": [true], "b": 1.0}})")));
}

TEST(DelayRead, TruncatesTheValue) {
    // Truncation goes toward zero, so 120.7 becomes 120. A negative value passes through
    // unchanged, and an absent one stays distinct from 0 as none, written as null.
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name": "a", "url": "u", "value": 120.7})")).value, 120);
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name": "a", "url": "u", "value": -1})")).value, -1);
    EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name": "a", "url": "u"})")).value, std::nullopt);
    EXPECT_EQ((Delay{"a", "u", std::nullopt}).toJson().dump(), R"({"name":"a","url":"u","value":null})");
}

TEST(ExternalProviderRead, SubscriptionInfoAndDates) {
    // Left without its closing brace on purpose, so that a case can append either the brace alone
    // or another key first.
    const char* base = R"({"name": "remote", "type": "Proxy", "count": 12.9, "vehicle-type": "HTTP",
                          "update-at": "2026-01-02T03:04:05.123456789+08:00")";
    const ExternalProvider plain = ExternalProvider::fromJson(Json::parse(std::string(base) + "}"));
    EXPECT_EQ(plain.subscriptionInfo, std::nullopt);
    EXPECT_EQ(plain.count, 12);
    EXPECT_EQ(plain.path, std::nullopt);
    EXPECT_EQ(plain.updatingKey(), "provider_remote");
    // The nine fractional digits are cut to six, losing 789 without rounding up. The +08:00 offset
    // is taken off, so 03:04:05 on the 2nd becomes 19:04:05 UTC on the 1st, as the written form
    // below shows.
    EXPECT_EQ(plain.updateAt.microsecondsSinceEpoch(), 1767294245123456LL);

    // The subscription keys are read capitalised, as in "Total", but written in lower case. The
    // three figures not sent become 0.
    const ExternalProvider withInfo = ExternalProvider::fromJson(
        Json::parse(std::string(base) + R"(, "subscription-info": {"Total": 1024}})"));
    EXPECT_EQ(withInfo.subscriptionInfo, (SubscriptionInfo{0, 0, 1024, 0}));
    EXPECT_EQ(
        withInfo.toJson().dump(),
        R"({"name":"remote","type":"Proxy","path":null,"count":12,)"
        R"("subscription-info":{"upload":0,"download":0,"total":1024,"expire":0},"vehicle-type":"HTTP",)"
        R"("update-at":"2026-01-01T19:04:05.123456Z"})");

    EXPECT_THROW(ExternalProvider::fromJson(Json::parse(R"({"name": "r", "type": "Proxy", "count": 1,
                     "vehicle-type": "HTTP", "update-at": "not a date"})")),
                 std::invalid_argument);
    // An absent subscription-info is allowed, but one that is present has to be an object.
    EXPECT_THROW(ExternalProvider::fromJson(Json::parse(std::string(base) + R"(, "subscription-info": 5})")),
                 std::invalid_argument);
}

}  // namespace
}  // namespace brisel
