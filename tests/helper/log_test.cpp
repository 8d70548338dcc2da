/*
 * Checks how core output becomes a bounded log. Raw bytes pass through LineAssembler, which yields
 * finished lines, and LogRing holds the newest hundred of them. The assemble helper drives a fresh
 * assembler to its end, so the later tests compare whole line lists; the ring is tested on its own
 * with numbered lines.
 */
#include "helper/log_ring.h"

#include <gtest/gtest.h>

namespace brisel::helper {
namespace {

TEST(HelperLogRing, KeepsTheLastHundredLinesOldestFirst) {
    LogRing ring;
    EXPECT_EQ(ring.text(), "");
    for (int i = 0; i < 150; ++i) ring.push("line " + std::to_string(i));
    const auto lines = ring.lines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines.front(), "line 50");
    EXPECT_EQ(lines.back(), "line 149");
    // Each of these lines is 7 characters plus a newline, so 16 characters hold exactly two.
    // Newlines separate lines and none follows the last.
    EXPECT_EQ(ring.text().substr(0, 16), "line 50\nline 51\n");
    EXPECT_NE(ring.text().back(), '\n');
}

std::vector<std::string> assemble(const std::string& bytes,
                                  std::size_t limit = LineAssembler::kMaxLineBytes) {
    LineAssembler assembler(limit);
    std::vector<std::string> lines;
    // Byte by byte, so lines spanning reads are covered too.
    for (char c : bytes)
        for (auto& line : assembler.feed(&c, 1)) lines.push_back(line);
    // finish() hands over a last line that had no newline, such as the "c" in "a\r\nb\nc".
    for (auto& line : assembler.finish()) lines.push_back(line);
    return lines;
}

TEST(HelperLogRing, SplitsCoreOutputIntoLines) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(assemble("a\r\nb\nc"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(assemble("a\n\nb\n"), (Lines{"a", "", "b"}));
    EXPECT_EQ(assemble("a\r\r\n"), (Lines{"a\r"}));
    EXPECT_EQ(assemble(""), Lines{});
    // Bad bytes become U+FFFD and the lines after them still arrive.
    EXPECT_EQ(assemble("ok\nbad\xFF\xFEline\nafter\n"),
              (Lines{"ok", "bad\xEF\xBF\xBD\xEF\xBF\xBDline", "after"}));
}

TEST(HelperLogRing, CutsOverlongLines) {
    using Lines = std::vector<std::string>;
    // What exceeds the limit is dropped up to the newline, not carried into another line.
    EXPECT_EQ(assemble("abcdefgh\nxy\n", 4), (Lines{"abcd", "xy"}));
    EXPECT_EQ(assemble("abcd\r\n", 4), (Lines{"abcd"}));
    EXPECT_EQ(assemble("abcdefgh", 4), (Lines{"abcd"}));
    // Never cut inside a character.
    EXPECT_EQ(assemble("ab\xE2\x82\xAC"
                       "cd\n",
                       4),
              (Lines{"ab"}));

    const std::string huge(100 * 1024, 'x');
    const auto lines = assemble(huge + "\nnext\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), LineAssembler::kMaxLineBytes);
    EXPECT_EQ(lines[1], "next");
}

}  // namespace
}  // namespace brisel::helper
