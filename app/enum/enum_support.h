#pragma once

// Name and text tables for the client's enumerations.
//
// Every enumeration is an `enum class` with a specialisation of
// `EnumTraits<E>` holding its type name and the names of its values in
// declaration order, and optionally `texts`: the words written to JSON, the
// database or the core when they differ from the names. Values are always
// written by name or text, never by ordinal; `nlohmann` JSON conversion of
// every enumeration with traits goes through these tables.

#include <nlohmann/json.hpp>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace brisel {

template <class E>
struct EnumTraits;

template <class E>
concept BriselEnum = std::is_enum_v<E> && requires {
    { EnumTraits<E>::typeName } -> std::convertible_to<std::string_view>;
    EnumTraits<E>::names;
};

namespace enum_detail {

template <class E>
concept HasTexts = requires {
    EnumTraits<E>::texts;
};

template <BriselEnum E>
constexpr std::size_t index(E value) {
    return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(value));
}

template <BriselEnum E>
constexpr const auto& textTable() {
    if constexpr (HasTexts<E>) {
        static_assert(EnumTraits<E>::texts.size() == EnumTraits<E>::names.size());
        return EnumTraits<E>::texts;
    } else {
        return EnumTraits<E>::names;
    }
}

template <BriselEnum E>
consteval std::array<E, EnumTraits<E>::names.size()> makeValues() {
    std::array<E, EnumTraits<E>::names.size()> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<E>(i);
    }
    return values;
}

}  // namespace enum_detail

// A text that names no value of an enumeration, or a JSON value of the wrong
// kind where an enumeration was expected.
class EnumTextError : public std::invalid_argument {
  public:
    EnumTextError(std::string_view typeName, std::string_view text)
        : std::invalid_argument(std::string(typeName) + ": no value for \"" + std::string(text) + "\""),
          typeName_(typeName),
          text_(text) {}
    const std::string& typeName() const { return typeName_; }
    const std::string& text() const { return text_; }

  private:
    std::string typeName_;
    std::string text_;
};

// All values in declaration order.
template <BriselEnum E>
inline constexpr auto enumValueArray = enum_detail::makeValues<E>();

template <BriselEnum E>
constexpr const auto& enumValues() {
    return enumValueArray<E>;
}

// The value's name, exactly as declared (`URLTest`, `DOMAIN_SUFFIX`).
template <BriselEnum E>
constexpr std::string_view enumName(E value) {
    const auto i = enum_detail::index(value);
    return i < EnumTraits<E>::names.size() ? EnumTraits<E>::names[i] : std::string_view{};
}

// The diagnostic form: type name, full stop, value name ("LogLevel.debug").
template <BriselEnum E>
std::string enumDebugString(E value) {
    std::string out(EnumTraits<E>::typeName);
    out += '.';
    out += enumName(value);
    return out;
}

// The text the value is written as (its name unless the table gives a word).
template <BriselEnum E>
constexpr std::string_view enumText(E value) {
    const auto& texts = enum_detail::textTable<E>();
    const auto i = enum_detail::index(value);
    return i < texts.size() ? texts[i] : std::string_view{};
}

template <BriselEnum E>
constexpr std::optional<E> enumFromName(std::string_view name) {
    const auto& names = EnumTraits<E>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

template <BriselEnum E>
constexpr std::optional<E> enumFromText(std::string_view text) {
    const auto& texts = enum_detail::textTable<E>();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i] == text) {
            return static_cast<E>(i);
        }
    }
    return std::nullopt;
}

// Reads a written text; throws EnumTextError when it names no value.
template <BriselEnum E>
E parseEnumText(std::string_view text) {
    if (auto value = enumFromText<E>(text)) {
        return *value;
    }
    throw EnumTextError(EnumTraits<E>::typeName, text);
}

template <BriselEnum E>
E parseEnumName(std::string_view name) {
    if (auto value = enumFromName<E>(name)) {
        return *value;
    }
    throw EnumTextError(EnumTraits<E>::typeName, name);
}

// Reads a written text, giving `fallback` for a text outside the table.
template <BriselEnum E>
constexpr E enumFromTextOr(std::string_view text, E fallback) {
    return enumFromText<E>(text).value_or(fallback);
}

template <BriselEnum E>
std::ostream& operator<<(std::ostream& out, E value) {
    return out << enumDebugString(value);
}

}  // namespace brisel

// JSON conversion of every enumeration with traits: written as its text,
// read back from the same text; an unknown text or a non-text value fails.
template <brisel::BriselEnum E>
struct nlohmann::adl_serializer<E, void> {
    template <class BasicJson>
    static void to_json(BasicJson& json, E value) {
        json = std::string(brisel::enumText(value));
    }
    template <class BasicJson>
    static void from_json(const BasicJson& json, E& value) {
        if (!json.is_string()) {
            throw brisel::EnumTextError(brisel::EnumTraits<E>::typeName, json.dump());
        }
        value = brisel::parseEnumText<E>(json.template get_ref<const std::string&>());
    }
};
