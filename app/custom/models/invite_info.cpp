/*
 * Reads the backend's loosely typed invitation reply into the strict InviteInfo record. The reply
 * passes through three steps in a fixed order: it becomes a JSON object, its loose forms are
 * rewritten into the shapes the records accept, and only then does the strict record reader run.
 * Numbers written as text are parsed with the decimal reader of shop_info, so both areas agree on
 * what counts as a number. The last two functions derive the invitation count and the whole reward
 * from a record already read.
 */
#include "app/custom/models/invite_info.h"

#include "app/common/bounded_json.h"
#include "app/custom/models/responses.h"
#include "app/custom/models/shop_info.h"

#include <cmath>
#include <limits>

namespace brisel {
namespace {

// A value's text form: a text as it is, a number as written ("12", "12.5"),
// anything else as its JSON text.
std::string textForm(const Json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    return value.dump();
}

// Refuses a text with a point or an exponent even when its value is whole: "12" gives 12, while
// "12.0" and "1e3" give none.
std::optional<std::int64_t> spelledInteger(const std::string& text) {
    const auto number = shop_info::parseDecimal(text);
    if (!number || text.find_first_of(".eE") != std::string::npos) {
        return std::nullopt;
    }
    // The limits lie just inside the 64-bit range (about 9.22e18), because casting a double beyond
    // that range is undefined.
    if (*number >= 9.2e18 || *number <= -9.2e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*number);
}

// The number a text spells, an integer when it is one; none otherwise.
std::optional<Json> spelledNumber(const std::string& text) {
    // The integer form is tried first, so "12" becomes the JSON integer 12; "12.5" and "1e3" fall
    // through to the floating-point form.
    if (const auto integer = spelledInteger(text)) {
        return Json(*integer);
    }
    if (const auto number = shop_info::parseDecimal(text)) {
        return Json(*number);
    }
    return std::nullopt;
}

std::int64_t truncatedInteger(const Json& number) {
    if (number.is_number_integer()) {
        return number.get<std::int64_t>();
    }
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? std::numeric_limits<std::int64_t>::max()
                   : static_cast<std::int64_t>(value);
    }
    const double value = number.get<double>();
    // NaN and values outside the range are settled before the cast, which would be undefined for
    // them. An ordinary value loses its fraction: 12.9 gives 12 and -3.7 gives -3.
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace

InviteInfo InviteInfo::fromApiData(const Json& data) {
    // The innermost call runs first. Without the rewriting in the middle, a reply such as {"code":
    // 123} would reach the strict reader with a number where it needs an object.
    return InviteInfo::fromJson(invite_info::coerceInviteApiJson(invite_info::toInviteJsonMap(data)));
}

namespace invite_info {

Json toInviteJsonMap(const Json& data) {
    if (data.is_object()) {
        return data;
    }
    if (data.is_string()) {
        const std::string& text = data.get_ref<const std::string&>();
        const std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
        // The test for npos must come first, since compare throws when its start lies past the
        // end. A text shorter than the prefix is fine: compare then looks at what there is and
        // finds it unequal. Case matters, so "<HTML" goes on to the JSON parser.
        if (start != std::string::npos &&
            (text.compare(start, 2, "<!") == 0 || text.compare(start, 5, "<html") == 0)) {
            throw InviteFormatError("invite response is html");
        }
        const Json decoded = parseBoundedJson<Json>(text);
        if (decoded.is_object()) {
            return decoded;
        }
        // The message names the type of the reply itself, a text, and not the type it decoded to;
        // a text holding "[1]" ends here too.
        throw InviteFormatError("无法解析邀请响应: String");
    }
    throw InviteFormatError("无法解析邀请响应: " + envelope::typeName(data));
}

Json coercePaybackItems(const Json& list) {
    Json out = Json::array();
    for (const Json& item : list) {
        // A list entry that is no object is dropped, so the result can be shorter than the input,
        // and inviteNum counts only what is left.
        if (!item.is_object()) {
            continue;
        }
        Json copy = item;
        for (const char* key : {"id", "datetime"}) {
            const auto found = copy.find(key);
            // A missing key stays missing and is not added as null.
            if (found == copy.end()) {
                continue;
            }
            if (found->is_string()) {
                // Text and number forms differ on fractions: the text "7.5" becomes null, while
                // the number 7.5 is cut to 7. A value that is neither stays as it is for the
                // strict reader to judge.
                const auto number = spelledInteger(found->get<std::string>());
                *found = number ? Json(*number) : Json(nullptr);
            } else if (found->is_number()) {
                *found = truncatedInteger(*found);
            }
        }
        // Unlike the ids, a total may keep its fraction: "12.50" becomes 12.5 and "abc" becomes
        // null. A total that is already a number is left alone.
        if (const auto total = copy.find("total"); total != copy.end() && total->is_string()) {
            const auto number = spelledNumber(total->get<std::string>());
            *total = number ? *number : Json(nullptr);
        }
        out.push_back(std::move(copy));
    }
    return out;
}

Json coerceInviteApiJson(const Json& object) {
    Json out = object;
    if (const auto code = out.find("code"); code != out.end()) {
        // A bare code is wrapped into the object the record expects: 123 becomes {"code": "123"}.
        // A list or a boolean carries no usable code and becomes null, which reads as absent.
        if (code->is_string() || code->is_number()) {
            *code = Json{{"code", textForm(*code)}};
        } else if (code->is_object()) {
            if (const auto inner = code->find("code"); inner != code->end() && !inner->is_string()) {
                *inner = textForm(*inner);
            }
        } else if (!code->is_null()) {
            *code = nullptr;
        }
    }
    if (const auto paybacks = out.find("paybacks"); paybacks != out.end()) {
        // A bare list is wrapped as {"data": [...]}. In an object, a "data" that is not a list is
        // replaced by an empty one, so one odd field does not fail the whole reply.
        if (paybacks->is_array()) {
            *paybacks = Json{{"data", coercePaybackItems(*paybacks)}};
        } else if (paybacks->is_object()) {
            if (const auto data = paybacks->find("data"); data != paybacks->end()) {
                *data = data->is_array() ? coercePaybackItems(*data) : Json::array();
            }
        } else if (!paybacks->is_null()) {
            *paybacks = nullptr;
        }
    }
    {
        const auto sum = out.find("paybacks_sum");
        // The record holds the sum as a plain double with no absent state, so a number is always
        // written back: 0 when the key is missing, null, of another type or an unreadable text.
        Json value = 0;
        if (sum != out.end()) {
            if (sum->is_string()) {
                value = spelledNumber(sum->get<std::string>()).value_or(Json(0));
            } else if (sum->is_number()) {
                value = *sum;
            }
        }
        out["paybacks_sum"] = value;
    }
    if (const auto message = out.find("message");
        message != out.end() && !message->is_null() && !message->is_string()) {
        *message = textForm(*message);
    }
    return out;
}

std::int64_t inviteNum(const InviteInfo& info) {
    return info.paybacks ? static_cast<std::int64_t>(info.paybacks->data.size()) : 0;
}

std::int64_t inviteMoneyInt(const InviteInfo& info) {
    const double sum = info.paybacksSum;
    // An infinite sum has to be caught here, because truncatedInteger would turn it into the
    // largest or smallest integer instead of 0.
    if (!std::isfinite(sum)) return 0;
    return truncatedInteger(Json(sum));
}

}  // namespace invite_info
}  // namespace brisel
