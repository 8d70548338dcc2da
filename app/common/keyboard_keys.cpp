/*
 * Translates physical keys to display labels and to and from Qt key codes, using constant tables.
 * A label is found by scanning the table of known keys; the two Qt directions each build a hash
 * map on their first call and only read it afterwards. Both maps take the known keys first and
 * then a second table, one for further Qt codes and one for keys without a label. The directions
 * are not exact inverses, because several Qt codes can lead to one physical key.
 */
#include "app/common/keyboard_keys.h"

#include "app/enum/enum.h"

#include <Qt>

#include <array>
#include <unordered_map>

namespace brisel {
namespace {
// One row feeds the label lookup and both Qt maps, so a labelled key is added in a single place.
// The size of kKnownKeys is part of its type and has to grow with a new row.
struct KnownKey {
    PhysicalKey key;
    // Points to a string literal, which lives for the whole run and needs no release. Labels are
    // not unique: both control keys read "CTRL", so a label cannot be turned back into one
    // physical key.
    const char* label;  // UTF-8
    // A row with 0 still supplies a label but is left out of both maps. The right control key
    // therefore shows "CTRL", while toQtKey finds nothing for it, and Qt::Key_Control leads to the
    // left key.
    int qtKey;          // 0: Qt has no code for it
};

// The 83 keys with a label, in the order the hot-key settings know them.
const std::array<KnownKey, 83> kKnownKeys = {{
    {hid::keyboard(0x04), "A", Qt::Key_A},
    {hid::keyboard(0x05), "B", Qt::Key_B},
    {hid::keyboard(0x06), "C", Qt::Key_C},
    {hid::keyboard(0x07), "D", Qt::Key_D},
    {hid::keyboard(0x08), "E", Qt::Key_E},
    {hid::keyboard(0x09), "F", Qt::Key_F},
    {hid::keyboard(0x0A), "G", Qt::Key_G},
    {hid::keyboard(0x0B), "H", Qt::Key_H},
    {hid::keyboard(0x0C), "I", Qt::Key_I},
    {hid::keyboard(0x0D), "J", Qt::Key_J},
    {hid::keyboard(0x0E), "K", Qt::Key_K},
    {hid::keyboard(0x0F), "L", Qt::Key_L},
    {hid::keyboard(0x10), "M", Qt::Key_M},
    {hid::keyboard(0x11), "N", Qt::Key_N},
    {hid::keyboard(0x12), "O", Qt::Key_O},
    {hid::keyboard(0x13), "P", Qt::Key_P},
    {hid::keyboard(0x14), "Q", Qt::Key_Q},
    {hid::keyboard(0x15), "R", Qt::Key_R},
    {hid::keyboard(0x16), "S", Qt::Key_S},
    {hid::keyboard(0x17), "T", Qt::Key_T},
    {hid::keyboard(0x18), "U", Qt::Key_U},
    {hid::keyboard(0x19), "V", Qt::Key_V},
    {hid::keyboard(0x1A), "W", Qt::Key_W},
    {hid::keyboard(0x1B), "X", Qt::Key_X},
    {hid::keyboard(0x1C), "Y", Qt::Key_Y},
    {hid::keyboard(0x1D), "Z", Qt::Key_Z},
    {hid::keyboard(0x1E), "1", Qt::Key_1},
    {hid::keyboard(0x1F), "2", Qt::Key_2},
    {hid::keyboard(0x20), "3", Qt::Key_3},
    {hid::keyboard(0x21), "4", Qt::Key_4},
    {hid::keyboard(0x22), "5", Qt::Key_5},
    {hid::keyboard(0x23), "6", Qt::Key_6},
    {hid::keyboard(0x24), "7", Qt::Key_7},
    {hid::keyboard(0x25), "8", Qt::Key_8},
    {hid::keyboard(0x26), "9", Qt::Key_9},
    {hid::keyboard(0x27), "0", Qt::Key_0},
    {hid::keyboard(0x28), "ENTER", Qt::Key_Return},
    {hid::keyboard(0x29), "ESCAPE", Qt::Key_Escape},
    {hid::keyboard(0x2A), "BACKSPACE", Qt::Key_Backspace},
    {hid::keyboard(0x2B), "TAB", Qt::Key_Tab},
    {hid::keyboard(0x2C), "SPACE", Qt::Key_Space},
    {hid::keyboard(0x2D), "-", Qt::Key_Minus},
    {hid::keyboard(0x2E), "=", Qt::Key_Equal},
    {hid::keyboard(0x2F), "[", Qt::Key_BracketLeft},
    {hid::keyboard(0x30), "]", Qt::Key_BracketRight},
    {hid::keyboard(0x31), "\\", Qt::Key_Backslash},
    {hid::keyboard(0x33), ";", Qt::Key_Semicolon},
    {hid::keyboard(0x34), "\"", Qt::Key_Apostrophe},
    {hid::keyboard(0x35), "`", Qt::Key_QuoteLeft},
    {hid::keyboard(0x36), ",", Qt::Key_Comma},
    {hid::keyboard(0x37), ".", Qt::Key_Period},
    {hid::keyboard(0x38), "/", Qt::Key_Slash},
    {hid::keyboard(0x39), "CAPSLOCK", Qt::Key_CapsLock},
    {hid::keyboard(0x3A), "F1", Qt::Key_F1},
    {hid::keyboard(0x3B), "F2", Qt::Key_F2},
    {hid::keyboard(0x3C), "F3", Qt::Key_F3},
    {hid::keyboard(0x3D), "F4", Qt::Key_F4},
    {hid::keyboard(0x3E), "F5", Qt::Key_F5},
    {hid::keyboard(0x3F), "F6", Qt::Key_F6},
    {hid::keyboard(0x40), "F7", Qt::Key_F7},
    {hid::keyboard(0x41), "F8", Qt::Key_F8},
    {hid::keyboard(0x42), "F9", Qt::Key_F9},
    {hid::keyboard(0x43), "F10", Qt::Key_F10},
    {hid::keyboard(0x44), "F11", Qt::Key_F11},
    {hid::keyboard(0x45), "F12", Qt::Key_F12},
    {hid::keyboard(0x4A), "HOME", Qt::Key_Home},
    {hid::keyboard(0x4B), "PAGEUP", Qt::Key_PageUp},
    {hid::keyboard(0x4C), "DELETE", Qt::Key_Delete},
    {hid::keyboard(0x4D), "END", Qt::Key_End},
    {hid::keyboard(0x4E), "PAGEDOWN", Qt::Key_PageDown},
    {hid::keyboard(0x4F), "→", Qt::Key_Right},
    {hid::keyboard(0x50), "←", Qt::Key_Left},
    {hid::keyboard(0x51), "↓", Qt::Key_Down},
    {hid::keyboard(0x52), "↑", Qt::Key_Up},
    {physical_key::controlLeft, "CTRL", Qt::Key_Control},
    {physical_key::controlRight, "CTRL", 0},
    {physical_key::shiftLeft, "SHIFT", Qt::Key_Shift},
    {physical_key::shiftRight, "SHIFT", 0},
    {physical_key::altLeft, "ALT", Qt::Key_Alt},
    {physical_key::altRight, "ALT", Qt::Key_AltGr},
    {physical_key::metaLeft, "WIN", Qt::Key_Meta},
    {physical_key::metaRight, "WIN", Qt::Key_Super_R},
    {physical_key::fn, "FN", 0},
}};

// Qt key codes that name a physical key without being its main code:
// shifted symbols, and keys that have no label.
const std::array<std::pair<int, PhysicalKey>, 42> kFurtherQtKeys = {{
    {Qt::Key_Exclam, hid::keyboard(0x1E)},     {Qt::Key_At, hid::keyboard(0x1F)},
    {Qt::Key_NumberSign, hid::keyboard(0x20)}, {Qt::Key_Dollar, hid::keyboard(0x21)},
    {Qt::Key_Percent, hid::keyboard(0x22)},    {Qt::Key_AsciiCircum, hid::keyboard(0x23)},
    {Qt::Key_Ampersand, hid::keyboard(0x24)},  {Qt::Key_Asterisk, hid::keyboard(0x25)},
    {Qt::Key_ParenLeft, hid::keyboard(0x26)},  {Qt::Key_ParenRight, hid::keyboard(0x27)},
    {Qt::Key_Backtab, hid::keyboard(0x2B)},    {Qt::Key_Underscore, hid::keyboard(0x2D)},
    {Qt::Key_Plus, hid::keyboard(0x2E)},       {Qt::Key_BraceLeft, hid::keyboard(0x2F)},
    {Qt::Key_BraceRight, hid::keyboard(0x30)}, {Qt::Key_Bar, hid::keyboard(0x31)},
    {Qt::Key_Colon, hid::keyboard(0x33)},      {Qt::Key_QuoteDbl, hid::keyboard(0x34)},
    {Qt::Key_AsciiTilde, hid::keyboard(0x35)}, {Qt::Key_Less, hid::keyboard(0x36)},
    {Qt::Key_Greater, hid::keyboard(0x37)},    {Qt::Key_Question, hid::keyboard(0x38)},
    {Qt::Key_Super_L, physical_key::metaLeft}, {Qt::Key_Insert, hid::keyboard(0x49)},
    {Qt::Key_Print, hid::keyboard(0x46)},      {Qt::Key_ScrollLock, hid::keyboard(0x47)},
    {Qt::Key_Pause, hid::keyboard(0x48)},      {Qt::Key_NumLock, hid::keyboard(0x53)},
    {Qt::Key_Enter, hid::keyboard(0x58)},      {Qt::Key_Menu, hid::keyboard(0x65)},
    {Qt::Key_F13, hid::keyboard(0x68)},        {Qt::Key_F14, hid::keyboard(0x69)},
    {Qt::Key_F15, hid::keyboard(0x6A)},        {Qt::Key_F16, hid::keyboard(0x6B)},
    {Qt::Key_F17, hid::keyboard(0x6C)},        {Qt::Key_F18, hid::keyboard(0x6D)},
    {Qt::Key_F19, hid::keyboard(0x6E)},        {Qt::Key_F20, hid::keyboard(0x6F)},
    {Qt::Key_F21, hid::keyboard(0x70)},        {Qt::Key_F22, hid::keyboard(0x71)},
    {Qt::Key_F23, hid::keyboard(0x72)},        {Qt::Key_F24, hid::keyboard(0x73)},
}};

// Qt key code of the keys without a label (the main code of each).
const std::array<std::pair<PhysicalKey, int>, 19> kUnlabelledKeys = {{
    {hid::keyboard(0x49), Qt::Key_Insert},     {hid::keyboard(0x46), Qt::Key_Print},
    {hid::keyboard(0x47), Qt::Key_ScrollLock}, {hid::keyboard(0x48), Qt::Key_Pause},
    {hid::keyboard(0x53), Qt::Key_NumLock},    {hid::keyboard(0x58), Qt::Key_Enter},
    {hid::keyboard(0x65), Qt::Key_Menu},       {hid::keyboard(0x68), Qt::Key_F13},
    {hid::keyboard(0x69), Qt::Key_F14},        {hid::keyboard(0x6A), Qt::Key_F15},
    {hid::keyboard(0x6B), Qt::Key_F16},        {hid::keyboard(0x6C), Qt::Key_F17},
    {hid::keyboard(0x6D), Qt::Key_F18},        {hid::keyboard(0x6E), Qt::Key_F19},
    {hid::keyboard(0x6F), Qt::Key_F20},        {hid::keyboard(0x70), Qt::Key_F21},
    {hid::keyboard(0x71), Qt::Key_F22},        {hid::keyboard(0x72), Qt::Key_F23},
    {hid::keyboard(0x73), Qt::Key_F24},
}};

}  // namespace

// Takes the first row that matches. Having a Qt code does not imply having a label: usage 0x49 is
// listed only in the other two tables, so it reads "Unknown" here although toQtKey turns it into
// Qt::Key_Insert.
QString KeyboardKeyExt::label(PhysicalKey key) {
    for (const auto& known : kKnownKeys) {
        if (known.key == key) {
            // The arrow labels are outside ASCII, so the bytes have to be decoded as UTF-8 to show
            // as one character each.
            return QString::fromUtf8(known.label);
        }
    }
    return QStringLiteral("Unknown");
}

// Accepts main codes and further ones alike. Qt::Key_1 and Qt::Key_Exclam both give usage 0x1E, so
// a hot key is recognised the same with or without shift. Qt::Key_Return gives 0x28 and
// Qt::Key_Enter 0x58, which keeps the main and the keypad key apart.
std::optional<PhysicalKey> KeyboardKeyExt::fromQtKey(int qtKey) {
    // The lambda runs once, on the first call; C++ makes other threads wait until the map is
    // complete. Nothing changes the map after that, so later calls can read it together without a
    // lock.
    static const auto keys = [] {
        std::unordered_map<int, PhysicalKey> map;
        for (const auto& known : kKnownKeys) {
            // Without this test the rows marked 0 would enter the map under code 0, and a lookup
            // of 0 would return the right control key, the first such row, instead of nothing.
            if (known.qtKey != 0) {
                map.emplace(known.qtKey, known.key);
            }
        }
        for (const auto& [qt, key] : kFurtherQtKeys) {
            // emplace keeps an entry that is already there, so if a code stood in both tables, the
            // row in kKnownKeys would win. Swapping the two loops would reverse that.
            map.emplace(qt, key);
        }
        return map;
    }();
    const auto found = keys.find(qtKey);
    // A code that neither table lists, such as Qt::Key_Help, is an ordinary result and not an
    // error; the caller gets an empty optional.
    if (found == keys.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Returns the main code, so a round trip can change the Qt code: Qt::Key_Exclam leads to usage
// 0x1E and back to Qt::Key_1, Qt::Key_Backtab to Qt::Key_Tab, and Qt::Key_Super_L to Qt::Key_Meta.
std::optional<int> KeyboardKeyExt::toQtKey(PhysicalKey key) {
    static const auto codes = [] {
        std::unordered_map<PhysicalKey, int> map;
        for (const auto& known : kKnownKeys) {
            // Leaving out the rows marked 0 makes the result an empty optional for these keys, so
            // a caller never receives 0 as if it were a Qt code.
            if (known.qtKey != 0) {
                map.emplace(known.key, known.qtKey);
            }
        }
        // These keys have no row in kKnownKeys and would otherwise have no Qt code. Each of them
        // also stands in kFurtherQtKeys for the opposite direction; a new unlabelled key needs a
        // row in both tables, or it can be translated one way only.
        for (const auto& [physical, qt] : kUnlabelledKeys) {
            map.emplace(physical, qt);
        }
        return map;
    }();
    const auto found = codes.find(key);
    if (found == codes.end()) {
        return std::nullopt;
    }
    return found->second;
}

}  // namespace brisel
