/*
 * These tests hold the depth-limited JSON reader against the plain nlohmann parser. Texts within
 * the limit must give the same value, while deeper ones must be refused, by an exception in one
 * function and by a discarded value in the other. Malformed texts fail in the same two ways. The
 * last test compares how repeated keys are treated in small and large objects.
 */
#include "app/common/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;

// Makes bare brackets, so nested(2) is "[[]]" and a depth of 0 gives an empty text.
std::string nested(std::size_t depth, char open = '[', char close = ']') {
    return std::string(depth, open) + std::string(depth, close);
}

// Objects need a key at every level: nestedObjects(2) is {"a":{"a":1}}. The innermost number adds
// no level.
std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) {
        text += R"({"a":)";
    }
    text += "1";
    text += std::string(depth, '}');
    return text;
}

TEST(BoundedJson, ReadsUpToTheCapAndRefusesDeeperTexts) {
    struct Case {
        const char* label;
        std::string text;
        bool reads;
    };
    // The first four rows sit on both sides of the limit, 256 and 257 levels. The mixed text is
    // also malformed, from its second brace on, so the depth has to be noticed before that point
    // is reached. In the last row 401 arrays are opened but at most 201 at a time, which shows
    // that closing one gives its level back.
    const Case cases[] = {
        {"arrays at the cap", nested(kMaxJsonDepth), true},
        {"objects at the cap", nestedObjects(kMaxJsonDepth), true},
        {"arrays one past the cap", nested(kMaxJsonDepth + 1), false},
        {"objects one past the cap", nestedObjects(kMaxJsonDepth + 1), false},
        {"mixed, far past the cap", std::string(50'000, '[') + std::string(50'000, '{'), false},
        {"100,000 levels", nested(100'000), false},
        {"siblings do not add up", "[" + nested(200) + "," + nested(200) + "]", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.reads) {
            const Json value = parseBoundedJson<Json>(c.text);
            // The plain parser is run only on texts that should be read, never on the very deep
            // ones.
            EXPECT_EQ(value.dump(), Json::parse(c.text).dump());
        } else {
            try {
                parseBoundedJson<Json>(c.text);
                ADD_FAILURE() << "read a text nested too deep";
            } catch (const Json::parse_error& error) {
                // Malformed texts raise the same exception type, so only the message tells a
                // refusal for depth from a syntax error.
                EXPECT_NE(std::string(error.what()).find("JSON nests deeper than 256 levels"),
                          std::string::npos)
                    << error.what();
            }
            EXPECT_TRUE(parseBoundedJsonOrDiscarded<Json>(c.text.begin(), c.text.end()).is_discarded());
        }
    }
}

TEST(BoundedJson, MalformedTextsFailAsWithThePlainReader) {
    // Covers an empty text, an unclosed object, a trailing comma, a missing colon, a second value
    // after the first and a byte that is not valid UTF-8.
    for (const std::string text : {"", "{", "[1,]", "{\"a\" 1}", "1 2", "\"\xff\""}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseBoundedJson<Json>(text), Json::parse_error);
        EXPECT_TRUE(parseBoundedJsonOrDiscarded<Json>(text.begin(), text.end()).is_discarded());
    }
    // Key order is kept, as ordered JSON does.
    EXPECT_EQ(parseBoundedJson<Json>(R"({"b":1,"a":[true,null,"x"]})").dump(),
              R"({"b":1,"a":[true,null,"x"]})");
    // A smaller cap for one reader.
    EXPECT_THROW(parseBoundedJson<Json>(std::string_view("[[[1]]]"), 2), Json::parse_error);
}

TEST(BoundedJson, ObjectsReadAsThePlainReaderReadsThemAtEverySize) {
    // Repeated keys keep their first place and take the last value; large
    // objects (found through the key index) read like small ones.
    std::string large = "{";
    // 7919 and 3000 share no factor, so the products modulo 3000 give each key from 0 to 2999
    // once, in scrambled order. Key 1919 comes from i = 1, so the repeat appended below must
    // change the second entry and leave it in second place.
    for (int i = 0; i < 3'000; ++i) {
        large += (i > 0 ? ",\"" : "\"") + std::to_string((i * 7919) % 3'000) +
                 "\":{\"n\":" + std::to_string(i) + "}";
    }
    large += R"(,"1919":"again"})";
    std::string mid = "{";
    // Writes k0 to k14. The tail then repeats k3, adds k15 as the sixteenth distinct key and
    // repeats k0 with a value that itself holds a repeated key.
    for (int i = 0; i < 15; ++i) {
        mid += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    }
    mid += R"("k3":"late","k15":15,"k0":[{"a":1,"a":2}]})";
    const std::string texts[] = {
        R"({"b":1,"a":2,"b":3})",
        R"([{"x":{"y":[1,{"z":null}]}},{},[]])",
        mid,
        large,
        R"({"a":1.5,"b":-2,"c":18446744073709551615,"d":"\u00e9"})",
    };
    for (const std::string& text : texts) {
        // Shortened because the large text would fill the log.
        SCOPED_TRACE(text.substr(0, 60));
        // The ordered type is compared as text, because the dump also shows the place of each key.
        // The sorted type below can be compared by value.
        EXPECT_EQ(parseBoundedJson<Json>(text).dump(), Json::parse(text).dump());
        EXPECT_EQ(parseBoundedJson<nlohmann::json>(text), nlohmann::json::parse(text));
    }
}

}  // namespace
}  // namespace brisel
