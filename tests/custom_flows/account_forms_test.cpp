// Sign-in, registration, logout, e-mail binding and the passwords against
// the stand-in backend.

#include "app/custom/providers/account_forms.h"

#include "tests/custom_flows/flows_harness.h"

#include <QSignalSpy>

namespace brisel {
namespace {

// Each test builds its forms over context() and hooks them up with record(), which turns their
// signals into strings in `events`, so that one list shows both what a form told the user and in
// what order. The two counters show whether a form called back into the session and the user info.
// The forms are locals of the tests, so they are gone before TearDown frees the services they
// point to.
class AccountFormsTest : public test::FlowsSuite {
  protected:
    void SetUp() override {
        FlowsSuite::SetUp();
        // The base SetUp starts the services but leaves the domain initialisation out; awaiting it
        // here lets the test bodies call the API straight away.
        test::await(services->account().domainUtil().init());
    }

    AccountFormsContext context() {
        auto& account = services->account();
        AccountFormsContext c;
        // The API is fetched from the account on each call instead of being kept from the time the
        // context was made. The reference stays good after context() returns, since it names the
        // account object inside `services`.
        c.api = [&account]() -> ApiService& { return account.api(); };
        c.cookieJar = &account.cookieJar();
        c.preferences = &Preferences::instance();
        c.deviceId = [] { return QStringLiteral("flows-form-device"); };
        // Counts first and then resets the notifier for real, so a listener that reads `resets`
        // can tell whether the reset had begun by the time its signal came.
        c.resetSession = [this] {
            ++resets;
            accelerate->resetSession();
        };
        c.invalidateUserInfo = [this] { ++invalidations; };
        return c;
    }

    // The effects in order, as text.
    template <class Form>
    QStringList record(Form& form) {
        // The lambdas hold a pointer to the fixture's list, not to the form, so the entries stay
        // readable after the form is destroyed. Forms recorded one after the other append to the
        // same list, hence the clear() calls between steps.
        QStringList* out = &events;
        QObject::connect(&form, &AccountForm::showMessage,
                         [out](const QString& m) { *out << "message:" + m; });
        QObject::connect(&form, &AccountForm::navigateToHome, [out] { *out << QStringLiteral("home"); });
        QObject::connect(&form, &AccountForm::navigateToLogin, [out] { *out << QStringLiteral("login"); });
        return {};
    }

    static QString message(const char* text) { return QStringLiteral("message:") + QString::fromUtf8(text); }

    QStringList events;
    int resets = 0;
    int invalidations = 0;
};

TEST_F(AccountFormsTest, LoginGoesHomeOnceAndARefusalOnlyTellsWhy) {
    Auth auth(context());
    record(auth);
    // Set to true beforehand, so that the false found after the login shows that the login wrote
    // it.
    Preferences::instance().set(Auth::kFastLoginKey, true);
    // Two quick taps: one request, one navigation.
    auto first = auth.login(QStringLiteral("valid@brisel.test"), QStringLiteral("Valid-2026!"));
    // Called while the first login is still waiting for its reply. Had it gone through as well,
    // there would be more than the two events, one message and one "home", and a second
    // invalidation.
    auto second = auth.login(QStringLiteral("valid@brisel.test"), QStringLiteral("Valid-2026!"));
    EXPECT_TRUE(auth.loading());
    test::await(std::move(first));
    test::await(std::move(second));
    ASSERT_EQ(events.size(), 2);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("message:")));
    EXPECT_EQ(events[1], QStringLiteral("home"));
    EXPECT_EQ(auth.state(), FormState::initial);
    EXPECT_EQ(Preferences::instance().get(Auth::kFastLoginKey), Json(false));
    EXPECT_EQ(invalidations, 1);
    EXPECT_TRUE(services->account().cookieJar().isLogin());

    events.clear();
    test::await(auth.login(QStringLiteral("valid@brisel.test"), QStringLiteral("wrong")));
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QStringLiteral("message:")));
    // The prefix "message:" is eight characters long, so a longer entry means that the refusal
    // came with a text.
    EXPECT_GT(events[0].size(), 8);
    EXPECT_EQ(auth.state(), FormState::initial);
}

TEST_F(AccountFormsTest, RegistrationSignsInAndLogoutEndsOnlyTheLocalSession) {
    Auth auth(context());
    record(auth);
    test::await(auth.sendCode(QStringLiteral("new@brisel.test")));
    ASSERT_EQ(events.size(), 1);
    events.clear();
    // The stand-in asks for the e-mail code; an empty invitation is sent as "0".
    test::await(auth.registerAccount(QStringLiteral("new@brisel.test"), QString(),
                                     QStringLiteral("New-2026!"), QStringLiteral("246810")));
    ASSERT_EQ(events.size(), 3) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(events[2], QStringLiteral("home"));
    EXPECT_EQ(auth.state(), FormState::initial);
    const UserInfo info = test::await(services->account().api().getUserInfo());
    // A record without an id counts as 0 here and fails the check instead of throwing.
    EXPECT_GE(info.userId.value_or(0), 2001);

    // A wrong e-mail code: the backend's message, no sign-in.
    events.clear();
    test::await(auth.registerAccount(QStringLiteral("other@brisel.test"), QStringLiteral("0"),
                                     QStringLiteral("Other-2026!"), QStringLiteral("000000")));
    // One entry leaves room for the message only; a "home" after it would make two.
    ASSERT_EQ(events.size(), 1);

    events.clear();
    test::await(auth.logout());
    // Comparing the whole list also proves that logging out shows no message before it leads to
    // the login page.
    EXPECT_EQ(events, QStringList{QStringLiteral("login")});
    EXPECT_FALSE(services->account().cookieJar().isLogin());
    EXPECT_EQ(resets, 1);
    // Only a lower bound: the registration and the logout share this counter, and the test does
    // not fix how many times each of them adds to it.
    EXPECT_GE(invalidations, 1);
}

