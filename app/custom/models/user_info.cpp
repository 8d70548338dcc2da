/*
 * Turns the account record into the membership and traffic texts the client shows. The expiry
 * functions share one parsed date and take the current time from the caller, so their results
 * depend on nothing but their arguments. Missing data reads as the lesser state: no date means
 * expired, and no traffic figures mean no traffic.
 */
#include "app/custom/models/user_info.h"

#include <cmath>
#include <cstdio>

namespace brisel::user_info {

std::optional<DateTime> expiry(const UserInfo& info) {
    if (!info.classExpire || info.classExpire->empty()) {
        return std::nullopt;
    }
    return DateTime::tryParse(*info.classExpire);
}

bool isExpired(const UserInfo& info, const DateTime& now) {
    const auto end = expiry(info);
    // The end moment itself still counts as valid; expiry begins just after it.
    return !end || now.instant() > end->instant();
}

bool hasTraffic(const UserInfo& info) {
    // A total of 0 means there is no allowance, whatever the used figure says.
    if (!info.trafficInfo || info.trafficInfo->total == 0) {
        return false;
    }
    return info.trafficInfo->used < info.trafficInfo->total;
}

std::string formattedRemainingTraffic(const UserInfo& info) {
    const std::int64_t total = info.trafficInfo ? info.trafficInfo->total : 0;
    const std::int64_t used = info.trafficInfo ? info.trafficInfo->used : 0;
    // Wide enough for any pair of 64-bit figures.
    const long double left = static_cast<long double>(total) - static_cast<long double>(used);
    // Use beyond the allowance shows as "0GB", not as a negative amount.
    if (left <= 0) {
        return formatTraffic(0);
    }
    // The difference can exceed the 64-bit range when `used` is negative, so it is capped before
    // the cast.
    return formatTraffic(left >= 9.2e18L ? INT64_MAX : static_cast<std::int64_t>(left));
}

std::string formatTraffic(std::int64_t bytes) {
    if (bytes <= 0) {
        return "0GB";
    }
    if (bytes < 1024) {
        return std::to_string(bytes) + "B";
    }
    struct Unit {
        double size;
        const char* name;
    };
    static constexpr Unit units[] = {
        {1024.0, "KB"}, {1048576.0, "MB"}, {1073741824.0, "GB"}, {1099511627776.0, "TB"}};
    const Unit* unit = &units[3];
    for (const Unit& candidate : units) {
        // Takes the first unit in which the figure stays below 1024: 1536 bytes is under 1048576,
        // so KB is chosen and the text is "1.5KB". Figures too large for every unit keep the TB
        // set before the loop.
        if (static_cast<double>(bytes) < candidate.size * 1024.0) {
            unit = &candidate;
            break;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f%s", static_cast<double>(bytes) / unit->size, unit->name);
    return text;
}

std::string formattedExpireTime(const UserInfo& info, const DateTime& now) {
    const auto end = expiry(info);
    if (!end) {
        return "已过期";
    }
    const std::int64_t remaining = end->microsecondsSinceEpoch() - now.microsecondsSinceEpoch();
    if (remaining < 0) {
        return "已过期";
    }
    // Only the largest whole unit is shown and the rest is cut: 47 hours left gives "1天", 90
    // minutes gives "1小时", and less than a minute gives "0分钟".
    if (const std::int64_t days = remaining / 86'400'000'000LL; days > 0) {
        return std::to_string(days) + "天";
    }
    if (const std::int64_t hours = remaining / 3'600'000'000LL; hours > 0) {
        return std::to_string(hours) + "小时";
    }
    return std::to_string(remaining / 60'000'000LL) + "分钟";
}

std::string levelName(const UserInfo& info) {
    switch (info.classLevel) {
        case 0:
            return "会员未开通";
        case 1:
            return "VIP";
        case 2:
            return "高级VIP";
        // Takes level 3 and also any value outside the known levels, negative ones included.
        default:
            return "超级VIP";
    }
}

std::string levelMark(const UserInfo& info) {
    switch (info.classLevel) {
        case 1:
            return "VIP";
        case 2:
            return "SVIP";
        default:
            return "SSVIP";
    }
}

}  // namespace brisel::user_info
