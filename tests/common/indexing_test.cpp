#include "app/common/indexing.h"

#include "tests/common/qt_print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace brisel {
namespace {

using Key = std::optional<std::string>;

struct BetweenCase {
    Key a;
    Key b;
    std::string expected;
};

TEST(Indexing, KeyBetweenTable) {
    const std::vector<BetweenCase> cases = {
        {std::nullopt, std::nullopt, "a0"},
        {"a0", std::nullopt, "a1"},
        {std::nullopt, "a0", "Zz"},
        {"a0", "a1", "a0V"},
        {"a0", "a0V", "a0G"},
        {"az", std::nullopt, "b00"},
        {"Zz", std::nullopt, "a0"},
        {std::nullopt, "Zz", "Zy"},
        {std::nullopt, "a0V", "a0"},
        {"a1", "a2", "a1V"},
        {"a0", "b00", "a1"},
        // The largest integer part has no successor: the key gets a fraction.
        {std::string(27, 'z'), std::nullopt, std::string(27, 'z') + "V"},
        // Before the smallest integer part with a fraction.
        {std::nullopt, "A" + std::string(26, '0') + "V", "A" + std::string(26, '0') + "G"},
        // Stepping down onto the smallest integer part gives it a fraction, since
        // that integer part alone is not a valid key.
        {std::nullopt, "A" + std::string(25, '0') + "1", "A" + std::string(26, '0') + "V"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indexing().generateKeyBetween(c.a, c.b), c.expected)
            << c.a.value_or("<start>") << " .. " << c.b.value_or("<end>");
    }
}

TEST(Indexing, NKeys) {
    EXPECT_EQ(indexing().generateNKeysBetween(3), (std::vector<std::string>{"a0", "a1", "a2"}));
    EXPECT_TRUE(indexing().generateNKeysBetween(0).empty());
    EXPECT_TRUE(indexing().generateNKeysBetween(-4).empty());
    const auto keys = indexing().generateNKeysBetween(63);
    EXPECT_EQ(keys.back(), "b00");
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

struct ErrorCase {
    Key a;
    Key b;
    std::string message;
};

TEST(Indexing, RejectsWithExactMessages) {
    const std::vector<ErrorCase> cases = {
        {"a00", std::nullopt, "Invalid order key: a00"},
        {"b0", std::nullopt, "Invalid order key: b0"},
        {"a", std::nullopt, "Invalid order key: a"},
        {"A0", std::nullopt, "Invalid order key: A0"},
        {std::nullopt, "A00000000000000000000000000", "Invalid order key: A00000000000000000000000000"},
        {"0a", std::nullopt, "Invalid order key head: 0"},
        {std::nullopt, "!x", "Invalid order key head: !"},
        {"a1", "a0", "Second order key must be greater than the first: a1, a0"},
        {"a0", "a0", "Second order key must be greater than the first: a0, a0"},
        // A character outside the 62 digits would make the midpoint meaningless.
        {"a0!", std::nullopt, "Invalid order key: a0!"},
    };
    for (const auto& c : cases) {
        try {
            indexing().generateKeyBetween(c.a, c.b);
            ADD_FAILURE() << "accepted " << c.a.value_or("<start>") << " .. " << c.b.value_or("<end>");
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

// Repeated inserts at random places always give a key strictly between its
// neighbours, and the keys stay valid for further inserts.
TEST(Indexing, RandomInsertsKeepOrder) {
    std::mt19937 rng(7);
    std::vector<std::string> keys;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t at = keys.empty() ? 0 : rng() % (keys.size() + 1);
        const Key before = at == 0 ? Key{} : Key{keys[at - 1]};
        const Key after = at == keys.size() ? Key{} : Key{keys[at]};
        const std::string key = indexing().generateKeyBetween(before, after);
        if (before) {
            ASSERT_LT(*before, key);
        }
        if (after) {
            ASSERT_LT(key, *after);
        }
        keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), key);
    }
    // Repeatedly inserting at the very front walks down through the upper-case heads.
    Key first = keys.front();
    for (int i = 0; i < 200; ++i) {
        const std::string key = indexing().generateKeyBetween(std::nullopt, first);
        ASSERT_LT(key, *first);
        first = key;
    }
}

// Keys up to the cap work (the walk over their digits is one pass, so long
// keys cost no stack); longer ones, as a damaged backup may carry, and keys
// that would grow past the cap are refused with the length as the fault.
TEST(Indexing, CapsKeyLength) {
    const std::string longest = "a0" + std::string(kMaxOrderKeyLength - 3, 'z') + "1";
    ASSERT_EQ(longest.size(), kMaxOrderKeyLength);
    EXPECT_EQ(indexing().generateKeyBetween(longest, "a1"),
              "a0" + std::string(kMaxOrderKeyLength - 3, 'z') + "W");
    EXPECT_EQ(indexing().generateKeyBetween(std::nullopt, longest), "a0");
    EXPECT_EQ(indexing().generateKeyBetween(longest, std::nullopt), "a1");
    const std::string between = indexing().generateKeyBetween("a0", longest);
    EXPECT_LT(std::string("a0"), between);
    EXPECT_LT(between, longest);

    const auto failure = [](const Key& a, const Key& b) {
        try {
            indexing().generateKeyBetween(a, b);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no failure");
    };
    const std::string tooLong = "a0" + std::string(kMaxOrderKeyLength - 2, 'z') + "1";
    EXPECT_EQ(failure(tooLong, std::nullopt), "Order key is too long: 4097 characters, at most 4096");
    EXPECT_EQ(failure(std::nullopt, "a0" + std::string(100000, '1')),
              "Order key is too long: 100002 characters, at most 4096");
    // Between a key of the longest length and the next integer the new key
    // would need one more digit.
    const std::string allTop = "a0" + std::string(kMaxOrderKeyLength - 2, 'z');
    EXPECT_EQ(failure(allTop, "a1"), "Order key is too long: 4097 characters, at most 4096");
}

}  // namespace
}  // namespace brisel
