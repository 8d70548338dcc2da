// The account HTTP client, its cookies and the API against the stand-in's
// account backend: sessions, their ends in every form, and bodies that do
// not decrypt.

#include "app/custom/service/account_client.h"
#include "app/custom/service/api_service.h"
#include "tests/common/task_util.h"
#include "tests/custom/custom_test_support.h"
#include "tests/custom_standin/custom_standin_support.h"

namespace brisel {
namespace {

using namespace std::chrono_literals;

class DialogHost : public ReLoginDialogHost {
  public:
    bool ready() const override { return true; }
    void show(const ReLoginDialogText&, std::function<void(bool)> closed) override {
        ++shown;
        close = std::move(closed);
    }
    void openLoginPage() override { ++loginPages; }

    int shown = 0;
    int loginPages = 0;
    std::function<void(bool)> close;
};

// The members depend on one another in the order of declaration: the jar uses the store, the
// session the jar, the client the session and the API the client. Reordering them would hand out
// references to objects not yet built.
class AccountStandinTest : public test::StandinSuite {
  protected:
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    DialogHost host;
    int expiries = 0;
    AccountClient client{session, options()};
    ApiService api{client};

    AccountStandinTest() {
        session.setDialogHost(&host);
        session.addExpiryHook([this] { ++expiries; });
    }

