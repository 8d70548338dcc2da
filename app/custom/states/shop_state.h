#pragma once

// The storefront's state: the plans with the chosen tab, plan, payment
// method and coupon, or the text of a failed load.

#include "app/custom/models/shop_info.h"
#include "app/state/json_variant.h"

#include <QVariant>

#include <optional>
#include <string>
#include <variant>

namespace brisel {

struct ShopLoaded {
    ShopInfos shopInfos;  // its list sorted by price, cheapest first
    int selectedTab = 0;  // 0 to 2
    std::optional<ShopInfo> selectedShop;
    std::string paymentMethod = "alipay";    // "alipay" or "wechat"
    std::string appliedCoupon;               // empty: no coupon applied
    std::optional<std::string> finalAmount;  // two decimals, with a coupon only
    friend bool operator==(const ShopLoaded&, const ShopLoaded&) = default;
};

struct ShopError {
    std::string message;
    friend bool operator==(const ShopError&, const ShopError&) = default;
};

using ShopState = std::variant<ShopLoaded, ShopError>;

// What views read: {"kind": "loaded", "plans", "selectedTab",
// "selectedShop", "paymentMethod", "appliedCoupon", "finalAmount",
// "tabPlans"} with each plan's "displayName" and "extraInfo", or
// {"kind": "error", "message"}.
QVariant shopStateVariant(const ShopState& state);

template <>
struct VariantOf<ShopState> {
    static QVariant make(const ShopState& state) { return shopStateVariant(state); }
};

}  // namespace brisel
