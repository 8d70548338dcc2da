// The account flows' owner over the program's services: a sign-in through
// the screen notifier reloads the user info, whose arrival imports the
// subscription and picks a node; logging out starts a new session.

#include "app/custom/providers/account_flows.h"

#include "app/common/crypto/data_protection.h"
#include "tests/custom_flows/flows_harness.h"

#include <QPointer>

namespace brisel {
namespace {

class AccountFlowsTest : public test::FlowsSuite {};

TEST_F(AccountFlowsTest, ASignInLeadsToTheImportAndTheLaunchTimeSelection) {
    AccountFlowPorts p = ports();
    p.userInfo = nullptr;  // the owner's own cell
    p.invalidateUserInfo = nullptr;
    AccountFlows flows(std::move(p), services->account(), Preferences::instance(), dataProtection(),
                       [] { return QStringLiteral("flows-owner-device"); });
    test::await(services->account().domainUtil().init());

    QObject page;
    Auth* auth = flows.createAuth(&page);
    int home = 0;
    QObject::connect(auth, &Auth::navigateToHome, [&] { ++home; });
    test::await(auth->login(QStringLiteral("valid@brisel.test"), QStringLiteral("Valid-2026!")));
    EXPECT_EQ(home, 1);
    ASSERT_TRUE(test::waitFor([&] { return flows.accelerate()->state().didRandomSelectOnLaunch; },
                              std::chrono::seconds(30)));
    ASSERT_EQ(state.profiles.size(), 1u);
    EXPECT_EQ(state.currentId, state.profiles.front().id);
    EXPECT_TRUE(flows.accelerate()->currentSelectedNodeName().has_value());

    // The lines page made for a page goes with it.
    QPointer<NodeSelection> lines = flows.createNodeSelection(&page);
    EXPECT_FALSE(lines->nodeNames().isEmpty());

    test::await(auth->logout());
    EXPECT_FALSE(flows.accelerate()->state().didRandomSelectOnLaunch);
    EXPECT_FALSE(services->account().cookieJar().isLogin());
}

}  // namespace
}  // namespace brisel
