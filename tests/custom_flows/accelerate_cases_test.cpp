// The subscription sync's and the launch-time selection's edge cases.

#include "app/custom/providers/profile_sync.h"
#include "app/custom/utils/node_auto_select.h"
#include "app/custom/utils/node_rules.h"
#include "app/net/http_error.h"
#include "tests/custom_flows/flows_harness.h"

#include <QSignalSpy>
#include <QTimer>

namespace brisel {
namespace {

// Network wording is matched ahead of a status number: "timeout after 404" gives the network
// message, while "status 404" without such wording gives the invalid-link one. Matching ignores
// case, as "UNAUTHORIZED" shows, and the word "refused" alone is not enough, so "the core refused
// it" falls through to the general message.
TEST(AccelerateRulesTest, ImportFailuresMapToTheirMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"SocketException: connection refused", "网络连接超时，请检查网络后重试"},
        {"HttpError: status 404 Not Found", "配置链接无效，请联系客服"},
        {"UNAUTHORIZED", "配置链接已过期，请重新登录"},
        {"timeout after 404", "网络连接超时，请检查网络后重试"},
        {"status 403", "配置链接已过期，请重新登录"},
        {"the core refused it", "配置加载失败，请重启App或联系客服"},
    };
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(Accelerate::errorMessage(QString::fromUtf8(text)), QString::fromUtf8(message)) << text;
    }
}

// A typed error is mapped by its kind first, and the status matters for badResponse: 404 is an
// invalid link, 401 and 403 an expired one, and 500 falls to the general message.
TEST(AccelerateRulesTest, DownloadFailuresMapByTheirKindAndStatus) {
    const char* const network = "网络连接超时，请检查网络后重试";
    const char* const invalid = "配置链接无效，请联系客服";
    const char* const expired = "配置链接已过期，请重新登录";
    const char* const other = "配置加载失败，请重启App或联系客服";
    struct Case {
        HttpErrorKind kind;
        std::optional<int> status;
        const char* message;
    };
    const Case cases[] = {
        {HttpErrorKind::connectionTimeout, std::nullopt, network},
        {HttpErrorKind::sendTimeout, std::nullopt, network},
        {HttpErrorKind::receiveTimeout, std::nullopt, network},
        // Refused, reset, and a host name that does not resolve.
        {httpErrorKindOf(QNetworkReply::ConnectionRefusedError, std::nullopt), std::nullopt, network},
        {httpErrorKindOf(QNetworkReply::HostNotFoundError, std::nullopt), std::nullopt, network},
        {httpErrorKindOf(QNetworkReply::RemoteHostClosedError, std::nullopt), std::nullopt, network},
        {HttpErrorKind::badResponse, 404, invalid},
        {HttpErrorKind::badResponse, 403, expired},
        {HttpErrorKind::badResponse, 401, expired},
        {HttpErrorKind::badResponse, 500, other},
        {HttpErrorKind::badCertificate, std::nullopt, other},
        {HttpErrorKind::cancel, std::nullopt, other},
        {HttpErrorKind::unknown, std::nullopt, other},
    };
    for (const Case& c : cases) {
        // The texts are the network layer's (translated, naming no kind).
        const HttpError error(c.kind, QStringLiteral("网络异常"), c.status);
        // Each case carries the same text, so a difference in the result can come only from the
        // kind or the status. In the failure output, a case without a status prints as 0.
        EXPECT_EQ(Accelerate::errorMessage(error), QString::fromUtf8(c.message))
            << httpErrorKindName(c.kind) << " " << c.status.value_or(0);
    }
    // A failure that is not the download's is told by its text.
    EXPECT_EQ(Accelerate::errorMessage(std::runtime_error("proxy not found")), QString::fromUtf8(invalid));
    EXPECT_EQ(Accelerate::errorMessage(std::runtime_error("the core refused it")), QString::fromUtf8(other));
}

