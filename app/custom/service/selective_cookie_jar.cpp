/*
 * Holds the session cookies in memory and mirrors them, sealed, in the preferences. init() fills
 * held_ from the store, saveFromResponse() merges cookies from a reply and writes them back, and
 * loadForRequest() and getLocalCookies() read memory alone. Each slot of held_ belongs to the name
 * at the same index of kNames, and the order of the output follows from that. Saving and sending
 * both pass a route test and an origin test first.
 */
#include "app/custom/service/selective_cookie_jar.h"

#include "app/common/common_print.h"
#include "app/custom/service/set_cookie.h"

namespace brisel {
namespace {

// The position is also the slot in held_; -1 means the name is not a session cookie.
int indexOf(const std::string& name) {
    for (std::size_t i = 0; i < SelectiveCookieJar::kNames.size(); ++i) {
        if (name == SelectiveCookieJar::kNames[i]) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Matches anywhere in the address, the query included; the routes are not anchored to the start of
// the path.
bool containsAny(const QString& url, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (url.contains(QLatin1String(part))) {
            return true;
        }
    }
    return false;
}

int defaultPort(const QUrl& url) { return url.port(url.scheme() == QLatin1String("https") ? 443 : 80); }

}  // namespace

SelectiveCookieJar::SelectiveCookieJar(Preferences& preferences, DataProtection& protection)
    : preferences_(preferences), protection_(protection) {}

bool SelectiveCookieJar::shouldSave(const QString& url) {
    return containsAny(
        url, {"/v1/login", "/auth/no_register", "/auth/edit_info", "/user/password", "/password/reset"});
}

// Separate from the save list: "/user/password" is on both, while "/v1/login" only saves, so a
// sign-in request carries no old session. "/user/api" also covers "/user/apicheckin".
bool SelectiveCookieJar::shouldLoad(const QString& url) {
    return containsAny(url, {"/v1/link", "/v1/userinfo", "/v1/online", "/user/apicheckin", "/user/api",
                             "/user/password", "/user/shop", "/user/coupon_check", "/user/payment/purchase",
                             "/payment/status", "/user/invite", "/api/v2/public"});
}

bool SelectiveCookieJar::sameOrigin(const QUrl& url, const QUrl& baseUrl) {
    // An empty base URL, as before discovery has succeeded, matches nothing, so no cookie is taken
    // or sent then.
    if (!url.isValid() || !baseUrl.isValid() || baseUrl.host().isEmpty()) {
        return false;
    }
    return url.scheme().compare(baseUrl.scheme(), Qt::CaseInsensitive) == 0 &&
           url.host().compare(baseUrl.host(), Qt::CaseInsensitive) == 0 &&
           defaultPort(url) == defaultPort(baseUrl);
}

OrderedMap<std::string, std::string> SelectiveCookieJar::parseSetCookie(const QList<QByteArray>& values) {
    // Collected by index first, so that the result comes out in the order of kNames whatever order
    // the headers had.
    std::array<std::optional<std::string>, 5> found{};
    for (auto& cookie : set_cookie::parseAll(values)) {
        const int index = indexOf(cookie.name);
        if (index >= 0) {
            found[static_cast<std::size_t>(index)] = std::move(cookie.value);
        }
    }
    OrderedMap<std::string, std::string> out;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (found[i]) {
            out.set(kNames[i], *found[i]);
        }
    }
    return out;
}

std::string SelectiveCookieJar::seal(const std::string& value) {
    // An empty value is stored without the marker; init() later skips it, so it reads back as
    // absent.
    if (value.empty()) {
        return {};
    }
    const Bytes sealed = protection_.protect(Bytes(value.begin(), value.end()));
    return std::string(kSealedMarker) + base64UrlEncode(sealed);
}

std::optional<std::string> SelectiveCookieJar::open(const std::string& stored) {
    // rfind from position 0 tests for the prefix only, without searching the rest of the text.
    if (stored.rfind(kSealedMarker, 0) != 0) {
        return stored;  // the older plain form
    }
    const auto sealed =
        base64UrlDecode(std::string_view(stored).substr(std::string_view(kSealedMarker).size()));
    if (!sealed) {
        return std::nullopt;
    }
    const auto plain = protection_.unprotect(*sealed);
    if (!plain) {
        return std::nullopt;
    }
    return std::string(plain->begin(), plain->end());
}

// Entries that are missing, not text, empty or impossible to open are passed over and stay in the
// store as they are.
void SelectiveCookieJar::init() {
    bool plainFound = false;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        const auto stored = preferences_.get(preferenceKey(kNames[i]));
        if (!stored || !stored->is_string()) {
            continue;
        }
        const std::string text = stored->get<std::string>();
        const auto value = open(text);
        if (value && !value->empty()) {
            held_[i] = *value;
            plainFound = plainFound || text.rfind(kSealedMarker, 0) != 0;
        }
    }
    // One plain value is enough to write all held cookies again. A failure is only logged, since
    // the values are already in memory and usable for this run.
    if (plainFound) {
        try {
            persist();
        } catch (const std::exception& error) {
            commonPrint().log(
                QStringLiteral("the session cannot be sealed again: ") + QString::fromUtf8(error.what()),
                LogLevel::warning);
        }
    }
}

