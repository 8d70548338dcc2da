// The subscription sync, the connect and node buttons and the launch-time
// node selection against the stand-in backend and the stand-in core.

#include "app/custom/utils/node_auto_select.h"
#include "app/custom/utils/node_rules.h"
#include "tests/custom_flows/flows_harness.h"

#include <QSignalSpy>
#include <QTcpSocket>

namespace brisel {
namespace {

using namespace std::chrono_literals;

class AccelerateTest : public test::FlowsSuite {
  protected:
    // One raw HTTP request through the core's mixed port to a loopback
    // server; the server's reply line.
    QByteArray requestThroughMixedPort(std::uint16_t target) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(state.options.mixedPort));
        // Short: the caller asks again while events run (the listener
        // starts once the setup has reached the core).
        if (!socket.waitForConnected(200)) {
            return {};
        }
        const QByteArray url = "http://127.0.0.1:" + QByteArray::number(target) + "/probe";
        socket.write("GET " + url + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(target) +
                     "\r\nConnection: close\r\n\r\n");
        QByteArray reply;
        test::waitFor([&] {
            socket.waitForReadyRead(50);
            reply += socket.readAll();
            return reply.contains("\r\n\r\n") || socket.state() != QAbstractSocket::ConnectedState;
        });
        return reply;
    }
};

TEST_F(AccelerateTest, TheFirstUserInfoImportsAppliesAndPicksTheFastestOpenNode) {
    const UserInfo info = signIn();
    test::await(accelerate->onUserInfoLoaded(info));

    // A new profile, current, its file on disk, applied to the core.
    ASSERT_EQ(state.profiles.size(), 1u);
    const Profile profile = state.profiles.front();
    EXPECT_EQ(state.currentId, profile.id);
    EXPECT_EQ(profile.url, *info.pcSub);
    EXPECT_EQ(profile.label, "BriselVPN");
    EXPECT_TRUE(QFile::exists(appPath().getProfilePath(profile.id)));
    EXPECT_GE(state.applies, 1);
    EXPECT_EQ(Preferences::instance().get(Accelerate::kAccountProfileKey), Json(profile.id));
    EXPECT_EQ(Preferences::instance().get(Accelerate::kSignKey), Json(Accelerate::subscriptionSign(info)));
    // The core reports the plan's group, with the informational entries.
    const auto members = memberNames("BriselVPN");
    ASSERT_FALSE(members.empty());
    EXPECT_NE(std::find(members.begin(), members.end(), "香港 01"), members.end());
    EXPECT_EQ(AppUtil::defaultGroupName(), "BriselVPN");

    // The launch-time selection ran once: a node whose listener is open.
    EXPECT_TRUE(accelerate->state().didRandomSelectOnLaunch);
    EXPECT_EQ(accelerate->state().randomSelectRetryCount, 0);
    const auto chosen = accelerate->currentSelectedNodeName();
    ASSERT_TRUE(chosen.has_value());
    const Json nodes = standin().announce.at("nodes");
    ASSERT_TRUE(nodes.contains(*chosen));
    // Closed nodes failed their test; the chosen one answered.
    for (const auto& [url, inner] : state.delays) {
        for (const auto& [name, value] : inner) {
            EXPECT_NE(value, std::optional<std::int64_t>(0)) << name << " stayed marked as being tested";
        }
    }
    const auto* measured = state.delays.find(kDefaultTestUrl);
    ASSERT_NE(measured, nullptr);
    EXPECT_TRUE(NodeAutoSelect::isUsableDelay(*measured->find(*chosen)));
    EXPECT_EQ(state.current()->selectedMap.find("GLOBAL") ? *state.current()->selectedMap.find("GLOBAL") : "",
              *chosen);
    EXPECT_LE(handler->maxDelaysInFlight, static_cast<int>(NodeAutoSelect::kBatchSize));

    // The same user info again: nothing imported, nothing selected again.
    const int applies = state.applies;
    const int delays = handler->count(CoreMethod::asyncTestDelay);
    test::await(accelerate->onUserInfoLoaded(info));
    EXPECT_EQ(state.applies, applies);
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay), delays);

    // Connect: the node goes to the core and the proxy is switched on; a
    // request through the mixed port reaches a loopback server.
    test::LoopbackServer target([](int client) {
        char buffer[1024];
        (void)::read(client, buffer, sizeof buffer);
        const char reply[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        (void)::write(client, reply, sizeof reply - 1);
    });
    test::await(accelerate->handleConnectTap(false));
    EXPECT_EQ(state.runRequests, std::vector<bool>{true});
    ASSERT_TRUE(test::waitFor([&] { return state.runTime.has_value(); }));
    // The run time shows before the core's listener has started, and the
    // selection that follows the connect may close what was open through the
    // proxy (a debounced change): a refused or cut request is asked again.
    QByteArray reply;
    EXPECT_TRUE(test::waitFor([&] {
        reply = requestThroughMixedPort(target.port());
        return reply.startsWith("HTTP/1.1 200");
    })) << reply.toStdString();

    // Connect again while running: off.
    test::await(accelerate->handleConnectTap(true));
    EXPECT_EQ(state.runRequests, (std::vector<bool>{true, false}));
    ASSERT_TRUE(test::waitFor([&] { return !state.runTime.has_value(); }));
}

