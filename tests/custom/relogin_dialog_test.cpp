// The re-login dialog on the global dialog broker: what the broker's
// presenter is asked to show, that Escape and the barrier cannot answer it,
// that the session's flag clears however it ends, and that its button opens
// the login page alone.

#include "app/custom/service/relogin_dialog.h"

#include "tests/custom/custom_test_support.h"
#include "tests/support/test_util.h"

#include <gtest/gtest.h>

#include <memory>

namespace brisel {
namespace {

struct Opened {
    QString route;
    QVariantMap properties;
};

struct DialogFixture {
    test::AccountStore store;
    SelectiveCookieJar jar{*store.preferences, store.protection};
    AccountSession session{jar};
    std::unique_ptr<DialogBroker> broker = std::make_unique<DialogBroker>();
    bool hasPage = true;
    std::vector<Opened> opened;
    std::unique_ptr<BrokerReLoginDialogHost> host = std::make_unique<BrokerReLoginDialogHost>(
        *broker, session,
        LoginNavigation{[this] { return hasPage; },
                        [this](const QString& route, const QVariantMap& properties) {
                            opened.push_back({route, properties});
                        }});

    // Ends the session and waits for the dialog's request.
    DialogRequest expire() {
        const std::size_t before = broker->pending().size();
        session.handleExpired();
        EXPECT_TRUE(test::waitFor([&] { return broker->pending().size() == before + 1; }));
        return broker->pending().back();
    }
};

TEST(ReLoginDialogTest, TheBrokerShowsOneUndismissibleMessageWhoseButtonOpensTheLoginPageAlone) {
    DialogFixture f;
    const DialogRequest request = f.expire();
    EXPECT_EQ(request.kind, DialogKind::message);
    EXPECT_EQ(request.title, QStringLiteral("提示"));
    EXPECT_EQ(request.message, QStringLiteral("您的登录已过期，请重新登录"));
    EXPECT_EQ(request.buttons, (std::vector<DialogButton>{{QStringLiteral("确定"), true}}));
    EXPECT_FALSE(request.dismissible);
    EXPECT_TRUE(f.session.isReLoginDialogShowing());

    // Escape or the barrier: refused, the dialog stays.
    EXPECT_FALSE(f.broker->dismiss(request.id));
    // Further expiries clear the session again but show no second dialog.
    f.session.handleExpired();
    test::drainPostedEvents();
    EXPECT_EQ(f.broker->pending().size(), 1u);
    EXPECT_TRUE(f.opened.empty());

    EXPECT_TRUE(f.broker->answer(request.id, true));
    EXPECT_FALSE(f.session.isReLoginDialogShowing());
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened[0].route, QStringLiteral("custom/login"));
    EXPECT_EQ(f.opened[0].properties, loginPageProperties(false));
    EXPECT_TRUE(f.broker->pending().empty());
}

TEST(ReLoginDialogTest, TheFlagClearsHoweverTheDialogEndsSoALaterExpiryShowsItAgain) {
    struct Ending {
        const char* name;
        std::function<void(DialogFixture&, const DialogRequest&)> end;
        bool loginOpened;
    };
    const Ending endings[] = {
        {"the button", [](DialogFixture& f, const DialogRequest& r) { f.broker->answer(r.id, true); }, true},
        {"a false answer", [](DialogFixture& f, const DialogRequest& r) { f.broker->answer(r.id, false); },
         false},
        {"the broker going away",
         [](DialogFixture& f, const DialogRequest&) {
             f.host.reset();
             f.broker = std::make_unique<DialogBroker>();
             f.host = std::make_unique<BrokerReLoginDialogHost>(
                 *f.broker, f.session,
                 LoginNavigation{[] { return true; },
                                 [&f](const QString& route, const QVariantMap& properties) {
                                     f.opened.push_back({route, properties});
                                 }});
         },
         false},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        DialogFixture f;
        const DialogRequest request = f.expire();
        ending.end(f, request);
        EXPECT_FALSE(f.session.isReLoginDialogShowing());
        EXPECT_EQ(f.opened.size(), ending.loginOpened ? 1u : 0u);
        const DialogRequest again = f.expire();
        EXPECT_EQ(again.title, QStringLiteral("提示"));
        EXPECT_TRUE(f.session.isReLoginDialogShowing());
    }
}

TEST(ReLoginDialogTest, WithoutAPageOrANavigatorNoDialogIsShownAndTheSessionStillEnds) {
    DialogFixture f;
    int expiries = 0;
    f.session.addExpiryHook([&] { ++expiries; });
    f.hasPage = false;
    f.session.handleExpired();
    test::drainPostedEvents();
    EXPECT_EQ(expiries, 1);
    EXPECT_TRUE(f.broker->pending().empty());
    EXPECT_FALSE(f.session.isReLoginDialogShowing());

    // No navigation hook at all: not ready either.
    f.host->setNavigation({});
    f.session.handleExpired();
    test::drainPostedEvents();
    EXPECT_TRUE(f.broker->pending().empty());

    // Once a page exists the next expiry shows it.
    f.hasPage = true;
    f.host->setNavigation(LoginNavigation{[&] { return f.hasPage; }, {}});
    f.expire();
    // A host that goes leaves the session without one.
    f.host.reset();
    f.broker->answer(f.broker->pending().front().id, true);
    EXPECT_FALSE(f.session.isReLoginDialogShowing());
    EXPECT_TRUE(f.opened.empty());
}

TEST(ReLoginDialogTest, TheMessageIsShownAsTyped) {
    ReLoginDialogText text;
    text.text = QStringLiteral("<b>x</b>\nnext");
    EXPECT_EQ(reLoginDialogRequest(text).message, QStringLiteral("&lt;b&gt;x&lt;/b&gt;<br>next"));
}

}  // namespace
}  // namespace brisel
