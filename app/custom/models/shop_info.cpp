/*
 * Derives what the storefront shows from a plan: its parameters, cleaned name, gift note, and
 * prices as numbers or texts. displayName and extraInfo start from the same cleaned name and split
 * it at the gift sign, one taking the part before it and the other the rest. Bad input yields an
 * empty optional, 0 or an empty text instead of an exception, so one odd plan does not stop the
 * others from being shown.
 */
#include "app/custom/models/shop_info.h"

#include "app/common/bounded_json.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace brisel {
namespace {

// Cuts toward zero into the 64-bit range (NaN as 0).
std::int64_t truncated(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Checked before the cast, which is undefined for a double outside the 64-bit range; the limit
    // sits a little below 2^63.
    if (value >= 9.2e18) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value <= -9.2e18) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

// `what` must not be empty: an empty text is found at the same place again and again, and the loop
// would not end. The search resumes where the cut was made, so a match formed by joining the two
// sides there is removed as well.
void removeAll(std::string& text, const std::string& what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

// The name up to and including the split at a single ":".
std::string cleanedName(const ShopInfo& shop) {
    std::string name = shop.name.value_or("");
    // Blanks go first, so that digits after a leading blank still count as leading. "12 月卡:VIP
    // 送5天" becomes "12月卡:VIP送5天", then "月卡:VIP送5天", then "VIP送5天".
    removeAll(name, " ");
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') {
        ++digits;
    }
    name.erase(0, digits);
    const std::size_t colon = name.find(':');
    // With two or more colons there is no clear split, so the name is kept whole.
    if (colon != std::string::npos && name.find(':', colon + 1) == std::string::npos) {
        name = name.substr(colon + 1);
    }
    return name;
}

const std::string kGift = "送";

}  // namespace

std::int64_t LooseInteger::looseInteger(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) {
        // The unsigned form is tested before is_number_integer, which is true for unsigned values
        // too; in the other order a value above the signed maximum would wrap instead of being
        // held at the maximum.
        if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                       ? std::numeric_limits<std::int64_t>::max()
                       : static_cast<std::int64_t>(number);
        }
        if (value.is_number_integer()) {
            return value.get<std::int64_t>();
        }
        return truncated(value.get<double>());
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        // Only a whole integer counts ("30", "-2", " 7 "); "7.5" spells none.
        std::size_t begin = text.find_first_not_of(" \t\r\n");
        std::size_t end = text.find_last_not_of(" \t\r\n");
        if (begin == std::string::npos) {
            return 0;
        }
        const std::string trimmed = text.substr(begin, end - begin + 1);
        // strtoll reports overflow only through errno and does not clear it on success, so an old
        // ERANGE would make a good number read as 0.
        errno = 0;
        char* stop = nullptr;
        const long long number = std::strtoll(trimmed.c_str(), &stop, 10);
        if (stop == trimmed.c_str() || *stop != '\0' || errno == ERANGE) {
            return 0;
        }
        return number;
    }
    return 0;
}

namespace shop_info {

std::optional<ShopInfoContent> parsedContent(const ShopInfo& shop) {
    if (!shop.content || shop.content->empty()) {
        return std::nullopt;
    }
    // Covers both a text that is no JSON and a field of the wrong type, since the parser and the
    // record reader report these by throwing.
    try {
        const Json json = parseBoundedJson<Json>(*shop.content);
        if (!json.is_object()) {
            return std::nullopt;
        }
        return ShopInfoContent::fromJson(json);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string displayName(const ShopInfo& shop) {
    // A plan of exactly 7 days is named by its tier alone, and its own name is not used. A plan
    // whose content cannot be read takes the ordinary path below.
    if (const auto content = parsedContent(shop); content && content->classExpire == 7) {
        if (content->classLevel == "1") return "普通周卡";
        if (content->classLevel == "2") return "VIP周卡";
        if (content->classLevel == "3") return "SVIP周卡";
        return "周卡";
    }
    std::string name = cleanedName(shop);
    // Cuts from the first gift sign to the end: "VIP送5天" shows as "VIP", and extraInfo returns "
    // 送5天".
    if (const std::size_t gift = name.find(kGift); gift != std::string::npos) {
        name.erase(gift);
    }
    return name;
}

std::string extraInfo(const ShopInfo& shop) {
    const std::string name = cleanedName(shop);
    const std::size_t gift = name.find(kGift);
    return gift == std::string::npos ? std::string() : " " + name.substr(gift);
}

std::optional<double> parseDecimal(const std::string& text) {
    const std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::nullopt;
    }
    const std::size_t end = text.find_last_not_of(" \t\r\n");
    std::string_view trimmed(text.data() + begin, end - begin + 1);
    // from_chars does not accept a leading plus sign, so "+5" would otherwise be refused.
    if (trimmed.front() == '+') {
        trimmed.remove_prefix(1);
    }
    // Digits, points, a sign and an exponent only: no "inf", "nan" or
    // hexadecimal. Read without the locale.
    for (const char c : trimmed) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) {
            return std::nullopt;
        }
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // Partly read text is refused: "1.2.3" stops at the second point and gives none. A number too
    // large for a double, such as "1e999", gives none as well.
    if (error != std::errc() || stop != trimmed.data() + trimmed.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

double priceValue(const std::optional<std::string>& price) {
    // Unreadable text and an absent price both end as 0, so a caller cannot tell them from a price
    // of zero.
    return parseDecimal(price.value_or("0")).value_or(0);
}

std::string formatAmount(double amount) {
    // The largest finite double has 309 digits before the point; with a sign, the point and two
    // decimals that is 313 characters, so to_chars cannot run out of room and its error code needs
    // no check.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, amount, std::chars_format::fixed, 2);
    return std::string(text, result.ptr);
}

std::string classOfTab(int tab) {
    switch (tab) {
        case 1:
            return "2";
        case 2:
            return "3";
        default:
            return "1";
    }
}

}  // namespace shop_info
}  // namespace brisel
