#pragma once

// Reading JSON that comes from outside the process (the core's messages, the
// helper service's replies, stored values of a restored backup) with a cap on
// nesting: copying, comparing or writing a value recurses once per level, so
// a text nested a hundred thousand levels deep would overflow the stack long
// after it was read. Past the cap the read fails like any malformed text.
//
// Header-only on nlohmann JSON, so the Qt-free programs (the stand-in core)
// use it too.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brisel {

// Deep enough for every message and configuration the client exchanges
// (their nesting stays below 20), far below what the stack can take.
inline constexpr std::size_t kMaxJsonDepth = 256;

namespace json_detail {

// Whether the object type keeps its members in a vector (ordered_json's
// ordered_map), where finding a key is a walk over the members.
template <class Object>
inline constexpr bool kVectorObject =
    std::is_base_of_v<std::vector<typename Object::value_type, typename Object::allocator_type>, Object>;

// Builds the document from the parser's events, counting open arrays and
// objects. Members of an ordered object are found through a hash index once
// the object has a few of them, so an object of n members costs O(n), not
// the O(n^2) of looking each new key up along the members before it (a
// core's proxy listing has an object of ten thousand). A repeated key keeps
// its first place and takes the last value, as the library's own reader
// does.
template <class BasicJson>
class BoundedDomBuilder {
  public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    BoundedDomBuilder(BasicJson& root, std::size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

    bool null() {
        place(nullptr);
        return true;
    }
    bool boolean(bool value) {
        place(value);
        return true;
    }
    bool number_integer(number_integer_t value) {
        place(value);
        return true;
    }
    bool number_unsigned(number_unsigned_t value) {
        place(value);
        return true;
    }
    bool number_float(number_float_t value, const string_t& /*text*/) {
        place(value);
        return true;
    }
    bool string(string_t& value) {
        place(value);
        return true;
    }
    bool binary(binary_t& value) {
        place(BasicJson::binary(std::move(value)));
        return true;
    }
    bool start_object(std::size_t /*elements*/) {
        enter();
        open_.push_back(Container{place(BasicJson::value_t::object), {}});
        return true;
    }
    bool key(string_t& name) {
        element_ = slot(open_.back(), name);
        return true;
    }
    bool end_object() {
        leave();
        return true;
    }
    bool start_array(std::size_t /*elements*/) {
        enter();
        open_.push_back(Container{place(BasicJson::value_t::array), {}});
        return true;
    }
    bool end_array() {
        leave();
        return true;
    }
    template <class Exception>
    bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& error) {
        throw error;
    }

  private:
    // Members of an object from which on its keys are hashed.
    static constexpr std::size_t kIndexFrom = 16;

    // An object or array whose members are still being read.
    struct Container {
        BasicJson* value;
        // Key -> position among the members; filled once the object has
        // kIndexFrom members.
        std::unordered_map<string_t, std::size_t> index;
    };

    void enter() {
        if (++depth_ > maxDepth_) {
            throw BasicJson::parse_error::create(
                113, 0, "JSON nests deeper than " + std::to_string(maxDepth_) + " levels", nullptr);
        }
    }
    void leave() {
        --depth_;
        open_.pop_back();
    }

    template <class Value>
    BasicJson* place(Value&& value) {
        if (open_.empty()) {
            root_ = BasicJson(std::forward<Value>(value));
            return &root_;
        }
        BasicJson* top = open_.back().value;
        if (top->is_array()) {
            auto& items = top->template get_ref<typename BasicJson::array_t&>();
            items.emplace_back(std::forward<Value>(value));
            return &items.back();
        }
        *element_ = BasicJson(std::forward<Value>(value));
        return element_;
    }

    BasicJson* slot(Container& container, const string_t& name) {
        using Object = typename BasicJson::object_t;
        auto& object = container.value->template get_ref<Object&>();
        if constexpr (kVectorObject<Object>) {
            auto& members =
                static_cast<std::vector<typename Object::value_type, typename Object::allocator_type>&>(
                    object);
            if (container.index.empty()) {
                for (auto& member : members) {
                    if (member.first == name) {
                        return &member.second;
                    }
                }
                if (members.size() + 1 >= kIndexFrom) {
                    container.index.reserve(members.size() * 2);
                    for (std::size_t i = 0; i < members.size(); ++i) {
                        container.index.emplace(members[i].first, i);
                    }
                } else {
                    members.emplace_back(name, BasicJson());
                    return &members.back().second;
                }
            }
            const auto [at, added] = container.index.try_emplace(name, members.size());
            if (!added) {
                return &members[at->second].second;
            }
            members.emplace_back(name, BasicJson());
            return &members.back().second;
        } else {
            return &object[name];
        }
    }

    BasicJson& root_;
    std::size_t maxDepth_;
    std::size_t depth_ = 0;
    // Innermost last.
    std::vector<Container> open_;
    BasicJson* element_ = nullptr;
};

}  // namespace json_detail

// Like BasicJson::parse(first, last): throws BasicJson::parse_error for a
// malformed text and for one nested deeper than `maxDepth`.
template <class BasicJson, class Iterator>
BasicJson parseBoundedJson(Iterator first, Iterator last, std::size_t maxDepth = kMaxJsonDepth) {
    BasicJson result;
    json_detail::BoundedDomBuilder<BasicJson> sax(result, maxDepth);
    BasicJson::sax_parse(first, last, &sax);
    return result;
}

template <class BasicJson>
BasicJson parseBoundedJson(std::string_view text, std::size_t maxDepth = kMaxJsonDepth) {
    return parseBoundedJson<BasicJson>(text.begin(), text.end(), maxDepth);
}

// The non-throwing form: a discarded value (is_discarded()) when the text is
// malformed or nested too deep.
template <class BasicJson, class Iterator>
BasicJson parseBoundedJsonOrDiscarded(Iterator first, Iterator last, std::size_t maxDepth = kMaxJsonDepth) {
    try {
        return parseBoundedJson<BasicJson>(first, last, maxDepth);
    } catch (const typename BasicJson::exception&) {
        return BasicJson(BasicJson::value_t::discarded);
    }
}

}  // namespace brisel
