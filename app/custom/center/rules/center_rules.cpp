/*
 * Turns raw backend values, stored numbers and typed text into what the home extras, personal page
 * and shop can show or open. The functions keep no state and report bad input in their results: no
 * URL, an empty string or a zero amount. URL rules parse strictly and then check scheme and host.
 * Price texts run from parseDecimal() to fixedHalfAway(), which rounds on decimal digits rather
 * than in binary arithmetic. The header and plan card builders fill plain structs from optional
 * user info, so a missing user still gives a complete card.
 */
#include "app/custom/center/rules/center_rules.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace brisel::center {

namespace {

// A missing value and an empty one both come out as an empty string, so callers need just one
// isEmpty() test.
QString text(const std::optional<std::string>& value) { return QString::fromStdString(value.value_or("")); }

// The newest release the public information names; none when it names none.
const ReleaseInfo* newestRelease(const std::optional<PublicInfo>& info) {
    return info && info->release ? &*info->release : nullptr;
}

}  // namespace

QString formEncode(const QString& text) {
    // The star stays as it is and the tilde is forced into percent form, which differs from Qt's
    // defaults. A typed plus is already %2B by the time %20 is replaced, so a plus in the result
    // can only mean a space: "a b+c~" gives "a+b%2Bc%7E".
    QByteArray encoded = QUrl::toPercentEncoding(text, QByteArrayLiteral("*"), QByteArrayLiteral("~"));
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

std::optional<QUrl> searchUrl(const QString& text) {
    const QString query = text.trimmed();
    if (query.isEmpty()) return std::nullopt;
    return QUrl(QString::fromLatin1(kSearchPrefix) + formEncode(query), QUrl::StrictMode);
}

std::optional<QUrl> navLink(const std::optional<ConfigInfo>& config, const QString& desc) {
    if (!config || !config->nav) return std::nullopt;
    const std::string wanted = desc.toStdString();
    for (const NavInfo& entry : *config->nav) {
        // An entry without a description compares as an empty string. The first match decides: if
        // its link is refused below, later entries with the same description are not tried.
        if (entry.desc.value_or(std::string()) != wanted) continue;
        const QUrl url(text(entry.link).trimmed(), QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return std::nullopt;
        return url;
    }
    return std::nullopt;
}

bool noticeDue(std::int64_t lastShownMs, const QDateTime& now) {
    // Zero and negative times count as never shown, so they must not reach the date comparison as
    // moments around 1970.
    if (lastShownMs <= 0) return true;
    const QDate last = QDateTime::fromMSecsSinceEpoch(lastShownMs).toLocalTime().date();
    // Calendar dates are compared, not elapsed time: shown at 23:59, the notice is due again at
    // 00:00. Testing for inequality also makes it due when the clock has been set back to an
    // earlier day.
    return last != now.toLocalTime().date();
}

std::int64_t buildNumberOf(const QString& buildNumber) {
    bool ok = false;
    const qlonglong value = buildNumber.trimmed().toLongLong(&ok, 10);
    return ok ? value : 0;
}

bool updateAvailable(const std::optional<PublicInfo>& info, const QString& buildNumber) {
    const ReleaseInfo* release = newestRelease(info);
    const std::int64_t remote = release ? release->version.value_or(0) : 0;
    // A build number that does not parse counts as 0, so any positive release version is then
    // offered. With release 12, build "11" gets the prompt and build "12" does not.
    return remote > 0 && buildNumberOf(buildNumber) < remote;
}

QString updateText(const std::optional<PublicInfo>& info) {
    const ReleaseInfo* release = newestRelease(info);
    if (release && release->changelog && !release->changelog->empty()) {
        return QString::fromStdString(*release->changelog);
    }
    return QStringLiteral("发现新版本，是否更新？");
}

std::optional<QUrl> downloadTarget(const std::optional<PublicInfo>& info) {
    const ReleaseInfo* release = newestRelease(info);
    if (!release || !release->download) return std::nullopt;
    const QUrl url(QString::fromStdString(*release->download), QUrl::StrictMode);
    // Stricter than navLink(): plain http is refused here as well.
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty()) {
        return std::nullopt;
    }
    return url;
}

std::optional<double> parseDecimal(const QString& text) {
    const QByteArray bytes = text.trimmed().toLatin1();
    if (bytes.isEmpty()) return std::nullopt;
    // strtod reads the C locale's form here: the program never changes
    // LC_NUMERIC away from "C".
    const std::string s = bytes.toStdString();
    char* end = nullptr;
    const double value = std::strtod(s.c_str(), &end);
    // The whole text must be consumed, so "12.5x" is refused even though strtod would return 12.5.
    // The finite test drops "nan", "inf" and overflowing input such as "1e999".
    if (end != s.c_str() + s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

QString fixedHalfAway(double value, int decimals) {
    if (!std::isfinite(value)) value = 0;
    // The exact decimal expansion of the double, far enough to see every
    // digit that decides the rounding (a double has at most 1074 of them).
    char buffer[1600];
    // The largest double has 309 whole digits, so with the point, 1100 decimals and the terminator
    // at most 1411 bytes are written. The sign is left off here and restored at the end.
    std::snprintf(buffer, sizeof buffer, "%.1100f", std::fabs(value));
    std::string digits(buffer);
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1);
    // The first dropped digit alone decides, because the digits are exact. 0.125 with two decimals
    // drops a 5 and becomes 0.13, while 1.005 is stored slightly below that value, drops a 4 and
    // stays 1.00. `decimals` must lie between 0 and 1099 for this index to hit a digit.
    const bool roundUp = fraction[static_cast<std::size_t>(decimals)] >= '5';
    std::string kept = whole + fraction.substr(0, static_cast<std::size_t>(decimals));
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0) {
            if (kept[static_cast<std::size_t>(i)] == '9') {
                kept[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++kept[static_cast<std::size_t>(i)];
                break;
            }
        }
        // Every digit was a 9, so the carry needs a new leading digit: 9.96 with one decimal keeps
        // "99", turns to "00", then "100", and is split into "10.0".
        if (i < 0) kept.insert(kept.begin(), '1');
    }
    const std::size_t wholeLength = kept.size() - static_cast<std::size_t>(decimals);
    std::string out = kept.substr(0, wholeLength);
    if (decimals > 0) {
        out.push_back('.');
        out.append(kept, wholeLength, std::string::npos);
    }
    // A negative value that rounds to nothing loses its sign, so -0.004 with two decimals reads
    // "0.00" and not "-0.00".
    bool zero = true;
    for (char c : out) {
        if (c != '0' && c != '.') zero = false;
    }
    if (value < 0 && !zero) out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

QString perDayText(const std::optional<std::string>& price, std::int64_t days) {
    const std::optional<double> p = price ? parseDecimal(QString::fromStdString(*price)) : std::nullopt;
    if (!p || *p <= 0 || days <= 0) return {};
    const double perDay = *p / static_cast<double>(days);
    // A tiny price divided by many days can underflow to zero, which is treated like no price.
    // Normally "30" over 7 days is 4.2857 and gives "4.3元/天".
    if (!(perDay > 0)) return {};
    return fixedHalfAway(perDay, 1) + QStringLiteral("元/天");
}

QString currencyText(const std::optional<QString>& amount) {
    const std::optional<double> value = amount ? parseDecimal(*amount) : std::nullopt;
    return QStringLiteral("¥") + fixedHalfAway(value.value_or(0), 2);
}

PersonalHeader personalHeader(bool isGuest, std::int64_t guestUserId, const std::optional<UserInfo>& info) {
    PersonalHeader h;
    h.olive = isGuest;
    // This comes before the guest branch: without user info even a guest gets the logged-out name
    // and no pill, and differs from others only by colour and kind.
    if (!info) {
        h.loggedOutAvatar = true;
        h.kind = isGuest ? QStringLiteral("游客账号") : QString();
        h.name = QStringLiteral("未登录账号");
        return h;
    }
    if (isGuest) {
        h.loggedOutAvatar = true;
        h.kind = QStringLiteral("游客账号");
        h.name = QStringLiteral("ID:") + QString::number(guestUserId);
        h.pill = QStringLiteral("登录");
        return h;
    }
    h.loggedOutAvatar = false;
    h.kind = QStringLiteral("邮箱账号");
    // The name falls back from trueName to username to a fixed text, and an empty string is passed
    // over just like a missing one.
    if (!text(info->trueName).isEmpty()) {
        h.name = text(info->trueName);
    } else if (!text(info->username).isEmpty()) {
        h.name = text(info->username);
    } else {
        h.name = QStringLiteral("未登录账号");
    }
    h.pill = QStringLiteral("退出登录");
    h.pillDim = true;
    return h;
}

PlanCard planCard(const std::optional<UserInfo>& info) {
    PlanCard card;
    // Missing info counts as level 0. A level above zero therefore proves that `info` is present,
    // which the dereferences in the member branch rely on.
    const std::int64_t level = info ? info->classLevel : 0;
    card.member = level > 0;
    if (level <= 0) {
        card.title = QStringLiteral("会员未开通");
    } else {
        card.title = QString::fromStdString(user_info::levelName(*info));
        card.watermark = QString::fromStdString(user_info::levelMark(*info));
    }
    card.renewText = card.member ? QStringLiteral("续费") : QStringLiteral("去开通");
    card.remaining =
        info ? QString::fromStdString(user_info::formattedExpireTime(*info)) : QStringLiteral("已过期");
    return card;
}

}  // namespace brisel::center
