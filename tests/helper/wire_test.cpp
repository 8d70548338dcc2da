/*
 * Checks both directions of the helper's wire format: which request bodies and ping queries the
 * parsers take, and the exact bytes of the replies. Parsing covers only structure, so short values
 * such as "a" and "s" pass there; the form of a session id or pipe address is tested by separate
 * predicates.
 */
#include "helper/wire.h"

#include <gtest/gtest.h>

namespace brisel::helper {
namespace {

const std::string kId = "0123456789abcdef0123456789abcdef";
// Backslashes are doubled because this text is pasted inside a JSON string; once parsed, it begins
// with two backslashes, a dot and one more.
const std::string kAddressJson = R"(\\\\.\\pipe\\BriselCore_0123456789abcdef0123456789abcdef)";

TEST(HelperWire, ReadsStartBodiesStrictly) {
    struct Case {
        std::string body;
        bool accepted;
    };
    // An array is read by position, address first, and needs exactly two strings. An object may
    // order its keys freely, but an unknown, missing or repeated key, a value that is not a
    // string, trailing text or invalid UTF-8 rejects the body.
    const Case cases[] = {
        {R"({"address":")" + kAddressJson + R"(","sessionId":")" + kId + R"("})", true},
        {R"(  {"sessionId":"s","address":"a"}  )", true},
        {R"(["a","s"])", true},
        {R"({"address":"a","sessionId":"s","extra":"x"})", false},
        {R"({"address":"a"})", false},
        {R"({"address":1,"sessionId":"s"})", false},
        {R"({"address":null,"sessionId":"s"})", false},
        {R"({"address":"a","sessionId":"s"} x)", false},
        {R"({"address":"a","sessionId":"s"}{})", false},
        {R"({"address":"a","address":"b","sessionId":"s"})", false},
        {R"({"address":"a","sessionId":{"x":"y"}})", false},
        {R"(["a"])", false},
        {R"(["a","s","t"])", false},
        {R"("a")", false},
        {"", false},
        {"{\"address\":\"\xFF\",\"sessionId\":\"s\"}", false},
    };
    for (const auto& c : cases) EXPECT_EQ(parseStartParams(c.body).has_value(), c.accepted) << c.body;

    auto params = parseStartParams(R"(["a","s"])");
    ASSERT_TRUE(params);
    EXPECT_EQ(params->address, "a");
    EXPECT_EQ(params->sessionId, "s");
}

TEST(HelperWire, ReadsStopBodiesStrictly) {
    EXPECT_EQ(parseStopParams(R"({"sessionId":"s"})")->sessionId, "s");
    EXPECT_EQ(parseStopParams(R"(["s"])")->sessionId, "s");
    EXPECT_FALSE(parseStopParams(R"({"sessionId":"s","address":"a"})"));
    EXPECT_FALSE(parseStopParams(R"({})"));
}

TEST(HelperWire, ChecksPingQueries) {
    EXPECT_EQ(parsePingQuery("coreSha256=abc"), "abc");
    // A bare name counts as present with an empty value, unlike the empty query below, which gives
    // no result.
    EXPECT_EQ(parsePingQuery("coreSha256"), "");
    EXPECT_FALSE(parsePingQuery(""));
    EXPECT_FALSE(parsePingQuery("coreSha256=a&coreSha256=b"));
    EXPECT_FALSE(parsePingQuery("coreSha256=a&x=1"));
    EXPECT_FALSE(parsePingQuery("coresha256=a"));
}

TEST(HelperWire, ChecksValueForms) {
    EXPECT_TRUE(isSessionId(kId));
    EXPECT_FALSE(isSessionId(kId.substr(1)));
    EXPECT_FALSE(isSessionId(kId + "0"));
    // Hex digits must be lowercase, even when the length is right.
    EXPECT_FALSE(isSessionId("0123456789ABCDEF0123456789abcdef"));

    const std::string prefix = "\\\\.\\pipe\\BriselCore_";
    EXPECT_EQ(prefix.size(), 20u);
    EXPECT_TRUE(isPipeAddress(prefix + kId));
    EXPECT_FALSE(isPipeAddress(prefix + kId.substr(1)));
    EXPECT_FALSE(isPipeAddress(prefix + kId + "0"));
    EXPECT_FALSE(isPipeAddress(prefix + "0123456789ABCDEF0123456789abcdef"));
    // Here the id is valid and only the case of the prefix's first letter differs.
    EXPECT_FALSE(isPipeAddress("\\\\.\\pipe\\briselCore_" + kId));
}

TEST(HelperWire, WritesCompactBodiesInFixedKeyOrder) {
    EXPECT_EQ(errorReply(404, "notFound", "Helper endpoint not found").body,
              R"({"code":"notFound","message":"Helper endpoint not found"})");
    // The largest 32-bit pid must be written unsigned; through a signed type it would come out as
    // -1.
    EXPECT_EQ(startReply(kId, 4294967295u).body, R"({"sessionId":")" + kId + R"(","pid":4294967295})");
    // Without a reason the key is left out, not written as null.
    EXPECT_EQ(stopReply(kId, true, std::nullopt, 200).body,
              R"({"sessionId":")" + kId + R"(","stopped":true})");
    EXPECT_EQ(stopReply(kId, false, "notRunning", 200).body,
              R"({"sessionId":")" + kId + R"(","stopped":false,"reason":"notRunning"})");
}

}  // namespace
}  // namespace brisel::helper
