#pragma once

// The account backend's description of a user: the user-info route's `data`
// object, also the `data` part of the login, password-reset and device-login
// replies. Missing keys and nulls read as the field's default; a value of the
// wrong JSON type fails the whole reading; integers take any JSON number,
// cut toward zero.
//
// The derived values the account screens show (time left, traffic left,
// level names) are free functions below; the ones that depend on the time
// take the current time, so callers and tests choose the clock.

#include "app/models/date_time.h"
#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <string>

namespace brisel {

class TrafficInfo {
  public:
    std::int64_t total = 0;  // the plan's allowance in bytes
    std::int64_t used = 0;   // bytes used

    BRISEL_JSON_RECORD(TrafficInfo, (total), (used))
};

class UserInfo {
  public:
    std::optional<std::int64_t> userId;  // a device login counts an id above 0 as success
    std::optional<std::string> username;
    std::optional<std::string> trueName;  // shown in preference to `username`
    std::optional<TrafficInfo> trafficInfo;
    std::optional<std::int64_t> usedTraffic;      // the backend's "u", as received
    std::optional<std::int64_t> downloadTraffic;  // the backend's "d", as received
    std::optional<std::string> lastCheckin;
    std::optional<std::string> regDate;
    std::optional<std::int64_t> nodeSpeedLimit;
    std::optional<std::int64_t> nodeConnector;
    std::int64_t classLevel = 0;             // 0: no membership, 1 and up: a paid level
    std::optional<std::string> classExpire;  // the plan's expiry, a date-time text
    std::optional<std::string> balance;
    std::optional<std::string> defaultProxy;  // the proxy group the client is to use
    std::optional<std::string> pcSub;         // the desktop subscription address (a secret)
    std::optional<Json> androidSub;           // carried as received
    std::optional<bool> isQlogin;             // a device account without an e-mail

    BRISEL_JSON_RECORD(UserInfo, (userId, "user_id"), (username, "username"), (trueName, "true_name"),
                       (trafficInfo, "traffic"), (usedTraffic, "u"), (downloadTraffic, "d"),
                       (lastCheckin, "last_checkin"), (regDate, "reg_date"),
                       (nodeSpeedLimit, "node_speedlimit"), (nodeConnector, "node_connector"),
                       (classLevel, "class"), (classExpire, "class_expire"), (balance, "balance"),
                       (defaultProxy, "defaultProxy"), (pcSub, "pc_sub"), (androidSub, "android_sub"),
                       (isQlogin, "is_qlogin"))
};

namespace user_info {

// The plan's expiry; none when absent, empty or not a date-time (ISO 8601, a
// text without a zone being local time).
std::optional<DateTime> expiry(const UserInfo& info);
// True when there is no readable expiry or `now` is strictly after it.
bool isExpired(const UserInfo& info, const DateTime& now = DateTime::now());
// False without an allowance; otherwise whether less than all of it is used.
bool hasTraffic(const UserInfo& info);
// The allowance left (never below 0) as formatTraffic gives it.
std::string formattedRemainingTraffic(const UserInfo& info);
// "0GB" for 0 or less, "1023B", then one decimal with KB, MB, GB or TB.
std::string formatTraffic(std::int64_t bytes);
// The time left: "<n>天", "<n>小时", "<n>分钟", or "已过期".
std::string formattedExpireTime(const UserInfo& info, const DateTime& now = DateTime::now());
// "会员未开通", "VIP", "高级VIP" or "超级VIP".
std::string levelName(const UserInfo& info);
// "VIP", "SVIP" or "SSVIP".
std::string levelMark(const UserInfo& info);

}  // namespace user_info

}  // namespace brisel
