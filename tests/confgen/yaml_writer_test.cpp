/*
 * Checks the YAML writer in two ways: a few tests compare the exact text it produces, the others
 * feed the output to yaml-cpp and compare what comes back with the original JSON. encode is the
 * way in for JSON values and parseYaml the way back, so a text that is quoted too little shows up
 * as a changed type, a changed value or a parse error. Exact comparisons fix the layout and the
 * choice between bare and quoted keys, which reading back alone cannot show.
 */
#include "app/common/yaml/yaml.h"
#include "tests/confgen/yaml_to_json.h"
#include "tests/support/build_paths.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace brisel {
namespace {

using Json = nlohmann::ordered_json;
using test::parseYaml;

std::string encode(const Json& value) { return Yaml::instance().encode(value); }

TEST(YamlWriter, WritesTheBlockLayout) {
    const Json doc = Json::parse(R"({
        "mixed-port": 7890, "ipv6": false, "ratio": 1.5, "whole": 2.0, "none": null,
        "name": "plain", "empty-map": {}, "empty-list": [],
        "tun": {"enable": true, "dns-hijack": ["any:53"]},
        "proxies": [{"name": "a", "port": 1}, {"name": "b"}],
        "nested": [[1, 2], []],
        "geosite:cn": "x", "123": 1, "yes": 2, "": 3,
        "text": "line1\nline2", "ending": "one\n"
    })");
    // Text values are quoted even when plain ones would do, while keys are bare unless they would
    // be misread. A text with line breaks becomes a block: "|-" when it has no final newline, "|"
    // when it ends in exactly one. Empty maps and lists use the flow form, since an empty block
    // would read as null. A list inside a list starts on the dash line of its parent.
    EXPECT_EQ(encode(doc),
              "mixed-port: 7890\n"
              "ipv6: false\n"
              "ratio: 1.5\n"
              "whole: 2.0\n"
              "none: null\n"
              "name: \"plain\"\n"
              "empty-map: {}\n"
              "empty-list: []\n"
              "tun:\n"
              "  enable: true\n"
              "  dns-hijack:\n"
              "    - \"any:53\"\n"
              "proxies:\n"
              "  - name: \"a\"\n"
              "    port: 1\n"
              "  - name: \"b\"\n"
              "nested:\n"
              "  - - 1\n"
              "    - 2\n"
              "  - []\n"
              "geosite:cn: \"x\"\n"
              "\"123\": 1\n"
              "yes: 2\n"
              "\"\": 3\n"
              "text: |-\n"
              "  line1\n"
              "  line2\n"
              "ending: |\n"
              "  one\n");
}

TEST(YamlWriter, WritesScalarAndEmptyDocuments) {
    EXPECT_EQ(encode(Json::object()), "{}\n");
    EXPECT_EQ(encode(Json::array()), "[]\n");
    // A text at the top level has no parent key to indent under, and is written in double quotes
    // even with a line break inside.
    EXPECT_EQ(encode(Json("a\nb")), "\"a\\nb\"\n");
    EXPECT_EQ(encode(Json(nullptr)), "null\n");
}

