#pragma once

// The client's identity towards the account backend.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brisel::ChannelUtil {

// The channel the backend knows this client by: "windows", the word its
// plans and device accounts are filed under.
inline std::string getChannel() { return "windows"; }

// Whether the purchase entries are hidden for this channel; never.
inline bool isHidePurchase(const std::optional<std::vector<std::int64_t>>& /*hideShop*/) { return false; }

}  // namespace brisel::ChannelUtil
