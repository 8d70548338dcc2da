/*
 * Turns key events into bindings, and bindings into labels, checks and an updated list. An event
 * is first mapped to a physical key, then combined with the keys held at that moment into an
 * action's binding. The label functions present that binding, hotKeyProblem decides whether it may
 * be stored, and withHotKey produces the list to store. The functions keep no state of their own:
 * held keys and stored bindings are passed in by the caller.
 */
#include "app/views/hotkeys/hot_key_recording.h"

#include "app/l10n/app_localizations.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <utility>

namespace brisel {
namespace {

// evdev key codes and the USB HID usages of the same keys.
constexpr std::pair<int, PhysicalKey> kEvdevKeys[] = {
    {KEY_A, hid::keyboard(0x04)},
    {KEY_B, hid::keyboard(0x05)},
    {KEY_C, hid::keyboard(0x06)},
    {KEY_D, hid::keyboard(0x07)},
    {KEY_E, hid::keyboard(0x08)},
    {KEY_F, hid::keyboard(0x09)},
    {KEY_G, hid::keyboard(0x0A)},
    {KEY_H, hid::keyboard(0x0B)},
    {KEY_I, hid::keyboard(0x0C)},
    {KEY_J, hid::keyboard(0x0D)},
    {KEY_K, hid::keyboard(0x0E)},
    {KEY_L, hid::keyboard(0x0F)},
    {KEY_M, hid::keyboard(0x10)},
    {KEY_N, hid::keyboard(0x11)},
    {KEY_O, hid::keyboard(0x12)},
    {KEY_P, hid::keyboard(0x13)},
    {KEY_Q, hid::keyboard(0x14)},
    {KEY_R, hid::keyboard(0x15)},
    {KEY_S, hid::keyboard(0x16)},
    {KEY_T, hid::keyboard(0x17)},
    {KEY_U, hid::keyboard(0x18)},
    {KEY_V, hid::keyboard(0x19)},
    {KEY_W, hid::keyboard(0x1A)},
    {KEY_X, hid::keyboard(0x1B)},
    {KEY_Y, hid::keyboard(0x1C)},
    {KEY_Z, hid::keyboard(0x1D)},
    {KEY_1, hid::keyboard(0x1E)},
    {KEY_2, hid::keyboard(0x1F)},
    {KEY_3, hid::keyboard(0x20)},
    {KEY_4, hid::keyboard(0x21)},
    {KEY_5, hid::keyboard(0x22)},
    {KEY_6, hid::keyboard(0x23)},
    {KEY_7, hid::keyboard(0x24)},
    {KEY_8, hid::keyboard(0x25)},
    {KEY_9, hid::keyboard(0x26)},
    {KEY_0, hid::keyboard(0x27)},
    {KEY_ENTER, hid::keyboard(0x28)},
    {KEY_ESC, hid::keyboard(0x29)},
    {KEY_BACKSPACE, hid::keyboard(0x2A)},
    {KEY_TAB, hid::keyboard(0x2B)},
    {KEY_SPACE, hid::keyboard(0x2C)},
    {KEY_MINUS, hid::keyboard(0x2D)},
    {KEY_EQUAL, hid::keyboard(0x2E)},
    {KEY_LEFTBRACE, hid::keyboard(0x2F)},
    {KEY_RIGHTBRACE, hid::keyboard(0x30)},
    {KEY_BACKSLASH, hid::keyboard(0x31)},
    {KEY_SEMICOLON, hid::keyboard(0x33)},
    {KEY_APOSTROPHE, hid::keyboard(0x34)},
    {KEY_GRAVE, hid::keyboard(0x35)},
    {KEY_COMMA, hid::keyboard(0x36)},
    {KEY_DOT, hid::keyboard(0x37)},
    {KEY_SLASH, hid::keyboard(0x38)},
    {KEY_CAPSLOCK, physical_key::capsLock},
    {KEY_F1, hid::keyboard(0x3A)},
    {KEY_F2, hid::keyboard(0x3B)},
    {KEY_F3, hid::keyboard(0x3C)},
    {KEY_F4, hid::keyboard(0x3D)},
    {KEY_F5, hid::keyboard(0x3E)},
    {KEY_F6, hid::keyboard(0x3F)},
    {KEY_F7, hid::keyboard(0x40)},
    {KEY_F8, hid::keyboard(0x41)},
    {KEY_F9, hid::keyboard(0x42)},
    {KEY_F10, hid::keyboard(0x43)},
    {KEY_F11, hid::keyboard(0x44)},
    {KEY_F12, hid::keyboard(0x45)},
    {KEY_SYSRQ, hid::keyboard(0x46)},
    {KEY_SCROLLLOCK, hid::keyboard(0x47)},
    {KEY_PAUSE, hid::keyboard(0x48)},
    {KEY_INSERT, hid::keyboard(0x49)},
    {KEY_HOME, hid::keyboard(0x4A)},
    {KEY_PAGEUP, hid::keyboard(0x4B)},
    {KEY_DELETE, hid::keyboard(0x4C)},
    {KEY_END, hid::keyboard(0x4D)},
    {KEY_PAGEDOWN, hid::keyboard(0x4E)},
    {KEY_RIGHT, hid::keyboard(0x4F)},
    {KEY_LEFT, hid::keyboard(0x50)},
    {KEY_DOWN, hid::keyboard(0x51)},
    {KEY_UP, hid::keyboard(0x52)},
    {KEY_NUMLOCK, hid::keyboard(0x53)},
    {KEY_102ND, hid::keyboard(0x64)},
    {KEY_COMPOSE, hid::keyboard(0x65)},
    {KEY_LEFTCTRL, physical_key::controlLeft},
    {KEY_LEFTSHIFT, physical_key::shiftLeft},
    {KEY_LEFTALT, physical_key::altLeft},
    {KEY_LEFTMETA, physical_key::metaLeft},
    {KEY_RIGHTCTRL, physical_key::controlRight},
    {KEY_RIGHTSHIFT, physical_key::shiftRight},
    {KEY_RIGHTALT, physical_key::altRight},
    {KEY_RIGHTMETA, physical_key::metaRight},
    {KEY_FN, physical_key::fn},
    {KEY_KPENTER, hid::keyboard(0x58)},
};

// X11 and Wayland key codes are evdev codes moved up by 8.
constexpr int kNativeOffset = 8;

// Compares the combination alone and leaves the action out, which is what a conflict between two
// different actions needs.
bool sameKeys(const HotKeyAction& a, const HotKeyAction& b) {
    return a.key == b.key && a.modifiers == b.modifiers;
}

}  // namespace

// A linear search of the table. Keys not listed, such as the keypad digits, give no result.
std::optional<PhysicalKey> physicalKeyFromEvdev(int code) {
    for (const auto& [evdev, key] : kEvdevKeys) {
        if (evdev == code) return key;
    }
    return std::nullopt;
}

std::optional<PhysicalKey> physicalKeyOfEvent(quint32 nativeScanCode, int qtKey) {
    // A code above 8 is decided by the table alone: 38 becomes 30, which is KEY_A and so usage
    // 0x04. If the table lacks the key, the Qt key is not tried. Codes of 8 or less, including 0
    // for events without a native code, have no evdev counterpart after the shift and use the Qt
    // key instead.
    if (nativeScanCode > kNativeOffset) {
        return physicalKeyFromEvdev(static_cast<int>(nativeScanCode) - kNativeOffset);
    }
    return KeyboardKeyExt::fromQtKey(qtKey);
}

// The newest key becomes the binding's key and the other held modifiers become its modifiers.
// Pressing left Ctrl alone records Ctrl as the key with no modifiers; pressing A while it is held
// then records A with the control modifier. The caller must already have put the key into the held
// set or leave it out; the result is the same.
HotKeyAction recordKeyDown(HotAction action, PhysicalKey key, const std::set<PhysicalKey>& pressed) {
    OrderedSet<KeyboardModifier> modifiers;
    // Walking the enum rather than the held set inserts modifiers in declaration order, whatever
    // order they were pressed in.
    for (const KeyboardModifier modifier : enumValues<KeyboardModifier>()) {
        const auto keys = keyboardModifierPhysicalKeys(modifier);
        // The key must not also count as its own modifier. This skips the whole modifier, so right
        // Ctrl pressed while left Ctrl is held records no control modifier.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        // Either side of the keyboard is enough, and the side is not kept in the binding.
        const bool down =
            std::any_of(keys.begin(), keys.end(), [&](PhysicalKey k) { return pressed.count(k) != 0; });
        if (down) modifiers.insert(modifier);
    }
    return HotKeyAction(action, static_cast<std::int64_t>(key), std::move(modifiers));
}

// Both meta keys share one label, overriding the general one.
QString hotKeyKeyLabel(PhysicalKey key) {
    if (key == physical_key::metaLeft || key == physical_key::metaRight) return QStringLiteral("SUPER");
    return KeyboardKeyExt::label(key);
}

QStringList hotKeyLabels(const HotKeyAction& binding) {
    QStringList labels;
    // Without a key there are no labels at all, even if modifiers are set. Callers rely on the key
    // being last whenever the list is not empty.
    if (!binding.key) return labels;
    for (const KeyboardModifier modifier : binding.modifiers) {
        // A modifier does not record its side, so the first of its physical keys stands for it.
        // That list must not be empty.
        labels.push_back(hotKeyKeyLabel(keyboardModifierPhysicalKeys(modifier).front()));
    }
    labels.push_back(hotKeyKeyLabel(static_cast<PhysicalKey>(*binding.key)));
    return labels;
}

QString hotKeySubtitle(const HotKeyAction& binding) {
    if (!binding.key) return AppLocalizations().noHotKey();
    QStringList labels = hotKeyLabels(binding);
    // Safe to take because the key was checked above, so there is at least one label. Two
    // modifiers X and Y with key Z read "X Y+Z"; a key alone reads "Z".
    const QString key = labels.takeLast();
    if (labels.isEmpty()) return key;
    return labels.join(QLatin1Char(' ')) + QLatin1Char('+') + key;
}

std::optional<QString> hotKeyProblem(const HotKeyAction& binding, const std::vector<HotKeyAction>& stored) {
    // At least one modifier is required, so a plain letter or a lone Ctrl is refused. Ctrl
    // followed by Shift passes, since Shift is then the key and control its modifier.
    if (!binding.key || binding.modifiers.empty()) return AppLocalizations().inputCorrectHotkey();
    for (const HotKeyAction& other : stored) {
        // The action's own entry is skipped, so confirming an unchanged binding is no conflict.
        // Entries without a key cannot match, because the binding has one by now.
        if (other.action != binding.action && sameKeys(other, binding))
            return AppLocalizations().hotkeyConflict();
    }
    return std::nullopt;
}

// Works on its own copy of the list, so the caller's is unchanged. The first entry of the action
// is replaced in place, keeping the order; an action without an entry is appended.
std::vector<HotKeyAction> withHotKey(std::vector<HotKeyAction> stored, const HotKeyAction& binding) {
    for (HotKeyAction& entry : stored) {
        if (entry.action == binding.action) {
            entry = binding;
            return stored;
        }
    }
    stored.push_back(binding);
    return stored;
}

}  // namespace brisel