// Every awkward text must read back as the same text, as a value, as a list
// item, nested in a list of maps, and as a key.
TEST(YamlWriter, AwkwardTextsReadBackUnchanged) {
    // The text with a NUL passes its length, 3 + 1 + 4 = 8 bytes, because a string built from the
    // bare literal would end at "nul". The groups cover words and numbers that would change type,
    // blanks and line breaks at the edges, control characters, YAML's indicator characters,
    // document markers and Unicode line separators.
    const std::vector<std::string> texts = {
        "",
        "true",
        "false",
        "null",
        "~",
        "yes",
        "No",
        "ON",
        "off",
        "y",
        "N",
        "123",
        "-1",
        "0x1F",
        "0o17",
        "1e3",
        "1.5",
        ".inf",
        "-.inf",
        ".nan",
        "1:20",
        "+1",
        "0123",
        "1_000",
        " leading blank",
        "  two leading",
        "trailing blank ",
        " ",
        "  ",
        "\t tab first",
        "tab\tinside",
        "carriage\rreturn",
        "crlf\r\nline",
        "\r",
        std::string("nul\0byte", 8),
        "\x01\x02\x1b\x7f",
        "bell\a",
        "line1\nline2",
        "ends with newline\n",
        "two newlines\n\n",
        "\n",
        "\n\n",
        "\nstarts with newline",
        "  indented\n  block",
        "\n  after empty line",
        "  \nblank first line",
        "a\n  \nb",
        "a\n  ",
        "a\n\n\nb",
        "last\n   ",
        "# comment",
        "key: value",
        "- item",
        "? question",
        ": colon",
        "a #hash",
        "trailing:",
        "[flow]",
        "{flow}",
        "&anchor",
        "*alias",
        "!tag",
        "%directive",
        "@at",
        "`tick",
        "|",
        ">",
        "'",
        "\"double\"",
        "'single'",
        "back\\slash",
        "\\n literally",
        "---",
        "...",
        "--- \n...",
        "🇭🇰 香港 01 | IPLC",
        "日本語\nテキスト",
        "émoji 😀",
        "\u00a0nbsp",
        "\u0085next line",
        "\u2028line sep",
        "\u2029para sep",
        "\ufeffbom",
        "quote \" and back\\slash",
        "multi\n    line",
        "p@ss:word,with#chars",
        "/path?ed=2048",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        // The entries "after" and "next" follow the text on purpose: a block or quote that ends in
        // the wrong place would swallow them or change their level, and the comparison would show
        // it.
        const Json doc = {{"value", text},
                          {"list", Json::array({text, text})},
                          {"items", Json::array({Json{{"name", text}, {"after", 1}}})},
                          {"map", Json{{text, text}, {"next", text}}}};
        const std::string yaml = encode(doc);
        Json back;
        // A parse error ends the test here, since there is nothing to compare; a mere difference
        // below lets the loop go on to the next text.
        ASSERT_NO_THROW(back = parseYaml(yaml)) << yaml;
        EXPECT_EQ(back, doc) << yaml;
    }
}

