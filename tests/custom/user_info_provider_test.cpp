/*
 * Runs the user info provider against a loopback HTTP server and checks which states it passes
 * through. A load goes through the API service and the account client to a route whose replies are
 * encrypted with the fixture's key. Construction starts the first load; invalidate() and the end
 * of the session each start another. The state turns to loading at once, but the result comes
 * later, so the tests wait for it before checking values.
 */
#include "app/custom/providers/user_info_provider.h"

#include "app/custom/service/rc4_service.h"
#include "net_standin/http_server.h"
#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brisel {
namespace {

using net_standin::Reply;

// The account client over a loopback server, as the provider sees it.
class UserInfoProviderTest : public ::testing::Test {
  protected:
    UserInfoProviderTest()
        : jar(*store.preferences, store.protection), session(jar), client(session, options()), api(client) {}

    AccountClientOptions options() {
        AccountClientOptions o;
        o.replyKey = kReplyKey;
        o.baseUrl = [this] { return QString::fromStdString(server.baseUrl()); };
        o.debugLog = [](const QString&) {};
        return o;
    }

    static inline const QByteArray kReplyKey = QByteArrayLiteral("testkey0003");

    // Declaration order matters: each member is built from those above it, and destruction runs in
    // reverse, so the client is gone before the server and the session it uses.
    test::AccountStore store;
    SelectiveCookieJar jar;
    AccountSession session;
    net_standin::HttpServer server;
    AccountClient client;
    ApiService api;
};

TEST_F(UserInfoProviderTest, LoadsFailsAndLoadsAgain) {
    // Atomic, so that the route handler and the test body may use it from different threads. It
    // must be set before the load it is meant to steer.
    std::atomic<int> mode{0};
    server.route("GET", "/v1/userinfo", [&](const auto&) {
        if (mode == 1) {
            return Reply::json(500, "{}");
        }
        // The two successful bodies differ only in class, which lets the test tell freshly loaded
        // data from data left over from the first load.
        const std::string body = mode == 0 ? R"({"code":200,"data":{"user_id":1,"class":1}})"
                                           : R"({"code":200,"data":{"user_id":1,"class":2}})";
        return Reply::text(
            200, RC4Service::rc4Base(QByteArray::fromStdString(body), kReplyKey).toBase64().toStdString());
    });

    UserInfoProvider cell([&]() -> ApiService& { return api; }, session);
    std::vector<AsyncState<UserInfo>::Kind> seen;
    // Connected after construction, so the initial loading state is not recorded and the expected
    // sequence begins with data.
    QObject::connect(&cell, &CellBase::changed, [&] { seen.push_back(cell.value().kind); });
    EXPECT_TRUE(cell.loading());
    EXPECT_FALSE(cell.current());
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasData(); }));
    EXPECT_EQ(cell.current()->classLevel, 1);

    mode = 1;
    cell.invalidate();
    EXPECT_TRUE(cell.loading());
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasError(); }));
    EXPECT_TRUE(cell.error().contains(QStringLiteral("500")));

    // The session's end loads it again.
    mode = 2;
    session.clearSession();
    EXPECT_TRUE(cell.loading());
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasData(); }));
    EXPECT_EQ(cell.current()->classLevel, 2);
    using Kind = AsyncState<UserInfo>::Kind;
    EXPECT_EQ(seen, (std::vector<Kind>{Kind::data, Kind::loading, Kind::error, Kind::loading, Kind::data}));
}

TEST_F(UserInfoProviderTest, ItsOwnExpiredLoadIsNotStartedAgain) {
    // No session: every load expires.
    std::atomic<int> asked{0};
    // The expiry is carried inside an encrypted body under HTTP status 200, so it is found only
    // after decryption.
    server.route("GET", "/v1/userinfo", [&](const auto&) {
        ++asked;
        const QByteArray body = QByteArrayLiteral(R"({"code":401,"msg":"expired","data":null})");
        return Reply::text(200, RC4Service::rc4Base(body, kReplyKey).toBase64().toStdString());
    });

    UserInfoProvider cell([&]() -> ApiService& { return api; }, session);
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasError(); }));
    // The test above shows that a session's end starts a load. If a load's own expiry counted as
    // such an end, each failure would start the next request and this count would climb past 1.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(cell.current());

    // Another request's expiry loads it once more, and only once.
    session.clearSession();
    EXPECT_TRUE(cell.loading());
    ASSERT_TRUE(test::waitFor([&] { return cell.value().hasError(); }));
    EXPECT_EQ(asked, 2);
}

}  // namespace
}  // namespace brisel
