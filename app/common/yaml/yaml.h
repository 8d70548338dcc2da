#pragma once

// The YAML writer of the final core configuration and of the "show as YAML"
// views.
//
// Layout: block style, two-space indentation, one "key: value" line per map
// entry, nested non-empty maps and lists on the following lines. Texts are
// double-quoted with escapes; a text holding a line feed is written as a
// literal block when it can be, so configurations stay readable. Keys are
// bare only when they are plainly safe words; anything else is quoted.
//
// Every text the writer emits reads back exactly: control characters,
// carriage returns, tabs and Unicode line separators are escaped, literal
// blocks whose first line starts with blanks carry an explicit indentation
// indicator, trailing line feeds are kept, and keys longer than the YAML
// implicit-key limit are written in the explicit "? key" form. A text that is
// not valid UTF-8 cannot be represented and fails the encoding.

#include <nlohmann/json.hpp>

#include <concepts>
#include <string>

namespace brisel {

class Yaml {
  public:
    using Value = nlohmann::ordered_json;

    // The process-wide writer. It holds no state.
    static const Yaml& instance();

    // YAML text of any JSON value; ends with exactly one line feed.
    // Throws std::invalid_argument for a text that is not valid UTF-8 and for
    // binary or discarded values, which have no YAML form.
    std::string encode(const Value& value) const;
    // The same, with room for about `expectedBytes` of text made up front (a
    // text of megabytes grown step by step costs more than a rough guess).
    std::string encode(const Value& value, std::size_t expectedBytes) const;

    // Records are written through their JSON form.
    template <class T>
    requires requires(const T& record) {
        { record.toJson() } -> std::convertible_to<Value>;
    }
    std::string encode(const T& record) const { return encode(Value(record.toJson())); }
};

}  // namespace brisel