// Slot 0 is "uid", the first entry of kNames; reordering that array would change what counts as
// signed in.
bool SelectiveCookieJar::isLogin() const { return held_[0] && !held_[0]->empty(); }

void SelectiveCookieJar::saveFromResponse(const QUrl& url, const QList<QByteArray>& setCookieValues,
                                          const QString& baseUrl) {
    const QString text = url.toString(QUrl::FullyEncoded);
    if (setCookieValues.isEmpty() || !shouldSave(text) || !sameOrigin(url, QUrl(baseUrl))) {
        return;
    }
    const auto parsed = parseSetCookie(setCookieValues);
    // Without a known cookie in the reply, the held session and the store stay untouched.
    if (parsed.empty()) {
        return;
    }
    // Merges into the held cookies: a name the reply leaves out keeps its value, while an empty
    // value overwrites. An empty "uid" therefore ends the signed-in state. indexOf cannot give -1
    // here, because parseSetCookie returns known names only.
    for (const auto& [name, value] : parsed) {
        held_[static_cast<std::size_t>(indexOf(name))] = value;
    }
    persist();
}

QString SelectiveCookieJar::loadForRequest(const QUrl& url, const QString& baseUrl) const {
    if (!shouldLoad(url.toString(QUrl::FullyEncoded)) || !sameOrigin(url, QUrl(baseUrl))) {
        return {};
    }
    QStringList pairs;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (held_[i] && !held_[i]->empty()) {
            pairs.push_back(QLatin1String(kNames[i]) + QLatin1Char('=') + QString::fromStdString(*held_[i]));
        }
    }
    return pairs.join(QStringLiteral("; "));
}

void SelectiveCookieJar::deleteAll() {
    // Memory goes first, so the user is signed out for this run even if the store fails below.
    held_ = {};
    for (const char* name : kNames) {
        // Caught per name, so that one failure does not keep the remaining cookies from being
        // removed.
        try {
            preferences_.remove(preferenceKey(name));
        } catch (const std::exception& error) {
            commonPrint().log(QStringLiteral("a stored session cookie cannot be removed: ") +
                                  QString::fromUtf8(error.what()),
                              LogLevel::warning);
        }
    }
}

OrderedMap<std::string, std::string> SelectiveCookieJar::getLocalCookies() const {
    OrderedMap<std::string, std::string> out;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (held_[i] && !held_[i]->empty()) {
            out.set(kNames[i], *held_[i]);
        }
    }
    return out;
}

void SelectiveCookieJar::persist() {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // A name that is not held is skipped, not removed: its stored entry, if there is one,
        // stays.
        if (!held_[i]) {
            continue;
        }
        std::string stored;
        try {
            stored = seal(*held_[i]);
        } catch (const std::exception& error) {
            // Never in clear: without a key the session lasts this run only.
            commonPrint().log(QStringLiteral("a session cookie cannot be sealed and is not stored: ") +
                                  QString::fromUtf8(error.what()),
                              LogLevel::warning);
            // Removes the earlier stored value too, which would otherwise come back at the next
            // start in place of the current one.
            preferences_.remove(preferenceKey(kNames[i]));
            continue;
        }
        preferences_.set(preferenceKey(kNames[i]), stored);
    }
}

}  // namespace brisel