// Keys are quoted only when they would read as something else; a table of
// keys on both sides of every clause of that rule, each read back by yaml-cpp
// as the same text.
TEST(YamlWriter, QuotesOnlyKeysThatWouldReadAsSomethingElse) {
    // These stay bare because the character or word has no special meaning where it stands. A
    // colon matters only before a blank or at the end, so "a:b" is fine; "#" only after a blank,
    // so "a# b" is fine. "1e" and "0x" are unfinished numbers and "---x" is no document marker.
    // "yes", "on" and "y" are texts in the core schema, and "tRUE" is not one of its three
    // spellings of true.
    const std::vector<std::string> bare = {"a b",
                                           "geosite:cn",
                                           "+.example.com",
                                           "1password.com",
                                           "y",
                                           "yes",
                                           "No",
                                           "on",
                                           "off",
                                           "n",
                                           "trueish",
                                           "tRUE",
                                           "nulls",
                                           "~x",
                                           "x~",
                                           "?x",
                                           "x?",
                                           "-x",
                                           "x-",
                                           "--x",
                                           ":x",
                                           "a:b",
                                           "a::b",
                                           "1.2.3.4",
                                           "1e",
                                           "0x",
                                           "0xg",
                                           "1a",
                                           "v1.0",
                                           "+",
                                           ".",
                                           "..",
                                           ".x",
                                           "_",
                                           "1:a",
                                           "a#b",
                                           "a# b",
                                           "a,b",
                                           "a[b]",
                                           "a{b}",
                                           "a'b",
                                           "a\"b",
                                           "a|b",
                                           "a>b",
                                           "a%b",
                                           "a!b",
                                           "a&b",
                                           "a*b",
                                           "a`b",
                                           "a@b",
                                           "a - b",
                                           "a ? b",
                                           "tab\tinside",
                                           "\u00a0nbsp",
                                           "é",
                                           "🇭🇰 香港 01",
                                           "+.lan",
                                           "---x",
                                           "...x",
                                           "<<x",
                                           "=",
                                           "DOMAIN-SUFFIX,example.com"};
    // The counterparts that do need quotes: the spellings of true, false and null, complete
    // numbers, and indicators where they count. Some forms are special only to YAML 1.1 readers,
    // such as 1_000, 0b101, the base-60 number 1:20 and the merge key "<<". The key of 1001
    // letters holds nothing special, so its length alone must keep it from being written bare.
    const std::vector<std::string> quoted = {
        "",     "true",  "True",  "TRUE",     "false",    "False",   "FALSE",
        "null", "Null",  "NULL",  "~",        "?",        ":",       "-",
        "123",  "-1",    "+1",    "0123",     "1.5",      "-1.5",    ".5",
        "1.",   "1e3",   "1E-3",  "0x1F",     "0o17",     "0b101",   "1_000",
        ".inf", "-.inf", "+.INF", ".nan",     ".NaN",     "1:20",    "190:20:30.15",
        " a",   "a ",    "\ta",   "a\t",      "a\nb",     "a\rb",    "\n",
        ",a",   "[a",    "]a",    "{a",       "}a",       "#a",      "&a",
        "*a",   "!a",    "|a",    ">a",       "'a",       "\"a",     "%a",
        "@a",   "`a",    "- a",   "-\ta",     "? a",      "a: b",    "a:\tb",
        "a:",   "a #b",  "a\t#b", "--- a",    "---",      "...",     "... a",
        "<<",   "\x01",  "a\x7f", "a\u0085b", "a\u2028b", "\ufeffa", std::string(1001, 'k')};
    // The key is tried at the top level, inside a map, and as the key of a nested map. A failed
    // ASSERT leaves only this lambda, so the remaining keys are still checked.
    const auto check = [](const std::string& key, bool expectBare) {
        SCOPED_TRACE(testing::PrintToString(key));
        const Json doc = {{key, 1}, {"nested", Json{{key, Json{{key, "v"}}}}}};
        const std::string yaml = encode(doc);
        // The key comes first in the document, so the output starts with the key and a colon
        // exactly when it was written without quotes; a quoted key starts with a quote character
        // instead.
        const bool wroteBare = yaml.starts_with(key + ":");
        EXPECT_EQ(wroteBare, expectBare) << yaml;
        const YAML::Node node = YAML::Load(yaml);
        ASSERT_TRUE(node.IsMap()) << yaml;
        // Two entries are expected, the key and "nested". A key read as a comment or split at a
        // colon would change the count or the structure.
        ASSERT_EQ(node.size(), 2u) << yaml;
        const auto first = node.begin();
        EXPECT_TRUE(first->first.IsScalar()) << yaml;
        // Compares the key as yaml-cpp sees it, before parseYaml turns the map into JSON.
        EXPECT_EQ(first->first.Scalar(), key) << yaml;
        EXPECT_EQ(parseYaml(yaml), doc) << yaml;
    };
    for (const auto& key : bare) {
        check(key, true);
    }
    for (const auto& key : quoted) {
        check(key, false);
    }
}

TEST(YamlWriter, RandomTextsReadBackUnchanged) {
    // Fragments that are harmless alone but not always together: ":" followed by " " makes a key
    // separator, and "\n" followed by "---" puts a document marker at the start of a line.
    const std::vector<std::string> pieces = {
        "a",      "Z",   "0",   "9",   " ",    "  ", "\n",   "\t",   "\r",  "\x01",  "\x7f",   "#",
        ":",      "- ",  "? ",  "\"",  "'",    "\\", "{",    "}",    "[",   "]",     ",",      "&",
        "*",      "!",   "|",   ">",   "%",    "@",  "`",    "é",    "香",  "😀",     "\u2028", "\u0085",
        "\ufeff", "---", "...", "yes", "null", "1",  "0x1F", ".inf", "1.5", "~",     "-",      "?",
        ".",      "+",   "_",   "<<",  "e3",   "0x", ":0",   "# ",   "1:2", "\u00a0"};
    // The fixed seed gives the same texts on each run with the same standard library, so a failure
    // can be repeated.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 8);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // Between 0 and 8 pieces are joined; 0 gives the empty text, which has to survive as a
        // value, a list item and a key too.
        const int n = length(random);
        for (int k = 0; k < n; ++k) {
            text += pieces[pick(random)];
        }
        SCOPED_TRACE(testing::PrintToString(text));
        const Json doc = {{"v", text}, {"l", Json::array({text})}, {"m", Json{{text, text}}}};
        const std::string yaml = encode(doc);
        Json back;
        ASSERT_NO_THROW(back = parseYaml(yaml)) << yaml;
        // Stops at the first difference, and the trace names the text that caused it, so one fault
        // does not fill the log with thousands of reports.
        ASSERT_EQ(back, doc) << yaml;
    }
}

