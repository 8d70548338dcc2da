#include "app/database/database.h"
#include "app/database/profiles_dao.h"
#include "app/store/global_state.h"
#include "app/store/state_container.h"
#include "app/views/proxies/proxies_style_model.h"
#include "app/views/proxies/proxies_view_model.h"
#include "tests/actions/core_fixture.h"
#include "tests/support/model_check.h"
#include "tests/support/test_util.h"

#include <QFuture>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace brisel {
namespace {

using test::waitFor;

// The page against the stand-in core over a real pipe, with a profile whose
// proxies point at loopback ports: two listen, two do not; groups nest, and
// there is a Fallback and a Relay group. The profile is the current one, so
// choices and folds are stored on it.
class ProxiesDelayCoreTest : public test::CoreFixture {
  protected:
    void SetUp() override {
        CoreFixture::SetUp();
        if (HasFatalFailure()) return;
        openFds[0] = test::listenOnLoopback(openPorts[0]);
        openFds[1] = test::listenOnLoopback(openPorts[1]);
        container = test::await(services->globalState().init(10));
        ASSERT_NE(container, nullptr);
        container->actionHooks().core = core.get();
        Profile profile = Profile::normal(std::string("Local"));
        profile.id = 5;
        container->profilesAction().putProfile(profile);
        container->settings().currentProfileId.set(5);
        ASSERT_TRUE(container->currentProfile().has_value());
        load(5, yaml());
        test::await(container->proxiesAction().updateGroups());
        ASSERT_FALSE(container->transient().groups.value().empty());
        vm = std::make_unique<ProxiesViewModel>(*container, core.get());
        vm->setTextHeights(20, 16, 14, 24);
        vm->setViewWidth(700);
    }
    void TearDown() override {
        vm.reset();
        for (int fd : openFds) {
            if (fd >= 0) ::close(fd);
        }
        for (int fd : extraFds) ::close(fd);
        CoreFixture::TearDown();
    }

    QByteArray yaml() const {
        const auto port = [](std::uint16_t p) { return std::to_string(p); };
        const std::string text =
            "proxies:\n"
            "  - {name: open-1, type: socks5, server: 127.0.0.1, port: " +
            port(openPorts[0]) +
            "}\n"
            "  - {name: open-2, type: http, server: 127.0.0.1, port: " +
            port(openPorts[1]) +
            "}\n"
            "  - {name: closed-1, type: socks5, server: 127.0.0.1, port: " +
            port(test::unusedPort()) +
            "}\n"
            "  - {name: closed-2, type: http, server: 127.0.0.1, port: " +
            port(test::unusedPort()) +
            "}\n"
            "proxy-groups:\n"
            "  - {name: Proxy, type: select, proxies: [open-1, closed-1, Inner, open-2]}\n"
            "  - {name: Inner, type: select, proxies: [closed-2, open-2]}\n"
            "  - {name: Backup, type: fallback, proxies: [closed-1, open-1]}\n"
            "  - {name: Chain, type: relay, proxies: [open-1, open-2]}\n"
            "rules:\n"
            "  - MATCH,Proxy\n";
        return QByteArray::fromStdString(text);
    }

    std::string coreSelection(const std::string& group) {
        const auto found = getGroup(container->transient().groups.value(), group);
        return found && found->now ? *found->now : std::string();
    }
    Profile profile() { return *container->currentProfile(); }
    // The delay a card of `group` shows for member `name`.
    QVariant cardDelay(ProxyMembersModel* model, const std::string& name) {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->members()[static_cast<std::size_t>(row)].name == name)
                return model->data(model->index(row), ProxyMembersModel::DelayRole);
        }
        return QVariant(QStringLiteral("no card"));
    }
    // The delay stored for `name` under any test URL.
    std::optional<std::int64_t> storedDelay(const std::string& name) {
        for (const auto& [url, byName] : container->transient().delayDataSource.value()) {
            if (const auto* value = byName.find(name)) return *value;
        }
        return std::nullopt;
    }

    int openFds[2] = {-1, -1};
    std::vector<int> extraFds;
    std::uint16_t openPorts[2] = {0, 0};
    StateContainer* container = nullptr;
    std::unique_ptr<ProxiesViewModel> vm;
};

