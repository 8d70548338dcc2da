/*
 * Reads hot-key bindings from JSON and looks them up by action. Action and modifier texts go
 * through one shared reader, which matches them against an enum and, on failure, throws an error
 * listing the accepted texts. Without a "modifiers" field the set stays empty.
 */
#include "app/models/hot_key_action.h"

namespace brisel {

namespace {

template <BriselEnum E>
std::string supportedTexts() {
    std::string out;
    for (E value : enumValues<E>()) {
        if (!out.empty()) {
            out += ", ";
        }
        out += enumText(value);
    }
    return out;
}

template <BriselEnum E>
E readChoice(const Json& value, const char* key) {
    const std::string text = readText(value, key);
    if (auto parsed = enumFromText<E>(text)) {
        return *parsed;
    }
    throw RecordReadError(std::string("\"") + key + "\": \"" + text + "\" is not one of " +
                          supportedTexts<E>());
}

}  // namespace

HotKeyAction HotKeyAction::fromJson(const Json& json) {
    requireObject(json, "hotKeyAction");
    const Json* action = jsonField(json, "action");
    if (action == nullptr) {
        throw RecordReadError("\"action\": missing; supported: " + supportedTexts<HotAction>());
    }
    HotKeyAction out(readChoice<HotAction>(*action, "action"));
    out.key = optInteger(json, "key");
    if (const Json* modifiers = jsonField(json, "modifiers")) {
        // The type is checked before the loop because iterating a JSON object would visit its
        // values as if they were modifiers.
        if (!modifiers->is_array()) {
            throw RecordReadError(std::string("\"modifiers\": expected an array, got ") +
                                  modifiers->type_name());
        }
        for (const auto& item : *modifiers) {
            out.modifiers.insert(readChoice<KeyboardModifier>(item, "modifiers"));
        }
    }
    return out;
}

HotKeyAction hotKeyActionFor(const std::vector<HotKeyAction>& actions, HotAction action) {
    // The first match wins, so a later binding of the same action has no effect here.
    for (const auto& binding : actions) {
        if (binding.action == action) {
            return binding;
        }
    }
    return HotKeyAction(action);
}

}  // namespace brisel