// The scheme decides first: https passes with a remote host, while plain http passes only for the
// loopback host, in its IPv4, name and bracketed IPv6 forms. Text that is no address, and the
// empty string, are rejected.
TEST(AccelerateRulesTest, OnlyHttpsOrLoopbackHttpAddressesAreImported) {
    const std::pair<const char*, bool> cases[] = {
        {"https://sub.example.com/s?token=1", true},
        {"http://127.0.0.1:8080/s", true},
        {"http://localhost/s", true},
        {"http://[::1]:80/s", true},
        {"http://sub.example.com/s?token=1", false},
        {"ftp://sub.example.com/s", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& [url, valid] : cases) {
        EXPECT_EQ(ProfileSync::isValidUrl(url), valid) << url;
    }
}

// The sync compares this string to notice a changed plan, so its layout must stay stable. Missing
// values still keep their place: an empty user gives "0||0". Of TrafficInfo{1000, 10} only the
// 1000 goes in, so a change of the second number alone leaves the signature as it was.
TEST(AccelerateRulesTest, ThePlanSignatureJoinsLevelExpiryAndAllowance) {
    UserInfo info;
    EXPECT_EQ(Accelerate::subscriptionSign(info), "0||0");
    info.classLevel = 2;
    info.classExpire = "2027-01-01 00:00:00";
    info.trafficInfo = TrafficInfo{1000, 10};
    EXPECT_EQ(Accelerate::subscriptionSign(info), "2|2027-01-01 00:00:00|1000");
}

class AccelerateCasesTest : public test::FlowsSuite {};

// One session is taken through several user infos in turn. Each step compares the download count
// with a baseline taken just before it, so the order of the steps matters.
TEST_F(AccelerateCasesTest, ANewSignatureOrAddressImportsAgainIntoTheSameProfile) {
    UserInfo info = signIn();
    test::await(accelerate->onUserInfoLoaded(info));
    // An assertion that stops the test, because front() on an empty list would be undefined.
    ASSERT_EQ(state.profiles.size(), 1u);
    const Profile first = state.profiles.front();
    int downloads = state.downloads;

    // A renewed plan: imported again.
    info.classExpire = "2099-01-01 00:00:00";
    test::await(accelerate->onUserInfoLoaded(info));
    EXPECT_GT(state.downloads, downloads);
    downloads = state.downloads;

    // A new address: the same profile keeps its id and label.
    info.pcSub = *info.pcSub + "&flavour=2";
    test::await(accelerate->onUserInfoLoaded(info));
    ASSERT_EQ(state.profiles.size(), 1u);
    EXPECT_EQ(state.profiles.front().id, first.id);
    EXPECT_EQ(state.profiles.front().label, first.label);
    EXPECT_EQ(state.profiles.front().url, *info.pcSub);
    EXPECT_GT(state.downloads, downloads);
    downloads = state.downloads;

    // A plain-http address elsewhere is ignored.
    info.pcSub = "http://sub.example.com/s?token=1";
    test::await(accelerate->onUserInfoLoaded(info));
    EXPECT_EQ(state.downloads, downloads);
    // The stored profile still has the address from the step before, so the rejected one was not
    // written either.
    EXPECT_NE(state.profiles.front().url, *info.pcSub);

    // A local profile past its subscription's end while the plan is valid.
    info = *state.userInfo;
    // Going back to the signed-in user's info changes both address and signature, which may itself
    // import. It is finished here, before the baseline is taken, so that it cannot be mistaken for
    // the effect of the stale profile below.
    test::await(accelerate->onUserInfoLoaded(info));
    downloads = state.downloads;
    auto stale = state.profiles.front();
    stale.subscriptionInfo = SubscriptionInfo{0, 0, 1, 1000};
    state.put(stale);
    // The info is the same as in the previous call and only the stored profile differs, so a new
    // download can come only from its outdated subscription data.
    test::await(accelerate->onUserInfoLoaded(info));
    EXPECT_GT(state.downloads, downloads);
}

TEST_F(AccelerateCasesTest, AnotherUserStartsANewSessionAndAFailedImportIsReported) {
    QSignalSpy failed(accelerate.get(), &Accelerate::profileLoadFailed);
    UserInfo info = signIn();
    info.pcSub = backend() + "/api/v1/client/subscribe?token=unknown";
    test::await(accelerate->onUserInfoLoaded(info));
    ASSERT_EQ(failed.size(), 1);
    EXPECT_FALSE(failed.at(0).at(0).toString().isEmpty());
    EXPECT_TRUE(state.profiles.empty());

    // The same user with the right address: the failed first import is
    // tried again.
    test::await(accelerate->onUserInfoLoaded(*state.userInfo));
    // state.userInfo still holds the working address, since only the local copy was given the
    // unknown token.
    EXPECT_EQ(state.profiles.size(), 1u);
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);

    // Another user: a fresh session and a fresh launch-time selection.
    const int downloads = state.downloads;
    // Only the user id differs; address and plan signature are equal, so the download below is
    // caused by the change of user.
    UserInfo other = *state.userInfo;
    other.userId = 4242;
    test::await(accelerate->onUserInfoLoaded(other));
    EXPECT_GT(state.downloads, downloads);
}

