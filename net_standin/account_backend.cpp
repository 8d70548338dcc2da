/*
 * Serves an account and shop API whose data starts from JSON fixtures and then lives in memory.
 * mount() binds the routes to dispatch(), which checks the method, parses the request into a Call,
 * takes mutex_, checks the session where the route asks for one and runs the handler. Handlers
 * that log a user in call startSession(), whose cookies sessionUser() checks on later requests. A
 * purchase() stores an order, paymentPage() marks it paid and credits the account, and
 * paymentStatus() reports it. faults_ supplies the clock and selects deviating replies.
 */
#include "net_standin/account_backend.h"

#include "net_standin/reply_cipher.h"

#include <openssl/sha.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace net_standin {

namespace {

using Clock = std::chrono::system_clock;

// Replies of these routes go through encrypted(), and so do the 200 bodies sessionRefused() builds
// for them; a handler and this list must agree.
const std::vector<std::string> kEncryptedRoutes = {
    "/v1/login",     "/v1/userinfo",      "/v1/online",          "/v1/link",
    "/v1/broadcast", "/auth/no_register", "/auth/sendEmailCode", "/password/reset"};
const std::vector<std::string> kCookieRoutes = {"/v1/login", "/auth/no_register", "/auth/edit_info",
                                                "/user/password", "/password/reset"};
// changePassword() clears cookies by this list, so it must name the ones startSession() sets.
const char* const kCookieNames[] = {"uid", "email", "key", "ip", "expire_in"};

struct RouteInfo {
    // The session flag below makes dispatch() require a live session and fill call.user, which
    // handlers such as purchase() then read without a check.
    const char* method;
    const char* path;
    bool session;
};

// Every route of the backend; the paths match exactly.
const RouteInfo kRoutes[] = {
    {"POST", "/v1/login", false},
    {"POST", "/auth/no_register", false},
    {"POST", "/auth/register", false},
    {"POST", "/auth/send", false},
    {"POST", "/auth/sendEmailCode", false},
    {"POST", "/password/reset", false},
    {"POST", "/user/password", true},
    {"POST", "/auth/edit_info", false},
    {"GET", "/v1/userinfo", true},
    {"GET", "/v1/link", true},
    {"GET", "/v1/online", true},
    {"GET", "/v1/broadcast", false},
    {"GET", "/v1/config", false},
    {"GET", "/v1/promotion", false},
    {"GET", "/user/shop", true},
    {"POST", "/user/coupon_check", true},
    {"POST", "/user/payment/purchase", true},
    {"POST", "/payment/status", true},
    {"GET", "/user/invite", true},
};

Reply htmlReply(unsigned status, const std::string& title, const std::string& body) {
    return Reply::text(status,
                       "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
                           "</title></head><body>" + body + "</body></html>",
                       "text/html; charset=utf-8");
}

// Turns + into a space and %XX into its byte: "a%2Bb+c" gives "a+b c". A percent sign without two
// hex digits after it stays as it is, so "100%" passes unchanged.
std::string formDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at & and at the first = before decoding, so an encoded %26 or %3D stays inside its name
// or value. "a=1&&b" gives a as "1" and b as empty; a repeated name keeps its last value.
std::map<std::string, std::string> formFields(std::string_view text) {
    std::map<std::string, std::string> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('&', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view pair = text.substr(at, end - at);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            out[formDecode(pair.substr(0, eq))] =
                eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1));
        }
        at = end + 1;
    }
    return out;
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char byte : digest) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// An IMF-fixdate, as cookies carry their expiry: "Mon, 21 Dec 2026 12:00:00 GMT".
std::string httpDate(Clock::time_point time) {
    const std::time_t seconds = Clock::to_time_t(time);
    std::tm utc{};
    // UTC, as the GMT suffix says, where dateText() uses local time. %a and %b give English names
    // in the C locale.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::strftime(text, sizeof(text), "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
}

std::string twoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f", value);
    return text;
}