TEST_F(AccountFormsTest, BindingTheDeviceAccountEndsTheSessionBeforeTheLoginPage) {
    // Uses the same device id that context() hands to the form, so the binding works on the
    // account this login opened.
    ASSERT_TRUE(test::await(services->account().api().fastLogin(QStringLiteral("flows-form-device"))));
    BindEmail bind(context());
    record(bind);
    // Starts at -1 to keep three outcomes apart: -1 means no message came, 0 that it came before
    // the session was reset, and 1 that the reset went first, as the check below demands.
    int resetsAtMessage = -1;
    QObject::connect(&bind, &AccountForm::showMessage, [&] {
        resetsAtMessage = resets;
        EXPECT_FALSE(services->account().cookieJar().isLogin());
    });
    test::await(
        bind.bindEmail(QString(), QStringLiteral("bound@brisel.test"), QStringLiteral("Bound-2026!")));
    EXPECT_EQ(bind.state(), FormState::success);
    ASSERT_EQ(events.size(), 2) << events.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(events[1], QStringLiteral("login"));
    EXPECT_EQ(resetsAtMessage, 1);

    // The new e-mail and password sign in.
    Auth auth(context());
    events.clear();
    record(auth);
    test::await(auth.login(QStringLiteral("bound@brisel.test"), QStringLiteral("Bound-2026!")));
    EXPECT_EQ(events.last(), QStringLiteral("home"));
}

TEST_F(AccountFormsTest, AResetSignsInWithTheNewPassword) {
    ForgotPassword forgot(context());
    record(forgot);
    EXPECT_TRUE(test::await(forgot.sendCode(QStringLiteral("valid@brisel.test"))));
    // The same call answers false for an address without an account, so a caller can tell from the
    // result alone whether a code was sent.
    EXPECT_FALSE(test::await(forgot.sendCode(QStringLiteral("nobody@brisel.test"))));
    events.clear();
    test::await(forgot.resetPassword(QStringLiteral("valid@brisel.test"), QStringLiteral("246810"),
                                     QStringLiteral("Reset-2026!"), QStringLiteral("Reset-2026!")));
    ASSERT_EQ(events.size(), 2) << events.join(QLatin1Char('|')).toStdString();
    // The reset ends on the home page without a separate login, unlike a changed or bound
    // password, which leads to the login page.
    EXPECT_EQ(events[1], QStringLiteral("home"));
    EXPECT_EQ(forgot.state(), FormState::success);
    EXPECT_EQ(Preferences::instance().get(AccountForm::kFastLoginKey), Json(false));
}

TEST_F(AccountFormsTest, AChangedPasswordEndsTheLocalSession) {
    // Signs in through the API directly, past the forms, so `events` and both counters are still
    // untouched when the form under test starts.
    signIn();
    ChangePassword change(context());
    record(change);
    test::await(change.changePassword(QStringLiteral("wrong"), QStringLiteral("Next-2026!"),
                                      QStringLiteral("Next-2026!")));
    EXPECT_EQ(change.state(), FormState::initial);
    ASSERT_EQ(events.size(), 1);
    // A refused change must leave the session alone: the user is still signed in and can try again
    // with the right password.
    EXPECT_TRUE(services->account().cookieJar().isLogin());

    events.clear();
    test::await(change.changePassword(QStringLiteral("Valid-2026!"), QStringLiteral("Next-2026!"),
                                      QStringLiteral("Next-2026!")));
    EXPECT_EQ(change.state(), FormState::success);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[1], QStringLiteral("login"));
    EXPECT_FALSE(services->account().cookieJar().isLogin());
    EXPECT_EQ(resets, 1);
    // Still 1 after two attempts, so the refused one did not invalidate the user info.
    EXPECT_EQ(invalidations, 1);
}

TEST_F(AccountFormsTest, AFormClosedDuringItsRequestHearsNothing) {
    auto auth = std::make_unique<Auth>(context());
    record(*auth);
    auto running = auth->login(QStringLiteral("valid@brisel.test"), QStringLiteral("Valid-2026!"));
    // The form is destroyed while its login waits for the reply. The task lives on in `running`
    // and has to finish without touching the form; neither a signal nor the context's callback may
    // follow.
    auth.reset();
    test::await(std::move(running));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(invalidations, 0);
}

}  // namespace
}  // namespace brisel