TEST_F(ProxiesDelayCoreTest, AGroupTestShowsSpinnersThenDelaysForOpenPortsAndTimeoutsForClosedOnes) {
    ProxyMembersModel* proxy = vm->membersModel(QStringLiteral("Proxy"));
    test::ModelCheck check(proxy);
    QSignalSpy resets(proxy, &QAbstractItemModel::modelReset);
    const auto sortBefore = container->transient().sortNum.value();
    const int calls = handler->count(CoreMethod::asyncTestDelay);
    ASSERT_EQ(coreSelection("Inner"), "closed-2");

    ASSERT_TRUE(vm->testGroup(QStringLiteral("Proxy")));
    // Spinners first: every member's test has started before any answer.
    for (const char* name : {"open-1", "closed-1", "closed-2", "open-2"}) {
        EXPECT_EQ(storedDelay(name), std::optional<std::int64_t>(0)) << name;
    }
    ASSERT_TRUE(waitFor([&] { return !vm->groupTesting(QStringLiteral("Proxy")); }));
    test::drainPostedEvents();
    // One call per member; the nested group is tested as its end proxy.
    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay) - calls, 4);
    EXPECT_EQ(container->transient().sortNum.value(), sortBefore + 1);
    EXPECT_GT(cardDelay(proxy, "open-1").toLongLong(), 0);
    EXPECT_GT(cardDelay(proxy, "open-2").toLongLong(), 0);
    EXPECT_EQ(cardDelay(proxy, "closed-1").toLongLong(), -1);
    // The nested group's card shows its end proxy's delay: closed-2 ...
    EXPECT_EQ(cardDelay(proxy, "Inner").toLongLong(), -1);
    EXPECT_EQ(storedDelay("closed-2"), std::optional<std::int64_t>(-1));

    // ... and once the core has switched it to open-2, open-2's.
    vm->chooseProxy(QStringLiteral("Inner"), QStringLiteral("open-2"));
    ASSERT_TRUE(waitFor([&] { return coreSelection("Inner") == "open-2"; }));
    ASSERT_TRUE(waitFor([&] { return cardDelay(proxy, "Inner").toLongLong() > 0; }));
    EXPECT_EQ(cardDelay(proxy, "Inner"), cardDelay(proxy, "open-2"));
    EXPECT_EQ(resets.count(), 0);
}

// A group of 120 is tested in batches of 50, 50 and 20: the client never
// has more than one batch waiting, the core never holds more, each batch
// starts on an idle core, and every member ends with a delay.
TEST_F(ProxiesDelayCoreTest, ALargeGroupIsTestedOneBatchAtATime) {
    constexpr int kMembers = 120;
    static_assert(kMembers > 2 * proxies::kDelayBatch);
    // Two listeners whose queues take every connection of the test.
    std::uint16_t ports[2] = {0, 0};
    for (auto& port : ports) extraFds.push_back(test::listenOnLoopback(port, kMembers));
    const std::string closed = std::to_string(test::unusedPort());
    std::string text = "proxies:\n";
    std::string members;
    for (int i = 0; i < kMembers; ++i) {
        const std::string name = "p-" + std::to_string(i);
        const std::string port = i % 3 == 2 ? closed : std::to_string(ports[i % 3]);
        text += "  - {name: " + name + ", type: socks5, server: 127.0.0.1, port: " + port + "}\n";
        members += (i == 0 ? "" : ", ") + name;
    }
    text +=
        "proxy-groups:\n  - {name: Many, type: select, proxies: [" + members + "]}\nrules:\n  - MATCH,Many\n";
    load(5, QByteArray::fromStdString(text));
    test::await(container->proxiesAction().updateGroups());
    ASSERT_TRUE(getGroup(container->transient().groups.value(), "Many").has_value());
    vm = std::make_unique<ProxiesViewModel>(*container, core.get());
    vm->setTextHeights(20, 16, 14, 24);
    vm->setViewWidth(700);

    // What the core held, by member, as each answer tells.
    std::map<std::string, int> held;
    handler->observeAnswer = [&](CoreMethod method, const std::optional<Json>& answer) {
        if (method != CoreMethod::asyncTestDelay || !answer) return;
        held[answer->at("name").get<std::string>()] = answer->at("in-flight").get<int>();
    };
    const auto sortBefore = container->transient().sortNum.value();
    const int calls = handler->count(CoreMethod::asyncTestDelay);
    ASSERT_TRUE(vm->testGroup(QStringLiteral("Many")));
    ASSERT_TRUE(waitFor([&] { return !vm->groupTesting(QStringLiteral("Many")); }, std::chrono::seconds(30)));
    test::drainPostedEvents();

    EXPECT_EQ(handler->count(CoreMethod::asyncTestDelay) - calls, kMembers);
    // The whole first batch went out before any answer came back.
    EXPECT_EQ(handler->mostOutstanding[CoreMethod::asyncTestDelay], proxies::kDelayBatch);
    EXPECT_EQ(handler->outstanding[CoreMethod::asyncTestDelay], 0);
    ASSERT_EQ(static_cast<int>(held.size()), kMembers);
    for (const auto& [name, count] : held) {
        EXPECT_GE(count, 1) << name;
        EXPECT_LE(count, proxies::kDelayBatch) << name;
    }
    // Batches do not overlap: the first of each finds nothing else held.
    for (const char* first : {"p-0", "p-50", "p-100"}) {
        EXPECT_EQ(held[first], 1) << first;
    }
    EXPECT_EQ(container->transient().sortNum.value(), sortBefore + 1);
    ProxyMembersModel* many = vm->membersModel(QStringLiteral("Many"));
    ASSERT_EQ(many->rowCount(), kMembers);
    for (int i = 0; i < kMembers; ++i) {
        const std::string name = "p-" + std::to_string(i);
        const QVariant shown = cardDelay(many, name);
        if (i % 3 == 2) {
            EXPECT_EQ(shown.toLongLong(), -1) << name;
        } else {
            EXPECT_GT(shown.toLongLong(), 0) << name;
        }
    }
}