TEST_F(AccelerateTest, TheUsersOwnCurrentProfileKeepsItsAddressAndFile) {
    // A profile the user added, current, with a file of its own.
    Profile own = Profile::normal(std::string("Mine"), "https://example.invalid/mine.yaml");
    QFile file(appPath().getProfilePath(own.id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("proxies: []\nproxy-groups: []\nrules: [MATCH,DIRECT]\n");
    file.close();
    state.put(own);
    state.currentId = own.id;
    const QByteArray ownFile = [&] {
        QFile f(appPath().getProfilePath(own.id));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    test::await(accelerate->onUserInfoLoaded(signIn()));
    ASSERT_EQ(state.profiles.size(), 2u);
    const auto kept = getProfile(state.profiles, own.id);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->url, own.url);
    QFile after(appPath().getProfilePath(own.id));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), ownFile);
    // The account's profile is the current one now.
    ASSERT_TRUE(state.currentId);
    EXPECT_NE(*state.currentId, own.id);
    EXPECT_EQ(state.current()->url, *state.userInfo->pcSub);
}

TEST_F(AccelerateTest, ABodyOfAnEndedSessionStoresNothing) {
    const UserInfo info = signIn();
    auto running = accelerate->onUserInfoLoaded(info);
    // The session ends while the download runs (logout, another user).
    accelerate->resetSession();
    test::await(std::move(running));
    EXPECT_TRUE(state.profiles.empty());
    EXPECT_FALSE(Preferences::instance().get(Accelerate::kAccountProfileKey).has_value());
    EXPECT_EQ(state.applies, 0);
}

TEST_F(AccelerateTest, PlanChecksEndInOneEffect) {
    QSignalSpy renew(accelerate.get(), &Accelerate::showRenewDialog);
    QSignalSpy alert(accelerate.get(), &Accelerate::showAlert);
    QSignalSpy open(accelerate.get(), &Accelerate::openNodeSelection);

    // Before any user info: nothing, but a running proxy is switched off.
    test::await(accelerate->handleConnectTap(false));
    test::await(accelerate->handleNodeSelectionTap());
    EXPECT_EQ(renew.size() + alert.size() + open.size(), 0);
    test::await(accelerate->handleConnectTap(true));
    EXPECT_EQ(state.runRequests, std::vector<bool>{false});

    // An ended plan: the expiry offer, no import.
    const UserInfo expired = signIn("expired@brisel.test", "Expired-2026!");
    test::await(accelerate->onUserInfoLoaded(expired));
    EXPECT_TRUE(state.profiles.empty());
    test::await(accelerate->handleConnectTap(false));
    ASSERT_EQ(renew.size(), 1);
    EXPECT_EQ(renew.at(0).at(0).toString(), QString::fromUtf8(Accelerate::kExpiredText));

    // No traffic left: the traffic offer.
    signIn("drained@brisel.test", "Drained-2026!");
    test::await(accelerate->handleNodeSelectionTap());
    ASSERT_EQ(renew.size(), 2);
    EXPECT_EQ(renew.at(1).at(0).toString(), QString::fromUtf8(Accelerate::kNoTrafficText));

    // A valid plan without a profile: the alert with the question mark.
    signIn();
    test::await(accelerate->handleConnectTap(false));
    ASSERT_EQ(alert.size(), 1);
    EXPECT_EQ(alert.at(0).at(1).toString(), QString::fromUtf8(Accelerate::kNoProfileText));

    // With the profile, the node button opens the default group.
    test::await(accelerate->onUserInfoLoaded(*state.userInfo));
    test::await(accelerate->handleNodeSelectionTap());
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open.at(0).at(0).toString(), QStringLiteral("BriselVPN"));

    // A hidden recorded node with automatic selection off: the alert with
    // three exclamation marks.
    autoSelect->setAutoSelect(false);
    profilesAction->updateCurrentSelectedMap("BriselVPN", "DIRECT");
    state.groups.clear();
    test::await(accelerate->handleConnectTap(false));
    ASSERT_EQ(alert.size(), 2);
    EXPECT_EQ(alert.at(1).at(1).toString(), QString::fromUtf8(Accelerate::kNoNodeText));
}

TEST_F(AccelerateTest, ARefusedChoiceLeavesTheProfilesSelectionAsItWas) {
    test::await(accelerate->onUserInfoLoaded(signIn()));
    const auto before = state.current()->selectedMap;
    const auto group = AppUtil::resolveDefaultProxyGroup(state.groups, state.userInfo);
    ASSERT_TRUE(group);
    handler->refuse = [](CoreMethod method) { return method == CoreMethod::changeProxy; };
    const auto other = NodeAutoSelect::visibleMembers(*group).back().name;
    EXPECT_ANY_THROW(test::await(NodeAutoSelect::applyNodeSelection(accelerate->ports(), *group, other)));
    EXPECT_EQ(state.current()->selectedMap, before);
}

}  // namespace
}  // namespace brisel