TEST(YamlWriter, LongKeysUseTheExplicitForm) {
    // YAML limits a key written as "key: value" to 1024 characters, so longer ones need the form
    // that starts with "? ". The second key has 1200 quote characters, which grow to 2400 once
    // each is escaped in double quotes. It has a map as its value and an ordinary key follows, to
    // show that nesting and layout are right after a long key.
    const std::string key(3000, 'k');
    const std::string quotedKey = std::string(1200, '"');
    const Json doc = {{key, 1}, {quotedKey, Json{{"a", 1}}}, {"after", Json::array({1})}};
    const std::string yaml = encode(doc);
    EXPECT_EQ(parseYaml(yaml), doc) << yaml;
}

TEST(YamlWriter, NumbersReadBackAsNumbers) {
    // The limits of each kind: 18446744073709551615 is 2^64 - 1 and fits only an unsigned integer,
    // 1234567890123456789 is beyond 2^53 and would lose digits on the way through a double, and
    // 5e-324 is the smallest positive double.
    const Json doc = {{"i", -42},
                      {"u", 18446744073709551615ULL},
                      {"big", 1234567890123456789LL},
                      {"f", 0.1},
                      {"e", 1e21},
                      {"small", 5e-324},
                      {"negzero", -0.0},
                      {"whole", 3.0}};
    const std::string yaml = encode(doc);
    // Read through yaml-cpp and not parseYaml, which knows only signed 64-bit integers and would
    // turn the largest unsigned value into a double.
    const YAML::Node node = YAML::Load(yaml);
    EXPECT_EQ(node["i"].as<std::int64_t>(), -42);
    EXPECT_EQ(node["u"].as<std::uint64_t>(), 18446744073709551615ULL);
    EXPECT_EQ(node["big"].as<std::int64_t>(), 1234567890123456789LL);
    for (const char* key : {"f", "e", "small", "negzero", "whole"}) {
        EXPECT_EQ(node[key].as<double>(), doc[key].get<double>()) << key;
        // A float keeps a fraction part, so no reader takes it as an integer.
        EXPECT_NE(node[key].Scalar().find('.'), std::string::npos) << node[key].Scalar();
    }
}

TEST(YamlWriter, RejectsWhatYamlCannotHold) {
    // Invalid UTF-8 must be refused, not replaced, in values and in keys alike. 0xff and 0xfe do
    // not occur in UTF-8, 0xc0 0x80 is an overlong form of NUL, and 0xed 0xa0 0x80 encodes the
    // surrogate U+D800. Binary JSON values are refused as well.
    EXPECT_THROW(encode(Json{{"bad", std::string("\xff\xfe")}}), std::invalid_argument);
    EXPECT_THROW(encode(Json{{std::string("k\xc0\x80"), 1}}), std::invalid_argument);
    EXPECT_THROW(encode(Json{{"surrogate", std::string("\xed\xa0\x80")}}), std::invalid_argument);
    EXPECT_THROW(encode(Json::binary({1, 2})), std::invalid_argument);
}

TEST(YamlWriter, AwkwardProfileReadsBackEqual) {
    std::ifstream file(brisel::test::sourceFile("/tests/fixtures/profiles/awkward.yaml"));
    ASSERT_TRUE(file);
    std::stringstream source;
    source << file.rdbuf();
    const Json profile = parseYaml(source.str());
    // Without this, an empty profile would read as null, be written as null and pass the
    // comparison below.
    ASSERT_TRUE(profile.contains("proxies"));
    const std::string yaml = encode(profile);
    EXPECT_EQ(parseYaml(yaml), profile) << yaml;
}

// Offers nothing but toJson(), the one thing encode may rely on for a type that is not JSON
// itself.
struct Record {
    Json toJson() const { return Json{{"name", "r"}, {"count", 1}}; }
};

TEST(YamlWriter, WritesRecordsThroughTheirJson) {
    // Calls the writer directly, because the helper above takes JSON and a Record does not convert
    // to it. The keys come out in the order toJson() gives them.
    EXPECT_EQ(Yaml::instance().encode(Record{}), "name: \"r\"\ncount: 1\n");
}

}  // namespace
}  // namespace brisel