TEST_F(AccelerateCasesTest, AFailedImportIsReportedByWhatWentWrong) {
    const UserInfo signedIn = signIn();
    // Both addresses pass the address check, the second because it is loopback, so each failure
    // comes from the download itself: one is answered with an error, the other finds no listener.
    const std::pair<std::string, const char*> cases[] = {
        {backend() + "/api/v1/client/subscribe?token=unknown", "配置链接无效，请联系客服"},
        {"http://127.0.0.1:" + std::to_string(test::unusedPort()) + "/s", "网络连接超时，请检查网络后重试"},
    };
    for (const auto& [url, message] : cases) {
        SCOPED_TRACE(url);
        accelerate->resetSession();
        // A new spy for each round, so the expected count is 1 and not a running total.
        QSignalSpy failed(accelerate.get(), &Accelerate::profileLoadFailed);
        UserInfo info = signedIn;
        info.pcSub = url;
        test::await(accelerate->onUserInfoLoaded(info));
        ASSERT_EQ(failed.size(), 1);
        EXPECT_EQ(failed.at(0).at(0).toString(), QString::fromUtf8(message));
        EXPECT_TRUE(state.profiles.empty());
    }
}

TEST_F(AccelerateCasesTest, APlaceholderSubscriptionIsImportedOnceMore) {
    faults({{"subscription", "placeholder"}});
    const UserInfo info = signIn();
    test::await(accelerate->onUserInfoLoaded(info));
    // Still one node after the second import: it is left alone then.
    EXPECT_EQ(state.downloads, 2);
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);
    EXPECT_EQ(accelerate->state().randomSelectRetryCount, 0);
    test::await(accelerate->onUserInfoLoaded(info));
    EXPECT_EQ(state.downloads, 2);
}

