#pragma once

// The invitation data: the user's code, the invitation link, the rewards per
// invited user and their sum. The backend's reply is loosely typed (codes as
// numbers, lists where objects belong, sums as texts), so it is first turned
// into a JSON object and normalised (`coerceInviteApiJson`); the records then
// read strictly: a number field takes a JSON number or null, a text field a
// string or null, `code` and `paybacks` objects.

#include "app/models/record.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brisel {

// The reply cannot be read as a JSON object at all.
class InviteFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class InviteCodeInfo {
  public:
    std::optional<std::string> code;

    BRISEL_JSON_RECORD(InviteCodeInfo, (code, "code"))
};

class InvitePaybackItem {
  public:
    std::optional<std::int64_t> id;
    std::optional<double> total;
    std::optional<std::int64_t> datetime;  // as the backend sends it

    BRISEL_JSON_RECORD(InvitePaybackItem, (id, "id"), (total, "total"), (datetime, "datetime"))
};

class InvitePaybacks {
  public:
    std::vector<InvitePaybackItem> data;  // empty when absent or null

    BRISEL_JSON_RECORD(InvitePaybacks, (data, "data"))
};

class InviteInfo {
  public:
    std::optional<InviteCodeInfo> code;
    double paybacksSum = 0;  // the reward earned, in yuan
    std::optional<InvitePaybacks> paybacks;
    std::optional<std::string> message;  // the invitation link

    BRISEL_JSON_RECORD(InviteInfo, (code, "code"), (paybacksSum, "paybacks_sum"), (paybacks, "paybacks"),
                       (message, "message"))

    // From the raw reply (a JSON object, or the reply's text): the object,
    // normalised, then read. Throws InviteFormatError, a JSON format error
    // or RecordReadError.
    static InviteInfo fromApiData(const Json& data);
};

namespace invite_info {

// The reply as a JSON object: an object as it is; a text starting (after
// white space) with "<!" or "<html" fails with "invite response is html";
// another text is decoded as JSON and must give an object; anything else
// fails with "无法解析邀请响应: " and the type's name.
Json toInviteJsonMap(const Json& data);
// The loose forms of the reply made to fit the records (see the header).
Json coerceInviteApiJson(const Json& object);
// Keeps the objects of a list, with ids, dates and totals given as text
// read as numbers (null when they spell none).
Json coercePaybackItems(const Json& list);

// The number of rewarded invitations; 0 without paybacks.
std::int64_t inviteNum(const InviteInfo& info);
// The reward cut toward zero.
std::int64_t inviteMoneyInt(const InviteInfo& info);

}  // namespace invite_info

}  // namespace brisel
