/*
 * Pins how the helper's text functions treat malformed input: bytes that are not UTF-8 become
 * replacement characters, a buffer is cut before an unfinished character, and broken percent
 * escapes stay as written.
 */
#include "helper/text.h"

#include <gtest/gtest.h>

namespace brisel::helper {
namespace {

TEST(HelperText, DecodesUtf8LossilyByMaximalInvalidSequence) {
    struct Case {
        std::string in;
        std::string out;
    };
    // U+FFFD as UTF-8. The cut-off E2 82 is a valid start, so it yields one; in C0 AF neither byte
    // can begin a character, so each yields its own.
    const std::string r = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xE2\x82", r},  // cut-off sequence: one replacement
        {"\xE2\x82x", r + "x"},
        {"\xC0\xAF", r + r},          // overlong form
        {"\xED\xA0\x80", r + r + r},  // surrogate
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(decodeUtf8Lossy(c.in), c.out) << c.in;
}

TEST(HelperText, FindsTheCompletePrefix) {
    // E2 announces three bytes but two are present, so the prefix ends before it, at 2.
    EXPECT_EQ(completeUtf8Prefix("ab\xE2\x82"), 2u);
    EXPECT_EQ(completeUtf8Prefix("ab\xE2\x82\xAC"), 5u);
    EXPECT_EQ(completeUtf8Prefix("ab\xF0"), 2u);
    EXPECT_EQ(completeUtf8Prefix("ab"), 2u);
}

TEST(HelperText, DecodesFormQueries) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(decodeFormQuery(""), Pairs{});
    EXPECT_EQ(decodeFormQuery("coreSha256=ab"), (Pairs{{"coreSha256", "ab"}}));
    EXPECT_EQ(decodeFormQuery("a=1&&b"), (Pairs{{"a", "1"}, {"b", ""}}));
    EXPECT_EQ(decodeFormQuery("k=a+b%20c%3D"), (Pairs{{"k", "a b c="}}));
    EXPECT_EQ(decodeFormQuery("core%53ha256=x"), (Pairs{{"coreSha256", "x"}}));
    // Neither escape has two hex digits, so both stay literal.
    EXPECT_EQ(decodeFormQuery("k=%zz%4"), (Pairs{{"k", "%zz%4"}}));
    EXPECT_EQ(decodeFormQuery("k=a=b"), (Pairs{{"k", "a=b"}}));
}

}  // namespace
}  // namespace brisel::helper
