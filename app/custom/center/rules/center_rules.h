#pragma once

// The pure rules of the home extras, the personal page and the shop: the
// search address, the daily notice, the update prompt, exact price
// rounding, the personal page's header and plan card, and the shop's price
// texts.

#include "app/custom/models/config_info.h"
#include "app/custom/models/public_info.h"
#include "app/custom/models/user_info.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace brisel::center {

// The web search engine's query prefix; the encoded text is appended.
inline constexpr const char* kSearchPrefix = "https://www.google.com/search?q=";

// The search address of a query: none for an empty (after trimming) text;
// otherwise the prefix and the text form-encoded (UTF-8 percent-encoding,
// spaces as "+").
std::optional<QUrl> searchUrl(const QString& text);
QString formEncode(const QString& text);

// The web address of the client configuration's navigation entry described
// as `desc` (the first such entry): none without one, or when its link is no
// http or https address.
std::optional<QUrl> navLink(const std::optional<ConfigInfo>& config, const QString& desc);

// Whether the daily notice is due: not when `lastShownMs` is positive and
// falls on the same local calendar day as `now`.
bool noticeDue(std::int64_t lastShownMs, const QDateTime& now);

// The build number as an integer, 0 when it does not parse.
std::int64_t buildNumberOf(const QString& buildNumber);
// Whether the release is newer than this build: its version positive and
// above the build number.
bool updateAvailable(const std::optional<PublicInfo>& info, const QString& buildNumber);
QString updateText(const std::optional<PublicInfo>& info);
// The release's download address when it may be opened (https only).
std::optional<QUrl> downloadTarget(const std::optional<PublicInfo>& info);

// A decimal text as the backend sends it: parsed in the C locale, none when
// it does not parse as a finite number.
std::optional<double> parseDecimal(const QString& text);
// `value` with exactly `decimals` decimals, rounded half away from zero on
// the exact value of the double (no binary tie goes to even).
QString fixedHalfAway(double value, int decimals);

// "4.3元/天"; empty when the price or the length is not above zero.
QString perDayText(const std::optional<std::string>& price, std::int64_t days);
// "¥" and the amount with two decimals (nothing or unreadable: 0).
QString currencyText(const std::optional<QString>& amount);

// What the personal page's header shows.
struct PersonalHeader {
    bool olive = false;  // the guest colour, else the brand yellow
    bool loggedOutAvatar = true;
    QString kind;  // "游客账号", "邮箱账号" or empty
    QString name;
    QString pill;          // empty: no pill
    bool pillDim = false;  // half opacity
    friend bool operator==(const PersonalHeader&, const PersonalHeader&) = default;
};
// What its plan card shows.
struct PlanCard {
    bool member = false;
    QString title;
    QString watermark;  // empty: none
    QString renewText;
    QString remaining;  // the remaining time, or "已过期"
    friend bool operator==(const PlanCard&, const PlanCard&) = default;
};
PersonalHeader personalHeader(bool isGuest, std::int64_t guestUserId, const std::optional<UserInfo>& info);
PlanCard planCard(const std::optional<UserInfo>& info);

}  // namespace brisel::center
