#pragma once

// One global hot-key binding of the settings document.

#include "app/enum/enum.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

class HotKeyAction {
  public:
    HotAction action;
    std::optional<std::int64_t> key;  // USB HID usage of the physical key; none when not bound
    OrderedSet<KeyboardModifier> modifiers;

    explicit HotKeyAction(HotAction action, std::optional<std::int64_t> key = std::nullopt,
                          OrderedSet<KeyboardModifier> modifiers = {})
        : action(action), key(key), modifiers(std::move(modifiers)) {}

    // "action" is required; an unknown action or modifier text fails, naming
    // the text and the supported ones.
    static HotKeyAction fromJson(const Json& json);

    BRISEL_RECORD(HotKeyAction, (action), (key), (modifiers))
    Json toJson() const { return writeRecord(*this); }
};

// The binding of `action` in `actions`, or an unbound one (no key, no
// modifiers) when the list has none.
HotKeyAction hotKeyActionFor(const std::vector<HotKeyAction>& actions, HotAction action);

}  // namespace brisel
