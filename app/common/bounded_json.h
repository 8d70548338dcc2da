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

namespace brisel {

// Deep enough for every message and configuration the client exchanges
// (their nesting stays below 20), far below what the stack can take.
inline constexpr std::size_t kMaxJsonDepth = 256;

namespace json_detail {

// The usual document builder, counting open arrays and objects.
template <class BasicJson>
class DepthLimitedSax : public nlohmann::detail::json_sax_dom_parser<BasicJson> {
    using Base = nlohmann::detail::json_sax_dom_parser<BasicJson>;

  public:
    DepthLimitedSax(BasicJson& result, std::size_t maxDepth) : Base(result, true), maxDepth_(maxDepth) {}

    bool start_object(std::size_t elements) {
        enter();
        return Base::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return Base::end_object();
    }
    bool start_array(std::size_t elements) {
        enter();
        return Base::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return Base::end_array();
    }

  private:
    void enter() {
        if (++depth_ > maxDepth_) {
            throw BasicJson::parse_error::create(
                113, 0, "JSON nests deeper than " + std::to_string(maxDepth_) + " levels", nullptr);
        }
    }

    std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

}  // namespace json_detail

// Like BasicJson::parse(first, last): throws BasicJson::parse_error for a
// malformed text and for one nested deeper than `maxDepth`.
template <class BasicJson, class Iterator>
BasicJson parseBoundedJson(Iterator first, Iterator last, std::size_t maxDepth = kMaxJsonDepth) {
    BasicJson result;
    json_detail::DepthLimitedSax<BasicJson> sax(result, maxDepth);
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
