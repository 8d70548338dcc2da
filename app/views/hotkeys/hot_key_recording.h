#pragma once

// Recording a global hot key from the keyboard: physical keys come from the
// native scan code of each key event (on X11 and Wayland the evdev code plus
// 8), never from the symbol the layout makes of them, so a binding names the
// same key under every layout. The recorder keeps the set of pressed keys
// itself: Qt's modifier flags know neither Caps Lock nor Fn.

#include "app/common/keyboard_keys.h"
#include "app/enum/enum.h"
#include "app/models/hot_key_action.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <vector>

namespace brisel {

// The physical key of a Linux evdev key code; none for a key the hot keys
// do not know.
std::optional<PhysicalKey> physicalKeyFromEvdev(int code);
// The physical key of a key event: its native scan code (evdev + 8) when it
// has one, else its Qt key code (events made up without a scan code).
std::optional<PhysicalKey> physicalKeyOfEvent(quint32 nativeScanCode, int qtKey);

// What a key-down of `key` records while `pressed` (which holds `key`) are
// down: the modifiers in declaration order of which a key is pressed, the
// modifier that `key` itself belongs to left out.
HotKeyAction recordKeyDown(HotAction action, PhysicalKey key, const std::set<PhysicalKey>& pressed);

// The label a key shows on this desktop: the key table's label, except that
// the Meta keys are the Super keys here ("SUPER", not the Windows key's
// "WIN").
QString hotKeyKeyLabel(PhysicalKey key);

// The label of a binding: "No HotKey" without a key; else the modifiers'
// labels joined by blanks, "+", then the key's label.
QString hotKeySubtitle(const HotKeyAction& binding);
// The labels of a binding's keys as the recorder shows them: one per
// modifier, then the key (empty without a key).
QStringList hotKeyLabels(const HotKeyAction& binding);

// Why a recorded binding cannot be stored, none when it can: no key or no
// modifier ("inputCorrectHotkey"), or another action already holds the same
// key and modifiers ("hotkeyConflict"). The action's own stored binding is
// no conflict.
std::optional<QString> hotKeyProblem(const HotKeyAction& binding, const std::vector<HotKeyAction>& stored);

// The stored list with `binding` in place of its action's entry, or
// appended when the action has none.
std::vector<HotKeyAction> withHotKey(std::vector<HotKeyAction> stored, const HotKeyAction& binding);

}  // namespace brisel
