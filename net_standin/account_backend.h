// The stand-in account backend: accounts, sessions, plans, coupons, orders,
// invitations, promotions, public information and client configuration from
// the fixture files, served on the backend and its mirror (one state for
// both). Replies of the encrypted routes are base64 of RC4 with the reply
// key; the session routes set the five session cookies with their expiry;
// the routes that need a session check the cookies and answer a missing or
// expired session in the route's own way (or the form the faults choose).
#pragma once

#include "net_standin/faults.h"
#include "net_standin/fixtures.h"
#include "net_standin/http_server.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace net_standin {

// A reply whose body is the given JSON document.
Reply jsonReply(unsigned status, const Json& body);

// The deepest nesting a request body may have.
inline constexpr int kMaxJsonDepth = 64;
// Largest request body the stand-in's servers read, WebDAV aside.
inline constexpr std::uint64_t kMaxRequestBody = 1u << 20;

// A request body as JSON; discarded when it is not JSON or nests deeper than
// kMaxJsonDepth (checked before parsing, so no deep value is ever built).
Json parseRequestJson(const std::string& text);

// The routes whose replies are encrypted, as path prefixes of the backend.
const std::vector<std::string>& encryptedRoutes();
// The routes whose replies set the session cookies.
const std::vector<std::string>& cookieSettingRoutes();

struct Account {
    long long id = 0;
    std::string kind;  // "device" or "email"
    std::string deviceId;
    std::string email;
    std::string password;
    std::string username;
    std::string trueName;
    int classLevel = 0;
    std::chrono::system_clock::time_point expire;  // on the plans' clock
    long long trafficTotal = 0;
    long long trafficUsed = 0;
    long long upload = 0;
    long long download = 0;
    std::string regDate;
    std::string lastCheckin;
    std::string balance;
    long long nodeSpeedlimit = 0;
    long long nodeConnector = 0;
    std::string defaultProxy;
    std::string subToken;
    std::string inviteCode;
    std::string inviteForm;
};

// Makes the subscription of an account; the body and the extra headers.
using SubscriptionMaker =
    std::function<Reply(const Account& account, std::chrono::system_clock::time_point realExpire)>;

class AccountBackend {
  public:
    AccountBackend(const std::filesystem::path& dataDir, Places places, std::string replyKey, Faults& faults);

    // Registers the account routes on `server`; the backend and its mirror
    // share this object's state.
    void mount(HttpServer& server);
    void setSubscriptionMaker(SubscriptionMaker maker);
    // Whether the control route may name this invitation reply form.
    bool knowsInviteForm(const std::string& name) const;
    // Ends every session now: the next request with its cookies is expired.
    void expireSessions();
    // Back to the fixtures: the accounts as they were, no session, order or
    // sent code.
    void reset();
    // The form requests the backend received, oldest first (at most 64):
    // [{"route", "query": {...}, "fields": {...}}], values decoded.
    Json receivedForms() const;

    // The text form of a time of the plans' clock on the client's clock, as
    // the backend writes dates ("2026-12-24 18:30:00", local time).
    std::string dateText(std::chrono::system_clock::time_point plansTime) const;

  private:
    struct Session {
        long long uid = 0;
        std::chrono::system_clock::time_point expires;  // on the plans' clock
        bool revoked = false;
    };
    struct Order {
        std::string pid;
        long long uid = 0;
        long long planId = 0;
        std::string amount;
        std::string type;
        bool paid = false;
    };
    struct Call;

    Reply dispatch(const std::string& route, const Request& request);

    Reply login(Call& call);
    Reply deviceLogin(Call& call);
    Reply registration(Call& call);
    Reply sendCode(Call& call);
    Reply sendEmailCode(Call& call);
    Reply resetPassword(Call& call);
    Reply changePassword(Call& call);
    Reply bindEmail(Call& call);
    Reply userInfo(Call& call);
    Reply link(Call& call);
    Reply online(Call& call);
    Reply broadcast(Call& call);
    Reply config(Call& call);
    Reply promotion(Call& call);
    Reply shop(Call& call);
    Reply couponCheck(Call& call);
    Reply purchase(Call& call);
    Reply paymentStatus(Call& call);
    Reply invite(Call& call);
    Reply subscription(const Request& request);
    Reply loginPage(const Request& request);
    Reply paymentPage(const Request& request);

    // With the mutex held.
    Account* accountById(long long id);
    Account* accountByEmail(const std::string& email);
    Account* accountByDevice(const std::string& deviceId);
    Account& newAccount(const std::string& kind, const Json& templ);
    void loadAccounts();
    Json userInfoJson(const Account& account) const;
    std::vector<std::pair<std::string, std::string>> startSession(const Account& account);
    std::optional<long long> sessionUser(const Request& request);
    Reply sessionRefused(const std::string& route) const;
    Reply encrypted(const Json& body) const;
    std::optional<double> couponAmount(const Json& coupon, double price) const;
    double planPrice(const Json& plan) const;
    const Json* plan(long long id) const;
    std::chrono::system_clock::time_point realTime(std::chrono::system_clock::time_point plansTime) const;

    Places places_;
    std::string replyKey_;
    Faults& faults_;
    Json accountsFixture_;
    Json shop_;
    Json coupons_;
    Json invites_;
    Json promotions_;
    Json config_;
    Json publicInfo_;

    mutable std::mutex mutex_;
    std::vector<Account> accounts_;
    std::map<std::string, Session> sessions_;       // by the key cookie
    std::map<std::string, std::string> sentCodes_;  // e-mail to code
    std::map<std::string, Order> orders_;           // by payment id
    Json receivedForms_ = Json::array();
    long long nextAccountId_ = 2001;
    long long nextOrder_ = 100001;
    long long nextSession_ = 1;
    SubscriptionMaker subscriptionMaker_;
};

}  // namespace net_standin