// The number a text spells after everything but digits and points is gone.
std::optional<double> numberIn(const std::string& text) {
    // Lets "¥1,299.00" be read as 1299. A sign is dropped as well, so the result is never
    // negative.
    std::string digits;
    for (const char c : text) {
        if ((c >= '0' && c <= '9') || c == '.') digits += c;
    }
    if (digits.empty() || digits == ".") return std::nullopt;
    try {
        std::size_t used = 0;
        const double value = std::stod(digits, &used);
        // stod stops at a second point: "1.2.3" uses 3 of 5 characters and is refused. A number
        // too large for a double throws and gives no value either.
        if (used != digits.size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Needs a character before the @, a point after it and no point at the end. Semicolons and commas
// are refused; in the Set-Cookie header of startSession() they would split the address. The at > 0
// test also makes back() valid on the text.
bool looksLikeEmail(const std::string& text) {
    const auto at = text.find('@');
    return at != std::string::npos && at > 0 && text.find('.', at) != std::string::npos &&
           text.back() != '.' && text.find_first_of(" ;,\"\\") == std::string::npos;
}

long long integerOf(const Json& value, long long fallback = 0) {
    return value.is_number() ? value.get<long long>() : fallback;
}

// Brings form fields and JSON values to one type, so handlers compare plain text: 5 becomes "5",
// true becomes "true". A missing key and null both give an empty text.
std::string textOf(const Json& object, const char* key) {
    if (!object.is_object() || !object.contains(key)) return {};
    const Json& value = object[key];
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}

}  // namespace

const std::vector<std::string>& encryptedRoutes() { return kEncryptedRoutes; }
const std::vector<std::string>& cookieSettingRoutes() { return kCookieRoutes; }

// One request as the handlers see it: a form or JSON body as one object, and the query decoded. It
// refers to the request, so it must not outlive it.
struct AccountBackend::Call {
    const Request& request;
    std::string route;
    bool encrypted = false;
    Json body = Json::object();
    std::map<std::string, std::string> query;
    std::optional<long long> user;  // the session's account on a session route

    Call(const Request& r, std::string path) : request(r), route(std::move(path)) {
        encrypted =
            std::find(kEncryptedRoutes.begin(), kEncryptedRoutes.end(), route) != kEncryptedRoutes.end();
        query = formFields(request.query);
        const std::string type = request.header("content-type").value_or("");
        if (type.find("application/x-www-form-urlencoded") != std::string::npos) {
            for (const auto& [key, value] : formFields(request.body)) body[key] = value;
        } else if (!request.body.empty()) {
            // Unparsable text and JSON other than an object leave body empty, so handlers see
            // missing fields instead of an error.
            const Json parsed = parseRequestJson(request.body);
            if (parsed.is_object()) body = parsed;
        }
    }
    std::string text(const char* key) const { return textOf(body, key); }
};

// Keeps a reference to faults, which must outlive this object. The fixtures are loaded here once;
// loadAccounts() comes last because it copies from accountsFixture_.
AccountBackend::AccountBackend(const std::filesystem::path& dataDir, Places places, std::string replyKey,
                               Faults& faults)
    : places_(std::move(places)), replyKey_(std::move(replyKey)), faults_(faults) {
    accountsFixture_ = loadFixture(dataDir, "accounts.json", places_);
    shop_ = loadFixture(dataDir, "shop.json", places_);
    coupons_ = loadFixture(dataDir, "coupons.json", places_);
    invites_ = loadFixture(dataDir, "invites.json", places_);
    promotions_ = loadFixture(dataDir, "promotions.json", places_);
    config_ = loadFixture(dataDir, "config.json", places_);
    publicInfo_ = loadFixture(dataDir, "public.json", places_);
    loadAccounts();
}

// Builds the working accounts from the fixture. It takes no lock: the constructor runs before the
// object is shared, and reset() already holds mutex_. id, kind and traffic are required and throw
// when missing; the other fields have defaults.
void AccountBackend::loadAccounts() {
    accounts_.clear();
    const auto now = faults_.now();
    for (const Json& entry : accountsFixture_.at("accounts")) {
        Account account;
        account.id = entry.at("id").get<long long>();
        account.kind = entry.at("kind").get<std::string>();
        account.deviceId = entry.value("deviceId", "");
        account.email = entry.value("email", "");
        account.password = entry.value("password", "");
        account.username = entry.value("username", "");
        account.trueName = entry.value("trueName", "");
        account.classLevel = entry.value("class", 0);
        // Stored as days from now, so a fixture value of 30 gives an account with 30 days left on
        // whatever day the server runs.
        account.expire = now + std::chrono::hours(24) * entry.value("expireInDays", 0);
        account.trafficTotal = entry.at("traffic").value("total", 0LL);
        account.trafficUsed = entry.at("traffic").value("used", 0LL);
        account.upload = entry.value("u", 0LL);
        account.download = entry.value("d", 0LL);
        account.regDate = entry.value("regDate", "");
        account.lastCheckin = entry.value("lastCheckin", "");
        account.balance = entry.value("balance", "0.00");
        account.nodeSpeedlimit = entry.value("nodeSpeedlimit", 0LL);
        account.nodeConnector = entry.value("nodeConnector", 0LL);
        account.defaultProxy = entry.value("defaultProxy", "Proxy");
        account.subToken = entry.value("subToken", "");
        account.inviteCode = entry.value("inviteCode", "");
        account.inviteForm = entry.value("invite", "canonical");
        accounts_.push_back(std::move(account));
    }
}

// Returns accounts, sessions, codes and orders to their starting point. The counters restart too,
// so the first new account is 2001 again and the first order 100001. nextSession_ goes on
// counting, so a session key from before a reset is not issued a second time.
void AccountBackend::reset() {
    std::lock_guard lock(mutex_);
    loadAccounts();
    sessions_.clear();
    sentCodes_.clear();
    orders_.clear();
    receivedForms_ = Json::array();
    nextAccountId_ = 2001;
    nextOrder_ = 100001;
}

Json AccountBackend::receivedForms() const {
    std::lock_guard lock(mutex_);
    return receivedForms_;
}

// The handlers capture this, so the server must stop calling them before this object goes.
void AccountBackend::mount(HttpServer& server) {
    for (const auto& route : kRoutes) {
        const std::string path = route.path;
        // Registered for every method, so that dispatch() can answer a wrong one with 405 and the
        // Allow header.
        server.route("*", path, [this, path](const Request& request) { return dispatch(path, request); });
    }
    // These three bypass dispatch() and its session check; subscription() and paymentPage() take
    // mutex_ themselves.
    server.route("GET", "/api/v1/client/subscribe",
                 [this](const Request& request) { return subscription(request); });
    server.route("GET", "/auth/login", [this](const Request& request) { return loginPage(request); });
    server.route("*", "/pay/*", [this](const Request& request) { return paymentPage(request); });
}

void AccountBackend::setSubscriptionMaker(SubscriptionMaker maker) {
    std::lock_guard lock(mutex_);
    subscriptionMaker_ = std::move(maker);
}

void AccountBackend::expireSessions() {
    std::lock_guard lock(mutex_);
    // Sessions are marked, not erased; sessionUser() refuses a marked one like an unknown key.
    for (auto& [key, session] : sessions_) session.revoked = true;
}

// Takes the configured offset off a time of the faults_ clock before it goes to the client: with
// an offset of two hours, 14:00 becomes 12:00.
Clock::time_point AccountBackend::realTime(Clock::time_point plansTime) const {
    return plansTime - faults_.get().clockOffset;
}

std::string AccountBackend::dateText(Clock::time_point plansTime) const {
    const std::time_t seconds = Clock::to_time_t(realTime(plansTime));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[64];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Looks up the route, checks the method, then holds mutex_ for the whole handler, so handlers and
// lookups share accounts_, sessions_ and orders_ without locking themselves.
Reply AccountBackend::dispatch(const std::string& route, const Request& request) {
    const RouteInfo* info = nullptr;
    for (const auto& entry : kRoutes) {
        if (route == entry.path) info = &entry;
    }
    // info is set here because mount() passes just the paths of kRoutes.
    if (request.method != info->method) {
        return Reply::text(405, "method not allowed").withHeader("Allow", info->method);
    }
    Call call(request, route);
    std::lock_guard lock(mutex_);
    // Kept before the session check, so forms of refused requests are recorded too.
    if (request.header("content-type").value_or("").find("application/x-www-form-urlencoded") !=
        std::string::npos) {
        Json query = Json::object();
        for (const auto& [key, value] : call.query) query[key] = value;
        receivedForms_.push_back({{"route", route}, {"query", std::move(query)}, {"fields", call.body}});
        if (receivedForms_.size() > 64) receivedForms_.erase(receivedForms_.begin());
    }
    if (info->session) {
        call.user = sessionUser(request);
        if (!call.user) return sessionRefused(route);
    }
    if (route == "/v1/login") return login(call);
    if (route == "/auth/no_register") return deviceLogin(call);
    if (route == "/auth/register") return registration(call);
    if (route == "/auth/send") return sendCode(call);
    if (route == "/auth/sendEmailCode") return sendEmailCode(call);
    if (route == "/password/reset") return resetPassword(call);
    if (route == "/user/password") return changePassword(call);
    if (route == "/auth/edit_info") return bindEmail(call);
    if (route == "/v1/userinfo") return userInfo(call);
    if (route == "/v1/link") return link(call);
    if (route == "/v1/online") return online(call);
    if (route == "/v1/broadcast") return broadcast(call);
    if (route == "/v1/config") return config(call);
    if (route == "/v1/promotion") return promotion(call);
    if (route == "/user/shop") return shop(call);
    if (route == "/user/coupon_check") return couponCheck(call);
    if (route == "/user/payment/purchase") return purchase(call);
    if (route == "/payment/status") return paymentStatus(call);
    // What remains is /user/invite. A route added to kRoutes needs its own line above, or it would
    // be answered here.
    return invite(call);
}

// ---- replies --------------------------------------------------------------------------

Reply AccountBackend::encrypted(const Json& body) const {
    // The configured cipher mode picks how the reply deviates. The HTTP status stays 200 in each
    // case, so the client has to notice the damage from the text itself.
    const std::string cipher = faults_.get().cipher;
    const std::string text = body.dump();
    if (cipher == "plain-json") return Reply::json(200, text);
    std::string out;
    if (cipher == "not-base64") {
        // % and ! lie outside the base64 alphabet, so a strict decoder rejects the text before
        // decryption.
        out = "%%" + encryptReply(replyKey_, text).substr(2) + "!";
    } else if (cipher == "bad-utf8") {
        out = encryptReply(replyKey_, "{\"code\":200,\"msg\":\"\xff\xfe\"}");
    } else if (cipher == "not-json") {
        out = encryptReply(replyKey_, "<html><body>502 Bad Gateway</body></html>");
    } else if (cipher == "wrong-key") {
        // Picks a key that differs from replyKey_, even when that equals the first choice.
        out = encryptReply(replyKey_ == "WrongKey-00" ? "WrongKey-01" : "WrongKey-00", text);
    } else {
        out = encryptReply(replyKey_, text);
    }
    return Reply::text(200, out, "text/plain; charset=utf-8");
}

// Opens a session and returns the cookie headers for the caller to append. The stored expiry runs
// on the faults_ clock, since sessionUser() compares it with that; the cookies carry real time,
// for the client's own clock.
std::vector<std::pair<std::string, std::string>> AccountBackend::startSession(const Account& account) {
    const auto days = std::chrono::hours(24) * accountsFixture_.value("sessionDays", 7);
    const auto expires = faults_.now() + days;
    // The counter gives two sessions of one account different keys; the hash is cut to 32 hex
    // digits.
    const std::string key =
        sha256Hex("standin-session:" + std::to_string(account.id) + ":" + std::to_string(nextSession_++))
            .substr(0, 32);
    sessions_[key] = Session{account.id, expires, false};
    const std::string until = "; Expires=" + httpDate(realTime(expires)) + "; Max-Age=" +
                              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(days).count()) +
                              "; Path=/";
    const long long epoch =
        std::chrono::duration_cast<std::chrono::seconds>(realTime(expires).time_since_epoch()).count();
    // Several cookies in one header, joined with commas as some proxies do:
    // the comma of the Expires date must not split them.
    return {{"Set-Cookie", "uid=" + std::to_string(account.id) + until},
            {"Set-Cookie", "email=" + account.email + until + ", key=" + key + until + "; HttpOnly"},
            {"Set-Cookie", "ip=127.0.0.1" + until},
            {"Set-Cookie", "expire_in=" + std::to_string(epoch) + until}};
}

// Reads the Cookie header into a map and returns the account id of a live session. The key cookie
// finds the session, and the uid cookie must name the same account. Handlers rely on the last
// test: with a user set, accountById() finds an account.
std::optional<long long> AccountBackend::sessionUser(const Request& request) {
    const std::string cookie = request.header("cookie").value_or("");
    std::map<std::string, std::string> jar;
    std::size_t at = 0;
    while (at < cookie.size()) {
        std::size_t end = cookie.find(';', at);
        if (end == std::string::npos) end = cookie.size();
        std::string pair = cookie.substr(at, end - at);
        while (!pair.empty() && pair.front() == ' ') pair.erase(0, 1);
        const auto eq = pair.find('=');
        if (eq != std::string::npos) jar[pair.substr(0, eq)] = pair.substr(eq + 1);
        at = end + 1;
    }
    // Without a key cookie the lookup uses an empty key, which no session has, since keys are 32
    // digits long.
    const auto session = sessions_.find(jar["key"]);
    if (session == sessions_.end() || session->second.revoked || faults_.now() >= session->second.expires ||
        jar["uid"] != std::to_string(session->second.uid) || !accountById(session->second.uid)) {
        return std::nullopt;
    }
    return session->second.uid;
}

// Answers a request without a live session in the form set in faults_. "standard" chooses by
// route: /v1/link gets HTTP 200 with code 401 in an encrypted body, /user/invite a redirect and
// /user/shop a plain HTTP 401.
Reply AccountBackend::sessionRefused(const std::string& route) const {
    std::string form = faults_.get().sessionForm;
    const bool isEncrypted =
        std::find(kEncryptedRoutes.begin(), kEncryptedRoutes.end(), route) != kEncryptedRoutes.end();
    if (form == "standard") {
        form = route.rfind("/v1/", 0) == 0 ? "body-401" : route == "/user/invite" ? "redirect" : "status-401";
    }
    const std::string message = "登录已过期，请重新登录";
    if (form == "body-401" || form == "body-403") {
        const Json body{{"code", form == "body-401" ? 401 : 403}, {"msg", message}, {"data", nullptr}};
        return isEncrypted ? encrypted(body) : jsonReply(200, body);
    }
    if (form == "status-401" || form == "status-403") {
        return jsonReply(form == "status-401" ? 401 : 403, Json{{"ret", 0}, {"msg", message}});
    }
    return Reply::text(302, "").withHeader("Location", "/auth/login?redirect=" + route);
}

// ---- accounts -------------------------------------------------------------------------

Account* AccountBackend::accountById(long long id) {
    // The pointer is good while mutex_ is held; reset() clears the list it points into.
    for (auto& account : accounts_) {
        if (account.id == id) return &account;
    }
    return nullptr;
}

Account* AccountBackend::accountByEmail(const std::string& email) {
    // newAccount() sets no address, so without this test an empty email would match an account
    // that has none.
    if (email.empty()) return nullptr;
    for (auto& account : accounts_) {
        if (account.email == email) return &account;
    }
    return nullptr;
}

Account* AccountBackend::accountByDevice(const std::string& deviceId) {
    for (auto& account : accounts_) {
        // bindEmail() changes kind, so a device whose account was bound is not found here and gets
        // a fresh account at its next deviceLogin().
        if (account.kind == "device" && account.deviceId == deviceId) return &account;
    }
    return nullptr;
}

// Creates an account from a fixture template and leaves email, password, names and device id to
// the caller. Id 2001 gets the invite code IV2001; the subscription token is hashed from the id,
// so after a reset the same ids bring the same tokens.
Account& AccountBackend::newAccount(const std::string& kind, const Json& templ) {
    Account account;
    account.id = nextAccountId_++;
    account.kind = kind;
    account.classLevel = templ.value("class", 0);
    account.expire = faults_.now() + std::chrono::hours(24) * templ.value("expireInDays", 0);
    account.trafficTotal = templ.at("traffic").value("total", 0LL);
    account.trafficUsed = templ.at("traffic").value("used", 0LL);
    account.regDate = dateText(faults_.now());
    account.balance = templ.value("balance", "0.00");
    account.defaultProxy = templ.value("defaultProxy", "Proxy");
    account.subToken = sha256Hex("standin-subscription:" + std::to_string(account.id)).substr(0, 16);
    account.inviteCode = "IV" + std::to_string(account.id);
    account.inviteForm = templ.value("invite", "canonical");
    accounts_.push_back(std::move(account));
    return accounts_.back();
}

// The account as the client sees it: unset names and an unset last check-in become null, and the
// expiry goes out as local real time.
Json AccountBackend::userInfoJson(const Account& account) const {
    const std::string sub = places_.at("backend") + "/api/v1/client/subscribe?token=" + account.subToken;
    Json out = Json::object();
    out["user_id"] = account.id;
    out["username"] = account.username.empty() ? Json(nullptr) : Json(account.username);
    out["true_name"] = account.trueName.empty() ? Json(nullptr) : Json(account.trueName);
    out["traffic"] = {{"total", account.trafficTotal}, {"used", account.trafficUsed}};
    out["u"] = account.upload;
    out["d"] = account.download;
    out["last_checkin"] = account.lastCheckin.empty() ? Json(nullptr) : Json(account.lastCheckin);
    out["reg_date"] = account.regDate;
    out["node_speedlimit"] = account.nodeSpeedlimit;
    out["node_connector"] = account.nodeConnector;
    out["class"] = account.classLevel;
    out["class_expire"] = dateText(account.expire);
    out["balance"] = account.balance;
    out["defaultProxy"] = account.defaultProxy;
    out["pc_sub"] = sub;
    out["android_sub"] = {{"clash", sub + "&flag=clash"}, {"v2ray", sub + "&flag=v2ray"}};
    out["is_qlogin"] = account.kind == "device";
    return out;
}

Reply AccountBackend::login(Call& call) {
    Account* account = accountByEmail(call.text("username"));
    // An account without a password cannot log in here, not even with an empty one. An unknown
    // address and a wrong password give the same answer.
    if (!account || account->password.empty() || account->password != call.text("password")) {
        // The backend's failures carry their text in "info".
        return encrypted(
            Json{{"code", 500}, {"msg", nullptr}, {"info", "邮箱或密码错误"}, {"data", nullptr}});
    }
    Reply reply = encrypted(Json{{"code", 200}, {"msg", "登录成功"}, {"data", userInfoJson(*account)}});
    for (auto& header : startSession(*account)) reply.headers.push_back(std::move(header));
    return reply;
}

// Finds the account of a device or creates it, so a first call also logs in. Fixed replies from
// the fixture come first and open no session.
Reply AccountBackend::deviceLogin(Call& call) {
    const std::string deviceId = call.text("device_id");
    const Json& replies = accountsFixture_.at("deviceReplies");
    if (replies.contains(deviceId)) {
        return encrypted(replies.at(deviceId));
    }
    if (deviceId.empty()) {
        return encrypted(Json{{"code", 500}, {"msg", "缺少设备标识"}});
    }
    Account* account = accountByDevice(deviceId);
    if (!account) {
        account = &newAccount("device", accountsFixture_.at("newDevice"));
        account->deviceId = deviceId;
        account->username = "游客" + std::to_string(account->id);
    }
    Reply reply = encrypted(Json{{"code", 200}, {"msg", "登录成功"}, {"data", userInfoJson(*account)}});
    for (auto& header : startSession(*account)) reply.headers.push_back(std::move(header));
    return reply;
}

// The first failed check decides the message, and no account is created until they have all
// passed. No session is opened either: the reply carries no cookies, so the client logs in
// afterwards.
Reply AccountBackend::registration(Call& call) {
    const std::string email = call.text("email");
    const std::string password = call.text("passwd");
    const std::string code = call.text("code");
    auto refuse = [](const std::string& message) {
        return jsonReply(200, Json{{"ret", 0}, {"msg", message}});
    };
    if (!looksLikeEmail(email)) return refuse("邮箱格式不正确");
    if (accountByEmail(email)) return refuse("此邮箱已经注册");
    if (password.size() < 8) return refuse("密码长度不能少于8位");
    if (password != call.text("repasswd")) return refuse("两次输入的密码不一致");
    const Json& codes = accountsFixture_.at("inviteCodes");
    // "0" passes without a lookup; otherwise the code must be in the fixture's list or be the
    // invite code of an existing account.
    bool knownCode = code == "0" || std::find(codes.begin(), codes.end(), code) != codes.end();
    for (const auto& account : accounts_) knownCode = knownCode || account.inviteCode == code;
    if (!knownCode) return refuse("邀请码无效");
    // Asked for only when the public settings demand it. The code must match the one stored for
    // the same address, and it is used up by a successful registration.
    if (publicInfo_.value("email_verify", false)) {
        const auto sent = sentCodes_.find(email);
        if (!call.body.contains("emailcode") || sent == sentCodes_.end() ||
            sent->second != call.text("emailcode")) {
            return refuse("邮箱验证码不正确");
        }
        sentCodes_.erase(sent);
    }
    Account& account = newAccount("email", accountsFixture_.at("newEmail"));
    account.email = email;
    account.password = password;
    account.username = email.substr(0, email.find('@'));
    return jsonReply(200, Json{{"ret", 1}, {"msg", "注册成功"}});
}

// For new addresses, so a registered one is refused; sendEmailCode() is the reverse. Both store
// into sentCodes_, where a later request replaces the earlier code.
Reply AccountBackend::sendCode(Call& call) {
    const std::string email = call.text("email");
    if (!looksLikeEmail(email)) return jsonReply(200, Json{{"ret", 0}, {"msg", "邮箱格式不正确"}});
    if (accountByEmail(email)) return jsonReply(200, Json{{"ret", 0}, {"msg", "此邮箱已经注册"}});
    sentCodes_[email] = accountsFixture_.value("emailCode", "246810");
    return jsonReply(200, Json{{"ret", 1}, {"msg", "验证码发送成功，请查收邮件。"}});
}

Reply AccountBackend::sendEmailCode(Call& call) {
    const std::string email = call.text("email");
    if (!accountByEmail(email)) return encrypted(Json{{"ret", 0}, {"msg", "此邮箱未注册"}});
    sentCodes_[email] = accountsFixture_.value("emailCode", "246810");
    return encrypted(Json{{"ret", 1}, {"msg", "验证码已发送至您的邮箱"}});
}

Reply AccountBackend::resetPassword(Call& call) {
    const std::string email = call.text("email");
    Account* account = accountByEmail(email);
    auto refuse = [&](const std::string& message) {
        return encrypted(Json{{"code", 500}, {"msg", message}, {"data", nullptr}});
    };
    if (!account) return refuse("此邮箱未注册");
    const auto sent = sentCodes_.find(email);
    if (sent == sentCodes_.end() || sent->second != call.text("emailcode")) return refuse("邮箱验证码不正确");
    const std::string password = call.text("passwd");
    if (password.size() < 8) return refuse("密码长度不能少于8位");
    if (password != call.text("repasswd")) return refuse("两次输入的密码不一致");
    // Erased after the password checks, so a rejected password leaves the code usable for another
    // try.
    sentCodes_.erase(sent);
    account->password = password;
    // Done before startSession() below, or the new session would be revoked with the old ones.
    for (auto& [key, session] : sessions_) {
        if (session.uid == account->id) session.revoked = true;
    }
    // This route writes its code as a text and its message in "info".
    Reply reply = encrypted(
        Json{{"code", "200"}, {"msg", nullptr}, {"info", "密码重置成功"}, {"data", userInfoJson(*account)}});
    for (auto& header : startSession(*account)) reply.headers.push_back(std::move(header));
    return reply;
}

Reply AccountBackend::changePassword(Call& call) {
    // Not null: sessionUser() has checked that the account exists.
    Account* account = accountById(*call.user);
    auto refuse = [](const std::string& message) {
        return jsonReply(200, Json{{"ret", 0}, {"msg", message}});
    };
    // An account without a password has no old one to compare, so it must bind an email first.
    if (account->password.empty()) return refuse("请先绑定邮箱");
    if (account->password != call.text("oldpwd")) return refuse("旧密码错误");
    const std::string password = call.text("pwd");
    if (password.size() < 8) return refuse("密码长度不能少于8位");
    if (password != call.text("repwd")) return refuse("两次输入的密码不一致");
    account->password = password;
    for (auto& [key, session] : sessions_) {
        if (session.uid == account->id) session.revoked = true;
    }
    Reply reply = jsonReply(200, Json{{"ret", 1}, {"msg", "修改成功，请重新登录"}});
    // The session ends: every cookie is cleared.
    for (const char* name : kCookieNames) {
        // An empty value with a past date and Max-Age=0 makes the client delete the cookie.
        reply.withHeader("Set-Cookie",
                         std::string(name) + "=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; Path=/");
    }
    return reply;
}

// Turns a device account into an email account, or gives an email account a new address and
// password. init_email selects the account when it is present; otherwise device_id does.
Reply AccountBackend::bindEmail(Call& call) {
    const std::string initEmail = call.text("init_email");
    const std::string email = call.text("email");
    const std::string password = call.text("passwd");
    auto refuse = [](const std::string& message) {
        return jsonReply(200, Json{{"ret", 0}, {"msg", message}});
    };
    Account* account =
        initEmail.empty() ? accountByDevice(call.text("device_id")) : accountByEmail(initEmail);
    if (!account) return refuse("账户不存在");
    if (!looksLikeEmail(email)) return refuse("邮箱格式不正确");
    // The account may keep its own address; one held by another is refused.
    if (Account* other = accountByEmail(email); other && other != account) return refuse("此邮箱已经注册");
    if (password.size() < 8) return refuse("密码长度不能少于8位");
    if (password != call.text("repasswd")) return refuse("两次输入的密码不一致");
    // From here accountByDevice() no longer finds the account, and is_qlogin turns false.
    account->kind = "email";
    account->email = email;
    account->password = password;
    account->username = email.substr(0, email.find('@'));
    Reply reply = jsonReply(200, Json{{"ret", 1}, {"msg", "绑定成功，请使用新邮箱登录"}});
    for (auto& header : startSession(*account)) reply.headers.push_back(std::move(header));
    return reply;
}

Reply AccountBackend::userInfo(Call& call) {
    return encrypted(
        Json{{"code", 200}, {"msg", "获取成功"}, {"data", userInfoJson(*accountById(*call.user))}});
}

Reply AccountBackend::link(Call& call) {
    const Json info = userInfoJson(*accountById(*call.user));
    return encrypted(Json{{"code", 200},
                          {"msg", "ok"},
                          {"data", {{"pc_sub", info["pc_sub"]}, {"android_sub", info["android_sub"]}}}});
}

Reply AccountBackend::online(Call&) {
    return encrypted(Json{{"code", 200}, {"msg", "ok"}, {"data", {{"online", 1}, {"limit", 3}}}});
}

Reply AccountBackend::broadcast(Call&) {
    return encrypted(Json{{"code", 200},
                          {"msg", "ok"},
                          {"data",
                           {{{"id", 1},
                             {"title", "服务公告"},
                             {"content", publicInfo_.value("announce", "")},
                             {"created_at", dateText(faults_.now() - std::chrono::hours(24 * 3))}}}}});
}

Reply AccountBackend::config(Call&) {
    if (faults_.get().config == "no-nav") {
        // Works on a copy, so config_ keeps its nav for later requests.
        Json out = config_;
        out.erase("nav");
        return jsonReply(200, out);
    }
    return jsonReply(200, config_);
}

// "mixed" puts a text among the items at index 1, "not-list" sends the first item in place of the
// list, and "no-data" leaves the key out. The first two need at least one item in the fixture.
Reply AccountBackend::promotion(Call&) {
    const std::string mode = faults_.get().promotion;
    Json items = promotions_.at("items");
    Json out{{"code", 200}, {"msg", "ok"}};
    if (mode == "empty") {
        out["data"] = Json::array();
    } else if (mode == "mixed") {
        items.insert(items.begin() + 1, Json("冬季特惠"));
        out["data"] = items;
    } else if (mode == "not-list") {
        out["data"] = items.at(0);
    } else if (mode != "no-data") {
        out["data"] = items;
    }
    return jsonReply(200, out);
}

// ---- storefront -----------------------------------------------------------------------

const Json* AccountBackend::plan(long long id) const {
    for (const Json& entry : shop_.at("plans")) {
        if (entry.at("id").get<long long>() == id) return &entry;
    }
    return nullptr;
}

double AccountBackend::planPrice(const Json& entry) const {
    return numberIn(entry.value("price", "0")).value_or(0.0);
}

// Sends content as JSON text inside JSON when it is an object. The change is made on a copy,
// because paymentPage() reads the object form from shop_.
Reply AccountBackend::shop(Call&) {
    Json list = Json::array();
    const bool noTopLevel = faults_.get().shop == "no-top-level";
    for (const Json& entry : shop_.at("plans")) {
        if (noTopLevel && entry.at("content").is_object()) {
            const Json level = entry.at("content").value("class", Json());
            if (level == "3" || level == 3) continue;
        }
        Json item = entry;
        if (item["content"].is_object()) item["content"] = item["content"].dump();
        list.push_back(std::move(item));
    }
    return jsonReply(200, Json{{"ret", 1}, {"list", std::move(list)}});
}

// The price after the coupon, taken from the first entry that yields a number; on nullopt
// purchase() charges the full price. percent is the share still to pay: 80 on a price of 50 gives
// 40. off subtracts from the price and fixed replaces it.
std::optional<double> AccountBackend::couponAmount(const Json& coupon, double price) const {
    for (const Json& entry : coupon.value("amounts", Json::array())) {
        double value = 0;
        if (entry.contains("percent")) {
            value = price * entry["percent"].get<double>() / 100.0;
        } else if (entry.contains("off")) {
            value = price - entry["off"].get<double>();
        } else if (entry.contains("fixed")) {
            value = entry["fixed"].get<double>();
        } else {
            const auto spelled = numberIn(entry.value("text", ""));
            if (!spelled) continue;
            value = *spelled;
        }
        // Rounds to cents and keeps the result between 0 and the price: 60 off a price of 50 gives
        // 0. clamp() needs a price of at least 0, which planPrice() guarantees.
        return std::clamp(std::round(value * 100.0) / 100.0, 0.0, price);
    }
    return std::nullopt;
}

// Previews a coupon on one plan and stores nothing; purchase() works the amount out anew. The
// first coupon with the code decides.
Reply AccountBackend::couponCheck(Call& call) {
    const std::string code = call.text("coupon");
    const Json* selected = plan(std::atoll(call.text("shop").c_str()));
    if (!selected) return jsonReply(200, Json{{"ret", 0}, {"msg", "商品不存在"}});
    const double price = planPrice(*selected);
    for (const Json& coupon : coupons_.at("coupons")) {
        if (coupon.at("code") != code) continue;
        if (coupon.value("ret", 1) != 1)
            return jsonReply(200, Json{{"ret", coupon["ret"]}, {"msg", coupon["msg"]}});
        if (coupon.contains("shops")) {
            const Json& shops = coupon["shops"];
            if (std::find(shops.begin(), shops.end(), selected->at("id")) == shops.end()) {
                return jsonReply(200, Json{{"ret", 0}, {"msg", "此优惠码不适用于该商品"}});
            }
        }
        Json out{{"ret", coupon.value("retAsText", false) ? Json("1") : Json(1)}, {"msg", coupon.at("msg")}};
        for (const Json& entry : coupon.value("amounts", Json::array())) {
            Json value;
            if (entry.contains("text")) {
                value = entry["text"];
            } else {
                // A coupon may list amounts under several keys and in several spellings. An amount
                // of 40 goes out as the number 40, with format "text" as "40.00", and otherwise
                // through fillPlaces() with the format's own wording.
                double amount = entry.contains("percent") ? price * entry["percent"].get<double>() / 100.0
                                : entry.contains("off")   ? std::max(0.0, price - entry["off"].get<double>())
                                                          : entry.value("fixed", 0.0);
                amount = std::round(amount * 100.0) / 100.0;
                const std::string format = entry.value("format", "");
                if (format.empty()) {
                    value = amount;
                } else if (format == "text") {
                    value = twoDecimals(amount);
                } else {
                    value = fillPlaces(format, Places{{"", twoDecimals(amount)}});
                }
            }
            out[entry.at("key").get<std::string>()] = value;
        }
        return jsonReply(200, out);
    }
    return jsonReply(200, Json{{"ret", 0}, {"msg", coupons_.value("invalidMessage", "优惠码无效")}});
}

// Creates an unpaid order once the client's amount agrees with the one computed here.
// paymentPage() marks it paid later, and paymentStatus() lets the client poll for that.
Reply AccountBackend::purchase(Call& call) {
    const std::string type = call.query["type"];
    auto refuse = [](const std::string& message) {
        return jsonReply(200, Json{{"code", 1}, {"message", message}});
    };
    if (type != "alipay" && type != "wechat") return refuse("不支持的支付方式");
    const Json* selected = plan(std::atoll(call.text("shopid").c_str()));
    if (!selected) return refuse("商品不存在");
    const double price = planPrice(*selected);
    double expected = price;
    const std::string code = call.text("coupon");
    if (!code.empty()) {
        const Json* coupon = nullptr;
        for (const Json& entry : coupons_.at("coupons")) {
            if (entry.at("code") == code && entry.value("ret", 1) == 1) coupon = &entry;
        }
        if (!coupon) return refuse("优惠码无效");
        expected = couponAmount(*coupon, price).value_or(price);
    }
    const auto amount = numberIn(call.text("amount"));
    // Half a cent of tolerance absorbs rounding of doubles: with 40 expected, "40.00" passes and
    // "39.99" is refused.
    if (!amount || std::fabs(*amount - expected) > 0.005) return refuse("订单金额不正确");
    Order order;
    order.pid = std::to_string(nextOrder_++);
    order.uid = *call.user;
    order.planId = selected->at("id").get<long long>();
    order.amount = twoDecimals(expected);
    order.type = type;
    const bool noPage = faults_.get().payment == "no-page";
    // Stored even when no page address is returned, so paymentStatus() can still be asked about
    // it.
    orders_[order.pid] = order;
    const std::string url =
        noPage ? std::string() : places_.at("backend") + "/pay/" + order.pid + "?type=" + type;
    // The two payment providers write the success code differently.
    return jsonReply(200, Json{{"code", type == "alipay" ? Json(0) : Json("0")},
                               {"message", "下单成功"},
                               {"url", url},
                               {"pid", std::stoll(order.pid)}});
}

Reply AccountBackend::paymentStatus(Call& call) {
    // Number, buyer and payment type must all match; otherwise the order is reported as missing,
    // whichever of them differs.
    const auto order = orders_.find(call.query["pid"]);
    if (order == orders_.end() || order->second.uid != *call.user ||
        order->second.type != call.query["type"]) {
        return jsonReply(200, Json{{"ret", 0}, {"message", "订单不存在"}});
    }
    if (order->second.paid) {
        return jsonReply(200, Json{{"ret", 1}, {"result", 1}, {"message", "支付成功"}});
    }
    return jsonReply(200, Json{{"ret", 1}, {"result", 0}, {"message", "订单尚未支付"}});
}

// GET /pay/100001 shows the order and POST /pay/100001/confirm pays it. The suffix has 8
// characters, so cutting them leaves "100001" for the lookup.
Reply AccountBackend::paymentPage(const Request& request) {
    std::string rest = request.path.substr(std::string("/pay/").size());
    const bool confirm = rest.size() > 8 && rest.ends_with("/confirm");
    if (confirm) rest.resize(rest.size() - 8);
    std::lock_guard lock(mutex_);
    const auto order = orders_.find(rest);
    if (order == orders_.end()) return htmlReply(404, "订单不存在", "<p>订单不存在</p>");
    const Json* bought = plan(order->second.planId);
    const std::string name = bought ? bought->value("name", "") : "";
    if (!confirm) {
        if (request.method != "GET") return Reply::text(405, "method not allowed").withHeader("Allow", "GET");
        return htmlReply(200, "收银台",
                         "<h1>订单 " + order->second.pid + "</h1><p>商品：" + name + "</p><p>金额：¥" +
                             order->second.amount + "</p><p>支付方式：" + order->second.type +
                             "</p><form method=\"post\" action=\"/pay/" + order->second.pid +
                             "/confirm\"><button type=\"submit\">确认支付</button></form>");
    }
    if (request.method != "POST") return Reply::text(405, "method not allowed").withHeader("Allow", "POST");
    // A second confirm finds the order paid and skips the block, so the plan is not credited
    // twice.
    if (!order->second.paid && bought) {
        order->second.paid = true;
        if (Account* account = accountById(order->second.uid)) {
            const Json content = bought->at("content");
            if (content.is_object()) {
                // The values may be written as text or as numbers; both become integers, and a
                // missing key gives 0.
                auto number = [&](const char* key) {
                    const Json& value = content.value(key, Json(0));
                    return value.is_string() ? std::atoll(value.get<std::string>().c_str())
                                             : integerOf(value);
                };
                account->classLevel = std::atoi(content.value("class", "0").c_str());
                // Adds to the time left, or to now once it has run out: 10 days left plus 30 give
                // 40, an expired account gets 30.
                account->expire = std::max(account->expire, faults_.now()) +
                                  std::chrono::hours(24) * number("class_expire");
                // The factor is 1024³, so a bandwidth of 100 sets 107374182400. It replaces the
                // total, and use restarts at 0.
                account->trafficTotal = number("bandwidth") * 1073741824LL;
                account->trafficUsed = 0;
            } else {
                // Plans without a content object add 10 × 1024³ to the total and leave class,
                // expiry and use alone.
                account->trafficTotal += 10737418240LL;
            }
        }
    }
    return htmlReply(200, "支付成功", "<h1>支付成功</h1><p>可以关闭此页面并返回应用。</p>");
}

// ---- invitation and pages -------------------------------------------------------------

Reply AccountBackend::invite(Call& call) {
    const Account* account = accountById(*call.user);
    // The form in faults_ overrides the account's own. A name that is neither the HTML form nor in
    // the fixture falls back to canonical.
    std::string form = faults_.get().inviteForm;
    if (form.empty()) form = account->inviteForm;
    if (form == invites_.value("htmlForm", "html")) {
        return Reply::text(200, invites_.value("html", ""), "text/html; charset=utf-8");
    }
    const Json& forms = invites_.at("forms");
    const Json chosen = forms.contains(form) ? forms.at(form) : forms.at("canonical");
    return Reply::json(200, fillPlaces(chosen, Places{{"code", account->inviteCode}}).dump());
}

bool AccountBackend::knowsInviteForm(const std::string& name) const {
    // An empty name counts as known, because invite() then uses the account's form.
    return name.empty() || name == invites_.value("htmlForm", "html") || invites_.at("forms").contains(name);
}

Reply AccountBackend::loginPage(const Request&) {
    return htmlReply(
        200, "登录",
        "<form method=\"post\" action=\"/auth/login\"><input name=\"email\"><input name=\"passwd\" "
        "type=\"password\"><button>登录</button></form>");
}

Reply AccountBackend::subscription(const Request& request) {
    const auto query = formFields(request.query);
    const auto token = query.find("token");
    std::lock_guard lock(mutex_);
    const Account* found = nullptr;
    for (const auto& account : accounts_) {
        // An empty token in an account would match a request with an empty one, so such accounts
        // are skipped.
        if (token != query.end() && !account.subToken.empty() && account.subToken == token->second)
            found = &account;
    }
    if (!found) return Reply::text(404, "subscription not found");
    if (!subscriptionMaker_) return Reply::text(503, "subscriptions are not served");
    // Runs while mutex_ is held, so calls such as reset() from other threads wait for it.
    return subscriptionMaker_(*found, realTime(found->expire));
}

Reply jsonReply(unsigned status, const Json& body) { return Reply::json(status, body.dump()); }

Json parseRequestJson(const std::string& text) {
    // Measures the nesting before parsing, so deeply nested input is refused before the parser
    // works through it. Brackets inside strings do not count: {"a":"[["} has depth 1. Stray
    // closing brackets are left for the parser to reject.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                // The same value that parse() gives on a syntax error, so callers need one check.
                return Json(Json::value_t::discarded);
            }
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return Json::parse(text, nullptr, false);
}

}  // namespace net_standin