    // Runs while the members are still being initialised, so it must not touch members declared
    // after the client. The base URL is passed as a function and read when it is called.
    AccountClientOptions options() {
        AccountClientOptions out;
        out.replyKey = "BriselDev01";
        out.baseUrl = [] { return backend(); };
        out.debugLog = [](const QString&) {};
        return out;
    }
    void signIn(const char* user = "valid@brisel.test", const char* password = "Valid-2026!") {
        const auto reply = test::runTask(api.login(QString::fromLatin1(user), QString::fromLatin1(password),
                                                   QStringLiteral("standin-test-device")));
        // A failed ASSERT leaves only signIn(), not the calling test, which goes on without a
        // session.
        ASSERT_TRUE(reply.isSuccess()) << reply.message();
        ASSERT_TRUE(jar.isLogin());
    }
};

TEST_F(AccountStandinTest, ASessionFromLoginToUserInfo) {
    signIn();
    // All five cookies, the comma of the Expires dates splitting nothing.
    EXPECT_EQ(jar.getLocalCookies().size(), 5u);
    const QByteArray file = store.preferencesFile();
    // No cookie value may stand in the preferences file as plain text. The quotes make this a
    // search for a whole JSON string, so a short value can't match inside a longer one by chance.
    for (const auto& [name, value] : jar.getLocalCookies()) {
        EXPECT_FALSE(file.contains(QByteArray::fromStdString("\"" + value + "\""))) << name;
    }
    const UserInfo info = test::runTask(api.getUserInfo());
    EXPECT_EQ(info.userId, 1002);
    EXPECT_EQ(info.classLevel, 2);
    EXPECT_EQ(info.defaultProxy, "BriselVPN");
    EXPECT_FALSE(user_info::isExpired(info));
    EXPECT_TRUE(user_info::hasTraffic(info));
    EXPECT_EQ(expiries, 0);

    // A wrong password: code 500, msg null, the text in info.
    const auto refused = test::runTask(
        api.login(QStringLiteral("valid@brisel.test"), QStringLiteral("wrong"), QStringLiteral("d")));
    // A refused login comes back as a reply with a message, not as an exception.
    EXPECT_FALSE(refused.isSuccess());
    EXPECT_FALSE(refused.message().empty());

    // An ended plan reads as ended.
    signIn("expired@brisel.test", "Expired-2026!");
    EXPECT_TRUE(user_info::isExpired(test::runTask(api.getUserInfo())));
}

// For each form the backend can use to say that a session is over, the jar must be signed out, the
// hook run once and the dialog shown once.
TEST_F(AccountStandinTest, EveryFormOfAnEndedSessionEndsIt) {
    const char* forms[] = {"standard", "body-401", "body-403", "status-401", "status-403", "redirect"};
    int dialogs = 0;
    for (const char* form : forms) {
        faults({{"reset", true}, {"sessionForm", form}});
        signIn();
        // Must follow the sign-in: the jar then holds cookies that the backend no longer accepts.
        faults({{"expireSessions", true}});
        try {
            test::runTask(api.getUserInfo());
        } catch (const std::exception&) {
            // A status or a redirect fails the call; a body code reaches the
            // caller, whose reading then fails.
        }
        EXPECT_FALSE(jar.isLogin()) << form;
        // The expected count rises by one with each form, from 1 up to 6, so a second report of
        // the same ending would fail here.
        EXPECT_EQ(expiries, ++dialogs) << form;
        ASSERT_TRUE(test::waitFor([&] { return host.shown == dialogs; })) << form;
        // Confirms the dialog, which opens the login page. The dialog has to be closed before the
        // next form can show its own.
        host.close(true);
    }
    EXPECT_EQ(host.loginPages, dialogs);
    EXPECT_FALSE(session.isReLoginDialogShowing());

    // The invitation route does not follow redirects: its 302 to the login
    // page ends the session.
    faults({{"reset", true}});
    signIn();
    faults({{"expireSessions", true}});
    AccountRequest invite;
    invite.path = QStringLiteral("/user/invite?format=json");
    invite.replyType = AccountReplyType::plain;
    // With redirects off, the client gets the 302 itself instead of the login page behind it.
    invite.followRedirects = false;
    EXPECT_THROW(test::runTask(client.send(invite)), AccountRequestFailure);
    EXPECT_FALSE(jar.isLogin());
    EXPECT_EQ(expiries, dialogs + 1);
}

TEST_F(AccountStandinTest, BodiesThatDoNotDecrypt) {
    signIn();
    for (const char* mode : {"not-base64", "bad-utf8", "not-json", "wrong-key"}) {
        faults({{"cipher", mode}});
        try {
            test::runTask(api.getUserInfo());
            // Reached only when the call did not throw. It records the failure and lets the
            // remaining modes run.
            ADD_FAILURE() << mode << " was read";
        } catch (const AccountRequestFailure& failure) {
            EXPECT_EQ(failure.errorValue(), QStringLiteral("接口返回值解析失败")) << mode;
        }
    }
    // An unreadable body is a failed call, not an ended session, so the sign-in above serves all
    // the modes.
    EXPECT_EQ(expiries, 0);
    // A reply that is already plain JSON is accepted without decryption.
    faults({{"cipher", "plain-json"}});
    EXPECT_EQ(test::runTask(api.getUserInfo()).userId, 1002);
}

TEST_F(AccountStandinTest, DeviceLoginAndPasswordChange) {
    const auto device = test::runTask(api.fastLogin(QStringLiteral("standin-device-0001")));
    ASSERT_TRUE(device);
    EXPECT_EQ(device->userId, 1001);
    EXPECT_TRUE(jar.isLogin());
    // User id 0 is still a device login with a value. A list or a refusal in its place gives an
    // empty optional, as the next two lines check.
    EXPECT_EQ(test::runTask(api.fastLogin(QStringLiteral("standin-device-zero")))->userId, 0);
    EXPECT_FALSE(test::runTask(api.fastLogin(QStringLiteral("standin-device-list"))));
    EXPECT_FALSE(test::runTask(api.fastLogin(QStringLiteral("standin-device-refused"))));

    // A changed password ends the session: the server clears the cookies.
    signIn();
    const auto changed = test::runTask(api.changePassword(
        QStringLiteral("Valid-2026!"), QStringLiteral("Valid-2027!"), QStringLiteral("Valid-2027!")));
    EXPECT_TRUE(changed.isSuccess()) << changed.message();
    // A successful change signs the user out, so the next call needs a new login.
    EXPECT_FALSE(jar.isLogin());
    EXPECT_TRUE(jar.getLocalCookies().empty());
}

}  // namespace
}  // namespace brisel
