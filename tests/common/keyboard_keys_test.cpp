/*
 * Checks the translation between physical keys, the labels shown for them and Qt key codes. A
 * physical key is a number, built here mostly by hid::keyboard from a usage code. Translation to
 * and from Qt is optional in both directions, and several Qt codes may share one physical key, so
 * round trips are compared by physical key. Modifiers are checked through the physical keys they
 * stand for.
 */
#include "app/common/keyboard_keys.h"

#include "app/enum/enum.h"
#include "tests/common/qt_print.h"

#include <gtest/gtest.h>

#include <set>

namespace brisel {
namespace {

TEST(KeyboardKeys, Labels) {
    // Covers both ends of the letter and digit ranges, where a wrong offset would show. Zero
    // follows nine in the usage codes, so "1" is 0x1E and "0" is 0x27. A key without a label, even
    // 0, gives "Unknown" and not an empty string.
    const std::vector<std::pair<PhysicalKey, QString>> cases = {
        {hid::keyboard(0x04), "A"},
        {hid::keyboard(0x1D), "Z"},
        {hid::keyboard(0x1E), "1"},
        {hid::keyboard(0x27), "0"},
        {hid::keyboard(0x28), "ENTER"},
        {hid::keyboard(0x39), "CAPSLOCK"},
        {hid::keyboard(0x34), "\""},
        {hid::keyboard(0x35), "`"},
        {hid::keyboard(0x31), "\\"},
        {hid::keyboard(0x45), "F12"},
        {hid::keyboard(0x4F), QString::fromUtf8("→")},
        {hid::keyboard(0x52), QString::fromUtf8("↑")},
        {physical_key::altRight, "ALT"},
        {physical_key::metaLeft, "WIN"},
        {physical_key::fn, "FN"},
        {hid::keyboard(0x68), "Unknown"},  // F13
        {0, "Unknown"},
    };
    for (const auto& [key, label] : cases) {
        EXPECT_EQ(KeyboardKeyExt::label(key), label) << std::hex << key;
    }
}

TEST(KeyboardKeys, ModifiersShowTheLabelOfTheirFirstKey) {
    const std::vector<std::pair<KeyboardModifier, QString>> cases = {
        {KeyboardModifier::alt, "ALT"},      {KeyboardModifier::capsLock, "CAPSLOCK"},
        {KeyboardModifier::control, "CTRL"}, {KeyboardModifier::fn, "FN"},
        {KeyboardModifier::meta, "WIN"},     {KeyboardModifier::shift, "SHIFT"},
    };
    for (const auto& [modifier, label] : cases) {
        const auto keys = keyboardModifierPhysicalKeys(modifier);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_FALSE(keys.empty());
        for (const auto key : keys) {
            EXPECT_EQ(KeyboardKeyExt::label(key), label);
        }
    }
}

// Every Qt key code with a physical key maps back to a Qt code that names the
// same physical key; the labelled table holds 83 distinct keys.
TEST(KeyboardKeys, QtRoundTrip) {
    std::set<PhysicalKey> labelled;
    // Steps through 0 to 0x7f, then jumps to 0x01000000, where Qt's codes for non-character keys
    // begin. This skips almost 16.8 million codes in between.
    for (int qt = 0; qt <= 0x01ffffff; qt = qt < 0x7f ? qt + 1 : (qt < 0x01000000 ? 0x01000000 : qt + 1)) {
        const auto key = KeyboardKeyExt::fromQtKey(qt);
        if (!key) {
            continue;
        }
        const auto back = KeyboardKeyExt::toQtKey(*key);
        ASSERT_TRUE(back.has_value()) << std::hex << qt;
        // The Qt code itself may change on the way: Key_Exclam gives usage 0x1E, which goes back
        // to Key_1, and that gives 0x1E again.
        EXPECT_EQ(KeyboardKeyExt::fromQtKey(*back), key) << std::hex << qt;
        // Keys such as F13 have a Qt code but no label and stay out of the count. The set counts a
        // key once, however many Qt codes lead to it.
        if (KeyboardKeyExt::label(*key) != "Unknown") {
            labelled.insert(*key);
        }
    }
    // Right Control, right Shift and Fn have no Qt key code of their own.
    EXPECT_EQ(labelled.size(), 80u);

    // Shifted symbols resolve to the key that carries them, so "!" is the 1 key and Backtab is
    // Tab. Key_Control does not tell the sides apart and is taken as the left one.
    const std::vector<std::pair<int, PhysicalKey>> cases = {
        {Qt::Key_A, hid::keyboard(0x04)},        {Qt::Key_Exclam, hid::keyboard(0x1E)},
        {Qt::Key_Return, hid::keyboard(0x28)},   {Qt::Key_Backtab, hid::keyboard(0x2B)},
        {Qt::Key_QuoteDbl, hid::keyboard(0x34)}, {Qt::Key_Control, physical_key::controlLeft},
        {Qt::Key_AltGr, physical_key::altRight}, {Qt::Key_F13, hid::keyboard(0x68)},
    };
    for (const auto& [qt, key] : cases) {
        EXPECT_EQ(KeyboardKeyExt::fromQtKey(qt), key) << std::hex << qt;
    }
    EXPECT_EQ(KeyboardKeyExt::toQtKey(hid::keyboard(0x1E)), Qt::Key_1);
    EXPECT_EQ(KeyboardKeyExt::fromQtKey(Qt::Key_unknown), std::nullopt);
    EXPECT_EQ(KeyboardKeyExt::toQtKey(physical_key::fn), std::nullopt);
}

}  // namespace
}  // namespace brisel
