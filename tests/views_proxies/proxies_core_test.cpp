/*
 * Checks that choosing a proxy on the page reaches the core after a pause, and that the core's new
 * selection comes back to the container. The fixture loads a small profile and reads its groups
 * before building the view model. The test then taps twice and polls the handler's counts and the
 * container, since the results arrive later.
 */
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/proxies/proxies_view_model.h"
#include "tests/actions/core_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace brisel {
namespace {

using test::waitFor;

// The page's card taps against the stand-in core over a real pipe.
class ProxiesCoreTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        if (HasFatalFailure()) return;
        container = test::await(services->globalState().init(10));
        ASSERT_NE(container, nullptr);
        container->actionHooks().core = core.get();
        load(5, QByteArray(test::kSmallProfile));
        test::await(container->proxiesAction().updateGroups());
        ASSERT_FALSE(container->transient().groups.value().empty());
        vm = std::make_unique<ProxiesViewModel>(*container, core.get());
    }
    void TearDown() override {
        vm.reset();
        CoreFixture::TearDown();
    }

    // Gives an empty string both for an unknown group and for one without a current choice, so
    // neither can match an expected proxy name.
    std::string coreSelection(const std::string& group) {
        const auto found = getGroup(container->transient().groups.value(), group);
        return found && found->now ? *found->now : std::string();
    }

    StateContainer* container = nullptr;
    std::unique_ptr<ProxiesViewModel> vm;
};

TEST_F(ProxiesCoreTest, ASelectorTapReachesTheCoreAfterTheDebounce) {
    ASSERT_EQ(coreSelection("Proxy"), "a");
    // Set-up has already read the groups, so the later wait compares against this count and not
    // zero.
    const int reads = handler->count(CoreMethod::getProxies);
    // A run of taps: only the last one is sent, once, after the pause.
    vm->chooseProxy(QStringLiteral("Proxy"), QStringLiteral("DIRECT"));
    vm->chooseProxy(QStringLiteral("Proxy"), QStringLiteral("b"));
    EXPECT_EQ(handler->count(CoreMethod::changeProxy), 0);
    ASSERT_TRUE(waitFor([&] { return handler->count(CoreMethod::changeProxy) == 1; }));
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("group-name"), "Proxy");
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("proxy-name"), "b");
    // The groups are read again and the stand-in reports the new selection.
    ASSERT_TRUE(waitFor([&] { return handler->count(CoreMethod::getProxies) > reads; }));
    // Waited for separately, because a counted request does not mean its answer is stored yet.
    ASSERT_TRUE(waitFor([&] { return coreSelection("Proxy") == "b"; }));
    // Counted again at the end, so a late send for the first tap would show.
    EXPECT_EQ(handler->count(CoreMethod::changeProxy), 1);
}

}  // namespace
}  // namespace brisel