TEST_F(ProxiesDelayCoreTest, FallbackFixesAndClearsAChoiceAndRelayOnlyTellsWhy) {
    QSignalSpy notices(vm.get(), &ProxiesViewModel::notice);
    // Relay: a notice, nothing stored, nothing sent.
    vm->chooseProxy(QStringLiteral("Chain"), QStringLiteral("open-2"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("The current proxy group cannot be selected."));
    EXPECT_EQ(profile().selectedMap.find("Chain"), nullptr);

    // Fallback: the tap fixes the choice on the profile, the mark shows and
    // the core follows after the debounce.
    ProxyMembersModel* backup = vm->membersModel(QStringLiteral("Backup"));
    test::ModelCheck check(backup);
    vm->chooseProxy(QStringLiteral("Backup"), QStringLiteral("open-1"));
    ASSERT_NE(profile().selectedMap.find("Backup"), nullptr);
    EXPECT_EQ(*profile().selectedMap.find("Backup"), "open-1");
    ASSERT_TRUE(
        waitFor([&] { return backup->data(backup->index(1), ProxyMembersModel::FixedRole).toBool(); }));
    ASSERT_TRUE(waitFor([&] { return handler->count(CoreMethod::changeProxy) == 1; }));
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("group-name"), "Backup");
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("proxy-name"), "open-1");
    ASSERT_TRUE(waitFor([&] { return coreSelection("Backup") == "open-1"; }));
    EXPECT_TRUE(
        waitFor([&] { return backup->data(backup->index(1), ProxyMembersModel::SelectedRole).toBool(); }));

    // Tapping the fixed choice again clears it: no mark.
    vm->chooseProxy(QStringLiteral("Backup"), QStringLiteral("open-1"));
    EXPECT_EQ(*profile().selectedMap.find("Backup"), "");
    ASSERT_TRUE(
        waitFor([&] { return !backup->data(backup->index(1), ProxyMembersModel::FixedRole).toBool(); }));
    ASSERT_TRUE(waitFor([&] { return handler->count(CoreMethod::changeProxy) == 2; }));
    EXPECT_EQ(handler->lastArguments(CoreMethod::changeProxy)->at("group-name"), "Backup");
    // The Relay tap never reached the core.
    for (std::size_t i = 0; i < handler->methods.size(); ++i) {
        if (handler->methods[i] == CoreMethod::changeProxy) {
            EXPECT_NE(handler->arguments_[i]->at("group-name"), "Chain");
        }
    }
    // Each change goes on to drop the open connections; the second's call
    // ends (the pipe answers in order) before the core goes.
    ASSERT_TRUE(waitFor([&] {
        return handler->count(CoreMethod::closeConnections) + handler->count(CoreMethod::resetConnections) ==
               2;
    }));
    test::await(core->getProxies());
}

TEST_F(ProxiesDelayCoreTest, FoldedGroupsAreStoredOnTheProfileForTheNextStart) {
    ASSERT_FALSE(profile().unfoldSet.contains("Inner"));
    vm->toggleFold(QStringLiteral("Inner"));
    ASSERT_TRUE(profile().unfoldSet.contains("Inner"));
    // The database row the next start reads holds it.
    ASSERT_TRUE(waitFor(
        [&] {
            QFuture<std::vector<Profile>> stored = db::Database::instance().profilesDao().query().get();
            if (!waitFor([&] { return stored.isFinished(); })) return false;
            const auto found = getProfile(stored.result(), 5);
            return found && found->unfoldSet.contains("Inner");
        },
        std::chrono::seconds(5)));
    // A page made afresh over it shows the group unfolded.
    vm = std::make_unique<ProxiesViewModel>(*container, core.get());
    vm->setTextHeights(20, 16, 14, 24);
    vm->setViewWidth(700);
    writeProxiesStyleField(container->settings().proxiesStyleSetting, QStringLiteral("type"),
                           QStringLiteral("list"));  // its rows are made while it shows
    const int header = vm->listRows()->headerRow(QStringLiteral("Inner"));
    ASSERT_GE(header, 0);
    EXPECT_TRUE(vm->listRows()->rows()[static_cast<std::size_t>(header)].unfolded);
    EXPECT_FALSE(vm->listRows()->rows()[static_cast<std::size_t>(header) + 1].header);
}

}  // namespace
}  // namespace brisel
