#pragma once

// The storefront's plans: the shop route's reply (ShopInfos), one plan
// (ShopInfo) and a plan's parameters (ShopInfoContent, carried inside the
// plan as a JSON object written as text). Reading is strict: an integer
// field takes a JSON number (cut toward zero) or null, a text field a JSON
// string or null; anything else fails the whole reading. The content's
// numbers are read loosely (`LooseInteger`), since the backend writes them
// as numbers or as texts.
//
// The derived values the storefront shows (the parsed content, the cleaned
// name, the gift part of the name, prices as numbers and amounts as texts)
// are the free functions below.

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel {

// An integer as it is, a text as the integer it spells (0 when it spells
// none), any other number cut toward zero, anything else (null, a list, an
// object, a boolean) 0.
struct LooseInteger {
    template <class T>
    std::int64_t read(const Json& value, const char*) const {
        return looseInteger(value);
    }
    template <class T>
    Json write(std::int64_t value) const {
        return value;
    }
    static std::int64_t looseInteger(const Json& value);
};
inline constexpr LooseInteger looseInteger{};

class ShopInfoContent {
  public:
    std::int64_t bandwidth = 0;
    std::int64_t expire = 0;
    std::string classLevel = "0";  // the plan's tier: "1", "2" or "3"
    std::int64_t classExpire = 0;  // the plan's length in days
    std::optional<std::string> speedLimit;
    std::optional<std::string> connector;
    std::optional<std::string> contentExtra;

    BRISEL_JSON_RECORD(ShopInfoContent, (bandwidth, "bandwidth", looseInteger),
                       (expire, "expire", looseInteger), (classLevel, "class"),
                       (classExpire, "class_expire", looseInteger), (speedLimit, "speedlimit"),
                       (connector, "connector"), (contentExtra, "content_extra"))
};

class ShopInfo {
  public:
    std::int64_t id = 0;
    std::optional<std::string> name;
    std::optional<std::string> price;  // a decimal number written as text
    std::int64_t type = 0;
    std::int64_t autoRenew = 0;
    std::optional<std::string> content;  // a JSON object written as text

    BRISEL_JSON_RECORD(ShopInfo, (id, "id"), (name, "name"), (price, "price"), (type, "type"),
                       (autoRenew, "auto_renew"), (content, "content"))
};

class ShopInfos {
  public:
    std::int64_t ret = 0;
    std::optional<std::vector<ShopInfo>> list;

    BRISEL_JSON_RECORD(ShopInfos, (ret, "ret"), (list, "list"))
};

namespace shop_info {

// The plan's parameters; none when the content is absent, empty, not JSON,
// not an object, or has a field of the wrong type.
std::optional<ShopInfoContent> parsedContent(const ShopInfo& shop);
// The name cleaned for display: blanks removed, a leading run of digits
// removed, the part after a single ":", the part before "送"; a 7-day plan
// is instead the weekly pass of its tier.
std::string displayName(const ShopInfo& shop);
// The gift part of the name: a blank and the text from "送" on, or empty.
std::string extraInfo(const ShopInfo& shop);

// A decimal number written as text; none when it is not one.
std::optional<double> parseDecimal(const std::string& text);
// A price as a number: absent reads as "0", unreadable text as 0.
double priceValue(const std::optional<std::string>& price);
// An amount with exactly two decimals ("12.50").
std::string formatAmount(double amount);
// The tier a tab lists: 0 "1", 1 "2", 2 "3", any other tab "1".
std::string classOfTab(int tab);

}  // namespace shop_info

}  // namespace brisel