TEST_F(AccelerateCasesTest, TheLaunchTimeSelectionWaitsForGroupsThenGivesUp) {
    test::await(accelerate->onUserInfoLoaded(signIn()));
    // A copy, because the groups are cleared below and put back later by the timer.
    const auto groups = state.groups;

    // No groups at all: six looks, five waits, then given up.
    accelerate->resetSession();
    state.groups.clear();
    std::vector<std::int64_t> counts;
    QObject::connect(accelerate.get(), &Accelerate::stateChanged,
                     [&] { counts.push_back(accelerate->state().randomSelectRetryCount); });
    test::await(accelerate->tryAutoSelectOnLaunch());
    // Each of the five waits raises the count and signals it. The sixth look finds nothing and
    // signals once more with the count still 5, which is the second 5 in the list.
    EXPECT_EQ(counts, (std::vector<std::int64_t>{1, 2, 3, 4, 5, 5}));
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);

    // The groups appear during the waits: the selection runs, the count is 0.
    accelerate->resetSession();
    counts.clear();
    QTimer::singleShot(50, [&] { state.groups = groups; });
    test::await(accelerate->tryAutoSelectOnLaunch());
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);
    EXPECT_EQ(accelerate->state().randomSelectRetryCount, 0);

    // A second call during a running one ends at once.
    accelerate->resetSession();
    const int tests = handler->count(CoreMethod::asyncTestDelay);
    // Started but not awaited, so the next call meets a selection that is still running.
    auto running = accelerate->tryAutoSelectOnLaunch();
    test::await(accelerate->tryAutoSelectOnLaunch());
    test::await(std::move(running));
    const auto group = AppUtil::resolveDefaultProxyGroup(state.groups, state.userInfo);
    ASSERT_TRUE(group);
    // One test per visible member. Had the second call run a selection of its own, the difference
    // would be twice that.
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay) - tests,
              static_cast<int>(NodeAutoSelect::visibleMembers(*group).size()));

    // Running on a real node: kept, nothing tested.
    accelerate->resetSession();
    state.runTime = 1;
    const int before = handler->count(CoreMethod::asyncTestDelay);
    test::await(accelerate->tryAutoSelectOnLaunch());
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay), before);
    // A set run time means running, so it is cleared to leave the state as stopped.
    state.runTime.reset();
}

TEST_F(AccelerateCasesTest, GroupTestsRunInBatchesAndAllHiddenGroupsChangeNothing) {
    test::await(accelerate->onUserInfoLoaded(signIn()));
    // 120 members (the real nodes repeated): three batches, never two at once.
    Group big;
    big.name = "Big";
    const auto real =
        NodeAutoSelect::visibleMembers(*AppUtil::resolveDefaultProxyGroup(state.groups, state.userInfo));
    // The index wraps round the real nodes: with 7 of them, member 7 is real[0] again. The list
    // must not be empty, or the remainder would divide by zero.
    while (big.all.size() < 120) {
        big.all.push_back(real[big.all.size() % real.size()]);
    }
    // The import above has already run tests, so the recorded peak is cleared to measure this
    // group alone.
    handler->maxDelaysInFlight = 0;
    const int before = handler->count(CoreMethod::asyncTestDelay);
    const auto best = test::await(NodeAutoSelect::testAndSelectBestNode(accelerate->ports(), big));
    EXPECT_TRUE(best.has_value());
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay) - before, 120);
    // 120 members split into 50, 50 and 20. Two batches overlapping could take the peak above 50.
    EXPECT_LE(handler->maxDelaysInFlight, 50);

    Group hidden;
    hidden.name = "BriselVPN";
    // The third entry has the type of an ordinary node, so it is its name that hides it.
    hidden.all = {Proxy{"自动选择", "URLTest", std::nullopt}, Proxy{"DIRECT", "Direct", std::nullopt},
                  Proxy{"剩余流量：1GB", "Shadowsocks", std::nullopt}};
    const auto selected = state.current()->selectedMap;
    const int changes = handler->count(CoreMethod::changeProxy);
    EXPECT_FALSE(test::await(NodeAutoSelect::autoSelectNode(accelerate->ports(), hidden)).has_value());
    // The name is a member of the group, yet as a hidden entry it must reach neither the core nor
    // the saved selection.
    test::await(NodeAutoSelect::applyNodeSelection(accelerate->ports(), hidden, "剩余流量：1GB"));
    EXPECT_EQ(state.current()->selectedMap, selected);
    EXPECT_EQ(handler->count(CoreMethod::changeProxy), changes);

    // Nothing usable: the clock picks one of the real nodes.
    Group closed;
    closed.name = "BriselVPN";
    closed.all = {Proxy{"台湾 01", "Vmess", std::nullopt}, Proxy{"日本大阪 02", "Shadowsocks", std::nullopt}};
    const auto picked = test::await(NodeAutoSelect::autoSelectNode(accelerate->ports(), closed));
    ASSERT_TRUE(picked.has_value());
    EXPECT_TRUE(picked->name == "台湾 01" || picked->name == "日本大阪 02");
}

}  // namespace
}  // namespace brisel
